#include "tests/d3d8/device_fixture.h"

#include "platform/win32/window_handle.h"

namespace d3d8test {

D3DPRESENT_PARAMETERS programParameters(D3DFORMAT backBufferFormat) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = backBufferFormat;
    p.BackBufferCount = 0;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.hDeviceWindow = nullptr;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    return p;
}

void spriteCorners(float width, float height, int cell, uint8_t alpha, SpriteVertex out[4]) {
    const D3DCOLOR color = (static_cast<D3DCOLOR>(alpha) << 24) | 0x00FFFFFF;
    const int column = cell % 4, row = cell / 4;
    const float uL = column * 0.25f, uR = (column + 1) * 0.25f;
    const float vT = row * 0.25f, vB = (row + 1) * 0.25f;
    const float hw = width / 2, hh = height / 2;
    out[0] = {-hw, -hh, 0, color, uL, vB};
    out[1] = {-hw, +hh, 0, color, uL, vT};
    out[2] = {+hw, +hh, 0, color, uR, vT};
    out[3] = {+hw, -hh, 0, color, uR, vB};
}

void DeviceTest::SetUp() {
    host::setCurrent(&host_);
    window_ = host_.createWindow({"Zantoria", kWidth, kHeight, true, true});
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    params_ = programParameters(D3DFMT_X8R8G8B8);
    D3DPRESENT_PARAMETERS p = params_;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, win32::handleOf(window_),
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
}

void DeviceTest::TearDown() {
    if (device_) {
        EXPECT_EQ(device_->Release(), 0u) << "a test left a reference to the device";
    }
    if (d3d_) {
        EXPECT_EQ(d3d_->Release(), 0u);
    }
    host::setCurrent(nullptr);
}

IDirect3DTexture8* DeviceTest::makeTexture(UINT width, UINT height,
                                           const std::function<uint32_t(int, int)>& texel,
                                           D3DPOOL pool) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, pool, &t), D3D_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch);
        for (UINT x = 0; x < width; ++x) row[x] = texel(static_cast<int>(x), static_cast<int>(y));
    }
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    return t;
}

void DeviceTest::beginFrame(IDirect3DTexture8* texture) {
    IDirect3DDevice8* d = device_;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kTeal, 1.0f, 0);
    d->BeginScene();
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_NONE);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_NONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0471973f, 0.75f, 1.0f, 100.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->SetTexture(0, texture);
}

void DeviceTest::drawSprite(float x, float y, float z, float angle, int cell, float width,
                            float height, uint8_t alpha) {
    D3DXMATRIX r, t, w;
    D3DXMatrixRotationZ(&r, angle);
    D3DXMatrixTranslation(&t, x, y, z);
    D3DXMatrixMultiply(&w, &r, &t);
    device_->SetTransform(D3DTS_WORLD, &w);
    SpriteVertex v[4];
    spriteCorners(width, height, cell, alpha, v);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(SpriteVertex)), D3D_OK);
}

void DeviceTest::endFrame() {
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(host_.lastFrameWidth(), kWidth);
    ASSERT_EQ(host_.lastFrameHeight(), kHeight);
}

uint32_t DeviceTest::pixel(int x, int y) const {
    return host_.lastFrame()[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFF;
}

int DeviceTest::countPixels(uint32_t rgb) const {
    int n = 0;
    for (uint32_t p : host_.lastFrame()) n += (p & 0x00FFFFFF) == rgb;
    return n;
}

RECT DeviceTest::coveredBounds() const {
    RECT r{kWidth, kHeight, -1, -1};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixel(x, y) != (kTeal & 0x00FFFFFF)) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

}  // namespace d3d8test
