// The built atlas goes through the game's own loading call on a device that keeps its textures in
// memory: the texture must come back with the file's pixels and a full mip chain.
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/memory_device.h"

namespace {

using testsupport::MemoryDevice;
using testsupport::MemoryTexture;

TEST(AtlasLoad, LoadsThroughTheTextureLoaderWithEveryMipLevel) {
    MemoryDevice device;
    IDirect3DTexture8* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileExA(&device, ZT_ATLAS_DDS, 0, 0, 0, 0, D3DFMT_A8R8G8B8,
                                              D3DPOOL_MANAGED, D3DX_FILTER_LINEAR,
                                              D3DX_FILTER_LINEAR, 0, nullptr, nullptr, &texture);
    ASSERT_EQ(hr, D3D_OK);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 9u);  // 256 down to 1
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    // Level 0 is the file's pixel data as it stands (A8R8G8B8 little-endian after the header).
    std::ifstream in(ZT_ATLAS_DDS, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 128u + 256u * 256u * 4u);
    auto* memoryTexture = static_cast<MemoryTexture*>(texture);
    for (UINT y = 0; y < 256; y += 7) {
        for (UINT x = 0; x < 256; x += 5) {
            size_t at = 128 + (size_t{y} * 256 + x) * 4;
            uint32_t expected = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
            ASSERT_EQ(memoryTexture->pixel(0, x, y), expected) << x << "," << y;
        }
    }
    texture->Release();
}

}  // namespace
