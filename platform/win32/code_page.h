// The 8-bit ("ANSI") texts of the Windows calls are Shift-JIS (code page 932); the host speaks
// UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// Bytes that are not valid Shift-JIS become U+FFFD, so a bad text is shown damaged, never dropped.
std::string ansiToUtf8(std::string_view ansi);
// Characters that code page 932 cannot hold become '?', as the 8-bit Windows calls do.
std::string utf8ToAnsi(std::string_view utf8);

}  // namespace win32
