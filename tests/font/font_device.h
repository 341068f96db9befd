// The shared memory device as the font's checks see it: a frame of composited alpha, the cache
// textures kept for reading after their font is gone, and textures that hold no reference to the
// device, so its count is the fonts' own.
#pragma once

#include "tests/support/memory_device.h"

namespace fonttest {

using testsupport::MemoryTexture;
using testsupport::ScreenVertex;
using RecordedDraw = testsupport::MemoryDevice::Draw;

class FontTestDevice final : public testsupport::MemoryDevice {
  public:
    explicit FontTestDevice(int frameWidth = 480, int frameHeight = 640)
        : MemoryDevice(options(frameWidth, frameHeight)) {}

  private:
    static Options options(int frameWidth, int frameHeight) {
        Options o;
        o.texturesHoldDevice = false;
        o.keepCreatedTextures = true;
        o.frameWidth = frameWidth;
        o.frameHeight = frameHeight;
        o.onlyFormat = D3DFMT_A8R8G8B8;
        return o;
    }
};

}  // namespace fonttest
