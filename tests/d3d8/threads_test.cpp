// The device drawing on several threads: the same pixels as on one for any number of threads,
// states and textures taken as they were at each draw, nothing drawn past a released device, and
// ZT_RENDER_THREADS read as documented.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d8/device.h"
#include "platform/host/scripted_host.h"
#include "tests/d3d8/device_fixture.h"

namespace d3d8test {
namespace {

// Sprites enough for a frame the device shares among its threads (it draws small frames alone).
constexpr int kSprites = 300;

using Frame = std::function<void(IDirect3DDevice8*)>;
using Picture = std::vector<uint32_t>;

// A device made with ZT_RENDER_THREADS set to the value (unset for null), on its own host.
class ThreadedDevice {
  public:
    explicit ThreadedDevice(const char* threads) {
        host::setCurrent(&host_);
        window_ = host_.createWindow({"Zantoria", kWidth, kHeight, true, true});
        if (threads)
            setenv("ZT_RENDER_THREADS", threads, 1);
        else
            unsetenv("ZT_RENDER_THREADS");
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
        EXPECT_EQ(
            d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, platform::handleOf(window_),
                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
            D3D_OK);
        unsetenv("ZT_RENDER_THREADS");
    }
    ~ThreadedDevice() {
        if (device_) device_->Release();
        d3d_->Release();
        host::setCurrent(nullptr);
    }
    // The frames drawn one after another, and each presented picture.
    std::vector<Picture> draw(const std::vector<Frame>& frames) {
        std::vector<Picture> out;
        for (const Frame& f : frames) {
            f(device_);
            EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            out.push_back(host_.lastFrame());
        }
        return out;
    }
    IDirect3DDevice8* device() { return device_; }
    host::ScriptedHost& host() { return host_; }

  private:
    host::ScriptedHost host_;
    host::WindowId window_ = 0;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
};

// Pictures of the frames on 1 thread and on 2, 3 and 8; the frames make their own textures.
void expectSamePicturesOnAnyThreads(const std::vector<Frame>& frames) {
    std::vector<Picture> one;
    {
        ThreadedDevice d("1");
        one = d.draw(frames);
    }
    for (const char* n : {"2", "3", "8"}) {
        ThreadedDevice d(n);
        const std::vector<Picture> many = d.draw(frames);
        ASSERT_EQ(many.size(), one.size());
        for (size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(many[i].size(), one[i].size());
            size_t differ = 0, first = 0;
            for (size_t k = 0; k < one[i].size(); ++k)
                if (many[i][k] != one[i][k] && differ++ == 0) first = k;
            EXPECT_EQ(differ, 0u) << "frame " << i << " on " << n << " threads, first at ("
                                  << first % kWidth << ", " << first / kWidth << ")";
        }
    }
}

IDirect3DTexture8* makeAtlas(IDirect3DDevice8* d, uint32_t seed) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(d->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT r;
    t->LockRect(0, &r, nullptr, 0);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t alpha = ((x / 8 + y / 8) % 3) * 120;
            static_cast<uint32_t*>(r.pBits)[y * 256 + x] =
                alpha << 24 | ((x * 7 + seed) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | (x ^ y);
        }
    t->UnlockRect(0);
    return t;
}

struct Sprite {
    float x, y, z, angle;
    int cell;
    float width, height;
    int alpha;
};

std::vector<Sprite> loadScene(const std::string& name) {
    std::vector<Sprite> sprites;
    std::ifstream in(std::string(ZT_SCENE_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Sprite p{};
        if (line[0] != '#' &&
            s >> p.x >> p.y >> p.z >> p.angle >> p.cell >> p.width >> p.height >> p.alpha)
            sprites.push_back(p);
    }
    return sprites;
}

// The recorded scenes as the program draws them, with and without the atlas.
TEST(ThreadedDrawing, ScenesAreTheSamePixelsOnAnyNumberOfThreads) {
    for (const char* scene : {"full.scene", "heavy.scene", "typical.scene"}) {
        SCOPED_TRACE(scene);
        const std::vector<Sprite> sprites = loadScene(scene);
        ASSERT_GT(sprites.size(), 50u);
        auto frame = [&](bool textured) {
            return [&sprites, textured](IDirect3DDevice8* d) {
                IDirect3DTexture8* atlas = textured ? makeAtlas(d, 3) : nullptr;
                testsupport::beginSpriteFrame(d, atlas);
                for (const Sprite& s : sprites)
                    testsupport::drawSprite(d, s.x, s.y, s.z, s.angle, s.cell, s.width, s.height,
                                            static_cast<uint8_t>(s.alpha));
                d->EndScene();
                d->SetTexture(0, nullptr);
                if (atlas) atlas->Release();
            };
        };
        expectSamePicturesOnAnyThreads({frame(true), frame(false), frame(true)});
    }
}

// Large sprites near the camera cross many stripes and the window's edges; triangles with a
// colour at each corner or seen in perspective go down the general path; clears of parts of the
// window come between the draws.
TEST(ThreadedDrawing, LargeSpritesGeneralTrianglesAndPartialClearsAreTheSamePixels) {
    auto frame = [](int variant) {
        return [variant](IDirect3DDevice8* d) {
            IDirect3DTexture8* atlas = makeAtlas(d, static_cast<uint32_t>(variant));
            testsupport::beginSpriteFrame(d, atlas);
            for (int i = 0; i < kSprites; ++i)
                testsupport::drawSprite(d, static_cast<float>((i * 37 + variant) % 40) - 20.0f,
                                        static_cast<float>((i * 53) % 50) - 25.0f,
                                        3.0f + static_cast<float>(i % 30),
                                        0.13f * static_cast<float>(i + variant), i % 16,
                                        2.0f + static_cast<float>(i % 9), 3.0f, 255 - i);
            const D3DRECT band{0, 100 + variant, 480, 131 + variant};
            d->Clear(1, &band, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
            const D3DRECT box{300, 250, 479, 400};
            d->Clear(1, &box, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
            d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            struct V {
                float x, y, z, rhw;
                D3DCOLOR c;
                float u, v;
            };
            for (int i = 0; i < 12; ++i) {
                const float o = static_cast<float>(i * 37 + variant);
                const V tri[3] = {{o - 30, -20 + o, 0.4f, 1.0f, 0xFF00FF00u + i, 0, 0},
                                  {520 - o, 40 + o * 1.3f, 0.4f, 0.5f, 0x80FF0000, 2.5f, 0.2f},
                                  {100 + o, 700 - o, 0.6f, 0.25f, 0xC00000FF, 1.0f, 3.0f}};
                d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
            }
            d->EndScene();
            d->SetTexture(0, nullptr);
            atlas->Release();
        };
    };
    expectSamePicturesOnAnyThreads({frame(0), frame(1), frame(2)});
}

// Small frames are drawn at once and large ones shared; frames that keep the depths of those
// before them, small and large in turn, give the pixels of one thread.
TEST(ThreadedDrawing, SmallAndLargeFramesInTurnKeepTheDepthsBetweenThem) {
    auto layer = [](int sprites, float nearest) {
        return [sprites, nearest](IDirect3DDevice8* d) {
            IDirect3DTexture8* atlas = makeAtlas(d, 5);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);  // the depths stay
            d->BeginScene();
            d->SetTexture(0, atlas);
            for (int i = 0; i < sprites; ++i)
                testsupport::drawSprite(
                    d, static_cast<float>(i % 23) - 11, static_cast<float>(i % 31) - 15,
                    nearest + static_cast<float>(i % 7), 0.2f * i, i % 16, 3, 4, 255);
            d->EndScene();
            d->SetTexture(0, nullptr);
            atlas->Release();
        };
    };
    auto start = [](IDirect3DDevice8* d) {
        testsupport::beginSpriteFrame(d, nullptr);
        d->EndScene();
    };
    expectSamePicturesOnAnyThreads({start, layer(kSprites, 9), layer(20, 4), layer(kSprites, 8),
                                    layer(10, 2), layer(kSprites, 3), layer(kSprites, 12)});
}

// Every draw reads the states, the transform and the texels as they were when it was made: the
// texture is rewritten, another one set, states changed (the vertex states too: lighting, a
// screen-space square between the sprites) and the first one released while the frame is still
// to be drawn.
TEST(ThreadedDrawing, EachDrawKeepsItsStatesAndTexelsUntilItIsDrawn) {
    auto frame = [](IDirect3DDevice8* d) {
        IDirect3DTexture8* first = makeAtlas(d, 1);
        IDirect3DTexture8* second = makeAtlas(d, 90);
        testsupport::beginSpriteFrame(d, first);
        for (int i = 0; i < kSprites; ++i) {
            if (i == 150) {
                D3DLOCKED_RECT r;
                first->LockRect(0, &r, nullptr, 0);
                for (int k = 0; k < 256 * 256; ++k)
                    static_cast<uint32_t*>(r.pBits)[k] ^= 0x00FF00FF;
                first->UnlockRect(0);
            }
            if (i == 120) d->SetRenderState(D3DRS_LIGHTING, TRUE);
            if (i == 140) d->SetRenderState(D3DRS_LIGHTING, FALSE);
            if (i == 160) {
                struct {
                    float x, y, z, rhw;
                    D3DCOLOR color;
                    float u, v;
                } square[4] = {{100, 100, 0.2f, 1, 0xC0FF8040u, 0, 0},
                               {300, 120, 0.2f, 1, 0xC0FF8040u, 1, 0},
                               {280, 330, 0.2f, 1, 0xC0FF8040u, 1, 1},
                               {90, 310, 0.2f, 1, 0xC0FF8040u, 0, 1}};
                d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
                d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, square, sizeof square[0]);
                d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            }
            if (i == 180) d->SetTexture(0, second);
            if (i == 200) first->Release();  // no longer bound: gone at once
            if (i == 230) d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            if (i == 260) d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            testsupport::drawSprite(
                d, static_cast<float>(i % 20) * 2 - 20, static_cast<float>(i / 20) * 3 - 22,
                30.0f - static_cast<float>(i) * 0.08f, 0.3f * i, i % 16, 6, 6, 200);
        }
        d->EndScene();
        d->SetTexture(0, nullptr);
        second->Release();
    };
    expectSamePicturesOnAnyThreads({frame, frame});
}

// A frame of more clears and draws than the device keeps at once is drawn in parts as they
// come, in their order: the picture of drawing it in small parts (the draw counts finish what
// is queued), on any number of threads, whether it starts on the program's thread alone or
// shared.
TEST(ThreadedDrawing, AFrameOfMoreDrawsThanTheQueueHoldsIsDrawnInParts) {
    auto frame = [](bool inSmallParts) {
        return [inSmallParts](IDirect3DDevice8* d) {
            IDirect3DTexture8* atlas = makeAtlas(d, 7);
            testsupport::beginSpriteFrame(d, atlas);
            for (int i = 0; i < 20000; ++i) {
                if (i % 3000 == 0) {
                    const D3DRECT band{0, i / 50, 480, i / 50 + 30};
                    d->Clear(1, &band, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                             0xFF000000u | static_cast<uint32_t>(i), 1.0f, 0);
                }
                testsupport::drawSprite(d, static_cast<float>((i * 37) % 40) - 20.0f,
                                        static_cast<float>((i * 53) % 50) - 25.0f,
                                        5.0f + static_cast<float>(i % 40),
                                        0.01f * static_cast<float>(i), i % 16, 1.5f, 1.5f,
                                        static_cast<uint8_t>(255 - i % 200));
                if (inSmallParts && i % 1000 == 999) static_cast<d3d8::Device*>(d)->drawCounts();
            }
            d->EndScene();
            d->SetTexture(0, nullptr);
            atlas->Release();
        };
    };
    Picture inParts;
    {
        ThreadedDevice d("1");
        inParts = d.draw({frame(true)})[0];
    }
    {
        ThreadedDevice d("1");
        EXPECT_TRUE(d.draw({frame(false)})[0] == inParts);
    }
    expectSamePicturesOnAnyThreads({frame(false), frame(false)});
}

// A host that wants no picture gets none drawn, on any number of threads; the frame after is
// drawn again.
TEST(ThreadedDrawing, FramesNobodyWantsAreLeftUndrawn) {
    ThreadedDevice d("4");
    auto frame = [](IDirect3DDevice8* dev) {
        testsupport::beginSpriteFrame(dev, nullptr);
        for (int i = 0; i < kSprites; ++i)
            testsupport::drawSprite(dev, 0, 0, 10, 0.1f * i, 0, 8, 8, 255);
        dev->EndScene();
    };
    d.host().setFrameWanted(false);
    const Picture unwanted = d.draw({frame})[0];
    EXPECT_EQ(unwanted[kWidth * kHeight / 2 + kWidth / 2] & 0xFFFFFF, 0u)
        << "an unwanted frame was drawn";
    d.host().setFrameWanted(true);
    const Picture wanted = d.draw({frame})[0];
    EXPECT_NE(wanted[kWidth * kHeight / 2 + kWidth / 2] & 0xFFFFFF, kTeal & 0xFFFFFF);
}

#ifdef __linux__
// One thread means no worker at all; N threads, N - 1 workers, all gone with the device, even
// when it goes with a frame queued and never presented.
TEST(ThreadedDrawing, WorkersLiveAndDieWithTheirDevice) {
    { ThreadedDevice first("2"); }  // a sanitizer starts a thread of its own with the first one
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = threadsOfThisProcess();
    for (int round = 0; round < 40; ++round) {
        const char* n = round % 4 == 0 ? "1" : round % 4 == 1 ? "2" : round % 4 == 2 ? "5" : "8";
        ThreadedDevice d(n);
        const int expected = before + std::atoi(n) - 1;
        EXPECT_EQ(threadsOfThisProcess(expected), expected) << n << " threads";
        auto queue = [](IDirect3DDevice8* dev, int sprites) {
            testsupport::beginSpriteFrame(dev, nullptr);
            for (int i = 0; i < sprites; ++i)
                testsupport::drawSprite(dev, 0, 0, 10, 0.1f * i, 0, 8, 8, 255);
        };
        // A frame large enough to share presented, so that the workers take the next one from
        // its first draw; that one is left queued every other round.
        d.draw({[&](IDirect3DDevice8* dev) {
            queue(dev, 70);
            dev->EndScene();
        }});
        queue(d.device(), kSprites + round);
        if (round % 2) d.draw({[](IDirect3DDevice8* dev) { dev->EndScene(); }});
    }
    EXPECT_EQ(threadsOfThisProcess(before), before);
}
#endif

// A value that is no whole number from 1 to 64 is named in one line, quoted, and the device draws
// on its default; the device still draws.
TEST(ThreadedDrawing, AnUnusableThreadCountIsSaidOnceAndTheDefaultUsed) {
    for (const char* bad : {"0", "65", "-3", "four", "3x", " 2", "99999999999999999999"}) {
        SCOPED_TRACE(std::string("ZT_RENDER_THREADS=") + bad);
        testing::internal::CaptureStderr();
        ThreadedDevice d(bad);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find(std::string("ZT_RENDER_THREADS='") + bad + "' is not"), 0u) << said;
        EXPECT_NE(said.find("threads"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        ASSERT_NE(d.device(), nullptr);
    }
    // A terminal's controls in the value are shown escaped, never sent to it.
    {
        testing::internal::CaptureStderr();
        ThreadedDevice d("4\n\x1b[31mX");
        EXPECT_EQ(testing::internal::GetCapturedStderr().find(
                      "ZT_RENDER_THREADS='4\\n\\x1b[31mX' is not"),
                  0u);
    }
    for (const char* good : {"1", "64", "7", ""}) {
        testing::internal::CaptureStderr();
        ThreadedDevice d(good);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << good;
    }
}

}  // namespace
}  // namespace d3d8test
