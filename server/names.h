#pragma once
// Display names: 1 to 20 characters after trimming and NFC, each a letter or digit of any script
// (with the marks that complete letters), a space, '-', '_' or '.'; nothing else.

#include <string>
#include <string_view>

namespace zt::server {

// The name as kept (trimmed, NFC), or false with a one-sentence reason.
bool normalizeName(std::string_view text, std::string& name, std::string& reason);

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view text);

}  // namespace zt::server
