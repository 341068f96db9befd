// The whole renderFrame, text lines included, on the software device, with the world filled from
// each recorded scene. Also counts heap allocations per frame once the first frame has warmed
// the caches.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/allocation_counter.h"
#include "game/tables.h"
#include "game/world.h"
#include "platform/host/scripted_host.h"
#include "platform/win32/platform_state.h"
#include "render/frame.h"
#include "render/graphics.h"
#include "render/sprites.h"

namespace {

LRESULT CALLBACK benchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The actor type drawn with this cell and edge length.
int actorTypeFor(int cell, float size) {
    for (int type = 0; type < kActorTypeCount; ++type)
        if (actorTypes[type].cell == cell && static_cast<float>(actorTypes[type].size) == size)
            return type;
    return -1;
}

int bulletKindFor(int cell) {
    for (int kind = 0; kind < kBulletKindCount; ++kind)
        if (bulletKinds[kind].cell == cell) return kind;
    return -1;
}

// Fills the pools from a scene's sprite lines (x y z angle cell width height alpha): the depth
// says the pool, the cell and size the actor type or bullet kind.
bool loadScene(const std::string& path, World& world, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    world = World{};
    int actors = 0, bullets = 0, particles = 0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        float x, y, z, angle, width, height;
        int cell, alpha;
        if (!(fields >> x >> y >> z >> angle >> cell >> width >> height >> alpha)) {
            error = path + ":" + std::to_string(number) + ": not a sprite line";
            return false;
        }
        if (z == kActorDepth) {
            const int type = actorTypeFor(cell, width);
            if (type < 0 || actors >= kActorSlots) {
                error = path + ":" + std::to_string(number) + ": no actor type for it";
                return false;
            }
            world.actors[actors++] = Actor{x, y, angle, type, 1, 0, type == 0 ? 0 : 1, 0};
        } else if (z == kBulletDepth) {
            const int kind = bulletKindFor(cell);
            if (kind < 0 || bullets >= kBulletSlots) {
                error = path + ":" + std::to_string(number) + ": no bullet kind for it";
                return false;
            }
            world.bullets[bullets++] = Bullet{x, y, angle, kind, 1, 0, 1};
        } else if (z == kParticleDepth && particles < kParticleSlots) {
            Particle& p = world.particles[particles++];
            p = Particle{};
            p.x = x;
            p.y = y;
            p.angle = angle;
            p.alpha = static_cast<uint8_t>(alpha);
            p.size = width;
            p.cell = cell;
            p.life = 10;
        } else {
            error = path + ":" + std::to_string(number) + ": no pool at this depth";
            return false;
        }
    }
    world.resetRequested = 0;
    world.score = 12345;
    // The score line reads the ship's hit points; a scene without the ship shows 0.
    world.playerSlot = 0;
    return true;
}

struct Graphics {
    host::ScriptedHost host;
    bool ok = false;
    bool hasFont = false;

    Graphics() {
        host.setCaptureFrames(false);  // measure the frame, not the test host's copy of it
        host::setCurrent(&host);
        win32::resetPlatformState();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = benchWindowProc;
        windowClass.lpszClassName = "BASE";
        RegisterClassA(&windowClass);
        HWND window = CreateWindowExA(0, "BASE", "Zantoria", WS_VISIBLE | WS_SYSMENU, 0, 0, 486,
                                      665, nullptr, nullptr, nullptr, nullptr);
        if (!initDirect3D() || !initDevice(window)) return;
        // The atlas is built beside the program.
        if (chdir(ZT_ATLAS_DIR) != 0) return;
        loadTextures();
        createFont(16);
        hasFont = font != nullptr;
        ok = textures[0] != nullptr;
    }
    ~Graphics() {
        releaseGraphics();
        host::setCurrent(nullptr);
    }
};

void renderScene(benchmark::State& state, const char* scene, bool withText) {
    static Graphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no device or no atlas");
        return;
    }
    static World world;
    std::string error;
    if (!loadScene(std::string(ZT_SCENES_DIR) + "/" + scene + ".scene", world, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Without text the font is set aside, as when its creation fails.
    ID3DXFont* const kept = font;
    if (!withText) font = nullptr;
    renderFrame(world, 33);  // warms the glyph cache and every first-use buffer

    const uint64_t before = testsupport::allocationsSoFar();
    for (auto _ : state) renderFrame(world, 33);
    const uint64_t made = testsupport::allocationsSoFar() - before;
    font = kept;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
    state.counters["font"] = graphics.hasFont ? 1 : 0;
}

void BM_RenderFrame(benchmark::State& state, const char* scene) {
    renderScene(state, scene, true);
}
// The same frame without the two text lines, to tell the text's share.
void BM_RenderFrameWithoutText(benchmark::State& state, const char* scene) {
    renderScene(state, scene, false);
}

BENCHMARK_CAPTURE(BM_RenderFrame, typical, "typical")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, heavy, "heavy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, full, "full")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrameWithoutText, typical, "typical")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrameWithoutText, heavy, "heavy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrameWithoutText, full, "full")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
