// Reads an X window dump (xwd, TrueColor) and answers the questions the Windows check asks of a
// screenshot: where a colour lies, how many pixels of a rectangle are near a colour, how bright
// the greyish pixels of a rectangle are, how much two dumps differ. Rectangles are x y w h in
// pixels of the dump; every answer is one line of numbers.
//
//   xwd_probe FILE size                       -> width height
//   xwd_probe FILE bbox RRGGBB                -> x y w h count   (exact colour; "none" if absent)
//   xwd_probe FILE near X Y W H RRGGBB TOL    -> count x y w h   (each channel within TOL)
//   xwd_probe FILE bright X Y W H             -> count cx cy     (light grey pixels, centroid)
//   xwd_probe FILE diff OTHER X Y W H         -> count           (pixels that differ)
//   xwd_probe FILE blocks S X Y W H           -> count           (pixels unlike the top-left one
//                                                                 of their S x S block)
//   xwd_probe FILE enlarged OTHER S FX FY X Y W H -> count       (pixels of FILE's picture at FX FY
//                                                                 unlike OTHER's rectangle
//                                                                 enlarged S times)
//   xwd_probe FILE diffpng PICTURE.png [X Y W H]
//                                             -> count x y w h   (pixels that differ from a PNG
//                                                                 of the same size, their box;
//                                                                 the rectangle is left out)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

namespace {

struct Rgb {
    int r, g, b;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "xwd_probe: %s\n", message.c_str());
    std::exit(2);
}

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
           uint32_t(bytes[offset + 2]) << 8 | uint32_t(bytes[offset + 3]);
}

// A mask's channel value scaled to 0..255, whatever the mask's width.
int channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t max = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / max);
}

Image load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    constexpr size_t kFixedHeader = 25 * 4;
    if (bytes.size() < kFixedHeader) fail(path + ": too short for an xwd header");
    auto field = [&](int index) { return bigEndian32(bytes, size_t(index) * 4); };
    const uint32_t headerSize = field(0);
    const uint32_t version = field(1);
    const uint32_t format = field(2);
    const uint32_t width = field(4);
    const uint32_t height = field(5);
    const uint32_t byteOrder = field(7);
    const uint32_t bitsPerPixel = field(11);
    const uint32_t bytesPerLine = field(12);
    const uint32_t visualClass = field(13);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const uint32_t colours = field(19);
    constexpr uint32_t kZPixmap = 2, kTrueColor = 4, kDirectColor = 5;
    if (version != 7 || format != kZPixmap) fail(path + ": not a version 7 ZPixmap dump");
    if (visualClass != kTrueColor && visualClass != kDirectColor)
        fail(path + ": only TrueColor dumps are read");
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        fail(path + ": unsupported bits per pixel");
    if (width == 0 || height == 0 || width > 16384 || height > 16384) fail(path + ": bad size");
    const uint64_t dataStart = uint64_t(headerSize) + uint64_t(colours) * 12;
    const uint64_t bytesPerPixel = bitsPerPixel / 8;
    if (uint64_t(bytesPerLine) < uint64_t(width) * bytesPerPixel ||
        dataStart + uint64_t(bytesPerLine) * height > bytes.size())
        fail(path + ": pixel data cut short");

    Image image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes.data() + dataStart + uint64_t(y) * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + uint64_t(x) * bytesPerPixel;
            uint32_t pixel = 0;
            for (uint64_t i = 0; i < bytesPerPixel; ++i) {
                // byte order 0: least significant byte first.
                uint64_t shift = byteOrder == 0 ? 8 * i : 8 * (bytesPerPixel - 1 - i);
                pixel |= uint32_t(p[i]) << shift;
            }
            image.pixels[size_t(y) * width + x] = {
                channel(pixel, masks[0]), channel(pixel, masks[1]), channel(pixel, masks[2])};
        }
    }
    return image;
}

Image loadPng(const std::string& path) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) fail("cannot read " + path);
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) fail("cannot read " + path);
    Image image;
    image.width = int(png.width);
    image.height = int(png.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        image.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return image;
}

int number(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end) fail(std::string("not a number: ") + text);
    return int(value);
}

Rgb colour(const char* text) {
    std::string hex = text;
    if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
    char* end = nullptr;
    unsigned long value = std::strtoul(hex.c_str(), &end, 16);
    if (hex.size() != 6 || *end) fail(std::string("not a colour RRGGBB: ") + text);
    return {int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)};
}

struct Rect {
    int x0, y0, x1, y1;  // x1, y1 exclusive, clamped to the image
};

Rect rect(const Image& image, char** args) {
    int x = number(args[0]), y = number(args[1]), w = number(args[2]), h = number(args[3]);
    if (w < 0 || h < 0) fail("negative rectangle");
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    return {clamp(x, image.width), clamp(y, image.height), clamp(x + w, image.width),
            clamp(y + h, image.height)};
}

bool same(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: xwd_probe FILE size|bbox|near|bright|diff|blocks|enlarged ...");
    const Image image = load(argv[1]);
    const std::string command = argv[2];
    char** args = argv + 3;
    const int count = argc - 3;

    if (command == "size" && count == 0) {
        std::printf("%d %d\n", image.width, image.height);
    } else if (command == "bbox" && count == 1) {
        const Rgb wanted = colour(args[0]);
        int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
        long found = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (same(image.at(x, y), wanted)) {
                    ++found;
                    if (x < x0) x0 = x;
                    if (y < y0) y0 = y;
                    if (x > x1) x1 = x;
                    if (y > y1) y1 = y;
                }
        if (found == 0)
            std::printf("none\n");
        else
            std::printf("%d %d %d %d %ld\n", x0, y0, x1 - x0 + 1, y1 - y0 + 1, found);
    } else if (command == "near" && count == 6) {
        const Rect area = rect(image, args);
        const Rgb wanted = colour(args[4]);
        const int tolerance = number(args[5]);
        long found = 0;
        int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x) {
                Rgb p = image.at(x, y);
                if (std::abs(p.r - wanted.r) <= tolerance &&
                    std::abs(p.g - wanted.g) <= tolerance &&
                    std::abs(p.b - wanted.b) <= tolerance) {
                    ++found;
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        if (found == 0)
            std::printf("0\n");
        else
            std::printf("%ld %d %d %d %d\n", found, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    } else if (command == "blocks" && count == 5) {
        // The blocks are counted from the rectangle's corner.
        const int scale = number(args[0]);
        if (scale < 1) fail("the block size must be at least 1");
        const Rect area = rect(image, args + 1);
        long differing = 0;
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x) {
                int bx = area.x0 + (x - area.x0) / scale * scale;
                int by = area.y0 + (y - area.y0) / scale * scale;
                if (!same(image.at(x, y), image.at(bx, by))) ++differing;
            }
        std::printf("%ld\n", differing);
    } else if (command == "enlarged" && count == 8) {
        const Image other = load(args[0]);
        const int scale = number(args[1]);
        const int fx = number(args[2]), fy = number(args[3]);
        if (scale < 1) fail("the scale must be at least 1");
        const Rect area = rect(other, args + 4);
        if (fx < 0 || fy < 0 || fx + area.x1 * scale > image.width ||
            fy + area.y1 * scale > image.height)
            fail("the enlarged rectangle does not fit in " + std::string(argv[1]));
        long differing = 0;
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                for (int j = 0; j < scale; ++j)
                    for (int i = 0; i < scale; ++i)
                        if (!same(image.at(fx + x * scale + i, fy + y * scale + j), other.at(x, y)))
                            ++differing;
        std::printf("%ld\n", differing);
    } else if (command == "bright" && count == 4) {
        // Light, nearly colourless pixels: the ship's hull, never the field or a coloured enemy.
        const Rect area = rect(image, args);
        long found = 0;
        double sumX = 0, sumY = 0;
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x) {
                Rgb p = image.at(x, y);
                int lo = std::min(p.r, std::min(p.g, p.b));
                int hi = std::max(p.r, std::max(p.g, p.b));
                if (lo >= 0xA0 && hi - lo <= 0x48) {
                    ++found;
                    sumX += x;
                    sumY += y;
                }
            }
        if (found == 0)
            std::printf("0 -1 -1\n");
        else
            std::printf("%ld %d %d\n", found, int(sumX / double(found) + 0.5),
                        int(sumY / double(found) + 0.5));
    } else if (command == "diff" && count == 5) {
        const Image other = load(args[0]);
        if (other.width != image.width || other.height != image.height)
            fail("the two dumps differ in size");
        const Rect area = rect(image, args + 1);
        long found = 0;
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                if (!same(image.at(x, y), other.at(x, y))) ++found;
        std::printf("%ld\n", found);
    } else if (command == "diffpng" && (count == 1 || count == 5)) {
        const Image other = loadPng(args[0]);
        const Rect skipped = count == 5 ? rect(image, args + 1) : Rect{0, 0, 0, 0};
        if (other.width != image.width || other.height != image.height)
            fail("the dump and the picture differ in size");
        long found = 0;
        int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (!same(image.at(x, y), other.at(x, y)) &&
                    !(x >= skipped.x0 && x < skipped.x1 && y >= skipped.y0 && y < skipped.y1)) {
                    ++found;
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        if (found == 0)
            std::printf("0\n");
        else
            std::printf("%ld %d %d %d %d\n", found, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    } else {
        fail("unknown command or wrong arguments: " + command);
    }
    return 0;
}
