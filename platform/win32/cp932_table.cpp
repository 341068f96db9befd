// Decoding over a code page 932 table.
#include "platform/win32/cp932_table.h"

namespace win32 {

size_t decodeWithTable(const Cp932Table& table, std::string_view& bytes, char32_t* out,
                       size_t capacity, char32_t replacement) {
    size_t written = 0;
    while (!bytes.empty() && written < capacity) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        uint16_t decoded = table.singles[first];
        size_t length = 1;
        if (decoded == Cp932Table::kLead) {
            // A lead byte at the very end has no trail byte and stays invalid.
            decoded = Cp932Table::kInvalid;
            if (bytes.size() >= 2) {
                const auto second = static_cast<unsigned char>(bytes[1]);
                // Rows hold 256 entries, one per trail byte: row 2 with trail 0x40 is entry 576.
                decoded = table.pairs[size_t(table.leadRow[first]) * 256 + second];
                // An invalid pair consumes its lead byte alone; the second byte is then decoded
                // afresh.
                if (decoded != Cp932Table::kInvalid) length = 2;
            }
        }
        // One byte is replaced and decoding goes on after it.
        out[written++] = decoded == Cp932Table::kInvalid ? replacement : char32_t(decoded);
        // The caller's view shrinks too, so a call made after `out` fills up resumes here.
        bytes.remove_prefix(length);
    }
    return written;
}

}  // namespace win32
