// The device's state block: render states, texture-stage states, transforms, viewport and vertex
// format, with the defaults Direct3D 8 documents.
#pragma once

#include <d3d8.h>

namespace d3d8 {

constexpr DWORD kRenderStateCount = 256;  // every D3DRENDERSTATETYPE value is below this
constexpr DWORD kStageCount = 8;
constexpr DWORD kStageStateCount = 29;  // D3DTSS_RESULTARG + 1

struct DeviceStates {
    DWORD render[kRenderStateCount];
    DWORD stage[kStageCount][kStageStateCount];
    // The three transforms the program sets; no vertex blending, no texture transforms.
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    D3DVIEWPORT8 viewport;
    DWORD vertexShader;
};

// Every state at its documented default for a device with the given back buffer.
void setDefaultStates(DeviceStates& states, UINT width, UINT height, bool hasDepth,
                      bool softwareVertexProcessing);

bool isRenderState(DWORD state);
bool isStageState(DWORD type);

// Whether the device draws with this value of the state: the point-sampled texture of stage 0
// modulated by the diffuse colour (or either alone), addressed by wrapping or clamping, blended by
// source alpha or copied, the depth tested less-or-equal, as the program and the D3DX font set
// them. Other values are refused, not kept and then drawn some other way.
bool isSupportedValue(DWORD state, DWORD value);
bool isSupportedStageValue(DWORD stage, DWORD type, DWORD value);

}  // namespace d3d8
