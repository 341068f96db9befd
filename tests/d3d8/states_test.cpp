// States keep their documented defaults until set, keep what is set, and Reset returns them to
// the defaults while managed textures survive.
#include <cstring>

#include "tests/d3d8/device_fixture.h"

namespace d3d8test {
namespace {

// Each state's default and another value the device takes (the default itself where the device
// draws with the default alone).
struct RenderDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
    DWORD other;
};
// Each state may appear only once here: the set loop runs over the whole table before anything is
// read back, so a second row with another `other` would overwrite the first and fail its check.
const RenderDefault kRenderDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE, D3DZB_FALSE},  // with an automatic depth buffer
    {D3DRS_FILLMODE, D3DFILL_SOLID, D3DFILL_WIREFRAME},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE, FALSE},
    {D3DRS_ALPHATESTENABLE, FALSE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
    {D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS, D3DCMP_ALWAYS},
    {D3DRS_ALPHABLENDENABLE, FALSE, TRUE},
    {D3DRS_FOGENABLE, FALSE, TRUE},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE, FALSE},
    {D3DRS_LIGHTING, TRUE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD, D3DBLENDOP_ADD},
};

// The stage counterpart of RenderDefault; a row is identified by stage and type together, because
// the same type can have a different default on another stage.
struct StageDefault {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
    DWORD other;
};
// COLOROP and ALPHAOP show the per-stage defaults: stage 0 has a working combiner while stage 1 is
// disabled. TEXCOORDINDEX defaults to the stage's own number, so it is checked on stage 3, where
// the expected 3 cannot be mistaken for a plain zero.
const StageDefault kStageDefaults[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTOP_SELECTARG1},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE, D3DTOP_DISABLE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {0, D3DTSS_COLORARG2, D3DTA_CURRENT, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTOP_MODULATE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE, D3DTOP_DISABLE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT, D3DTA_DIFFUSE},
    {3, D3DTSS_TEXCOORDINDEX, 3, 4},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT, D3DTEXF_NONE},
    {0, D3DTSS_MINFILTER, D3DTEXF_POINT, D3DTEXF_NONE},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE, D3DTEXF_NONE},
    {0, D3DTSS_MAXMIPLEVEL, 0, 0},
    {0, D3DTSS_MAXANISOTROPY, 1, 1},
};

// Values the device does not draw with: blending other than by adding source alpha or one to
// one minus source alpha or zero, other depth tests, the alpha test, flat shading, colour-write
// masks, the texture factor, filtering, mip levels, the combiners beyond modulate, the stages
// after the first, and addressing other than wrapping or clamping.
const struct {
    D3DRENDERSTATETYPE state;
    // Must differ from what the state holds once changeEverything has run, otherwise the before
    // and after comparison could not notice that a refused value was stored.
    DWORD value;
} kRefusedRenderValues[] = {
    {D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT},
    {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT},
    {D3DRS_BLENDOP, D3DBLENDOP_MIN},
    {D3DRS_BLENDOP, D3DBLENDOP_MAX},
    {D3DRS_SRCBLEND, D3DBLEND_ZERO},
    {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR},
    {D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR},
    {D3DRS_ZFUNC, D3DCMP_LESS},
    {D3DRS_ZFUNC, D3DCMP_GREATER},
    {D3DRS_ZFUNC, D3DCMP_ALWAYS},
    {D3DRS_ZENABLE, D3DZB_USEW},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
    {D3DRS_ALPHAREF, 0x80},
    {D3DRS_SHADEMODE, D3DSHADE_FLAT},
    {D3DRS_COLORWRITEENABLE, 0x7},
    {D3DRS_TEXTUREFACTOR, 0x80FFFFFF},
};
const struct {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    // Stage states are passed as DWORDs, so a float state such as MIPMAPLODBIAS takes the bit
    // pattern of the float, not a converted integer.
    DWORD value;
} kRefusedStageValues[] = {
    {0, D3DTSS_COLOROP, D3DTOP_ADD},
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE2X},
    {0, D3DTSS_ALPHAOP, D3DTOP_ADD},
    {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {0, D3DTSS_COLORARG1, D3DTA_TFACTOR},
    {0, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_COMPLEMENT},
    {0, D3DTSS_ALPHAARG2, D3DTA_SPECULAR},
    {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC},
    {0, D3DTSS_MIPFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MAXMIPLEVEL, 1},
    {0, D3DTSS_MIPMAPLODBIAS, 0x3F800000},  // 1.0f
    {0, D3DTSS_MAXANISOTROPY, 2},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER},
    {0, D3DTSS_ADDRESSW, D3DTADDRESS_MIRRORONCE},
};

class StatesTest : public DeviceTest {
  protected:
    // Checks both tables and the texture binding through the getters alone, so it serves for a new
    // device as well as for one just reset. A failing ASSERT leaves only this helper; the calling
    // test carries on.
    void expectDefaults() {
        for (const RenderDefault& d : kRenderDefaults) {
            // Seeded with a value that no row expects, so a getter that reports D3D_OK without
            // writing its result still fails the comparison.
            DWORD v = 0xDEADBEEF;
            ASSERT_EQ(device_->GetRenderState(d.state, &v), D3D_OK);
            EXPECT_EQ(v, d.value) << "render state " << d.state;
        }
        for (const StageDefault& d : kStageDefaults) {
            DWORD v = 0xDEADBEEF;
            ASSERT_EQ(device_->GetTextureStageState(d.stage, d.type, &v), D3D_OK);
            EXPECT_EQ(v, d.value) << "stage " << d.stage << " state " << d.type;
        }
        // A non-null start value proves that GetTexture really wrote null. As null is the expected
        // result, there is no reference to release here.
        IDirect3DBaseTexture8* t = reinterpret_cast<IDirect3DBaseTexture8*>(1);
        ASSERT_EQ(device_->GetTexture(0, &t), D3D_OK);
        EXPECT_EQ(t, nullptr);
    }

    // Moves every state of the table to its other value.
    void changeEverything(IDirect3DTexture8* texture) {
        for (const RenderDefault& d : kRenderDefaults)
            ASSERT_EQ(device_->SetRenderState(d.state, d.other), D3D_OK) << d.state;
        for (const StageDefault& d : kStageDefaults)
            ASSERT_EQ(device_->SetTextureStageState(d.stage, d.type, d.other), D3D_OK) << d.type;
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 1, 2, 3);
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            ASSERT_EQ(device_->SetTransform(t, &m), D3D_OK);
        // The texture stays bound to stage 0 after this returns, so a caller unbinds it before
        // giving up its own reference.
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    }
};

TEST_F(StatesTest, EveryStateStartsAtItsDefault) {
    expectDefaults();
    // Starts non-zero so that the expected 0, meaning no vertex format chosen yet, has to come
    // from the device.
    DWORD fvf = 1;
    ASSERT_EQ(device_->GetVertexShader(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
}

TEST_F(StatesTest, WithoutADepthBufferZIsOffByDefault) {
    device_->Release();
    // Cleared so that the fixture holds no pointer to the released device if the creation below
    // fails.
    device_ = nullptr;
    D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
    p.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, win32Window(),
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
    // 7 is none of the D3DZB values, so the result must have been written by the call.
    DWORD v = 7;
    ASSERT_EQ(device_->GetRenderState(D3DRS_ZENABLE, &v), D3D_OK);
    EXPECT_EQ(v, static_cast<DWORD>(D3DZB_FALSE));
    // Asking to clear a depth buffer that does not exist is an error, not a silent no-op.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(StatesTest, SetValuesAreKeptAndRefusedOnesChangeNothing) {
    IDirect3DTexture8* texture = makeTexture(4, 4, [](int, int) { return 0xFF00FF00u; });
    changeEverything(texture);
    for (const RenderDefault& d : kRenderDefaults) {
        DWORD v = 0;
        device_->GetRenderState(d.state, &v);
        EXPECT_EQ(v, d.other);
    }
    for (const StageDefault& d : kStageDefaults) {
        DWORD v = 0;
        device_->GetTextureStageState(d.stage, d.type, &v);
        EXPECT_EQ(v, d.other);
    }

    // States the program never uses are accepted all the same.
    EXPECT_EQ(device_->SetRenderState(D3DRS_DITHERENABLE, TRUE), D3D_OK);
    EXPECT_EQ(device_->SetRenderState(D3DRS_FOGENABLE, TRUE), D3D_OK);
    // Out-of-range names and stages are refused.
    EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), D3DERR_INVALIDCALL);
    // Stages run from 0 to 7, so 8 is the first one out of range.
    EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(40), 1),
              D3DERR_INVALIDCALL);
    D3DXMATRIX m;
    // A zero translation gives the identity, a perfectly good matrix, so the refusals below can
    // only be due to the transform state.
    D3DXMatrixTranslation(&m, 0, 0, 0);
    // 1 names no transform: view is 2, projection 3, the texture transforms 16 to 23, and world
    // matrix n is 256 + n. Hence 257 and 511 below are world matrices 1 and 255.
    EXPECT_EQ(device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(1), &m), D3DERR_INVALIDCALL);
    // One world matrix, no texture transforms: what the device would not apply it refuses.
    for (DWORD t : {DWORD{16}, DWORD{23}, DWORD{257}, DWORD{511}})  // texture 0 and 7, worlds
        EXPECT_EQ(device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(t), &m),
                  D3DERR_INVALIDCALL)
            << t;
    // What the device does not draw it refuses, and the state stays as it was.
    for (const auto& r : kRefusedRenderValues) {
        // The two start out different, so getters that wrote nothing could not make them look
        // equal.
        DWORD before = 0, after = 1;
        device_->GetRenderState(r.state, &before);
        EXPECT_EQ(device_->SetRenderState(r.state, r.value), D3DERR_INVALIDCALL)
            << "render state " << r.state << " value " << r.value;
        device_->GetRenderState(r.state, &after);
        EXPECT_EQ(after, before) << "render state " << r.state;
    }
    for (const auto& r : kRefusedStageValues) {
        DWORD before = 0, after = 1;
        device_->GetTextureStageState(r.stage, r.type, &before);
        EXPECT_EQ(device_->SetTextureStageState(r.stage, r.type, r.value), D3DERR_INVALIDCALL)
            << "stage " << r.stage << " state " << r.type << " value " << r.value;
        device_->GetTextureStageState(r.stage, r.type, &after);
        EXPECT_EQ(after, before) << "stage " << r.stage << " state " << r.type;
    }
    EXPECT_EQ(device_->SetVertexShader(0x12345), D3DERR_INVALIDCALL);
    // An accepted format after the refused one shows that the call still works, and gives the
    // read-back below a known value.
    EXPECT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    DWORD fvf = 0;
    device_->GetVertexShader(&fvf);
    // 0x004 for XYZRHW, 0x040 for DIFFUSE and 0x100 for TEX1 add up to 0x144.
    EXPECT_EQ(fvf, 0x144u);
    // A bound texture is referenced by the device, so it is unbound before the test drops its own
    // reference.
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(StatesTest, ResetRestoresEveryDefaultAndKeepsManagedTextures) {
    IDirect3DTexture8* texture = makeTexture(
        4, 4, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 16 + y); });
    changeEverything(texture);
    // Reset takes a non-const pointer and may fill fields in, so it gets a copy and the fixture's
    // params_ stays as it was.
    D3DPRESENT_PARAMETERS p = params_;
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    // This also covers the binding: changeEverything left the texture on stage 0, and
    // expectDefaults wants that stage empty again.
    expectDefaults();

    // The managed texture kept its texels and still draws.
    D3DLOCKED_RECT r;
    ASSERT_EQ(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* texels = static_cast<const uint32_t*>(r.pBits);
    // Row 2, column 3 at four texels a row is index 11. Its colour was made from x = 3 and y = 2:
    // 3 * 16 + 2 = 50, or 0x32, under an opaque alpha.
    EXPECT_EQ(texels[2 * 4 + 3], 0xFF000032u);
    // The lock must end before the texture is drawn with.
    texture->UnlockRect(0);
    // Reset emptied stage 0, so the texture has to be handed over again for this frame.
    beginFrame(texture);
    drawSprite(0, 0, 51, 0, 0, 40, 40, 255);
    endFrame();
    // Only a difference from kTeal is asked for, not an exact colour; the mask drops kTeal's alpha
    // byte.
    EXPECT_NE(pixel(240, 320), kTeal & 0x00FFFFFFu);
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(StatesTest, ResetIsRefusedWhileDefaultPoolTexturesLive) {
    IDirect3DTexture8* texture = nullptr;
    // Unlike managed textures, those in the default pool are not carried over a Reset, so the
    // application has to release them first.
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    D3DPRESENT_PARAMETERS p = params_;
    EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
    texture->Release();
    // The same parameters now succeed, which shows that the live texture was the only obstacle.
    // This success also ends the lost state left by the refused call.
    EXPECT_EQ(device_->Reset(&p), D3D_OK);
}

TEST_F(StatesTest, ResetRebuildsTheBuffersFromTheParameters) {
    D3DPRESENT_PARAMETERS p = params_;
    // Width and height differ, so swapping them would show in the frame size below.
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 32;
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(host_.lastFrameWidth(), 64);
    EXPECT_EQ(host_.lastFrameHeight(), 32);
    // The last pixel is the corner farthest from the origin, so its colour shows that the clear
    // reached the end of the new buffer. Masking off alpha turns 0xFF0000FF into 0x0000FF.
    EXPECT_EQ(host_.lastFrame().back() & 0xFFFFFF, 0x0000FFu);
    D3DPRESENT_PARAMETERS bad = params_;
    // The device runs windowed only, so this one change to otherwise accepted parameters makes
    // Reset fail.
    bad.Windowed = FALSE;
    EXPECT_EQ(device_->Reset(&bad), D3DERR_INVALIDCALL);
    // A failed Reset leaves the device lost until one succeeds.
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Copied afresh from params_, so nothing from the earlier size change or the refused set
    // carries over.
    D3DPRESENT_PARAMETERS good = params_;
    EXPECT_EQ(device_->Reset(&good), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

}  // namespace
}  // namespace d3d8test
