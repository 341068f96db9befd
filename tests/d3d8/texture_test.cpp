// Textures: the mip chain, level descriptions and locking.
#include "tests/d3d8/device_fixture.h"

namespace d3d8test {
namespace {

class TextureTest : public DeviceTest {};

// A level count of 0 asks for halving until both sides are 1, so the larger side sets the length:
// 256 x 64 needs 9 levels because of 256, and 5 x 3 gives 5 x 3, 2 x 1 and 1 x 1. A count that
// fits, such as 3 for 64 x 64, is kept.
TEST_F(TextureTest, LevelsZeroMakesTheFullChain) {
    const struct {
        UINT width, height, levels, expectedLevels;
    } cases[] = {{256, 256, 0, 9}, {256, 64, 0, 9}, {5, 3, 0, 3}, {1, 1, 0, 1}, {64, 64, 3, 3}};
    for (const auto& c : cases) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device_->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &t),
                  D3D_OK);
        EXPECT_EQ(t->GetLevelCount(), c.expectedLevels);
        EXPECT_EQ(t->GetType(), D3DRTYPE_TEXTURE);
        UINT w = c.width, h = c.height;
        for (UINT i = 0; i < c.expectedLevels; ++i) {
            D3DSURFACE_DESC d{};
            ASSERT_EQ(t->GetLevelDesc(i, &d), D3D_OK);
            EXPECT_EQ(d.Width, w);
            EXPECT_EQ(d.Height, h);
            EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
            EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
            // Halving rounds down and stops at 1. The 256 x 64 texture is one texel high from
            // level 6 on, while its width goes on to 1 at level 8.
            w = std::max(w / 2, 1u);
            h = std::max(h / 2, 1u);
        }
        D3DSURFACE_DESC d{};
        EXPECT_EQ(t->GetLevelDesc(c.expectedLevels, &d), D3DERR_INVALIDCALL);
        t->Release();
    }
}

TEST_F(TextureTest, RefusesWhatItCannotHold) {
    struct Refusal {
        const char* what;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    const Refusal refusals[] = {
        {"no width", 0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"one texel wider than the largest surface", 8193, 4, 1, 0, D3DFMT_A8R8G8B8,
         D3DPOOL_MANAGED},
        {"an absurd width", 16384, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"more levels than 8 x 8 has (four)", 8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"a compressed format", 8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED},
        {"a render target", 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // A non-null start value is needed here: with null, the check below would pass even if the
        // failed call wrote nothing.
        IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(
            device_->CreateTexture(r.width, r.height, r.levels, r.usage, r.format, r.pool, &t),
            D3DERR_INVALIDCALL);
        EXPECT_EQ(t, nullptr);  // the out pointer is cleared, not left as it was
    }
    // The largest side is still accepted where the other is small.
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(8192, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    t->Release();
}

TEST_F(TextureTest, LockingGivesTheLevelsMemoryOnce) {
    IDirect3DTexture8* t = nullptr;
    // The full chain of 16 x 8 has five levels, and level 1, used below, is 8 x 4.
    ASSERT_EQ(device_->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(t->LockRect(1, &whole, nullptr, 0), D3D_OK);
    EXPECT_EQ(whole.Pitch, 8 * 4);
    EXPECT_EQ(t->LockRect(1, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    // Row 2, column 3 of a level 8 texels wide. The partial lock below starts at the same texel
    // and has to find this value.
    static_cast<uint32_t*>(whole.pBits)[2 * 8 + 3] = 0x11223344;
    ASSERT_EQ(t->UnlockRect(1), D3D_OK);
    EXPECT_EQ(t->UnlockRect(1), D3DERR_INVALIDCALL);

    // Left, top, right, bottom, the last two exclusive. The pointer moves to texel (3, 2), but the
    // pitch stays that of the whole level's row.
    const RECT r{3, 2, 5, 4};
    ASSERT_EQ(t->LockRect(1, &part, &r, 0), D3D_OK);
    EXPECT_EQ(part.Pitch, 8 * 4);
    EXPECT_EQ(*static_cast<uint32_t*>(part.pBits), 0x11223344u);
    t->UnlockRect(1);
    // Right is 9 on a level 8 wide, and the second rectangle has no width. Level 1 is unlocked by
    // now, so the refusals come from the rectangles and not from a lock still held.
    const RECT outside{6, 0, 9, 1};
    const RECT empty{2, 2, 2, 3};
    EXPECT_EQ(t->LockRect(1, &part, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->LockRect(1, &part, &empty, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->LockRect(5, &part, nullptr, 0), D3DERR_INVALIDCALL);  // levels 0..4
    EXPECT_EQ(t->UnlockRect(5), D3DERR_INVALIDCALL);
    t->Release();
}

}  // namespace
}  // namespace d3d8test
