// The glyph source on Linux: the face name resolved by fontconfig, glyphs rendered by FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx8/cp932_decoder.h"
#include "platform/d3dx8/glyph_source.h"

namespace d3dxfont {

namespace {

// Debian's Japanese fonts ship no alias for the Windows Japanese gothic families, and without a
// Japanese locale fontconfig answers those names with a Latin font. These rules, in both the
// full-width and the ASCII spellings, point them at the Japanese gothic fonts a system may have.
constexpr const char kAliasRules[] = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same">
    <family>ＭＳ ゴシック</family>
    <prefer>
      <family>IPAGothic</family>
      <family>IPAexGothic</family>
      <family>TakaoGothic</family>
      <family>VL Gothic</family>
      <family>Noto Sans Mono CJK JP</family>
      <family>Noto Sans CJK JP</family>
    </prefer>
  </alias>
  <alias binding="same">
    <family>MS Gothic</family>
    <prefer>
      <family>IPAGothic</family>
      <family>IPAexGothic</family>
      <family>TakaoGothic</family>
      <family>VL Gothic</family>
      <family>Noto Sans Mono CJK JP</family>
      <family>Noto Sans CJK JP</family>
    </prefer>
  </alias>
  <alias binding="same">
    <family>ＭＳ Ｐゴシック</family>
    <prefer>
      <family>IPAPGothic</family>
      <family>IPAexGothic</family>
      <family>TakaoPGothic</family>
      <family>VL PGothic</family>
      <family>Noto Sans CJK JP</family>
    </prefer>
  </alias>
  <alias binding="same">
    <family>MS PGothic</family>
    <prefer>
      <family>IPAPGothic</family>
      <family>IPAexGothic</family>
      <family>TakaoPGothic</family>
      <family>VL PGothic</family>
      <family>Noto Sans CJK JP</family>
    </prefer>
  </alias>
  <alias binding="same">
    <family>MS UI Gothic</family>
    <prefer>
      <family>IPAPGothic</family>
      <family>IPAexGothic</family>
      <family>TakaoPGothic</family>
      <family>VL PGothic</family>
      <family>Noto Sans CJK JP</family>
    </prefer>
  </alias>
</fontconfig>
)";

// The characters a font of each character set must have to be worth drawing with: the printable
// ASCII range always, and for Shift-JIS the Japanese characters of the program's texts.
constexpr char32_t kJapaneseRequired[] = {U'ヽ', U'´', U'ノ', U'ア', U'あ', U'日'};

constexpr int kSemiBold = 600;  // LOGFONT weight from which a face counts as bold
// Beyond this a glyph could not fit any cache texture; it also keeps the metrics' arithmetic
// far from overflow.
constexpr LONG kLargestHeight = 2048;

// The oblique slant used when the font has no italic face (about 12 degrees).
constexpr FT_Fixed kObliqueShear = 0x0366A;

const char* languageFor(BYTE charSet) {
    // A language fixed by the character set keeps the match independent of the user's locale.
    switch (charSet) {
        case SHIFTJIS_CHARSET:
            return "ja";
        case ANSI_CHARSET:
            return "en";
        default:
            return nullptr;
    }
}

std::vector<char32_t> requiredCharacters(BYTE charSet) {
    std::vector<char32_t> required;
    for (char32_t c = 0x20; c <= 0x7E; ++c) required.push_back(c);
    if (charSet == SHIFTJIS_CHARSET)
        required.insert(required.end(), std::begin(kJapaneseRequired), std::end(kJapaneseRequired));
    return required;
}

int coveredCount(FcPattern* font, const std::vector<char32_t>& required) {
    FcCharSet* charSet = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charSet) != FcResultMatch) return 0;
    int covered = 0;
    for (char32_t c : required)
        if (FcCharSetHasChar(charSet, FcChar32(c))) ++covered;
    return covered;
}

struct MatchedFont {
    std::string file;
    int index = 0;
    std::string family;
};

bool readMatch(FcPattern* font, MatchedFont* out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(font, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
        out->family = reinterpret_cast<const char*>(family);
    return true;
}

// Owns what one lookup makes, so every exit path frees it.
struct FontconfigLookup {
    FcConfig* config = nullptr;
    FcPattern* pattern = nullptr;
    FcPattern* best = nullptr;
    FcFontSet* sorted = nullptr;
    ~FontconfigLookup() {
        if (sorted) FcFontSetDestroy(sorted);
        if (best) FcPatternDestroy(best);
        if (pattern) FcPatternDestroy(pattern);
        if (config) FcConfigDestroy(config);
    }
};

// Resolves the record to a font file: the best match if it has the characters the character set
// needs, otherwise the best-sorted font that does, otherwise the one that has the most of them.
bool matchFont(const LOGFONTA& logFont, MatchedFont* out) {
    FontconfigLookup lookup;
    // A configuration of our own, so the alias rules never leak into anyone else's matches.
    lookup.config = FcInitLoadConfigAndFonts();
    if (!lookup.config) return false;
    FcConfigParseAndLoadFromMemory(lookup.config, reinterpret_cast<const FcChar8*>(kAliasRules),
                                   FcTrue);

    lookup.pattern = FcPatternCreate();
    if (!lookup.pattern) return false;
    std::string_view faceBytes(logFont.lfFaceName, strnlen(logFont.lfFaceName, LF_FACESIZE));
    std::u32string face = decodeText(faceBytes);
    if (!face.empty()) {
        std::string faceUtf8;
        for (char32_t c : face) {
            FcChar8 utf8[FC_UTF8_MAX_LEN];
            int length = FcUcs4ToUtf8(FcChar32(c), utf8);
            faceUtf8.append(reinterpret_cast<const char*>(utf8), size_t(length));
        }
        FcPatternAddString(lookup.pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(faceUtf8.c_str()));
    }
    // The family's name in English whatever the locale, so the same font reads the same.
    FcPatternAddString(lookup.pattern, FC_FAMILYLANG, reinterpret_cast<const FcChar8*>("en"));
    if (const char* language = languageFor(logFont.lfCharSet)) {
        FcLangSet* languages = FcLangSetCreate();
        FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(language));
        FcPatternAddLangSet(lookup.pattern, FC_LANG, languages);
        FcLangSetDestroy(languages);
    }
    // LOGFONT weights are on the OpenType scale; 0 means "don't care", taken as regular.
    int weight = logFont.lfWeight > 0 ? int(logFont.lfWeight) : FW_NORMAL;
    FcPatternAddInteger(lookup.pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(lookup.pattern, FC_SLANT,
                        logFont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(lookup.pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(lookup.config, lookup.pattern, FcMatchPattern);
    FcDefaultSubstitute(lookup.pattern);

    const std::vector<char32_t> required = requiredCharacters(logFont.lfCharSet);
    FcResult result = FcResultNoMatch;
    lookup.best = FcFontMatch(lookup.config, lookup.pattern, &result);
    if (lookup.best && coveredCount(lookup.best, required) == int(required.size()))
        return readMatch(lookup.best, out);

    lookup.sorted = FcFontSort(lookup.config, lookup.pattern, FcFalse, nullptr, &result);
    FcPattern* chosen = lookup.best;
    int chosenCovered = lookup.best ? coveredCount(lookup.best, required) : -1;
    for (int i = 0; lookup.sorted && i < lookup.sorted->nfont; ++i) {
        FcPattern* candidate = lookup.sorted->fonts[i];
        FcBool scalable = FcFalse;
        if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
            continue;
        int covered = coveredCount(candidate, required);
        if (covered > chosenCovered) {
            chosen = candidate;
            chosenCovered = covered;
            if (covered == int(required.size())) break;
        }
    }
    return chosen && readMatch(chosen, out);
}

class FreeTypeGlyphSource final : public GlyphSource {
  public:
    ~FreeTypeGlyphSource() override {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }

    bool open(const LOGFONTA& logFont, const MatchedFont& match) {
        family_ = match.family;
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return false;
        }
        if (FT_New_Face(library_, match.file.c_str(), match.index, &face_) != 0) {
            face_ = nullptr;
            return false;
        }
        if (!FT_IS_SCALABLE(face_)) return false;
        FT_Select_Charmap(face_, FT_ENCODING_UNICODE);

        // Windows cell metrics come from the OS/2 table's win values; the hhea values serve
        // fonts without one.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        double unitsPerEm = face_->units_per_EM;
        double ascentUnits = face_->ascender;
        double descentUnits = -double(face_->descender);
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
        if (unitsPerEm <= 0 || ascentUnits + descentUnits <= 0) return false;

        // A positive height is the cell (ascent + descent), a negative one the em; 0 asks for
        // the default size (the range is checked before the font is looked for).
        LONG height = logFont.lfHeight != 0 ? logFont.lfHeight : 16;
        double pixelsPerEm;
        if (height > 0) {
            pixelsPerEm = height * unitsPerEm / (ascentUnits + descentUnits);
            metrics_.height = height;
            metrics_.ascent = int(std::lround(height * ascentUnits / (ascentUnits + descentUnits)));
            metrics_.descent = height - metrics_.ascent;
        } else {
            pixelsPerEm = -double(height);
            metrics_.ascent = int(std::lround(ascentUnits * pixelsPerEm / unitsPerEm));
            metrics_.descent = int(std::lround(descentUnits * pixelsPerEm / unitsPerEm));
            metrics_.height = metrics_.ascent + metrics_.descent;
        }
        // Whole pixels per em keep the hinted glyphs crisp.
        FT_UInt ppem = FT_UInt(std::max(1L, std::lround(pixelsPerEm)));
        if (FT_Set_Pixel_Sizes(face_, 0, ppem) != 0) return false;

        // Bold and italics the face itself lacks are made from its outlines. The face's own
        // tables say what it is; the matched pattern may already claim the synthesis.
        int requestedWeight = logFont.lfWeight > 0 ? int(logFont.lfWeight) : FW_NORMAL;
        int faceWeight = (face_->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
        if (os2 && os2->version != 0xFFFF && os2->usWeightClass > 0)
            faceWeight = os2->usWeightClass;
        embolden_ = requestedWeight >= kSemiBold && faceWeight < kSemiBold;
        emboldenStrength_ = FT_Pos(ppem) * 64 / 24;
        oblique_ = logFont.lfItalic && !(face_->style_flags & FT_STYLE_FLAG_ITALIC);

        if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) {
            metrics_.averageWidth = int(std::lround(os2->xAvgCharWidth * ppem / unitsPerEm));
        } else {
            GlyphImage x;
            metrics_.averageWidth = renderGlyph(U'x', &x) ? x.advance : int(ppem) / 2;
        }
        if (metrics_.averageWidth <= 0) metrics_.averageWidth = 1;
        return true;
    }

    const LineMetrics& metrics() const override { return metrics_; }
    std::string_view familyName() const override { return family_; }

    bool hasGlyph(char32_t codePoint) const override {
        return FT_Get_Char_Index(face_, FT_ULong(codePoint)) != 0;
    }

    bool renderGlyph(char32_t codePoint, GlyphImage* image) override {
        FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(codePoint));
        // Outlines only: embedded bitmaps could not take the synthetic bold and slant.
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        FT_Pos advance = slot->advance.x;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (embolden_) {
                FT_Outline_Embolden(&slot->outline, emboldenStrength_);
                advance += emboldenStrength_;
            }
            if (oblique_) {
                FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;

        const FT_Bitmap& bitmap = slot->bitmap;
        int width = int(bitmap.width);
        int rows = int(bitmap.rows);
        pixels_.resize(size_t(width) * size_t(rows));
        for (int y = 0; y < rows; ++y) {
            const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
            if (bitmap.pitch < 0) row = bitmap.buffer + ptrdiff_t(rows - 1 - y) * -bitmap.pitch;
            uint8_t* target = pixels_.data() + size_t(y) * size_t(width);
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                for (int x = 0; x < width; ++x)
                    target[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256) {
                std::memcpy(target, row, size_t(width));
            } else {
                return false;
            }
        }
        image->coverage = pixels_.data();
        image->width = width;
        image->height = rows;
        image->pitch = width;
        image->bearingX = slot->bitmap_left;
        image->bearingY = slot->bitmap_top;
        image->advance = int((advance + 32) >> 6);
        return true;
    }

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::string family_;
    LineMetrics metrics_;
    bool embolden_ = false;
    FT_Pos emboldenStrength_ = 0;
    bool oblique_ = false;
    std::vector<uint8_t> pixels_;
};

// Without a font the text is not drawn and the program says nothing, so the user hears it from
// here: one line, however many fonts are asked for.
void reportNoFont() {
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (reported.test_and_set()) return;
    std::fprintf(stderr, "%s: no Japanese gothic font found; the text is not drawn\n",
                 program_invocation_short_name);
}

}  // namespace

std::unique_ptr<GlyphSource> createGlyphSource(const LOGFONTA& logFont) {
    // A height no cache texture could hold is the caller's fault, not a missing font.
    if (logFont.lfHeight > kLargestHeight || logFont.lfHeight < -kLargestHeight) return nullptr;
    MatchedFont match;
    auto source = std::make_unique<FreeTypeGlyphSource>();
    if (!matchFont(logFont, &match) || !source->open(logFont, match)) {
        reportNoFont();
        return nullptr;
    }
    return source;
}

}  // namespace d3dxfont
