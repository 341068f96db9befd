/*
 * Draws one frame of a World on the shared device, which must already exist, and presents it. The
 * states and camera are set before the actor, bullet and particle passes, which draw under them;
 * the two text lines follow, so they land on top. Each line is formatted into one reused stack
 * buffer and drawn with the shared font.
 */
#include "render/frame.h"

#include <d3dx8.h>

#include <cmath>
#include <cstdio>

#include "game/heading.h"
#include "game/screen.h"
#include "render/graphics.h"
#include "render/sprites.h"
#include "render/texts.h"

namespace {

// Sixty degrees through the program's degree factor: the float32 0x3F860A90.
constexpr float kFieldOfView = 60.0f * kDegree;
constexpr float kAspect = static_cast<float>(kClientWidth) / static_cast<float>(kClientHeight);
static_assert(kAspect == 0.75f);
// The camera looks along +z, so only what lies 1 to 100 units beyond camera.z is drawn.
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 100.0f;

void setPipelineStates() {
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

void setCamera(const Camera& camera) {
    const D3DXVECTOR3 eye(camera.x, camera.y, camera.z);
    const D3DXVECTOR3 at(camera.x, camera.y, static_cast<float>(camera.z + 1.0));
    // The up vector turns against the roll: 0 gives (0, 1, 0), a quarter turn gives (-1, 0, 0). It
    // stays perpendicular to the view direction, so the look-at matrix is always defined.
    const double roll = -static_cast<double>(camera.roll);
    const D3DXVECTOR3 up(static_cast<float>(std::sin(roll)), static_cast<float>(std::cos(roll)),
                         0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, kFieldOfView, kAspect, kNearPlane, kFarPlane);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

}  // namespace

void formatScoreLine(char (&buffer)[kTextBufferSize], const World& world) {
    // playerSlot indexes the actors unchecked, so it must name an existing slot.
    const int32_t hp = world.actors[static_cast<size_t>(world.playerSlot)].hp;
    std::snprintf(buffer, sizeof buffer, scoreFormat, static_cast<int>(shownScore(world)),
                  static_cast<int>(hp));
}

void formatBannerLine(char (&buffer)[kTextBufferSize], int fps) {
    std::snprintf(buffer, sizeof buffer, bannerFormat, versionText, fps);
}

void drawText(const char* text, int32_t left, int32_t top, D3DCOLOR colour) {
    if (font == nullptr) return;
    RECT rect = {left, top, static_cast<LONG>(kBackBufferWidth),
                 static_cast<LONG>(kBackBufferHeight)};
    // The length -1 means the text must be null-terminated.
    font->DrawTextA(text, -1, &rect, DT_EXPANDTABS, colour);
}

void renderFrame(const World& world, int fps) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
    device->BeginScene();
    setPipelineStates();
    setCamera(world.camera);

    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetVertexShader(kSpriteVertexFormat);
    // An empty slot is set all the same: the squares then show no image.
    device->SetTexture(0, textures[0]);

    drawActors(world);
    drawBullets(world);
    drawParticles(world);

    // Positions in this format are already in screen space, so the camera's transforms do not
    // apply to them.
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    char text[kTextBufferSize];
    formatScoreLine(text, world);
    drawText(text, kScoreLeft, kScoreTop, kScoreColour);
    formatBannerLine(text, fps);
    drawText(text, kBannerLeft, kBannerTop, kBannerColour);
    device->EndScene();

    // Reset's result is not looked at; if Present fails again next frame, the reset is tried
    // again.
    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) device->Reset(&presentParams);
}
