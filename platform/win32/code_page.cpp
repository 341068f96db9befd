#include "platform/win32/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

namespace win32 {

namespace {

// One conversion through iconv. An input character the converter refuses becomes `bad`, and the
// conversion goes on after it.
std::string convert(const char* to, const char* from, bool utf8Input, std::string_view in,
                    std::string_view bad) {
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
        if (utf8Input) {
            // Skip the whole UTF-8 sequence, so one bad character gives one replacement.
            do {
                ++src;
                --srcLeft;
            } while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80);
        } else {
            ++src;
            --srcLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string ansiToUtf8(std::string_view ansi) {
    return convert("UTF-8", "CP932", false, ansi, "\xEF\xBF\xBD");
}

std::string utf8ToAnsi(std::string_view utf8) {
    return convert("CP932", "UTF-8", true, utf8, "?");
}

}  // namespace win32
