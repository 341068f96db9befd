// The 8-bit ("ANSI") texts of the Windows calls are Shift-JIS (code page 932); the host speaks
// UTF-8. Every conversion from code page 932 in this layer, and so the D3DX font's through
// MultiByteToWideChar, goes through decodeCp932: iconv's, or over a table where the C library has
// no code page 932 (the web build).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/common/code_page_932.h"

namespace win32 {

// Decodes from the front of `bytes` into `out`, at most `capacity` code points, and drops the
// bytes it consumed. An invalid pair, a byte of no character or a lead byte cut off by the end
// makes one byte into platform::kCp932DefaultChar, sets `invalid` and decoding goes on after it
// (the flag is never cleared, so it covers a whole text decoded in pieces). Returns the number of
// code points written: 0 only when `bytes` is empty, `capacity` is 0 or the build has no code page
// 932 conversion. Allocates nothing after a thread's first call.
size_t decodeCp932(std::string_view& bytes, char32_t* out, size_t capacity, bool& invalid);

// The whole text as UTF-8, bytes of no character as the default character.
std::string ansiToUtf8(std::string_view ansi);
// Characters that code page 932 cannot hold become '?', as the 8-bit Windows calls do.
std::string utf8ToAnsi(std::string_view utf8);

}  // namespace win32
