// States keep their documented defaults until set, keep what is set, and Reset returns them to
// the defaults while managed textures survive.
#include <cstring>

#include "tests/d3d8/device_fixture.h"

namespace d3d8test {
namespace {

struct RenderDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
const RenderDefault kRenderDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},  // with an automatic depth buffer
    {D3DRS_FILLMODE, D3DFILL_SOLID},  {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},       {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},   {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},         {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE},           {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORWRITEENABLE, 0xF},    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
};

struct StageDefault {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};
const StageDefault kStageDefaults[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {3, D3DTSS_TEXCOORDINDEX, 3},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MINFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {0, D3DTSS_MAXMIPLEVEL, 0},
    {0, D3DTSS_MAXANISOTROPY, 1},
};

// A value other than the default that the device takes: the next one, but for the address modes
// (after wrapping comes mirroring, which the device refuses) and the blend operation (adding is
// the only one it takes, so it stays).
DWORD moved(const RenderDefault& d) {
    return d.state == D3DRS_BLENDOP ? d.value : d.value + 1;
}
DWORD moved(const StageDefault& d) {
    return d.type == D3DTSS_ADDRESSU || d.type == D3DTSS_ADDRESSV ? DWORD{D3DTADDRESS_CLAMP}
                                                                  : d.value + 1;
}

class StatesTest : public DeviceTest {
  protected:
    void expectDefaults() {
        for (const RenderDefault& d : kRenderDefaults) {
            DWORD v = 0xDEADBEEF;
            ASSERT_EQ(device_->GetRenderState(d.state, &v), D3D_OK);
            EXPECT_EQ(v, d.value) << "render state " << d.state;
        }
        for (const StageDefault& d : kStageDefaults) {
            DWORD v = 0xDEADBEEF;
            ASSERT_EQ(device_->GetTextureStageState(d.stage, d.type, &v), D3D_OK);
            EXPECT_EQ(v, d.value) << "stage " << d.stage << " state " << d.type;
        }
        D3DVIEWPORT8 vp{};
        ASSERT_EQ(device_->GetViewport(&vp), D3D_OK);
        EXPECT_EQ(vp.X, 0u);
        EXPECT_EQ(vp.Y, 0u);
        EXPECT_EQ(vp.Width, 480u);
        EXPECT_EQ(vp.Height, 640u);
        EXPECT_EQ(vp.MinZ, 0.0f);
        EXPECT_EQ(vp.MaxZ, 1.0f);
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
            D3DMATRIX m;
            ASSERT_EQ(device_->GetTransform(t, &m), D3D_OK);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
        }
        IDirect3DBaseTexture8* t = reinterpret_cast<IDirect3DBaseTexture8*>(1);
        ASSERT_EQ(device_->GetTexture(0, &t), D3D_OK);
        EXPECT_EQ(t, nullptr);
    }

    // Moves every state of the table that can move away from its default.
    void changeEverything(IDirect3DTexture8* texture) {
        for (const RenderDefault& d : kRenderDefaults)
            ASSERT_EQ(device_->SetRenderState(d.state, moved(d)), D3D_OK);
        for (const StageDefault& d : kStageDefaults)
            ASSERT_EQ(device_->SetTextureStageState(d.stage, d.type, moved(d)), D3D_OK);
        const D3DVIEWPORT8 vp{10, 20, 100, 200, 0.25f, 0.75f};
        ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 1, 2, 3);
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            ASSERT_EQ(device_->SetTransform(t, &m), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    }
};

TEST_F(StatesTest, EveryStateStartsAtItsDefault) {
    expectDefaults();
    DWORD fvf = 1;
    ASSERT_EQ(device_->GetVertexShader(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
}

TEST_F(StatesTest, WithoutADepthBufferZIsOffByDefault) {
    device_->Release();
    device_ = nullptr;
    D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
    p.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, win32Window(),
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
    DWORD v = 7;
    ASSERT_EQ(device_->GetRenderState(D3DRS_ZENABLE, &v), D3D_OK);
    EXPECT_EQ(v, static_cast<DWORD>(D3DZB_FALSE));
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(StatesTest, SetValuesAreKeptAndRefusedOnesChangeNothing) {
    IDirect3DTexture8* texture = makeTexture(4, 4, [](int, int) { return 0xFF00FF00u; });
    changeEverything(texture);
    for (const RenderDefault& d : kRenderDefaults) {
        DWORD v = 0;
        device_->GetRenderState(d.state, &v);
        EXPECT_EQ(v, moved(d));
    }
    for (const StageDefault& d : kStageDefaults) {
        DWORD v = 0;
        device_->GetTextureStageState(d.stage, d.type, &v);
        EXPECT_EQ(v, moved(d));
    }
    D3DMATRIX m;
    device_->GetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(m._42, 2.0f);

    // States the program never uses are accepted all the same.
    EXPECT_EQ(device_->SetRenderState(D3DRS_DITHERENABLE, TRUE), D3D_OK);
    EXPECT_EQ(device_->SetRenderState(D3DRS_FOGENABLE, TRUE), D3D_OK);
    // Out-of-range names, stages and viewports are refused.
    EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(40), 1),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(1), &m), D3DERR_INVALIDCALL);
    // One world matrix, no texture transforms: what the device would not apply it refuses.
    for (DWORD t : {DWORD{16}, DWORD{23}, DWORD{257}, DWORD{511}}) {  // texture 0 and 7, worlds
        EXPECT_EQ(device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(t), &m),
                  D3DERR_INVALIDCALL)
            << t;
        EXPECT_EQ(device_->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(t), &m),
                  D3DERR_INVALIDCALL)
            << t;
    }
    // Blending other than by adding and addressing other than wrapping or clamping are refused,
    // and leave the state as it was.
    for (DWORD op : {D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN, D3DBLENDOP_MAX}) {
        EXPECT_EQ(device_->SetRenderState(D3DRS_BLENDOP, op), D3DERR_INVALIDCALL) << op;
        DWORD v = 0;
        device_->GetRenderState(D3DRS_BLENDOP, &v);
        EXPECT_EQ(v, DWORD{D3DBLENDOP_ADD}) << op;
    }
    for (DWORD mode : {D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER, D3DTADDRESS_MIRRORONCE}) {
        for (D3DTEXTURESTAGESTATETYPE type : {D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_ADDRESSW}) {
            EXPECT_EQ(device_->SetTextureStageState(0, type, mode), D3DERR_INVALIDCALL)
                << "mode " << mode << " state " << type;
            DWORD v = 0;
            device_->GetTextureStageState(0, type, &v);
            EXPECT_EQ(v,
                      type == D3DTSS_ADDRESSW ? DWORD{D3DTADDRESS_WRAP} : DWORD{D3DTADDRESS_CLAMP})
                << "mode " << mode << " state " << type;
        }
    }
    device_->GetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(m._42, 2.0f);  // the refusals changed nothing
    const D3DVIEWPORT8 tooBig{400, 0, 100, 640, 0.0f, 1.0f};
    EXPECT_EQ(device_->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    D3DVIEWPORT8 vp{};
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.X, 10u);
    EXPECT_EQ(device_->SetVertexShader(0x12345), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    DWORD fvf = 0;
    device_->GetVertexShader(&fvf);
    EXPECT_EQ(fvf, 0x144u);
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(StatesTest, ResetRestoresEveryDefaultAndKeepsManagedTextures) {
    IDirect3DTexture8* texture = makeTexture(
        4, 4, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 16 + y); });
    changeEverything(texture);
    D3DPRESENT_PARAMETERS p = params_;
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    expectDefaults();

    // The managed texture kept its texels and still draws.
    D3DLOCKED_RECT r;
    ASSERT_EQ(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* texels = static_cast<const uint32_t*>(r.pBits);
    EXPECT_EQ(texels[2 * 4 + 3], 0xFF000032u);
    texture->UnlockRect(0);
    beginFrame(texture);
    drawSprite(0, 0, 51, 0, 0, 40, 40, 255);
    endFrame();
    EXPECT_NE(pixel(240, 320), kTeal & 0x00FFFFFFu);
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(StatesTest, ResetIsRefusedWhileDefaultPoolTexturesLive) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    D3DPRESENT_PARAMETERS p = params_;
    EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
    texture->Release();
    EXPECT_EQ(device_->Reset(&p), D3D_OK);
}

TEST_F(StatesTest, ResetRebuildsTheBuffersFromTheParameters) {
    D3DPRESENT_PARAMETERS p = params_;
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 32;
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    D3DVIEWPORT8 vp{};
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.Height, 32u);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(host_.lastFrameWidth(), 64);
    EXPECT_EQ(host_.lastFrameHeight(), 32);
    EXPECT_EQ(host_.lastFrame().back() & 0xFFFFFF, 0x0000FFu);
    D3DPRESENT_PARAMETERS bad = params_;
    bad.Windowed = FALSE;
    EXPECT_EQ(device_->Reset(&bad), D3DERR_INVALIDCALL);
    // A failed Reset leaves the device lost until one succeeds.
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS good = params_;
    EXPECT_EQ(device_->Reset(&good), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

}  // namespace
}  // namespace d3d8test
