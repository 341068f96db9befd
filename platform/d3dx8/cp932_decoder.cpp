#include "platform/d3dx8/cp932_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace d3dxfont {

namespace {

// "CP932", not "SHIFT_JIS": the two differ on 0x5C, 0x7E and the vendor rows, and the program's
// texts are Windows texts.
constexpr const char* kSourceCode = "CP932";
// Little-endian UTF-32 names its byte order, so no byte-order mark is written.
constexpr const char* kTargetCode = "UTF-32LE";

iconv_t handle(void* converter) {
    return static_cast<iconv_t>(converter);
}

}  // namespace

Cp932Decoder::Cp932Decoder() : converter_(iconv_open(kTargetCode, kSourceCode)) {}

Cp932Decoder::~Cp932Decoder() {
    if (valid()) iconv_close(handle(converter_));
}

bool Cp932Decoder::valid() const {
    return converter_ != reinterpret_cast<void*>(iconv_t(-1));
}

size_t Cp932Decoder::decode(std::string_view& bytes, char32_t* out, size_t capacity) {
    if (!valid() || capacity == 0) return 0;
    size_t written = 0;
    while (!bytes.empty() && written < capacity) {
        // At most 64 code points per iconv call keep the staging buffer on the stack.
        unsigned char staging[64 * 4];
        size_t room = capacity - written < 64 ? capacity - written : 64;
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* outPtr = reinterpret_cast<char*>(staging);
        size_t outLeft = room * 4;
        size_t result = iconv(handle(converter_), &in, &inLeft, &outPtr, &outLeft);
        int error = result == size_t(-1) ? errno : 0;
        size_t produced = (room * 4 - outLeft) / 4;
        for (size_t i = 0; i < produced; ++i) {
            const unsigned char* p = staging + i * 4;
            out[written++] = char32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                      uint32_t(p[3]) << 24);
        }
        bytes.remove_prefix(bytes.size() - inLeft);
        if (error == EILSEQ || error == EINVAL) {
            // An invalid pair or a lead byte cut off by the end: one byte becomes the default
            // character, as the Windows conversion does, and decoding goes on after it.
            iconv(handle(converter_), nullptr, nullptr, nullptr, nullptr);
            if (written == capacity) break;
            out[written++] = kCp932DefaultChar;
            bytes.remove_prefix(1);
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    return written;
}

}  // namespace d3dxfont
