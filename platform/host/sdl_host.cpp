#include "platform/host/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <windows.h>  // the virtual-key names only

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/window_fit.h"

namespace host {

namespace {

// Direct3D format codes of the desktop modes the device knows.
constexpr uint32_t kFormatX8R8G8B8 = 22;
constexpr uint32_t kFormatR5G6B5 = 23;
constexpr uint32_t kFormatX1R5G5B5 = 24;

// SDL keycodes and the Windows virtual keys they stand for; letters and digits are mapped by
// their ASCII codes below.
struct KeyPair {
    SDL_Keycode sdl;
    uint32_t vk;
};
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_KP_0, VK_NUMPAD0},
    {SDLK_KP_1, VK_NUMPAD1},
    {SDLK_KP_2, VK_NUMPAD2},
    {SDLK_KP_3, VK_NUMPAD3},
    {SDLK_KP_4, VK_NUMPAD4},
    {SDLK_KP_5, VK_NUMPAD5},
    {SDLK_KP_6, VK_NUMPAD6},
    {SDLK_KP_7, VK_NUMPAD7},
    {SDLK_KP_8, VK_NUMPAD8},
    {SDLK_KP_9, VK_NUMPAD9},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_F1, VK_F1},
    {SDLK_F2, VK_F2},
    {SDLK_F3, VK_F3},
    {SDLK_F4, VK_F4},
    {SDLK_F5, VK_F5},
    {SDLK_F6, VK_F6},
    {SDLK_F7, VK_F7},
    {SDLK_F8, VK_F8},
    {SDLK_F9, VK_F9},
    {SDLK_F10, VK_F10},
    {SDLK_F11, VK_F11},
    {SDLK_F12, VK_F12},
};

uint32_t virtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
    for (const KeyPair& k : kKeys)
        if (k.sdl == key) return k.vk;
    return 0;  // a key the program cannot name
}

// The joystick buttons in DirectInput's order for a standard pad: the south face button first.
constexpr SDL_GameControllerButton kButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};

// The drivers that show nothing to anyone.
bool headless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// Whether SDL_VIDEODRIVER (a comma-separated list) names the driver.
bool namedInHint(const char* driver) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!hint || !driver) return false;
    std::string_view list(hint);
    std::string_view name(driver);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        if (item.size() == name.size() && SDL_strncasecmp(item.data(), driver, name.size()) == 0)
            return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// A display that goes away (its server ended, its connection cut) takes the window with it, and
// nothing can be shown again. Xlib would end the process after a report of its own over several
// lines; this ends it after one, with status 1. Xlib ends the process if the handler returns, and
// nothing may touch the display after this, so it leaves at once.
int displayLost(Display* display) {
    char line[200];
    const char* name = display ? DisplayString(display) : nullptr;
    int n = std::snprintf(line, sizeof line, "The display %s went away: the program ends.\n",
                          name && *name ? name : "(unnamed)");
    if (n > 0) {
        size_t length = std::min(size_t(n), sizeof line - 1);
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line, length);
    }
    _exit(1);
}

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

// The reading of a millisecond after which the resting clock sleeps to the next one. A frame's
// wait ends with two readings in a row (the one that ends the wait and the new frame stamp), and
// the stamp must not be pushed a millisecond later; a third reading within one millisecond comes
// only from a caller polling until the clock moves.
constexpr int kReadingsBeforeRest = 3;

uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// An absolute deadline, so that a signal or a late start of the sleep cannot push it later.
void sleepUntil(uint64_t nanoseconds) {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(nanoseconds / 1000000000u);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

enum class ClockMode { Rest, Spin };

// ZT_CLOCK: "spin" keeps the clock answering at once however often it is read; unset, empty or
// "rest" is the resting clock. Anything else is reported in one line and the default used.
ClockMode clockModeFromEnvironment() {
    const char* value = std::getenv("ZT_CLOCK");
    if (!value || !*value || std::strcmp(value, "rest") == 0) return ClockMode::Rest;
    if (std::strcmp(value, "spin") == 0) return ClockMode::Spin;
    std::fprintf(stderr,
                 "ZT_CLOCK=%s is neither \"rest\" nor \"spin\": the resting clock is used.\n",
                 value);
    return ClockMode::Rest;
}

// SDL's -32768..32767 onto 0..65535, so that full deflection reaches both exact ends.
int32_t axisValue(Sint16 v) {
    return static_cast<int32_t>(v) + 32768;
}

}  // namespace

struct SdlHost::State {
    struct Window {
        WindowId id = 0;
        SDL_Window* window = nullptr;
        // The layout of the picture in the window's surface, made anew when the surface or the
        // frame changes size: where the picture goes, and which column and row of the frame
        // each of its columns and rows shows.
        int surfaceWidth = 0;
        int surfaceHeight = 0;
        int frameWidth = 0;
        int frameHeight = 0;
        PictureRect picture;
        std::vector<int> sourceColumns;
        std::vector<int> sourceRows;
        // The whole surface is drawn at the next present (the black around the picture too),
        // not only the picture.
        bool redrawAll = true;
        // Covering its display by the host's own doing (no window manager to ask), and where it
        // was before.
        bool coveringDisplay = false;
        SDL_Rect windowed{};

        void layOut(int width, int height, const FrameView& frame) {
            surfaceWidth = width;
            surfaceHeight = height;
            frameWidth = frame.width;
            frameHeight = frame.height;
            picture = fitPicture(width, height, frame.width, frame.height);
            // The source pixel under the middle of each picture pixel: nearest neighbour, so a
            // whole-number scale repeats every pixel exactly.
            sourceColumns.resize(size_t(picture.width));
            for (int x = 0; x < picture.width; ++x)
                sourceColumns[size_t(x)] =
                    int((int64_t(2 * x + 1) * frame.width) / (2 * int64_t(picture.width)));
            sourceRows.resize(size_t(picture.height));
            for (int y = 0; y < picture.height; ++y)
                sourceRows[size_t(y)] =
                    int((int64_t(2 * y + 1) * frame.height) / (2 * int64_t(picture.height)));
            redrawAll = true;
        }
    };

    ClockMode clock = clockModeFromEnvironment();
    uint64_t clockMillisecond = 0;  // the millisecond of the last reading
    int readingsThisMillisecond = 0;

    bool videoTried = false;
    bool videoUp = false;
    bool padsTried = false;
    bool padsUp = false;
    std::vector<Window> windows;
    // Every pad seen since start-up. A pad that goes away keeps its entry (without a
    // controller), so that the same pad plugged in again gets its id back: SDL numbers it anew.
    struct Pad {
        uint32_t id = 0;
        SDL_JoystickGUID guid{};
        std::string serial;
        SDL_GameController* controller = nullptr;  // null while detached
    };
    std::vector<Pad> pads;
    uint32_t nextPadId = 1;

    Window* find(WindowId id) {
        for (Window& w : windows)
            if (w.id == id) return &w;
        return nullptr;
    }

    // The frame is copied into the window's own surface and shown from there: SDL's software
    // framebuffer, on X11 an image in memory shared with the server. No graphics driver is
    // loaded for it, which starts sooner, costs less memory and presents faster than a renderer
    // on the machines measured; and nothing but the display connection can go wrong. Only the
    // picture is sent each frame; the black around it only when the layout changes or the
    // window was uncovered.
    static bool presentToSurface(Window& w, const FrameView& frame) {
        SDL_Surface* target = SDL_GetWindowSurface(w.window);
        if (!target) return false;
        if (target->w != w.surfaceWidth || target->h != w.surfaceHeight ||
            frame.width != w.frameWidth || frame.height != w.frameHeight)
            w.layOut(target->w, target->h, frame);
        const PictureRect& p = w.picture;
        if (p.width <= 0 || p.height <= 0) return false;
        SDL_Rect rect{p.x, p.y, p.width, p.height};
        const bool bordered = p.width != target->w || p.height != target->h;
        if (w.redrawAll && bordered &&
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0)) != 0)
            return false;
        if (!drawPicture(w, frame, target, rect)) return false;
        int shown = w.redrawAll ? SDL_UpdateWindowSurface(w.window)
                                : SDL_UpdateWindowSurfaceRects(w.window, &rect, 1);
        if (shown != 0) return false;
        w.redrawAll = false;
        return true;
    }

    // The frame into the picture's place in the surface.
    static bool drawPicture(const Window& w, const FrameView& frame, SDL_Surface* target,
                            const SDL_Rect& rect) {
        const SDL_PixelFormat* f = target->format;
        // RGB888 is SDL's 32-bit X8R8G8B8: the back buffer's own layout, alpha ignored. In the
        // same layout (alpha aside) the host scales by itself; SDL's own scaling serves the rest.
        const bool sameLayout =
            f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
        const bool unscaled = rect.w == frame.width && rect.h == frame.height;
        if (!unscaled && !sameLayout) {
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<uint32_t*>(frame.pixels), frame.width, frame.height, 32,
                frame.pitchPixels * 4, SDL_PIXELFORMAT_RGB888);
            if (!source) return false;
            SDL_Rect destination = rect;
            int blitted = SDL_BlitScaled(source, nullptr, target, &destination);
            SDL_FreeSurface(source);
            return blitted == 0;
        }
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
        uint8_t* origin = static_cast<uint8_t*>(target->pixels) +
                          ptrdiff_t(rect.y) * target->pitch + ptrdiff_t(rect.x) * f->BytesPerPixel;
        bool drawn = true;
        if (unscaled) {
            drawn =
                SDL_ConvertPixels(frame.width, frame.height, SDL_PIXELFORMAT_RGB888, frame.pixels,
                                  frame.pitchPixels * 4, f->format, origin, target->pitch) == 0;
        } else {
            scaleNearest(w, frame, origin, target->pitch, f->Amask);
        }
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        return drawn;
    }

    template <int N>
    static void repeatPixels(const uint32_t* in, int count, uint32_t* out, uint32_t opaque) {
        for (int x = 0; x < count; ++x) {
            const uint32_t p = in[x] | opaque;
            for (int k = 0; k < N; ++k) out[x * N + k] = p;
        }
    }

    // Each picture row from its source row through the column map; a row that shows the same
    // source row as the one above is a copy of it.
    static void scaleNearest(const Window& w, const FrameView& frame, uint8_t* origin, int pitch,
                             uint32_t opaque) {
        const int width = w.picture.width;
        const int* columns = w.sourceColumns.data();
        const size_t rowBytes = size_t(width) * 4;
        int lastSource = -1;
        uint8_t* lastRow = nullptr;
        for (int y = 0; y < w.picture.height; ++y) {
            uint8_t* row = origin + ptrdiff_t(y) * pitch;
            const int source = w.sourceRows[size_t(y)];
            if (source == lastSource) {
                std::memcpy(row, lastRow, rowBytes);
                continue;
            }
            const uint32_t* in = frame.pixels + size_t(source) * size_t(frame.pitchPixels);
            uint32_t* out = reinterpret_cast<uint32_t*>(row);
            // A whole-number scale repeats each source pixel; that is read once, not per copy.
            switch (width == frame.width * 2 ? 2 : width == frame.width * 3 ? 3 : 0) {
                case 2:
                    repeatPixels<2>(in, frame.width, out, opaque);
                    break;
                case 3:
                    repeatPixels<3>(in, frame.width, out, opaque);
                    break;
                default:
                    for (int x = 0; x < width; ++x) out[x] = in[columns[x]] | opaque;
            }
            lastSource = source;
            lastRow = row;
        }
    }

    void openNewPads() {
        int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            if (!SDL_IsGameController(i)) continue;
            SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
            bool open = std::any_of(pads.begin(), pads.end(), [instance](const Pad& p) {
                return p.controller && SDL_JoystickInstanceID(
                                           SDL_GameControllerGetJoystick(p.controller)) == instance;
            });
            if (open) continue;
            SDL_GameController* controller = SDL_GameControllerOpen(i);
            if (!controller) continue;
            SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
            SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
            const char* serialText = SDL_JoystickGetSerial(joystick);
            std::string serial = serialText ? serialText : "";
            // The same make (and serial, where the pad reports one) in the place of a pad that
            // went away is that pad back again.
            auto back = std::find_if(pads.begin(), pads.end(), [&](const Pad& p) {
                return !p.controller && std::memcmp(&p.guid, &guid, sizeof guid) == 0 &&
                       p.serial == serial;
            });
            if (back != pads.end()) {
                back->controller = controller;
                continue;
            }
            pads.push_back(Pad{nextPadId++, guid, std::move(serial), controller});
        }
    }

    void closeDetachedPads() {
        for (Pad& p : pads) {
            if (!p.controller || SDL_GameControllerGetAttached(p.controller)) continue;
            SDL_GameControllerClose(p.controller);
            p.controller = nullptr;
        }
    }

    bool ensurePads() {
        if (!padsTried) {
            padsTried = true;
            padsUp = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        }
        return padsUp;
    }

    Pad* padWithId(uint32_t id) {
        for (Pad& p : pads)
            if (p.id == id) return &p;
        return nullptr;
    }

    // The attached pad at this place of the list the host shows.
    const Pad* attachedPad(int index) const {
        for (const Pad& p : pads)
            if (p.controller && index-- == 0) return &p;
        return nullptr;
    }

    int attachedCount() const {
        return static_cast<int>(
            std::count_if(pads.begin(), pads.end(), [](const Pad& p) { return p.controller; }));
    }

    WindowId firstWindow() const { return windows.empty() ? 0 : windows.front().id; }

    // Fullscreen at the desktop's resolution and back. Refused, the window stays as it was.
    void toggleFullscreen(WindowId id) {
        Window* w = find(id);
        if (!w) return;
        w->redrawAll = true;
        if (w->coveringDisplay) {
            SDL_SetWindowSize(w->window, w->windowed.w, w->windowed.h);
            SDL_SetWindowPosition(w->window, w->windowed.x, w->windowed.y);
            w->coveringDisplay = false;
            return;
        }
        const bool fullscreen = SDL_GetWindowFlags(w->window) & SDL_WINDOW_FULLSCREEN;
        if (!fullscreen && !windowManagerRunning(w->window)) {
            // SDL asks the window manager for fullscreen; with none to ask, the window is
            // moved and sized over its display by the host itself.
            SDL_Rect bounds{};
            const int display = SDL_GetWindowDisplayIndex(w->window);
            if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
            SDL_GetWindowPosition(w->window, &w->windowed.x, &w->windowed.y);
            SDL_GetWindowSize(w->window, &w->windowed.w, &w->windowed.h);
            SDL_SetWindowPosition(w->window, bounds.x, bounds.y);
            SDL_SetWindowSize(w->window, bounds.w, bounds.h);
            w->coveringDisplay = true;
            return;
        }
        SDL_SetWindowFullscreen(w->window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // Whether an X11 window manager says it runs (EWMH's check window on the root). Elsewhere
    // (Wayland, where the compositor places every window) there always is one.
    static bool windowManagerRunning(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
        ::Display* display = info.info.x11.display;
        Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int read = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                            XA_WINDOW, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        return read == Success && type == XA_WINDOW && count == 1;
    }

    // A Return whose press was taken as Alt+Enter; its release is taken too.
    bool returnTaken = false;
};

SdlHost::SdlHost() : state_(std::make_unique<State>()) {
    // Every make of pad reports its south face button as button A.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // The controller is read at DirectInput's default level, which does not need the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A window's close request is its own event; SDL_QUIT is left to signals.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window's surface is SDL's own framebuffer, never a texture of a renderer (which would
    // load the graphics driver for nothing more than a copy).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window's X11 class and Wayland application id name the desktop entry, so that docks
    // and task bars show the entry's icon and name for the window. SDL of this generation reads
    // them from the environment when its video starts; a value the user set stays.
    setenv("SDL_VIDEO_X11_WMCLASS", ZT_APP_ID, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", ZT_APP_ID, 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "Zantoria");
    // Set before SDL connects, so that a display lost while it does is reported the same way.
    XSetIOErrorHandler(displayLost);
    SDL_Init(SDL_INIT_EVENTS);
}

SdlHost::~SdlHost() {
    for (State::Pad& p : state_->pads)
        if (p.controller) SDL_GameControllerClose(p.controller);
    for (State::Window& w : state_->windows) SDL_DestroyWindow(w.window);
    SDL_Quit();
}

bool SdlHost::videoAvailable() {
    if (!state_->videoTried) {
        state_->videoTried = true;
        state_->videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // SDL falls back to a headless driver when no display can be opened. That is no video
        // device for the user, unless the headless driver was asked for by name.
        if (state_->videoUp && headless() && !namedInHint(SDL_GetCurrentVideoDriver())) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            state_->videoUp = false;
        }
        // Again once SDL is connected, in case it put a handler of its own in place.
        if (state_->videoUp) XSetIOErrorHandler(displayLost);
    }
    return state_->videoUp;
}

uint32_t SdlHost::desktopFormat() {
    SDL_DisplayMode mode;
    if (!videoAvailable() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return kFormatX8R8G8B8;
    switch (mode.format) {
        case SDL_PIXELFORMAT_RGB565:
            return kFormatR5G6B5;
        case SDL_PIXELFORMAT_RGB555:
            return kFormatX1R5G5B5;
        default:
            return kFormatX8R8G8B8;
    }
}

DeviceSupport SdlHost::deviceSupport() {
    // The device is the software rasterizer, so every kind of device can be made.
    return DeviceSupport{};
}

bool SdlHost::present(WindowId window, const FrameView& frame) {
    State::Window* w = state_->find(window);
    if (!w || !frame.pixels || frame.width <= 0 || frame.height <= 0 ||
        frame.pitchPixels < frame.width)
        return false;
    return State::presentToSurface(*w, frame);
}

bool SdlHost::deviceRestorable() {
    return state_->videoUp;
}

WindowId SdlHost::createWindow(const WindowDesc& desc) {
    if (!videoAvailable()) return 0;
    const int clientWidth = std::max(desc.clientWidth, 1);
    const int clientHeight = std::max(desc.clientHeight, 1);
    const int scale = windowScale(clientWidth, clientHeight);
    Uint32 flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    // Not resizable: the window keeps the size it was made with, the client area enlarged by a
    // whole number so that its pixels stay sharp.
    SDL_Window* window =
        SDL_CreateWindow(desc.title ? desc.title : "", SDL_WINDOWPOS_UNDEFINED,
                         SDL_WINDOWPOS_UNDEFINED, clientWidth * scale, clientHeight * scale, flags);
    if (!window) return 0;
    State::Window w;
    w.window = window;
    w.id = SDL_GetWindowID(window);
    state_->windows.push_back(std::move(w));
    return state_->windows.back().id;
}

int SdlHost::windowScale(int clientWidth, int clientHeight) {
    // The display a window with no position asked for opens on.
    SDL_Rect usable{};
    const int largest = SDL_GetDisplayUsableBounds(0, &usable) == 0
                            ? largestWindowScale(usable.w, usable.h, clientWidth, clientHeight)
                            : 1;
    const char* asked = std::getenv("ZT_SCALE");
    if (!asked || !*asked) return largest;
    if (int scale = parseWindowScale(asked, largest)) return scale;
    std::fprintf(stderr,
                 "ZT_SCALE=%s is not a whole number from 1 to %d (the largest window that fits "
                 "the screen): scale %d is used.\n",
                 asked, largest, largest);
    return largest;
}

bool SdlHost::pollEvent(Event& event) {
    // SDL_PollEvent stops at the end of what one pump brought in; events queued after that pump
    // are still waiting, so one more round takes them.
    for (int round = 0; round < 2; ++round) {
        if (takeEvent(event)) return true;
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) break;
    }
    return false;
}

bool SdlHost::takeEvent(Event& event) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        event = Event{};
        switch (e.type) {
            case SDL_QUIT:
                event.kind = EventKind::Close;
                event.window = state_->firstWindow();
                return true;
            case SDL_WINDOWEVENT:
                event.window = e.window.windowID;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    event.kind = EventKind::Close;
                    return true;
                }
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    event.kind = EventKind::FocusLost;
                    return true;
                }
                // Uncovered, or made another size (by fullscreen, or by the window manager):
                // the next present draws the whole window again.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    if (State::Window* w = state_->find(e.window.windowID)) w->redrawAll = true;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                event.window = e.key.windowID;
                bool down = e.type == SDL_KEYDOWN;
                // Alt+F4 closes the window where no window manager takes it first.
                if (down && e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT)) {
                    if (e.key.repeat) break;
                    event.kind = EventKind::Close;
                    return true;
                }
                // F11 and Alt+Enter switch fullscreen on and off. They are the window's, as
                // Alt+F4 is: the program never sees them.
                const SDL_Keycode sym = e.key.keysym.sym;
                if (sym == SDLK_F11) {
                    if (down && !e.key.repeat) state_->toggleFullscreen(e.key.windowID);
                    break;
                }
                if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
                    if (down && (e.key.keysym.mod & KMOD_ALT)) {
                        if (!e.key.repeat) state_->toggleFullscreen(e.key.windowID);
                        state_->returnTaken = true;
                        break;
                    }
                    if (state_->returnTaken) {
                        if (!down) state_->returnTaken = false;
                        break;
                    }
                }
                event.virtualKey = virtualKeyOf(e.key.keysym.sym);
                if (event.virtualKey == 0) break;
                event.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
                return true;
            }
            case SDL_CONTROLLERDEVICEADDED:
                if (state_->padsUp) state_->openNewPads();
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (state_->padsUp) state_->closeDetachedPads();
                break;
            default:
                break;
        }
    }
    return false;
}

uint32_t SdlHost::milliseconds() {
    // Time since system start, as the platform's clock counts it; SDL's own ticks would start
    // at 0 with SDL.
    uint64_t ms = monotonicNanoseconds() / kNanosecondsPerMillisecond;
    if (state_->clock == ClockMode::Rest) {
        if (ms != state_->clockMillisecond) {
            state_->clockMillisecond = ms;
            state_->readingsThisMillisecond = 1;
        } else if (++state_->readingsThisMillisecond >= kReadingsBeforeRest) {
            // A caller that reads this often is waiting for the clock to move: it moves no
            // sooner for being asked, so the caller sleeps until it does.
            sleepUntil((ms + 1) * kNanosecondsPerMillisecond);
            ms = monotonicNanoseconds() / kNanosecondsPerMillisecond;
            state_->clockMillisecond = ms;
            state_->readingsThisMillisecond = 1;
        }
    }
    return static_cast<uint32_t>(ms);
}

void SdlHost::messageBox(const char* text, const char* caption) {
    if (!text) text = "";
    if (!caption) caption = "";
    // Standard error first: a user without a display learns from it why the program ended.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    // A headless driver has no one to click the box, so it is not shown there.
    if (!videoAvailable() || headless()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

bool SdlHost::inputAvailable() {
    return state_->ensurePads();
}

int SdlHost::controllerCount() {
    if (!state_->ensurePads()) return 0;
    state_->closeDetachedPads();
    state_->openNewPads();
    return state_->attachedCount();
}

bool SdlHost::controllerInfo(int index, ControllerInfo& info) {
    if (!state_->ensurePads() || index < 0) return false;
    const State::Pad* p = state_->attachedPad(index);
    if (!p) return false;
    info = ControllerInfo{};
    info.id = p->id;
    const char* name = SDL_GameControllerName(p->controller);
    std::strncpy(info.name, name ? name : "Game controller", sizeof info.name - 1);
    return true;
}

bool SdlHost::readController(uint32_t id, ControllerState& state) {
    if (!state_->padsUp) return false;
    SDL_GameControllerUpdate();
    State::Pad* pad = state_->padWithId(id);
    if (!pad) return false;
    if (pad->controller && !SDL_GameControllerGetAttached(pad->controller))
        state_->closeDetachedPads();
    if (!pad->controller) {
        // A pad that went away may be back before its event has been taken. Opening pads may
        // grow the list, so the entry is looked up again.
        state_->openNewPads();
        pad = state_->padWithId(id);
    }
    SDL_GameController* p = pad->controller;
    if (!p) return false;
    ControllerState s;
    s.x = axisValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX));
    s.y = axisValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY));
    // The D-pad is the stick at full deflection, as a pad's driver reports it to DirectInput.
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) s.x = 0;
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) s.x = 65535;
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_UP)) s.y = 0;
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) s.y = 65535;
    for (size_t i = 0; i < std::size(kButtons); ++i)
        s.buttons[i] = SDL_GameControllerGetButton(p, kButtons[i]) ? 0x80 : 0;
    state = s;
    return true;
}

}  // namespace host
