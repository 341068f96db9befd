// A device whose drawing threads cannot be started (the system has none to give) draws on the
// program's thread: it says so once, draws the same pixels, and leaves no thread behind. The
// failure comes from this program's own pthread_create, which the C++ library calls in place of
// the system's.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/d3d8/device_fixture.h"

namespace {
int startsLeft = -1;  // threads that may still start; -1 for any number
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (startsLeft == 0) return EAGAIN;
    if (startsLeft > 0) --startsLeft;
    return real(thread, attr, run, arg);
}

namespace d3d8test {
namespace {

// The picture of a frame of many sprites on a device made with ZT_RENDER_THREADS=threads, and
// what the device said on standard error when it was made.
std::vector<uint32_t> drawFrame(const char* threads, std::string& said) {
    host::ScriptedHost host;
    host::setCurrent(&host);
    const host::WindowId window = host.createWindow({"Zantoria", kWidth, kHeight, true, true});
    setenv("ZT_RENDER_THREADS", threads, 1);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
    IDirect3DDevice8* device = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, platform::handleOf(window),
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    said = testing::internal::GetCapturedStderr();
    unsetenv("ZT_RENDER_THREADS");
    testsupport::beginSpriteFrame(device, nullptr);
    for (int i = 0; i < 200; ++i)
        testsupport::drawSprite(device, static_cast<float>(i % 20) - 10,
                                static_cast<float>(i / 10) - 10, 12.0f, 0.2f * i, 0, 3, 2,
                                static_cast<uint8_t>(i));
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint32_t> picture = host.lastFrame();
    device->Release();
    d3d->Release();
    host::setCurrent(nullptr);
    return picture;
}

TEST(ThreadStart, WithoutThreadsTheDeviceDrawsOnTheProgramsThreadAndSaysSoOnce) {
    std::string said;
    const std::vector<uint32_t> expected = drawFrame("1", said);
    EXPECT_EQ(said, "");
    const int before = threadsOfThisProcess();  // the first device has none
    // None at all, then one of three: either way the device draws alone, and only the first
    // says so.
    const int allowed[] = {0, 1, 0};
    for (int round = 0; round < 3; ++round) {
        startsLeft = allowed[round];
        const std::vector<uint32_t> picture = drawFrame("4", said);
        startsLeft = -1;
        EXPECT_EQ(picture, expected) << allowed[round] << " started";
        EXPECT_EQ(threadsOfThisProcess(before), before) << "a worker outlived its device";
        if (round > 0) {
            EXPECT_EQ(said, "") << "said more than once";
            continue;
        }
        EXPECT_NE(said.find("could not start its drawing threads"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    drawFrame("4", said);
    EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace d3d8test
