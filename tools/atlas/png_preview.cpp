/*
 * Magnifies the atlas, blends it over one background colour and turns the result into PNG bytes in
 * memory. The drawing step yields packed RGB rows, the encoder feeds them to libpng through a
 * write callback that appends to a byte vector, and the file is written last. A failed encode
 * therefore throws before the target path is touched.
 */
#include "tools/atlas/png_preview.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "tools/atlas/dds_writer.h"

namespace zt::atlas {
namespace {

struct PngBuffer {
    std::vector<uint8_t> bytes;
};

void appendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* buffer = static_cast<PngBuffer*>(png_get_io_ptr(png));
    buffer->bytes.insert(buffer->bytes.end(), data, data + length);
}

// Passed because libpng's default flush takes the io pointer for a FILE, and here it is a
// PngBuffer.
void flushNothing(png_structp) {}

// Kept free of objects with destructors: libpng reports errors by longjmp.
bool encodeRows(PngBuffer* buffer, png_bytepp rows, int width, int height, int colourType) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below lands here. Both pointers are set before setjmp and left
    // alone until the final destroy, so they still hold their values after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, buffer, appendToBuffer, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> encodePng(const std::vector<uint8_t>& pixels, int width, int height,
                               int channels) {
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<uint8_t> copy = pixels;  // libpng takes rows that are not const
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = &copy[static_cast<size_t>(y) * rowBytes];
    PngBuffer buffer;
    const int colourType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    if (copy.size() != rowBytes * static_cast<size_t>(height) ||
        !encodeRows(&buffer, rows.data(), width, height, colourType)) {
        throw SourceError("the PNG encoder failed");
    }
    return buffer.bytes;
}

std::vector<uint8_t> composePreview(const AtlasImage& atlas, int scale, Rgba background) {
    const int side = kAtlasSize * scale;
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    auto blend = [](uint8_t top, uint8_t under, uint8_t alpha) {
        // Adding 127 rounds to nearest: 255 over 64 at alpha 128 sums to 40768, which gives 160
        // where plain division gives 159. Alpha 0 and 255 return the lower and upper value
        // exactly.
        return static_cast<uint8_t>((top * alpha + under * (255 - alpha) + 127) / 255);
    };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Integer division repeats each texel without smoothing: at scale 3, x from 0 to 2
            // reads column 0 and x from 3 to 5 column 1.
            const Rgba& texel = atlas.at(x / scale, y / scale);
            uint8_t* out = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            out[0] = blend(texel.r, background.r, texel.a);
            out[1] = blend(texel.g, background.g, texel.a);
            out[2] = blend(texel.b, background.b, texel.a);
        }
    }
    return rgb;
}

void writePreviewPng(const std::string& path, const AtlasImage& atlas, int scale, Rgba background) {
    const int side = kAtlasSize * scale;
    std::vector<uint8_t> png;
    try {
        png = encodePng(composePreview(atlas, scale, background), side, side, 3);
    } catch (const SourceError& error) {
        throw SourceError(path + ": " + error.what());
    }
    writeFileAtomically(path, png);
}

}  // namespace zt::atlas
