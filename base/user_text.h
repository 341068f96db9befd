// Text a user gave (a file name, an environment variable's value) shown inside a one-line
// message without letting a terminal act on it. Every layer that reports such text includes this.
#pragma once

#include <string>
#include <string_view>

namespace text {

// text with what a terminal would act on escaped: control characters as \n, \r, \t or \xNN (ESC is
// \x1b), the C1 controls and bytes that are no UTF-8 as \xNN, the backslash as \\. Printable
// UTF-8 stays as it is. A message holding it stays one line.
std::string escaped(std::string_view text);

// escaped(text) between single quotes: how messages show a name or a value the user gave.
std::string quote(std::string_view text);

}  // namespace text
