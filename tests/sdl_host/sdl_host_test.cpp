#include "platform/host/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/resting_clock.h"

namespace {

constexpr uint32_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkSpace = 0x20,
                   kVkA = 0x41, kVkZero = 0x30, kVkShift = 0x10, kVkF4 = 0x73, kVkMenu = 0x12,
                   kVkReturn = 0x0D;

class SdlHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.videoAvailable()) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    }

    host::WindowId openWindow() {
        host::WindowDesc desc;
        desc.title = "Zantoria";
        desc.clientWidth = 480;
        desc.clientHeight = 640;
        desc.minimizeBox = true;
        desc.visible = true;
        return host.createWindow(desc);
    }

    // Drains what earlier SDL calls queued, so a test sees only the events it pushes.
    void drain() {
        host::Event e;
        while (host.pollEvent(e)) {
        }
    }

    void pushKey(Uint32 type, SDL_Keycode key, Uint16 mod, Uint32 window) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = window;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    void pushWindowEvent(Uint8 what, Uint32 window) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = window;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    host::SdlHost host;
};

TEST_F(SdlHostTest, WindowHasTheAskedClientSizeAndTitle) {
    host::WindowId id = openWindow();
    ASSERT_NE(id, 0u);
    SDL_Window* window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 640);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Zantoria");
    Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
}

// A window surface's pixel as 0xRRGGBB, whatever the surface's format.
uint32_t surfacePixel(SDL_Surface* surface, int x, int y) {
    Uint32 raw = 0;
    std::memcpy(&raw,
                static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch +
                    x * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(raw, surface->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

TEST_F(SdlHostTest, PresentedFrameReachesTheWindow) {
    host::WindowId id = openWindow();
    ASSERT_NE(id, 0u);
    // Top half red, bottom half blue, in a buffer wider than the frame (a pitch of 500).
    const int width = 480, height = 640, pitch = 500;
    std::vector<uint32_t> pixels(static_cast<size_t>(pitch) * height, 0x00FF00FF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * pitch + x] = y < height / 2 ? 0x00FF0000 : 0x000000FF;
    host::FrameView frame{pixels.data(), width, height, pitch};
    ASSERT_TRUE(host.present(id, frame));
    ASSERT_TRUE(host.present(id, frame)) << "a second frame reuses the texture";

    // The dummy driver renders into the window's surface; read it back.
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(id));
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, width);
    ASSERT_EQ(surface->h, height);
    auto pixelAt = [&](int x, int y) { return surfacePixel(surface, x, y); };
    EXPECT_EQ(pixelAt(0, 0), 0xFF0000u);
    EXPECT_EQ(pixelAt(479, 319), 0xFF0000u);
    EXPECT_EQ(pixelAt(0, 320), 0x0000FFu);
    EXPECT_EQ(pixelAt(479, 639), 0x0000FFu);
}

TEST_F(SdlHostTest, PresentRefusesUnknownWindowsAndEmptyFrames) {
    host::WindowId id = openWindow();
    uint32_t pixel = 0;
    EXPECT_FALSE(host.present(id + 100, host::FrameView{&pixel, 1, 1, 1}));
    EXPECT_FALSE(host.present(id, host::FrameView{nullptr, 480, 640, 480}));
    EXPECT_TRUE(host.deviceRestorable());
}

TEST_F(SdlHostTest, KeysBecomeVirtualKeyEvents) {
    host::WindowId id = openWindow();
    drain();
    struct Case {
        SDL_Keycode key;
        uint32_t vk;
    };
    const Case cases[] = {{SDLK_LEFT, kVkLeft}, {SDLK_UP, kVkUp},        {SDLK_RIGHT, kVkRight},
                          {SDLK_DOWN, kVkDown}, {SDLK_SPACE, kVkSpace},  {SDLK_a, kVkA},
                          {SDLK_0, kVkZero},    {SDLK_RSHIFT, kVkShift}, {SDLK_F4, kVkF4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        pushKey(SDL_KEYDOWN, c.key, KMOD_NONE, id);
        pushKey(SDL_KEYUP, c.key, KMOD_NONE, id);
        host::Event e;
        ASSERT_TRUE(host.pollEvent(e));
        EXPECT_EQ(e.kind, host::EventKind::KeyDown);
        EXPECT_EQ(e.virtualKey, c.vk);
        EXPECT_EQ(e.window, id);
        ASSERT_TRUE(host.pollEvent(e));
        EXPECT_EQ(e.kind, host::EventKind::KeyUp);
        EXPECT_EQ(e.virtualKey, c.vk);
    }
    // A key without a virtual key is passed over.
    pushKey(SDL_KEYDOWN, SDLK_AUDIOPLAY, KMOD_NONE, id);
    host::Event e;
    EXPECT_FALSE(host.pollEvent(e));
}

// F11 and Alt+Enter are the window's: they switch fullscreen, and the program sees neither them
// nor their releases; Alt itself and a plain Return still reach it.
TEST_F(SdlHostTest, FullscreenKeysAreTheWindowsOwn) {
    host::WindowId id = openWindow();
    SDL_Window* window = SDL_GetWindowFromID(id);
    drain();
    struct Step {
        Uint32 type;
        SDL_Keycode key;
        Uint16 mod;
        bool fullscreenAfter;
    };
    const Step steps[] = {
        {SDL_KEYDOWN, SDLK_F11, KMOD_NONE, true},
        {SDL_KEYUP, SDLK_F11, KMOD_NONE, true},
        {SDL_KEYDOWN, SDLK_F11, KMOD_NONE, false},
        {SDL_KEYUP, SDLK_F11, KMOD_NONE, false},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, true},
        {SDL_KEYUP, SDLK_RETURN, KMOD_NONE, true},
        {SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_RALT, false},
        {SDL_KEYUP, SDLK_KP_ENTER, KMOD_RALT, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << SDL_GetKeyName(step.key) << " "
                                        << (step.type == SDL_KEYDOWN ? "down" : "up"));
        pushKey(step.type, step.key, step.mod, id);
        host::Event e;
        EXPECT_FALSE(host.pollEvent(e)) << "the program saw virtual key " << e.virtualKey;
        EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0, step.fullscreenAfter);
    }
    pushKey(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT, id);
    pushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, id);
    const uint32_t expected[] = {kVkMenu, kVkReturn};
    for (uint32_t vk : expected) {
        host::Event e;
        ASSERT_TRUE(host.pollEvent(e));
        EXPECT_EQ(e.kind, host::EventKind::KeyDown);
        EXPECT_EQ(e.virtualKey, vk);
    }
}

// A frame whose pixels name their own column and row, for telling where each shown pixel came
// from.
std::vector<uint32_t> coordinateFrame(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = uint32_t(x) << 12 | uint32_t(y);
    return pixels;
}

// Made another size than it asked for (fullscreen, or by a window manager), the window shows the
// whole frame as large as fits with its aspect kept, centred on black, each shown pixel the frame
// pixel under its centre.
TEST_F(SdlHostTest, AWindowOfAnotherSizeShowsTheFrameFittedAndCentred) {
    host::WindowId id = openWindow();
    SDL_Window* window = SDL_GetWindowFromID(id);
    std::vector<uint32_t> pixels = coordinateFrame(480, 640);
    host::FrameView frame{pixels.data(), 480, 640, 480};
    ASSERT_TRUE(host.present(id, frame));
    struct Case {
        int width, height;
        int x, y, pictureWidth, pictureHeight;
    };
    const Case cases[] = {
        {1640, 1920, 100, 0, 1440, 1920},  // a whole scale, 3
        {1000, 1280, 20, 0, 960, 1280},    // and 2
        {1000, 1080, 95, 0, 810, 1080},    // fitted: 1.6875
        {480, 640, 0, 0, 480, 640},        // and back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SDL_SetWindowSize(window, c.width, c.height);
        drain();
        ASSERT_TRUE(host.present(id, frame));
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->w, c.width);
        ASSERT_EQ(surface->h, c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t shown = surfacePixel(surface, x, y);
                const bool inside =
                    x >= c.x && x < c.x + c.pictureWidth && y >= c.y && y < c.y + c.pictureHeight;
                if (!inside) {
                    wrong += shown != 0;
                    continue;
                }
                // The frame pixel whose square holds the centre of the shown one.
                const double cx = (x - c.x + 0.5) * 480.0 / c.pictureWidth;
                const double cy = (y - c.y + 0.5) * 640.0 / c.pictureHeight;
                const int sx = int(shown >> 12), sy = int(shown & 0xFFF);
                wrong += !(sx <= cx && cx <= sx + 1 && sy <= cy && cy <= sy + 1);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SdlHostTest, CloseRequestsAndFocusLoss) {
    host::WindowId id = openWindow();
    drain();
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE, id);
    pushKey(SDL_KEYDOWN, SDLK_F4, KMOD_LALT, id);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, id);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);

    const host::EventKind expected[] = {host::EventKind::Close, host::EventKind::Close,
                                        host::EventKind::FocusLost, host::EventKind::Close};
    for (host::EventKind kind : expected) {
        host::Event e;
        ASSERT_TRUE(host.pollEvent(e));
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.window, id);
    }
    host::Event e;
    EXPECT_FALSE(host.pollEvent(e));
}

TEST_F(SdlHostTest, ClockCountsFromSystemStart) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint32_t expected =
        static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
    uint32_t ms = host.milliseconds();
    // Taken moments apart: far closer than SDL's ticks, which start with SDL.
    EXPECT_LT(static_cast<uint32_t>(ms - expected), 1000u);
}

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
  public:
    void unset(const char* name) { set(name, nullptr); }
    // A null value unsets the variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

uint64_t nanosecondsOf(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// The most readings in a row that answered the same millisecond, over a stretch of polling.
int longestRunOfOneMillisecond(host::Host& h, uint64_t forNanoseconds) {
    const uint64_t end = nanosecondsOf(CLOCK_MONOTONIC) + forNanoseconds;
    uint32_t last = h.milliseconds();
    int run = 1, longest = 1;
    while (nanosecondsOf(CLOCK_MONOTONIC) < end) {
        uint32_t now = h.milliseconds();
        run = now == last ? run + 1 : 1;
        longest = std::max(longest, run);
        last = now;
    }
    return longest;
}

// A caller that polls until the clock moves (as the program's frame wait does) sees the
// milliseconds go by one at a time, and spends most of the wait asleep.
TEST(SdlHostClock, APollingCallerGetsEachMillisecondAndSleepsBetween) {
    host::RestingClock host(host::ClockMode::Rest);
    std::vector<uint32_t> seen;
    seen.reserve(4000);
    const uint64_t cpuStart = nanosecondsOf(CLOCK_PROCESS_CPUTIME_ID);
    const uint64_t wallStart = nanosecondsOf(CLOCK_MONOTONIC);
    uint32_t last = host.milliseconds();
    int readsOfLast = 1, mostReadsOfOne = 1;
    while (seen.size() < 1000) {
        uint32_t now = host.milliseconds();
        if (now == last) {
            mostReadsOfOne = std::max(mostReadsOfOne, ++readsOfLast);
            continue;
        }
        seen.push_back(now - last);
        last = now;
        readsOfLast = 1;
    }
    const uint64_t cpu = nanosecondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    const uint64_t wall = nanosecondsOf(CLOCK_MONOTONIC) - wallStart;

    // In order, never back; a step of more than one millisecond is only a late wake-up of a
    // loaded machine, so most steps are exactly one.
    for (uint32_t step : seen) ASSERT_LT(step, 1000u) << "the clock went back";
    std::vector<uint32_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted[sorted.size() / 2], 1u) << "the median step";
    // A millisecond answers two readings at once; the third waits for the next.
    EXPECT_LE(mostReadsOfOne, 2);
    // Asleep, not spinning: the processor time is a small part of the wall time.
    EXPECT_LT(cpu, wall / 5) << "processor " << cpu / 1000 << " us over " << wall / 1000
                             << " us of polling";
}

// ZT_CLOCK chooses the clock; a value it does not know is reported in one line and the resting
// clock used.
TEST(SdlHostClock, TheEnvironmentChoosesTheClock) {
    struct Case {
        const char* value;
        bool spins;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, false, ""},
        {"", false, ""},
        {"rest", false, ""},
        {"spin", true, ""},
        {"fast", false, "ZT_CLOCK='fast' is not rest or spin: using rest.\n"},
        {"spin\n\x1b[2J", false, "ZT_CLOCK='spin\\n\\x1b[2J' is not rest or spin: using rest.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnvironment environment;
        environment.set("ZT_CLOCK", c.value);
        ::testing::internal::CaptureStderr();
        host::SdlHost host;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        // 30 ms of polling: the spinning clock answers one millisecond thousands of times.
        int run = longestRunOfOneMillisecond(host, 30000000);
        if (c.spins)
            EXPECT_GT(run, 2);
        else
            EXPECT_LE(run, 2);
    }
}

TEST_F(SdlHostTest, SoftwareDeviceIsAlwaysAvailable) {
    host::DeviceSupport s = host.deviceSupport();
    EXPECT_TRUE(s.hal);
    EXPECT_TRUE(s.hardwareVertexProcessing);
    EXPECT_TRUE(s.reference);
    uint32_t format = host.desktopFormat();
    EXPECT_TRUE(format == 22 || format == 23 || format == 24) << format;
}

// Pause and P: the program's clock stands still (the program, which waits for its clock, runs no
// frame), the picture is dimmed, a key pressed meanwhile does nothing while one let go is let go,
// and the same key starts the clock again where it stopped. Neither key reaches the program.
TEST_F(SdlHostTest, PauseStopsTheProgramsClockAndDimsThePicture) {
    host::WindowId id = openWindow();
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(id));
    std::vector<uint32_t> red(480 * 640, 0x00FF0000);
    host::FrameView frame{red.data(), 480, 640, 480};
    ASSERT_TRUE(host.present(id, frame));
    drain();
    for (SDL_Keycode pauseKey : {SDLK_PAUSE, SDLK_p}) {
        SCOPED_TRACE(SDL_GetKeyName(pauseKey));
        pushKey(SDL_KEYDOWN, pauseKey, KMOD_NONE, id);
        pushKey(SDL_KEYUP, pauseKey, KMOD_NONE, id);
        host::Event e;
        EXPECT_FALSE(host.pollEvent(e)) << "the program saw virtual key " << e.virtualKey;
        EXPECT_EQ(surfacePixel(surface, 240, 320), 0x7F0000u) << "the picture is dimmed at once";

        // The frame the program was drawing when the key came is shown dimmed too.
        ASSERT_TRUE(host.present(id, frame));
        EXPECT_EQ(surfacePixel(surface, 240, 320), 0x7F0000u);

        const uint32_t stopped = host.milliseconds();
        const uint64_t until = nanosecondsOf(CLOCK_MONOTONIC) + 60000000;
        while (nanosecondsOf(CLOCK_MONOTONIC) < until) ASSERT_EQ(host.milliseconds(), stopped);

        pushKey(SDL_KEYDOWN, SDLK_LEFT, KMOD_NONE, id);
        pushKey(SDL_KEYUP, SDLK_SPACE, KMOD_NONE, id);
        pushKey(SDL_KEYDOWN, pauseKey, KMOD_NONE, id);
        pushKey(SDL_KEYUP, pauseKey, KMOD_NONE, id);
        const uint32_t resumed = host.milliseconds();
        EXPECT_LE(uint32_t(resumed - stopped), 2u) << "the clock goes on where it stopped";
        ASSERT_TRUE(host.pollEvent(e));
        EXPECT_EQ(e.kind, host::EventKind::KeyUp);
        EXPECT_EQ(e.virtualKey, kVkSpace);
        EXPECT_FALSE(host.pollEvent(e)) << "the program saw virtual key " << e.virtualKey;
        ASSERT_TRUE(host.present(id, frame));
        EXPECT_EQ(surfacePixel(surface, 240, 320), 0xFF0000u) << "the picture is bright again";
    }
}

// A close while paused (the window's, Alt+F4, a signal's flag) starts the clock again, so the
// program, waiting for it, comes to read the close.
TEST_F(SdlHostTest, ACloseEndsThePause) {
    host::WindowId id = openWindow();
    volatile std::sig_atomic_t closeFlag = 0;
    host.endPauseOn(&closeFlag);
    drain();
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        pushKey(SDL_KEYDOWN, SDLK_p, KMOD_NONE, id);
        host::Event e;
        EXPECT_FALSE(host.pollEvent(e));
        const uint32_t stopped = host.milliseconds();
        if (how == 0) pushWindowEvent(SDL_WINDOWEVENT_CLOSE, id);
        if (how == 1) pushKey(SDL_KEYDOWN, SDLK_F4, KMOD_LALT, id);
        if (how == 2) closeFlag = 1;
        host.milliseconds();
        const uint64_t until = nanosecondsOf(CLOCK_MONOTONIC) + 20000000;
        while (nanosecondsOf(CLOCK_MONOTONIC) < until) host.milliseconds();
        EXPECT_GE(uint32_t(host.milliseconds() - stopped), 15u) << "the clock runs again";
        if (how < 2) {
            ASSERT_TRUE(host.pollEvent(e));
            EXPECT_EQ(e.kind, host::EventKind::Close);
        }
        closeFlag = 0;
        drain();
    }
}

// ZT_PAUSE_ON_FOCUS_LOSS=1 pauses when the window loses the focus (the program still hears of
// the loss); unset, the game plays on.
TEST(SdlHostPause, FocusLossPausesOnlyWhenAskedTo) {
    for (const char* setting : {static_cast<const char*>(nullptr), "0", "1"}) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        ScopedEnvironment environment;
        environment.set("ZT_PAUSE_ON_FOCUS_LOSS", setting);
        host::SdlHost h;
        ASSERT_TRUE(h.videoAvailable());
        host::WindowId id = h.createWindow({"Zantoria", 480, 640, true, true});
        host::Event e;
        while (h.pollEvent(e)) {
        }
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        focus.window.windowID = id;
        ASSERT_EQ(SDL_PushEvent(&focus), 1);
        ASSERT_TRUE(h.pollEvent(e));
        EXPECT_EQ(e.kind, host::EventKind::FocusLost);
        const uint32_t before = h.milliseconds();
        const uint64_t until = nanosecondsOf(CLOCK_MONOTONIC) + 20000000;
        while (nanosecondsOf(CLOCK_MONOTONIC) < until) h.milliseconds();
        const bool paused = h.milliseconds() == before;
        EXPECT_EQ(paused, setting && std::string(setting) == "1");
    }
}

// The player's key map ($XDG_CONFIG_HOME/zantoria/keys) gives the program its keys from others;
// a bad one is said with its line and the keys stay as they are.
TEST(SdlHostPause, TheKeyMapFileGivesTheProgramItsKeys) {
    const std::string folder = ::testing::TempDir() + "zt-keys-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder + "/zantoria");
    struct Case {
        const char* file;
        SDL_Keycode pressed;
        uint32_t heard;  // 0: nothing
        const char* said;
    };
    const Case cases[] = {
        {"up = W\n", SDLK_w, kVkUp, ""},
        {"up = W\n", SDLK_UP, 0, ""},
        {"up = W\nfire = Nothing\n", SDLK_w, 'W', "line 2: unknown key 'Nothing'"},
        {"up = W\nfire = Nothing\n", SDLK_UP, kVkUp, "line 2: unknown key 'Nothing'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << SDL_GetKeyName(c.pressed));
        {
            FILE* f = std::fopen((folder + "/zantoria/keys").c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.file, f);
            std::fclose(f);
        }
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", folder.c_str());
        ::testing::internal::CaptureStderr();
        host::SdlHost h;
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (*c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_NE(said.find("the default keys are used"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        ASSERT_TRUE(h.videoAvailable());
        host::WindowId id = h.createWindow({"Zantoria", 480, 640, true, true});
        host::Event e;
        while (h.pollEvent(e)) {
        }
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = id;
        key.key.state = SDL_PRESSED;
        key.key.keysym.sym = c.pressed;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        if (c.heard == 0) {
            EXPECT_FALSE(h.pollEvent(e)) << e.virtualKey;
        } else {
            ASSERT_TRUE(h.pollEvent(e));
            EXPECT_EQ(e.virtualKey, c.heard);
        }
    }
    std::filesystem::remove_all(folder);
}

// A virtual pad stands in for a real one, with SDL's standard layout.
class SdlHostPadTest : public SdlHostTest {
  protected:
    void SetUp() override {
        SdlHostTest::SetUp();
        ASSERT_TRUE(host.inputAvailable()) << SDL_GetError();
        ASSERT_NO_FATAL_FAILURE(plugIn("Test Pad"));
    }
    void plugIn(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(deviceIndex, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(deviceIndex);
        ASSERT_NE(joystick, nullptr);
    }
    void unplug() {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0) << SDL_GetError();
    }
    void TearDown() override {
        if (joystick) SDL_JoystickClose(joystick);
    }

    // The host's id of the virtual pad, found by its name among whatever pads are attached.
    bool findPad(uint32_t& id) {
        int count = host.controllerCount();
        for (int i = 0; i < count; ++i) {
            host::ControllerInfo info;
            if (host.controllerInfo(i, info) && std::string(info.name) == "Test Pad") {
                id = info.id;
                return true;
            }
        }
        return false;
    }

    void setAxes(Sint16 x, Sint16 y) {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, x);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, y);
    }
    void setButton(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? SDL_PRESSED : SDL_RELEASED);
    }

    int deviceIndex = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(SdlHostPadTest, StickAndDpadReachTheExactEnds) {
    uint32_t id = 0;
    ASSERT_TRUE(findPad(id));
    struct Case {
        const char* name;
        Sint16 x, y;
        SDL_GameControllerButton dpad;
        int32_t expectedX, expectedY;
    };
    const SDL_GameControllerButton none = SDL_CONTROLLER_BUTTON_INVALID;
    const Case cases[] = {
        {"centred", 0, 0, none, 32768, 32768},
        {"full left and up", -32768, -32768, none, 0, 0},
        {"full right and down", 32767, 32767, none, 65535, 65535},
        {"just short of the end", 32766, -32767, none, 65534, 1},
        {"D-pad left", 0, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 32768},
        {"D-pad right", 0, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 65535, 32768},
        {"D-pad up", 0, 0, SDL_CONTROLLER_BUTTON_DPAD_UP, 32768, 0},
        {"D-pad down over a stick held up", 0, -32768, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 32768,
         65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setAxes(c.x, c.y);
        if (c.dpad != none) setButton(c.dpad, true);
        host::ControllerState s;
        ASSERT_TRUE(host.readController(id, s));
        EXPECT_EQ(s.x, c.expectedX);
        EXPECT_EQ(s.y, c.expectedY);
        if (c.dpad != none) setButton(c.dpad, false);
    }
}

TEST_F(SdlHostPadTest, SouthButtonIsButtonZero) {
    uint32_t id = 0;
    ASSERT_TRUE(findPad(id));
    host::ControllerState s;
    ASSERT_TRUE(host.readController(id, s));
    EXPECT_EQ(s.buttons[0], 0);
    setButton(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(host.readController(id, s));
    EXPECT_EQ(s.buttons[0], 0x80);
    EXPECT_EQ(s.buttons[1], 0);
    setButton(SDL_CONTROLLER_BUTTON_A, false);
    setButton(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_TRUE(host.readController(id, s));
    EXPECT_EQ(s.buttons[0], 0);
    EXPECT_EQ(s.buttons[1], 0x80);
}

TEST_F(SdlHostPadTest, DetachedPadCannotBeRead) {
    uint32_t id = 0;
    ASSERT_TRUE(findPad(id));
    host::ControllerState s;
    s.x = 12345;
    ASSERT_NO_FATAL_FAILURE(unplug());
    host::ControllerState kept = s;
    EXPECT_FALSE(host.readController(id, s));
    EXPECT_EQ(s.x, kept.x) << "the state is left as it was";
    EXPECT_FALSE(findPad(id)) << "the pad is no longer listed";
}

TEST_F(SdlHostPadTest, ThePadPluggedInAgainKeepsItsIdAndIsRead) {
    uint32_t id = 0;
    ASSERT_TRUE(findPad(id));
    ASSERT_NO_FATAL_FAILURE(unplug());
    host::ControllerState s;
    EXPECT_FALSE(host.readController(id, s));
    // Back, and read before anyone lists the pads again.
    ASSERT_NO_FATAL_FAILURE(plugIn("Test Pad"));
    setAxes(-32768, 32767);
    ASSERT_TRUE(host.readController(id, s)) << "SDL numbers the pad anew; the host does not";
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 65535);
    uint32_t listed = 0;
    ASSERT_TRUE(findPad(listed));
    EXPECT_EQ(listed, id);
    EXPECT_EQ(host.controllerCount(), 1);
}

TEST_F(SdlHostPadTest, AnotherMakeOfPadGetsAnIdOfItsOwn) {
    uint32_t id = 0;
    ASSERT_TRUE(findPad(id));
    ASSERT_NO_FATAL_FAILURE(unplug());
    ASSERT_NO_FATAL_FAILURE(plugIn("Other Pad"));
    host::ControllerState s;
    EXPECT_FALSE(host.readController(id, s));
    int count = host.controllerCount();
    ASSERT_EQ(count, 1);
    host::ControllerInfo info;
    ASSERT_TRUE(host.controllerInfo(0, info));
    EXPECT_STREQ(info.name, "Other Pad");
    EXPECT_NE(info.id, id);
}

TEST(SdlHostNoVideo, ReportsNoVideoAndStillTellsTheUser) {
    host::SdlHost host;
    EXPECT_FALSE(host.videoAvailable());
    host::WindowDesc desc;
    desc.clientWidth = 480;
    desc.clientHeight = 640;
    EXPECT_EQ(host.createWindow(desc), 0u);
    EXPECT_FALSE(host.deviceRestorable());

    testing::internal::CaptureStderr();
    host.messageBox("Direct3D \xE3\x81\xAE\xE4\xBD\x9C\xE6\x88\x90", "Base");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Base"), std::string::npos) << err;
    EXPECT_NE(err.find("Direct3D \xE3\x81\xAE\xE4\xBD\x9C\xE6\x88\x90"), std::string::npos) << err;
}

}  // namespace

TEST(SdlHostNoVideo, AHeadlessDriverNobodyAskedForIsNoVideo) {
    // With no display to open, SDL falls back to a headless driver on its own.
    ScopedEnvironment environment;
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.unset(name);
    host::SdlHost host;
    if (host.videoAvailable()) {
        // A machine that has a display after all: then it must be a real one.
        const char* driver = SDL_GetCurrentVideoDriver();
        ASSERT_NE(driver, nullptr);
        EXPECT_STRNE(driver, "offscreen");
        EXPECT_STRNE(driver, "dummy");
    } else {
        host::WindowDesc desc;
        desc.clientWidth = 480;
        desc.clientHeight = 640;
        EXPECT_EQ(host.createWindow(desc), 0u);
    }
}
