// Loaded into the game with LD_PRELOAD by measure_pace.sh: notes the calendar time of every
// window update the SDL host makes (one a presented frame) and writes them, one number of
// microseconds a line, to the file ZT_PRESENT_STAMPS names when the game ends. The game itself is
// the one players run; nothing of it is built for the measurement.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// SDL's types are only passed on.
struct SDL_Window;
struct SDL_Rect;

namespace {

// 20 s at 33 frames a second, with room to spare; nothing is allocated while the game runs.
constexpr size_t kMaxStamps = 1 << 16;
uint64_t stamps[kMaxStamps];
size_t stampCount = 0;

void stamp() {
    timespec now{};
    // The calendar clock, which the script reads too to pick out the measured stretch.
    clock_gettime(CLOCK_REALTIME, &now);
    if (stampCount < kMaxStamps)
        stamps[stampCount++] = uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Writer {
    ~Writer() {
        const char* path = std::getenv("ZT_PRESENT_STAMPS");
        if (!path) return;
        FILE* out = std::fopen(path, "w");
        if (!out) return;
        for (size_t i = 0; i < stampCount; ++i)
            std::fprintf(out, "%llu\n", static_cast<unsigned long long>(stamps[i]));
        std::fclose(out);
    }
} writer;

}  // namespace

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    stamp();
    return real ? real(window) : -1;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static auto real =
        next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    stamp();
    return real ? real(window, rects, count) : -1;
}
