// Code page 932 decoding through the platform's MultiByteToWideChar, one character at a time so
// a decode can stop anywhere and never needs a buffer of its own.
#include "platform/d3dx8/cp932_decoder.h"

#include <windows.h>

namespace d3dxfont {

namespace {

constexpr UINT kCodePage = 932;

bool isHigh(WCHAR u) {
    return u >= 0xD800 && u < 0xDC00;
}
bool isLow(WCHAR u) {
    return u >= 0xDC00 && u < 0xE000;
}

}  // namespace

Cp932Decoder::Cp932Decoder() {
    // A first conversion tells whether the platform has the code page (and readies it, so
    // later decodes allocate nothing).
    WCHAR wide[1];
    valid_ = MultiByteToWideChar(kCodePage, 0, "A", 1, wide, 1) == 1 && wide[0] == u'A';
}

bool Cp932Decoder::valid() const {
    return valid_;
}

size_t Cp932Decoder::decode(std::string_view& bytes, char32_t* out, size_t capacity) {
    if (!valid_) return 0;
    size_t written = 0;
    while (!bytes.empty() && written < capacity) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        if (first < 0x80) {
            // The code page's single bytes below 0x80 are ASCII, backslash and tilde included.
            out[written++] = first;
            bytes.remove_prefix(1);
            continue;
        }
        // One byte, else a pair: a lead byte alone is refused as cut off.
        WCHAR wide[2];
        int length = 1;
        int produced =
            MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), 1, wide, 2);
        if (produced == 0 && bytes.size() >= 2) {
            length = 2;
            produced =
                MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), 2, wide, 2);
        }
        if (produced == 1) {
            out[written++] = wide[0];
            bytes.remove_prefix(size_t(length));
        } else if (produced == 2 && isHigh(wide[0]) && isLow(wide[1])) {
            out[written++] =
                0x10000 + ((char32_t(wide[0]) - 0xD800) << 10) + (char32_t(wide[1]) - 0xDC00);
            bytes.remove_prefix(size_t(length));
        } else {
            // An invalid pair, a byte of no character or a lead byte cut off by the end: one
            // byte becomes the default character and decoding goes on after it.
            out[written++] = platform::kCp932DefaultChar;
            bytes.remove_prefix(1);
        }
    }
    return written;
}

}  // namespace d3dxfont
