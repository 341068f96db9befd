#pragma once
// The graphics objects of the program: the Direct3D object, the device, the atlas texture and the
// text font, made once at start-up and released once at shutdown.

#include <windows.h>
#include <d3d8.h>
#include <d3dx8.h>

#include "game/screen.h"

inline constexpr int kTextureCount = 1;
inline constexpr UINT kBackBufferWidth = kClientWidth;
inline constexpr UINT kBackBufferHeight = kClientHeight;

extern IDirect3D8* direct3d;
extern IDirect3DDevice8* device;
// The parameters as filled in before the first creation attempt; a failed Present resets with them.
extern D3DPRESENT_PARAMETERS presentParams;
extern const char* const textureFiles[kTextureCount];
extern IDirect3DTexture8* textures[kTextureCount];  // slot 0 is the atlas
extern ID3DXFont* font;

// Makes the Direct3D object; on failure shows the first message box and returns false.
bool initDirect3D();
// Makes the device for the focus window: hardware, then software vertex processing, then the
// reference device. When all three fail, shows the second message box, releases the Direct3D
// object and returns false.
bool initDevice(HWND focusWindow);
// Loads each texture file into its slot; a missing file leaves the slot empty, silently.
void loadTextures();
// Makes the text font at the given cell height; a failure leaves font empty, silently.
void createFont(int height);
// Releases the textures, the device, the Direct3D object and the font, each only if it exists.
void releaseGraphics();
