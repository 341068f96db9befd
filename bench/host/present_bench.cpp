// What showing one finished 480 x 640 frame costs in a real X window: the SDL host's present (the
// window surface, shared memory on X11, no OpenGL) at scale 1, at scale 3 and fullscreen, against
// an SDL renderer with a streaming texture (OpenGL where the machine has it), the way the host
// presented before. Run it on a display of 3840 x 2160, a virtual one included:
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/bin/present_bench
// Without one, every benchmark reports why it did not run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/sdl_host.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 640;

std::vector<uint32_t> framePixels() {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    return pixels;
}

bool onADisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// The host's present of one frame, in a window of the scale asked for, or fullscreen (F11, as
// a player would) on the display.
void BM_PresentHostWindowSurface(benchmark::State& state, const char* scale, bool fullscreen) {
    setenv("ZT_SCALE", scale, 1);
    host::SdlHost host;
    if (!host.videoAvailable() || !onADisplay()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    host::WindowDesc desc;
    desc.title = "present_bench";
    desc.clientWidth = kWidth;
    desc.clientHeight = kHeight;
    desc.visible = true;
    host::WindowId window = host.createWindow(desc);
    std::vector<uint32_t> pixels = framePixels();
    host::FrameView frame{pixels.data(), kWidth, kHeight, kWidth};
    if (!host.present(window, frame)) {
        state.SkipWithError("the first present failed");
        return;
    }
    SDL_Window* sdlWindow = SDL_GetWindowFromID(window);
    if (fullscreen) {
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.windowID = window;
        press.key.state = SDL_PRESSED;
        press.key.keysym.sym = SDLK_F11;
        SDL_PushEvent(&press);
        SDL_Rect bounds{};
        SDL_GetDisplayBounds(0, &bounds);
        // The window takes a few rounds of events to cover the display.
        int w = 0, h = 0;
        for (int round = 0; round < 200 && (w != bounds.w || h != bounds.h); ++round) {
            host::Event e;
            while (host.pollEvent(e)) {
            }
            SDL_Delay(5);
            SDL_GetWindowSize(sdlWindow, &w, &h);
        }
        if (w != bounds.w || h != bounds.h) {
            state.SkipWithError("the window did not go fullscreen");
            return;
        }
        host.present(window, frame);  // the black around the picture, once
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h));
    for (auto _ : state) {
        if (!host.present(window, frame)) {
            state.SkipWithError("present failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_PresentHostWindowSurface, scale1, "1", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentHostWindowSurface, scale3, "3", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentHostWindowSurface, fullscreen, "3", true)
    ->Unit(benchmark::kMicrosecond);

void BM_PresentRendererTexture(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !onADisplay()) {
        state.SkipWithError(SDL_GetError());
        SDL_Quit();
        return;
    }
    SDL_Window* window =
        SDL_CreateWindow("present_bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                         kHeight, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                   SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                               : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        state.SetLabel(info.name ? info.name : "?");
        std::vector<uint32_t> pixels = framePixels();
        for (auto _ : state) {
            if (SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4) != 0 ||
                SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0) {
                state.SkipWithError(SDL_GetError());
                break;
            }
            SDL_RenderPresent(renderer);
        }
        state.SetItemsProcessed(state.iterations());
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_PresentRendererTexture)->Unit(benchmark::kMicrosecond);

}  // namespace
