#include "server/names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zt::server {

namespace {

constexpr int32_t kMaxNameLength = 20;

bool allowed(UChar32 c, bool first) {
    if (c == ' ' || c == '-' || c == '_' || c == '.') return true;
    switch (u_charType(c)) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER:
            return true;
        // Many scripts write a letter as a base and marks; a mark alone starts nothing.
        case U_NON_SPACING_MARK:
        case U_COMBINING_SPACING_MARK:
            return !first;
        default:
            return false;
    }
}

}  // namespace

bool isUtf8(std::string_view text) {
    int32_t at = 0;
    const auto length = static_cast<int32_t>(text.size());
    if (static_cast<size_t>(length) != text.size()) return false;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool normalizeName(std::string_view text, std::string& name, std::string& reason) {
    if (text.size() > 400 || !isUtf8(text)) {
        reason = "The name is not a short UTF-8 text.";
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        reason = "Names cannot be checked on this server.";
        return false;
    }
    icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                   text.data(), static_cast<int32_t>(text.size()))),
                                               status);
    if (U_FAILURE(status)) {
        reason = "The name cannot be normalized.";
        return false;
    }
    // Trimmed of the spaces at either end (only the space is allowed inside).
    int32_t start = 0;
    int32_t end = normal.length();
    while (start < end && normal.charAt(start) == ' ') ++start;
    while (end > start && normal.charAt(end - 1) == ' ') --end;
    const icu::UnicodeString trimmed(normal, start, end - start);
    const int32_t characters = trimmed.countChar32();
    if (characters < 1 || characters > kMaxNameLength) {
        reason = "A name has 1 to 20 characters.";
        return false;
    }
    bool first = true;
    for (int32_t i = 0; i < trimmed.length();) {
        const UChar32 c = trimmed.char32At(i);
        if (!allowed(c, first)) {
            reason = "A name holds only letters, digits, spaces and - _ .";
            return false;
        }
        first = false;
        i += U16_LENGTH(c);
    }
    name.clear();
    trimmed.toUTF8String(name);
    return true;
}

}  // namespace zt::server
