#pragma once
// What the user gives zantoria-replay, read and echoed: the whole numbers of the command line and
// of the input file, and user text shown inside one-line messages.

#include <cstdint>
#include <string>
#include <string_view>

namespace zt::replay {

enum class DecimalResult { Ok, NotDecimal, TooLarge };

// A decimal whole number, digits only (no sign, no space, not empty), no larger than limit. value
// is set only when the result is Ok.
DecimalResult parseDecimal(std::string_view digits, uint64_t limit, uint64_t& value);

// text with what a terminal would act on escaped: control characters as \n, \r, \t or \xNN (ESC is
// \x1b), the C1 controls and bytes that are no UTF-8 as \xNN, the backslash as \\. Printable
// UTF-8 stays as it is. A message holding it stays one line.
std::string escaped(std::string_view text);

// escaped(text) between single quotes: how messages show a name or a value the user gave.
std::string quote(std::string_view text);

}  // namespace zt::replay
