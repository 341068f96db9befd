// Writes the DDS fuzzer's seed corpus into the folder given: one small file for each layout and
// block format, with and without mip levels, odd sizes, and a few refused files near the valid
// ones. Built from the test fixtures so no binary files are kept in the repository.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/d3dx8/dds_fixtures.h"

using namespace ddstest;

namespace {

// Zero levels still writes the top level but leaves the mipmap count out of the header. With 4
// levels, 8x8 holds 64 + 16 + 4 + 1 = 85 texels.
Bytes rgbFile(const PixelFormat& format, std::uint32_t width, std::uint32_t height,
              std::uint32_t levels) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < (levels == 0 ? 1 : levels); ++i) {
        auto level = gradient(std::max(1u, width >> i), std::max(1u, height >> i));
        values.insert(values.end(), level.begin(), level.end());
    }
    return makeFile({width, height, format, levels}, rawPixels(format, values));
}

Bytes blockFile(const PixelFormat& format, std::uint32_t width, std::uint32_t height,
                std::uint32_t levels) {
    Bytes data;
    for (std::uint32_t i = 0; i < (levels == 0 ? 1 : levels); ++i) {
        std::uint32_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        // Levels smaller than a block still take a whole one: 8x8 with 4 levels needs 4 + 1 + 1 +
        // 1 = 7 blocks.
        for (std::uint32_t b = 0; b < ((w + 3) / 4) * ((h + 3) / 4); ++b) {
            std::uint32_t c0 = rgb565(b & 31, (b * 3) & 63, 31 - (b & 31));
            std::uint32_t c1 = rgb565(31 - (b & 31), b & 63, b & 31);
            // Swapping the end points on odd blocks reaches both DXT1 modes: block 0 has the
            // larger colour first (four colours), block 1 the smaller (three colours and
            // transparent). The DXT5 branch does the same with alphas 10 and 200.
            if (format.fourCC == kDxt1.fourCC)
                append(data, colorBlock(b % 2 ? c0 : c1, b % 2 ? c1 : c0, 0x1B1BE4E4u + b));
            else if (format.fourCC == kDxt3.fourCC)
                append(data, dxt3Block(0x0123456789ABCDEFull * (b + 1), c0, c1, 0xE4E41B1Bu));
            else
                append(data, dxt5Block(b % 2 ? 200 : 10, b % 2 ? 10 : 200, 0x0000FAC688FAC688ull,
                                       c0, c1, 0xE4E41B1Bu));
        }
    }
    return makeFile({width, height, format, levels}, data);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const Bytes& bytes) {
        // The temporary stream closes at the end of the statement, so each file is flushed before
        // the next. Binary mode keeps newline bytes from being translated.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };

    write("a8r8g8b8_8x8_mips.dds", rgbFile(kA8R8G8B8, 8, 8, 4));
    write("x8r8g8b8_5x3.dds", rgbFile(kX8R8G8B8, 5, 3, 0));
    write("a8b8g8r8_4x4.dds", rgbFile(kA8B8G8R8, 4, 4, 0));
    write("a2r10g10b10_4x2.dds", rgbFile(kA2R10G10B10, 4, 2, 0));
    write("r8g8b8_3x5_mips.dds", rgbFile(kR8G8B8, 3, 5, 3));
    write("r5g6b5_16x4_mips.dds", rgbFile(kR5G6B5, 16, 4, 5));
    write("x1r5g5b5_7x7.dds", rgbFile(kX1R5G5B5, 7, 7, 0));
    write("a1r5g5b5_4x4_mips.dds", rgbFile(kA1R5G5B5, 4, 4, 3));
    write("a4r4g4b4_1x9.dds", rgbFile(kA4R4G4B4, 1, 9, 0));
    // Stores two of the three levels 6x2, 3x1 and 1x1, so a full-chain decode has to box-filter
    // the last.
    write("a8r3g3b2_6x2.dds", rgbFile(kA8R3G3B2, 6, 2, 2));
    write("dxt1_8x8_mips.dds", blockFile(kDxt1, 8, 8, 4));
    write("dxt1_6x10.dds", blockFile(kDxt1, 6, 10, 0));
    write("dxt3_16x8_mips.dds", blockFile(kDxt3, 16, 8, 5));
    write("dxt5_12x12.dds", blockFile(kDxt5, 12, 12, 0));
    write("dxt5_4x4_mips.dds", blockFile(kDxt5, 4, 4, 3));

    // Refused files, close to valid ones, so mutations start from both sides of each check.
    Bytes truncated = blockFile(kDxt5, 8, 8, 4);
    // Leaves the last 1x1 level's block at 15 of its 16 bytes, while the header still declares
    // four levels.
    truncated.pop_back();
    write("refused_truncated.dds", truncated);
    Bytes cube = rgbFile(kA8R8G8B8, 2, 2, 0);
    setU32(cube, kCaps2, DDSCAPS2_CUBEMAP);
    write("refused_cube.dds", cube);
    Bytes masks = rgbFile(kR5G6B5, 2, 2, 0);
    // The widened green mask shares bit 11 with the red mask 0xF800.
    setU32(masks, kPfGreenMask, 0x0FE0);
    write("refused_masks.dds", masks);
    // Header only: the top level alone would need 2048 * 2048 * 8 = 33,554,432 bytes, and none
    // follow.
    write("refused_huge.dds", makeHeader({8192, 8192, kDxt1, 14}));
    return 0;
}
