// A glyph source of solid boxes with fixed metrics, so layout can be checked to the pixel.
// ASCII glyphs are 6 × 10 boxes of even coverage on an 8-pixel advance, other characters 14 × 14 on
// 16; a space has no image. The line is 16 pixels: ascent 12, descent 4.
#pragma once

#include <map>
#include <vector>

#include "platform/d3dx8/glyph_source.h"

namespace fonttest {

class BoxGlyphSource final : public d3dxfont::GlyphSource {
  public:
    static constexpr int kAscent = 12;
    static constexpr int kDescent = 4;
    static constexpr int kAdvance = 8;
    static constexpr int kWideAdvance = 16;
    static constexpr int kAverageWidth = 8;

    // `scale` multiplies every glyph's size and advance but not the line, so a few lines' worth
    // of glyphs fill the glyph cache. `renders` counts the glyphs rendered.
    explicit BoxGlyphSource(int scale = 1, int* renders = nullptr)
        : scale_(scale), renders_(renders) {
        metrics_ = {kAscent, kDescent, kAscent + kDescent, kAverageWidth};
    }

    const d3dxfont::LineMetrics& metrics() const override { return metrics_; }
    std::string_view familyName() const override { return "Box"; }
    bool hasGlyph(char32_t) const override { return true; }

    // The box of a code point as the layout should place it, relative to pen and baseline.
    struct Box {
        int bearingX, bearingY, width, height, advance;
    };
    Box box(char32_t c) const {
        if (c == U' ') return {0, 0, 0, 0, kAdvance * scale_};
        if (c < 0x80) return {1 * scale_, 10 * scale_, 6 * scale_, 10 * scale_, kAdvance * scale_};
        return {1 * scale_, 12 * scale_, 14 * scale_, 14 * scale_, kWideAdvance * scale_};
    }

    // Each character's box has its own coverage, so a glyph drawn from another's texels shows.
    static uint8_t level(char32_t c) { return uint8_t(128 + (c % 64) * 2); }

    bool renderGlyph(char32_t c, d3dxfont::GlyphImage* image) override {
        if (renders_) ++*renders_;
        Box b = box(c);
        pixels_.assign(size_t(b.width) * size_t(b.height), level(c));
        image->coverage = pixels_.data();
        image->width = b.width;
        image->height = b.height;
        image->pitch = b.width;
        image->bearingX = b.bearingX;
        image->bearingY = b.bearingY;
        image->advance = b.advance;
        return true;
    }

  private:
    int scale_;
    int* renders_;
    d3dxfont::LineMetrics metrics_;
    std::vector<uint8_t> pixels_;
};

}  // namespace fonttest
