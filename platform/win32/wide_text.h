// The wide (UTF-16) texts of the W calls, to and from the host's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);
// Well-formed UTF-8 expected (what the code page converter gives); a bad sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);

}  // namespace win32
