#pragma once
// What the user gives zantoria-replay, read and echoed: the whole numbers of the command line and
// of the input file, and user text shown inside one-line messages.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/user_text.h"

namespace zt::replay {

enum class DecimalResult { Ok, NotDecimal, TooLarge };

// A decimal whole number, digits only (no sign, no space, not empty), no larger than limit. value
// is set only when the result is Ok.
DecimalResult parseDecimal(std::string_view digits, uint64_t limit, uint64_t& value);

// How a message shows a name or a value the user gave (the platform's own quoting, which the
// hosts and the device use for what the environment says).
using text::escaped;
using text::quote;

}  // namespace zt::replay
