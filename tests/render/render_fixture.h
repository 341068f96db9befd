#pragma once
// A world after its reset and a recording device in place of the program's device; the graphics
// globals return to empty afterwards, as they are at program start.

#include <gtest/gtest.h>

#include "game/world.h"
#include "render/graphics.h"
#include "tests/render/graphics_fakes.h"

namespace rendertest {

inline void clearGraphicsGlobals() {
    direct3d = nullptr;
    device = nullptr;
    presentParams = {};
    for (IDirect3DTexture8*& texture : textures) texture = nullptr;
    font = nullptr;
}

class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clearGraphicsGlobals();
        device = &recorder;
        resetWorld(world);
    }
    void TearDown() override { clearGraphicsGlobals(); }

    // The calls logged from the first one named `first` on (the whole log when absent).
    CallLog from(const std::string& first) const {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == first) return CallLog(log.begin() + static_cast<long>(i), log.end());
        return log;
    }

    CallLog log;
    RecordingDevice recorder{log};
    World world;
};

}  // namespace rendertest
