/*
 * Builds the texture file in memory, a fixed header followed by the texels, and puts finished
 * bytes on disk. Encoding and writing are separate, so the PNG icons and the .ico go through the
 * same writer as the texture.
 */
#include "tools/atlas/dds_writer.h"

#include <cstdio>
#include <filesystem>

#include "platform/d3dx8/dds_layout.h"

namespace zt::atlas {
namespace {

using namespace dds::layout;

// Lowest byte first whatever the host's byte order: 0x00FF0000 goes out as 00 00 FF 00.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> encodeDds(const AtlasImage& atlas) {
    std::vector<uint8_t> out;
    out.reserve(4 + kHeaderSize + atlas.pixels.size() * 4);
    put32(out, kMagic);
    // The fields have no names in the file, so the order of these calls is the format.
    put32(out, kHeaderSize);
    put32(out, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT);
    put32(out, kAtlasSize);      // height
    put32(out, kAtlasSize);      // width
    put32(out, kAtlasSize * 4);  // pitch: bytes per row
    put32(out, 0);               // depth
    put32(out, 0);               // mip levels: one; the loader builds the rest
    for (int i = 0; i < 11; ++i) put32(out, 0);
    put32(out, kPixelFormatSize);
    put32(out, DDPF_RGB | DDPF_ALPHAPIXELS);
    put32(out, 0);  // no FourCC: uncompressed
    put32(out, 32);
    // Masks for red, green, blue and alpha. Read lowest byte first, they match the B, G, R, A
    // order of the loop below, and the two must change together.
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    put32(out, DDSCAPS_TEXTURE);
    for (int i = 0; i < 4; ++i) put32(out, 0);  // caps 2 to 4, reserved
    for (const Rgba& texel : atlas.pixels) {
        out.push_back(texel.b);
        out.push_back(texel.g);
        out.push_back(texel.r);
        out.push_back(texel.a);
    }
    return out;
}

void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) throw SourceError(path + ": cannot be written");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    const bool closed = std::fclose(file) == 0;
    std::error_code error;
    if (!written || !closed) {
        std::filesystem::remove(temporary, error);
        throw SourceError(path + ": cannot be written");
    }
    // The temporary file sits beside the target, so the rename stays within one directory.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw SourceError(path + ": cannot be written");
    }
}

}  // namespace zt::atlas
