#include "platform/win32/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace win32 {

namespace {

// UTF-8 to code page 932 through iconv. An input character the converter refuses becomes `bad`,
// and the conversion goes on after it.
std::string fromUtf8(std::string_view in, std::string_view bad) {
    const char* to = "CP932";
    const char* from = "UTF-8";
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter at all: keep the ASCII part readable.
        for (char c : in) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += bad;
        }
        return out;
    }
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ (no character starts here) or EINVAL (a character cut off at the end).
        out += bad;
        // Skip the whole UTF-8 sequence, so one bad character gives one replacement.
        do {
            ++src;
            --srcLeft;
        } while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80);
    }
    iconv_close(cd);
    return out;
}

// The converter of this thread, opened on first use and kept: iconv carries state, so threads
// cannot share one, and opening one for every call would cost more than the decoding.
struct Cp932Converter {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    ~Cp932Converter() {
        if (valid()) iconv_close(cd);
    }
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

}  // namespace

size_t decodeCp932(std::string_view& bytes, char32_t* out, size_t capacity, bool& invalid) {
    // "CP932", not "SHIFT_JIS": the two differ on 0x5C, 0x7E and the vendor rows, and the
    // program's texts are Windows texts. Little-endian UTF-32 names its byte order, so no
    // byte-order mark is written.
    thread_local Cp932Converter converter;
    if (!converter.valid()) return 0;
    size_t written = 0;
    while (!bytes.empty() && written < capacity) {
        // At most 64 code points per iconv call keep the staging buffer on the stack.
        unsigned char staging[64 * 4];
        const size_t room = capacity - written < 64 ? capacity - written : 64;
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* outPtr = reinterpret_cast<char*>(staging);
        size_t outLeft = room * 4;
        const size_t result = iconv(converter.cd, &in, &inLeft, &outPtr, &outLeft);
        const int error = result == static_cast<size_t>(-1) ? errno : 0;
        const size_t produced = (room * 4 - outLeft) / 4;
        for (size_t i = 0; i < produced; ++i) {
            const unsigned char* p = staging + i * 4;
            out[written++] = char32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                      uint32_t(p[3]) << 24);
        }
        bytes.remove_prefix(bytes.size() - inLeft);
        if (error == EILSEQ || error == EINVAL) {
            // EILSEQ: no character starts here; EINVAL: a lead byte cut off by the end.
            iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
            if (written == capacity) break;
            out[written++] = platform::kCp932DefaultChar;
            invalid = true;
            bytes.remove_prefix(1);
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    return written;
}

std::string utf8ToAnsi(std::string_view utf8) {
    return fromUtf8(utf8, "?");
}

}  // namespace win32
