// The code page conversions where the C library has no code page 932: over the conversion table
// generated with the build (cp932_table.h), with the replacements of the iconv conversion.
#include <cstdint>

#include "platform/win32/code_page.h"
#include "platform/win32/cp932_table.h"

namespace win32 {

namespace {

// The next UTF-8 character, or U+FFFF for a malformed sequence (which is then skipped whole).
char32_t takeUtf8(std::string_view& in) {
    const auto lead = static_cast<unsigned char>(in[0]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    size_t taken = 1;
    while (taken < in.size() && (static_cast<unsigned char>(in[taken]) & 0xC0) == 0x80 && taken < 4)
        ++taken;
    if (length == 0 || taken != length) {
        in.remove_prefix(taken);
        return 0xFFFF;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
    in.remove_prefix(length);
    return c;
}

// The code page's bytes for a code point, single bytes first; empty when it has none.
std::string bytesOf(char32_t c) {
    const Cp932Table& t = kEmbeddedCp932Table;
    if (c >= Cp932Table::kLead) return {};
    for (int b = 0; b < 256; ++b)
        if (t.singles[b] == c) return std::string(1, char(b));
    for (int lead = 0; lead < 256; ++lead) {
        if (t.singles[lead] != Cp932Table::kLead) continue;
        const uint16_t* row = t.pairs + size_t(t.leadRow[lead]) * 256;
        for (int trail = 0; trail < 256; ++trail)
            if (row[trail] == c) return std::string{char(lead), char(trail)};
    }
    return {};
}

}  // namespace

size_t decodeCp932(std::string_view& bytes, char32_t* out, size_t capacity, bool& invalid) {
    // The table holds no U+FFFF, so it marks the bytes of no character.
    const size_t written = decodeWithTable(kEmbeddedCp932Table, bytes, out, capacity, U'\uFFFF');
    for (size_t i = 0; i < written; ++i) {
        if (out[i] != U'\uFFFF') continue;
        out[i] = platform::kCp932DefaultChar;
        invalid = true;
    }
    return written;
}

std::string utf8ToAnsi(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        const std::string bytes = bytesOf(takeUtf8(utf8));
        out += bytes.empty() ? std::string("?") : bytes;
    }
    return out;
}

}  // namespace win32
