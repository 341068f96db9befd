// zantoria-glyph-table GLYPHS.cpp CODE_PAGE.cpp: renders the glyphs of the program's texts with
// this build's glyph source, and reads this build's code page 932 conversion, and writes each as
// C++ tables for builds that have neither (platform/d3dx8/glyph_table.h,
// platform/win32/cp932_table.h). The output depends only on the installed font and the C
// library's conversion, so the same machine always writes the same files.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3dx8/cp932_decoder.h"
#include "platform/d3dx8/glyph_source.h"
#include "platform/d3dx8/glyph_table.h"
#include "platform/win32/cp932_table.h"
#include "render/program_font.h"
#include "render/texts.h"

namespace {

// Printable ASCII (the digits and every letter a format can produce) and every character of
// the texts the program draws.
std::set<char32_t> programCharacters() {
    std::set<char32_t> characters;
    for (char32_t c = 0x20; c <= 0x7E; ++c) characters.insert(c);
    for (std::string_view text : {std::string_view(scoreFormat), std::string_view(bannerFormat),
                                  std::string_view(versionText)})
        for (char32_t c : d3dxfont::decodeText(text)) characters.insert(c);
    return characters;
}

// A code point no font has, for the missing-glyph image.
constexpr char32_t kUnassigned = 0x10FFFF;

std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out + "\"";
}

template <typename T>
void writeArray(std::ostream& out, const char* type, const char* name, const std::vector<T>& v) {
    out << "constexpr " << type << " " << name << "[] = {";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i % 16 == 0) out << "\n   ";
        out << " " << unsigned(v[i]) << ",";
    }
    out << "\n};\n";
}

struct Glyphs {
    std::vector<d3dxfont::TableGlyph> entries;
    std::vector<uint8_t> coverage;
};

bool addGlyph(d3dxfont::GlyphSource& source, char32_t codePoint, Glyphs& glyphs,
              d3dxfont::TableGlyph& entry) {
    d3dxfont::GlyphImage image;
    if (!source.renderGlyph(codePoint, &image)) return false;
    entry.codePoint = codePoint;
    entry.width = image.width;
    entry.height = image.height;
    entry.bearingX = image.bearingX;
    entry.bearingY = image.bearingY;
    entry.advance = image.advance;
    entry.coverageOffset = uint32_t(glyphs.coverage.size());
    for (int y = 0; y < image.height; ++y)
        glyphs.coverage.insert(glyphs.coverage.end(), image.coverage + y * image.pitch,
                               image.coverage + y * image.pitch + image.width);
    return true;
}

void writeGlyph(std::ostream& out, const d3dxfont::TableGlyph& g) {
    out << "{" << uint32_t(g.codePoint) << ", " << g.width << ", " << g.height << ", " << g.bearingX
        << ", " << g.bearingY << ", " << g.advance << ", " << g.coverageOffset << "}";
}

// The conversion of every single byte and every pair, through the decoder every other build
// of this machine uses.
bool writeCp932(std::ostream& out) {
    d3dxfont::Cp932Decoder decoder;
    if (!decoder.valid()) {
        std::fprintf(stderr, "zantoria-glyph-table: no code page 932 conversion\n");
        return false;
    }
    auto decodeOne = [&](std::string_view bytes, size_t* consumed) -> char32_t {
        char32_t c = 0;
        std::string_view rest = bytes;
        decoder.decode(rest, &c, 1);
        *consumed = bytes.size() - rest.size();
        return c;
    };
    std::vector<uint16_t> singles(256), pairs;
    std::vector<uint8_t> leadRow(256, 0);
    int rows = 0;
    for (int first = 0; first < 256; ++first) {
        std::vector<uint16_t> row(256, win32::Cp932Table::kInvalid);
        bool lead = false;
        for (int second = 0; second < 256; ++second) {
            const char pair[2] = {char(first), char(second)};
            size_t consumed = 0;
            const char32_t c = decodeOne(std::string_view(pair, 2), &consumed);
            if (consumed != 2) continue;
            if (c >= win32::Cp932Table::kLead) {
                std::fprintf(stderr, "zantoria-glyph-table: U+%X does not fit the table\n",
                             unsigned(c));
                return false;
            }
            row[size_t(second)] = uint16_t(c);
            lead = true;
        }
        const char single = char(first);
        size_t consumed = 0;
        const char32_t c = decodeOne(std::string_view(&single, 1), &consumed);
        // A byte of no character is marked so, not stored as the default character it decodes
        // to, so the table's users can tell it from the real one (0x81 0x45).
        WCHAR probe[2];
        const bool character =
            MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, &single, 1, probe, 2) > 0;
        if (lead) {
            singles[size_t(first)] = win32::Cp932Table::kLead;
            leadRow[size_t(first)] = uint8_t(rows++);
            pairs.insert(pairs.end(), row.begin(), row.end());
        } else if (c >= win32::Cp932Table::kLead) {
            std::fprintf(stderr, "zantoria-glyph-table: U+%X does not fit the table\n",
                         unsigned(c));
            return false;
        } else {
            singles[size_t(first)] = character ? uint16_t(c) : win32::Cp932Table::kInvalid;
        }
    }
    out << "// Generated by zantoria-glyph-table from the C library's code page 932 conversion. Do "
           "not edit.\n"
        << "#include \"platform/win32/cp932_table.h\"\n\n"
        << "namespace win32 {\n\nnamespace {\n\n";
    writeArray(out, "uint16_t", "kSingles", singles);
    writeArray(out, "uint8_t", "kLeadRow", leadRow);
    writeArray(out, "uint16_t", "kPairs", pairs);
    out << "\n}  // namespace\n\n"
        << "extern const Cp932Table kEmbeddedCp932Table = {kSingles, kLeadRow, kPairs};\n\n"
        << "}  // namespace win32\n";
    return true;
}

// Written only when it changes, so the builds that embed it do not recompile for nothing.
bool writeIfChanged(const char* path, const std::string& text) {
    {
        std::ifstream existing(path, std::ios::binary);
        std::stringstream old;
        old << existing.rdbuf();
        if (existing && old.str() == text) return true;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "zantoria-glyph-table: cannot write %s\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zantoria-glyph-table GLYPHS.cpp CODE_PAGE.cpp\n");
        return 2;
    }
    const LOGFONTA logFont = programFont();
    std::unique_ptr<d3dxfont::GlyphSource> source = d3dxfont::createGlyphSource(logFont);
    if (!source) {
        std::fprintf(stderr, "zantoria-glyph-table: no font for the program's face\n");
        return 1;
    }
    Glyphs glyphs;
    for (char32_t c : programCharacters()) {
        // A face without the program's characters would leave the embedding build boxes.
        if (!source->hasGlyph(c)) {
            std::fprintf(stderr, "zantoria-glyph-table: %s has no glyph for U+%04X\n",
                         std::string(source->familyName()).c_str(), unsigned(c));
            return 1;
        }
        d3dxfont::TableGlyph entry;
        if (!addGlyph(*source, c, glyphs, entry)) {
            std::fprintf(stderr, "zantoria-glyph-table: U+%04X could not be rendered\n",
                         unsigned(c));
            return 1;
        }
        glyphs.entries.push_back(entry);
    }
    d3dxfont::TableGlyph missing;
    if (source->hasGlyph(kUnassigned) || !addGlyph(*source, kUnassigned, glyphs, missing)) {
        std::fprintf(stderr, "zantoria-glyph-table: no missing-glyph image\n");
        return 1;
    }
    missing.codePoint = 0;

    std::ostringstream out;
    const d3dxfont::LineMetrics& m = source->metrics();
    out << "// Generated by zantoria-glyph-table from " << source->familyName()
        << ". Do not edit.\n"
        << "#include \"platform/d3dx8/glyph_table.h\"\n\n"
        << "namespace d3dxfont {\n\nnamespace {\n\n";
    writeArray(out, "uint8_t", "kCoverage", glyphs.coverage);
    out << "\nconstexpr TableGlyph kGlyphs[] = {\n";
    for (const d3dxfont::TableGlyph& g : glyphs.entries) {
        out << "    ";
        writeGlyph(out, g);
        out << ",\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "extern const GlyphTable kEmbeddedGlyphTable = {\n"
        << "    " << logFont.lfHeight << ", " << logFont.lfWeight << ", " << int(logFont.lfItalic)
        << ", " << int(logFont.lfCharSet) << ",\n"
        << "    " << quoted(std::string_view(logFont.lfFaceName)) << ",\n"
        << "    " << quoted(source->familyName()) << ",\n"
        << "    {" << m.ascent << ", " << m.descent << ", " << m.height << ", " << m.averageWidth
        << "},\n    ";
    writeGlyph(out, missing);
    out << ",\n    kGlyphs, std::size(kGlyphs), kCoverage};\n\n}  // namespace d3dxfont\n";
    std::ostringstream codePage;
    if (!writeCp932(codePage)) return 1;
    return writeIfChanged(argv[1], out.str()) && writeIfChanged(argv[2], codePage.str()) ? 0 : 1;
}
