// Code page 932 decoding on Windows: the system's own conversion, one character at a time so a
// decode can stop anywhere and never needs a buffer of its own.
#include <windows.h>

#include <cstdint>

#include "platform/d3dx8/cp932_decoder.h"

namespace d3dxfont {

namespace {

constexpr UINT kCodePage = 932;

// The decoder keeps no conversion state on Windows; a non-null converter only marks that the
// system has the code page.
void* const kSystemConverter = reinterpret_cast<void*>(uintptr_t(1));

}  // namespace

Cp932Decoder::Cp932Decoder()
    : converter_(IsValidCodePage(kCodePage) ? kSystemConverter : nullptr) {}

Cp932Decoder::~Cp932Decoder() = default;

bool Cp932Decoder::valid() const {
    return converter_ != nullptr;
}

size_t Cp932Decoder::decode(std::string_view& bytes, char32_t* out, size_t capacity) {
    if (!valid()) return 0;
    size_t written = 0;
    while (!bytes.empty() && written < capacity) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        if (first < 0x80) {
            // The code page's single bytes below 0x80 are ASCII, backslash and tilde included.
            out[written++] = first;
            bytes.remove_prefix(1);
            continue;
        }
        const int length = IsDBCSLeadByteEx(kCodePage, first) ? 2 : 1;
        WCHAR wide[2];
        int produced = 0;
        if (bytes.size() >= size_t(length))
            produced =
                MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide, 2);
        if (produced == 1) {
            out[written++] = wide[0];
            bytes.remove_prefix(size_t(length));
        } else if (produced == 2 && IS_HIGH_SURROGATE(wide[0]) && IS_LOW_SURROGATE(wide[1])) {
            out[written++] =
                0x10000 + ((char32_t(wide[0]) - 0xD800) << 10) + (char32_t(wide[1]) - 0xDC00);
            bytes.remove_prefix(size_t(length));
        } else {
            // An invalid pair or a lead byte cut off by the end: one byte becomes the default
            // character and decoding goes on after it, as on every other build.
            out[written++] = kCp932DefaultChar;
            bytes.remove_prefix(1);
        }
    }
    return written;
}

}  // namespace d3dxfont
