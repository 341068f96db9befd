// Whole-text decoding over the platform's streaming decoder.
#include "platform/d3dx8/cp932_decoder.h"

namespace d3dxfont {

std::u32string decodeText(std::string_view bytes) {
    Cp932Decoder decoder;
    std::u32string text;
    char32_t chunk[128];
    while (size_t n = decoder.decode(bytes, chunk, 128)) text.append(chunk, n);
    return text;
}

}  // namespace d3dxfont
