// Code page 932 (Shift-JIS as Windows extends it), which the program's 8-bit texts are in.
#pragma once

namespace platform {

// What bytes that are no code page 932 character turn into: the code page's default character
// (katakana middle dot), as the Windows conversion gives it.
inline constexpr char32_t kCp932DefaultChar = U'\u30FB';

}  // namespace platform
