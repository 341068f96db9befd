// Decoding of the 8-bit text the ANSI font calls receive: code page 932 (Shift-JIS as Windows
// extends it) to Unicode code points, through the platform's MultiByteToWideChar on every build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/common/code_page_932.h"

namespace d3dxfont {

class Cp932Decoder {
  public:
    Cp932Decoder();

    // False when the system offers no code page 932 conversion; decode then yields nothing.
    bool valid() const;

    // Decodes from the front of `bytes` into `out`, at most `capacity` code points, and drops
    // the bytes it consumed from `bytes`. Invalid or cut-off sequences become
    // platform::kCp932DefaultChar.
    // Returns the number of code points written; 0 only when `bytes` is empty (or !valid()).
    // Allocates nothing, so callers may decode while drawing.
    size_t decode(std::string_view& bytes, char32_t* out, size_t capacity);

  private:
    bool valid_ = false;
};

// The whole text at once, for start-up work and tests.
std::u32string decodeText(std::string_view bytes);

}  // namespace d3dxfont
