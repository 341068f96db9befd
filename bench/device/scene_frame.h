// A recorded scene (bench/scenes) and the device frame that draws it: the clear, the frame's
// states, camera and projection, one sprite per scene line as the sprite drawing makes it, the
// HUD lines when a font is made, and the present to a scripted host that keeps no copy. Shared by
// the native device benchmark and the browser's.
#pragma once

#include <d3d8.h>
#include <d3dx8.h>

#include <string>
#include <vector>

#include "platform/host/scripted_host.h"

namespace benchscene {

struct Sprite {
    float x, y, z, angle;
    int cell;
    float width, height;
    int alpha;
};

// The scene file's sprites, one a line ("#" lines and blank lines skipped); empty when the file
// cannot be read.
std::vector<Sprite> loadScene(const std::string& path);

class Frame {
  public:
    Frame();
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The HUD font as the program makes it; false where no face is found.
    bool createFont();

    // texture: the atlas, or none bound (every sprite then a square of its diffuse colour).
    void render(const std::vector<Sprite>& sprites, bool texture = true);

  private:
    void drawText();

    host::ScriptedHost host_;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* atlas_ = nullptr;
    ID3DXFont* font_ = nullptr;
};

}  // namespace benchscene
