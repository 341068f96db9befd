/*
 * Converts text between UTF-8, UTF-16 and code page 932, going through single code points: each
 * direction decodes a character to a char32_t and encodes it again. Malformed UTF-8 or UTF-16 does
 * not stop a conversion but turns into U+FFFD. Code page text comes in chunks from decodeCp932,
 * called until it returns 0. MultiByteToWideChar runs that loop once to measure and once more to
 * write.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <iterator>

#include "platform/win32/code_page.h"

namespace win32 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// CP_ACP is accepted as another name for this page, so both decode alike.
constexpr UINT kAnsiCodePage = 932;

// Encodes c as given, with no check for surrogates or values past 0x10FFFF, so callers must
// replace those first. U+3042 takes the three-byte branch and gives E3 81 82.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, which gives
    // the pair D83D DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
}

bool isHigh(char16_t u) {
    return u >= 0xD800 && u < 0xDC00;
}
bool isLow(char16_t u) {
    return u >= 0xDC00 && u < 0xE000;
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        // The size test comes before the read of the next unit, so a high surrogate at the very
        // end falls through to the replacement branch. A full pair uses two units, hence the extra
        // step of i.
        if (isHigh(u) && i + 1 < utf16.size() && isLow(utf16[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (isHigh(u) || isLow(u)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;  // no character starts with this byte
        char32_t c = 0;
        // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF. They
        // keep length 0, as does a continuation byte with no lead.
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            c = lead & 0x07;
        }
        // A sequence cut off by the end of the text is refused here, before the loop could read
        // past it.
        bool good = length > 0 && i + length <= utf8.size();
        for (int k = 1; good && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            good = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are no characters.
        if (good && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                     (c >= 0xD800 && c < 0xE000)))
            good = false;
        if (!good) {
            appendUtf16(out, kReplacement);
            // Stepping over the lead byte guarantees progress, and skipping the continuation bytes
            // after it makes one broken sequence yield one U+FFFD: E3 81 41 becomes U+FFFD and
            // then A.
            ++i;
            while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        appendUtf16(out, c);
        i += size_t(length);
    }
    return out;
}

std::string ansiToUtf8(std::string_view ansi) {
    std::string out;
    bool invalid = false;
    char32_t chunk[64];
    // decodeCp932 moves the view past what it has read, so each round carries on from there. The
    // invalid flag is not looked at here.
    while (size_t n = decodeCp932(ansi, chunk, std::size(chunk), invalid))
        for (size_t i = 0; i < n; ++i) appendUtf8(out, chunk[i]);
    return out;
}

}  // namespace win32

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (CodePage != CP_ACP && CodePage != win32::kAnsiCodePage) return 0;
    // -1 is the only negative length accepted. A null output buffer is allowed only with size 0,
    // which asks for the length.
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0) return 0;
    if (cchWideChar > 0 && !lpWideCharStr) return 0;
    // -1: the text and its terminating zero.
    std::string_view bytes(
        lpMultiByteStr, cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte));
    // Decoded straight into the caller's buffer, nothing allocated: the D3DX font converts while
    // drawing. The first pass only measures, so a refused call leaves the buffer untouched.
    bool invalid = false;
    size_t length = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::string_view rest = bytes;
        length = 0;
        char32_t chunk[64];
        while (size_t n = win32::decodeCp932(rest, chunk, std::size(chunk), invalid)) {
            for (size_t i = 0; i < n; ++i) {
                char32_t c = chunk[i];
                const size_t units = c >= 0x10000 ? 2 : 1;
                // Writing needs no bounds check of its own: the first pass has already shown that
                // the whole length fits in cchWideChar.
                if (pass == 1) {
                    if (units == 2) {
                        c -= 0x10000;
                        lpWideCharStr[length] = static_cast<WCHAR>(0xD800 | (c >> 10));
                        lpWideCharStr[length + 1] = static_cast<WCHAR>(0xDC00 | (c & 0x3FF));
                    } else {
                        lpWideCharStr[length] = static_cast<WCHAR>(c);
                    }
                }
                length += units;
            }
        }
        // Input left over: the build has no code page 932 conversion.
        if (!rest.empty() || length > size_t(INT_MAX)) return 0;
        if ((dwFlags & MB_ERR_INVALID_CHARS) != 0 && invalid) return 0;
        // A size query ends after the measuring pass. For "AB" with length -1 the answer is 3,
        // since the terminating zero is counted.
        if (cchWideChar == 0) break;
        // An exact fit is accepted. With an explicit byte count no zero is added, so the caller
        // must terminate the text itself.
        if (length > size_t(cchWideChar)) return 0;
    }
    return static_cast<int>(length);
}
