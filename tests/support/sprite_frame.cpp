/*
 * Sets up and draws blended, textured quads straight through the device interface.
 * beginSpriteFrame goes first: it opens the scene and leaves the camera, blending, vertex format
 * and texture that drawSprite relies on, since drawSprite itself changes only the world transform.
 * Ending the scene is left to the caller.
 */
#include "tests/support/sprite_frame.h"

#include <d3dx8.h>

namespace testsupport {

void beginSpriteFrame(IDirect3DDevice8* d, IDirect3DBaseTexture8* texture) {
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
    // 1.0471973 radians is 60 degrees; with these planes a sprite shows only at a z from 1 to 100.
    D3DXMatrixPerspectiveFovLH(&projection, 1.0471973f, 0.75f, 1.0f, 100.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->SetTexture(0, texture);
}

void spriteCorners(float width, float height, int cell, uint8_t alpha, SpriteVertex out[4]) {
    const D3DCOLOR color = (static_cast<D3DCOLOR>(alpha) << 24) | 0x00FFFFFF;
    // Cells are counted row by row in a four by four atlas: cell 6 is column 2, row 1, so u runs
    // from 0.5 to 0.75 and v from 0.25 to 0.5.
    const int column = cell % 4, row = cell / 4;
    const float uL = column * 0.25f, uR = (column + 1) * 0.25f;
    const float vT = row * 0.25f, vB = (row + 1) * 0.25f;
    const float hw = width / 2, hh = height / 2;
    // World y points up while v grows downwards, so the lower corners take vB.
    out[0] = {-hw, -hh, 0, color, uL, vB};
    out[1] = {-hw, +hh, 0, color, uL, vT};
    out[2] = {+hw, +hh, 0, color, uR, vT};
    out[3] = {+hw, -hh, 0, color, uR, vB};
}

HRESULT drawSprite(IDirect3DDevice8* device, float x, float y, float z, float angle, int cell,
                   float width, float height, uint8_t alpha) {
    D3DXMATRIX r, t, w;
    D3DXMatrixRotationZ(&r, angle);
    D3DXMatrixTranslation(&t, x, y, z);
    // D3DX transforms row vectors, so the rotation applies first and the sprite turns about its
    // own centre; the other order would swing it round the world origin.
    D3DXMatrixMultiply(&w, &r, &t);
    device->SetTransform(D3DTS_WORLD, &w);
    SpriteVertex v[4];
    spriteCorners(width, height, cell, alpha, v);
    // The fan shares corner 0: its triangles are corners 0, 1, 2 and 0, 2, 3.
    return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(SpriteVertex));
}

}  // namespace testsupport
