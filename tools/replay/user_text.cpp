/*
 * Reads digits into a number that cannot overflow, telling text that is no number from one above
 * the limit.
 */
#include "tools/replay/user_text.h"

namespace zt::replay {

DecimalResult parseDecimal(std::string_view digits, uint64_t limit, uint64_t& value) {
    if (digits.empty()) return DecimalResult::NotDecimal;
    uint64_t result = 0;
    bool tooLarge = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return DecimalResult::NotDecimal;
        const auto digit = static_cast<uint64_t>(c - '0');
        // With limit 255, "256" stops at 25 > (255 - 6) / 10 = 24; scanning goes on, so "256x" is
        // still NotDecimal.
        if (digit > limit || result > (limit - digit) / 10) tooLarge = true;
        if (!tooLarge) result = result * 10 + digit;
    }
    if (tooLarge) return DecimalResult::TooLarge;
    value = result;
    return DecimalResult::Ok;
}

}  // namespace zt::replay
