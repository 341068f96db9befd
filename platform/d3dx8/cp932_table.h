// Code page 932 as a table, generated with the embedded glyphs from the conversion of the build
// that made them, for C libraries whose iconv lacks the code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/d3dx8/cp932_decoder.h"

namespace d3dxfont {

// One entry per single byte, one row of 256 per lead byte.
struct Cp932Table {
    static constexpr uint16_t kInvalid = 0xFFFF;  // not a character of the code page
    static constexpr uint16_t kLead = 0xFFFE;     // the first byte of a pair
    const uint16_t* singles = nullptr;            // 256 entries: a code point, kInvalid or kLead
    const uint8_t* leadRow = nullptr;             // 256 entries: a lead byte's row in pairs
    const uint16_t* pairs = nullptr;              // rows of 256: code point or kInvalid
};

// Decodes as Cp932Decoder::decode does, from the table; an invalid pair or a lead byte cut off
// by the end makes one byte into `replacement`.
size_t decodeCp932WithTable(const Cp932Table& table, std::string_view& bytes, char32_t* out,
                            size_t capacity, char32_t replacement = kCp932DefaultChar);

// The table a build embeds (the generated source defines it).
extern const Cp932Table kEmbeddedCp932Table;

}  // namespace d3dxfont
