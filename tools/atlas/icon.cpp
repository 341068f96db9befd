/*
 * Turns one cell of the finished atlas into icon data held in memory; writing it to disk is left
 * to the caller. scaleCell samples a square picture, and the encoders turn that picture into PNG
 * bytes, C++ source text or a Windows .ico. encodeIco reuses the PNG encoder for its largest size
 * and builds bitmaps for the smaller ones. put16 and put32 give the bitmap and .ico fields their
 * little-endian order.
 */
#include "tools/atlas/icon.h"

#include <cstdio>
#include <string>

#include "tools/atlas/png_preview.h"

namespace zt::atlas {
namespace {

// Low byte first, and only the low 16 bits of the value are kept.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// BITMAPINFOHEADER, then BGRA rows from the bottom, then the 1-bit AND mask (set where the icon is
// transparent), its rows padded to 32 bits. The header counts both halves in its height.
std::vector<uint8_t> encodeIconBitmap(const IconImage& icon) {
    const uint32_t side = static_cast<uint32_t>(icon.size);
    // One bit a pixel, rounded up to whole 32-bit words: 16 pixels take 4 bytes a row, 48 take 8.
    const uint32_t maskRowBytes = (side + 31) / 32 * 4;
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, side);
    put32(out, side * 2);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // BI_RGB
    put32(out, side * side * 4 + maskRowBytes * side);
    // These 16 zero bytes bring the header to the 40 it declares in its first field.
    for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, palette
    for (int y = icon.size - 1; y >= 0; --y) {
        for (int x = 0; x < icon.size; ++x) {
            const Rgba& pixel = icon.at(x, y);
            out.insert(out.end(), {pixel.b, pixel.g, pixel.r, pixel.a});
        }
    }
    for (int y = icon.size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRowBytes, 0);
        for (int x = 0; x < icon.size; ++x) {
            // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1. Only
            // alpha 0 sets a bit; partly transparent pixels rely on their alpha byte.
            if (icon.at(x, y).a == 0) row[static_cast<size_t>(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

// Nothing is range-checked here, so the cell must lie inside the atlas.
IconImage scaleCell(const AtlasImage& atlas, int cell, int size) {
    IconImage icon;
    icon.size = size;
    icon.pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
    const int left = (cell % kCellsPerRow) * kCellSize;
    const int top = (cell / kCellsPerRow) * kCellSize;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The texel under the pixel's centre: (x + 1/2) * cell / size, in whole numbers.
            const int tx = (2 * x + 1) * kCellSize / (2 * size);
            // The result stays below 64 for every y. At size 16, rows 0 and 15 read texels 2 and
            // 62; at size 256 each texel is repeated four times.
            const int ty = (2 * y + 1) * kCellSize / (2 * size);
            icon.pixels[static_cast<size_t>(y * size + x)] = atlas.at(left + tx, top + ty);
        }
    }
    return icon;
}

std::vector<uint8_t> encodeIconPng(const IconImage& icon) {
    std::vector<uint8_t> rgba;
    rgba.reserve(icon.pixels.size() * 4);
    for (const Rgba& pixel : icon.pixels)
        rgba.insert(rgba.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
    return encodePng(rgba, icon.size, icon.size, 4);
}

std::vector<uint8_t> encodeIconSource(const IconImage& icon) {
    std::string text =
        "// Made by zantoria-atlas from the atlas sources: the ship's icon for the window.\n"
        "#include \"platform/host/window_icon.h\"\n\nnamespace host {\n\nnamespace {\n\n"
        "const unsigned char kRgba[] = {";
    // The longest text is "255," with its terminator, five bytes.
    char number[8];
    size_t column = 0;
    for (const Rgba& pixel : icon.pixels) {
        for (uint8_t byte : {pixel.r, pixel.g, pixel.b, pixel.a}) {
            // The line breaks before bytes 0, 16, 32 and so on, which puts four pixels on a line.
            text += column++ % 16 == 0 ? "\n    " : " ";
            std::snprintf(number, sizeof number, "%u,", unsigned(byte));
            text += number;
        }
    }
    text += "\n};\n\n}  // namespace\n\nWindowIcon windowIcon() {\n    return {";
    text += std::to_string(icon.size);
    text += ", kRgba};\n}\n\n}  // namespace host\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> encodeIco(const std::vector<IconImage>& icons) {
    std::vector<std::vector<uint8_t>> images;
    for (const IconImage& icon : icons) {
        // Checked before encoding because the directory's side byte would wrap: 257 would be
        // recorded as 1.
        if (icon.size < 1 || icon.size > kMaxIconSize) {
            throw SourceError("an .ico holds images of 1 to 256 pixels, not " +
                              std::to_string(icon.size));
        }
        images.push_back(icon.size == kMaxIconSize ? encodeIconPng(icon) : encodeIconBitmap(icon));
    }
    std::vector<uint8_t> out;
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon, not a cursor
    put16(out, static_cast<uint32_t>(icons.size()));
    // Picture data starts after the 6-byte header and one 16-byte entry per image, so at 70 for
    // four images. The pictures are encoded beforehand because each entry states its picture's
    // length and offset.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * icons.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        const uint8_t side = static_cast<uint8_t>(icons[i].size % kMaxIconSize);  // 0 means 256
        out.insert(out.end(), {side, side, 0, 0});  // no palette, reserved
        put16(out, 1);                              // planes
        put16(out, 32);                             // bits per pixel
        put32(out, static_cast<uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    // Same order as the entries, or the offsets written above would point at the wrong pictures.
    for (const std::vector<uint8_t>& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace zt::atlas
