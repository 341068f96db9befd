#include "platform/host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/host_facts.h"
#include "platform/host/key_map.h"
#include "platform/host/resting_clock.h"
#include "platform/host/sdl_keys.h"
#include "platform/host/sdl_pads.h"
#include "platform/host/sdl_window.h"
#include "platform/host/settings.h"
#include "platform/host/window_fit.h"
#include "platform/host/x11_display_lost.h"

namespace host {

namespace {

ClockMode clockModeFromSettings() {
    return settings::clockSpins() ? ClockMode::Spin : ClockMode::Rest;
}

bool pauseOnFocusLossFromSettings() {
    using namespace settings;
    const std::string_view v = value(Setting::PauseOnFocusLoss);
    if (v.empty()) return false;
    const int chosen = choice(v, {"0", "1"});
    if (chosen < 0) reportBad(Setting::PauseOnFocusLoss, "0");
    return chosen == 1;
}

// The window events after which the whole window is drawn again: uncovered, or made another size
// (by fullscreen, or by the window manager).
bool redrawsAll(Uint8 windowEvent) {
    return windowEvent == SDL_WINDOWEVENT_EXPOSED || windowEvent == SDL_WINDOWEVENT_SIZE_CHANGED ||
           windowEvent == SDL_WINDOWEVENT_SHOWN || windowEvent == SDL_WINDOWEVENT_RESTORED;
}

}  // namespace

struct SdlHost::State {
    RestingClock clock{clockModeFromSettings()};
    KeyRouter keys{loadKeyMap(keyMapPath())};
    SdlPads pads;
    std::vector<std::unique_ptr<SdlWindow>> windows;
    bool videoTried = false;
    bool videoUp = false;

    // Paused, the program's clock stands at pausedAt; it runs behind the platform's by the time
    // spent paused, so it goes on where it stopped.
    bool paused = false;
    const bool pauseOnFocusLoss = pauseOnFocusLossFromSettings();
    uint32_t pausedAt = 0;
    uint32_t behind = 0;
    const volatile std::sig_atomic_t* closeFlag = nullptr;
    std::vector<SDL_Event> kept;  // the events a pause leaves for the program

    uint32_t now() { return clock.milliseconds() - behind; }

    void pause() {
        if (paused) return;
        pausedAt = now();
        paused = true;
        for (auto& w : windows) w->showDimmed();
    }

    void resume() {
        if (!paused) return;
        paused = false;
        behind = clock.milliseconds() - pausedAt;
        for (auto& w : windows) w->brighten();
    }

    void togglePause() {
        if (paused)
            resume();
        else
            pause();
    }

    // While paused the program waits for its clock, reading it over and over: each reading
    // sleeps until an event comes or a little while passes (so a signal's close is seen), and the
    // events are taken as the pause takes them; what is for the program stays queued for it.
    void waitPaused() {
        SDL_WaitEventTimeout(nullptr, 10);
        if (closeFlag && *closeFlag) resume();
        kept.clear();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            if (!paused || keptWhilePaused(e)) kept.push_back(e);
        if (!kept.empty()) SDL_PeepEvents(kept.data(), int(kept.size()), SDL_ADDEVENT, 0, 0);
    }

    // Whether an event that comes while paused is left for the program.
    bool keptWhilePaused(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                resume();  // the program is to hear it
                return true;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    resume();
                    return true;
                }
                if (redrawsAll(e.window.event)) {
                    if (SdlWindow* w = find(e.window.windowID)) w->showDimmed();
                    return false;
                }
                return true;
            case SDL_KEYDOWN:
                switch (keys.route(e.key.keysym.sym, e.key.keysym.mod, true, e.key.repeat != 0)
                            .action) {
                    case KeyAction::Close:
                        resume();
                        return true;  // routed again when the program takes it
                    case KeyAction::ToggleFullscreen:
                        if (SdlWindow* w = find(e.key.windowID)) {
                            w->toggleFullscreen();
                            w->showDimmed();
                        }
                        return false;
                    case KeyAction::TogglePause:
                        resume();
                        return false;
                    default:
                        return false;  // a key pressed while paused does nothing
                }
            case SDL_KEYUP:
                return true;  // a key let go while paused is let go for the program too
            case SDL_CONTROLLERDEVICEADDED:
                pads.added();
                return false;
            case SDL_CONTROLLERDEVICEREMOVED:
                pads.removed();
                return false;
            default:
                return true;
        }
    }

    SdlWindow* find(WindowId id) {
        for (auto& w : windows)
            if (w->id() == id) return w.get();
        return nullptr;
    }
    WindowId firstWindow() const { return windows.empty() ? 0 : windows.front()->id(); }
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
    reportLostDisplay();
    SDL_Init(SDL_INIT_EVENTS);
}

SdlHost::~SdlHost() {
    setLastWords({});
    // The pads and windows go before SDL itself.
    state_.reset();
    SDL_Quit();
}

bool SdlHost::videoAvailable() {
    if (!state_->videoTried) {
        state_->videoTried = true;
        state_->videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // SDL falls back to a headless driver when no display can be opened. That is no video
        // device for the user, unless the headless driver was asked for by name.
        if (state_->videoUp && headlessVideoDriver() &&
            !videoDriverNamedInHint(SDL_GetCurrentVideoDriver())) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            state_->videoUp = false;
        }
        if (state_->videoUp) reportLostDisplay();
    }
    return state_->videoUp;
}

uint32_t SdlHost::desktopFormat() {
    SDL_DisplayMode mode;
    if (!videoAvailable() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return facts::kFormatX8R8G8B8;
    switch (mode.format) {
        case SDL_PIXELFORMAT_RGB565:
            return facts::kFormatR5G6B5;
        case SDL_PIXELFORMAT_RGB555:
            return facts::kFormatX1R5G5B5;
        default:
            return facts::kFormatX8R8G8B8;
    }
}

DeviceSupport SdlHost::deviceSupport() {
    // The device is the software rasterizer, so every kind of device can be made.
    return DeviceSupport{};
}

bool SdlHost::present(WindowId window, const FrameView& frame) {
    SdlWindow* w = state_->find(window);
    if (!w || !frame.pixels || frame.width <= 0 || frame.height <= 0 ||
        frame.pitchPixels < frame.width)
        return false;
    return w->present(frame, state_->paused);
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
    state_->windows.push_back(std::make_unique<SdlWindow>(window));
    return state_->windows.back()->id();
}

int SdlHost::windowScale(int clientWidth, int clientHeight) {
    // The display a window with no position asked for opens on.
    SDL_Rect usable{};
    const int largest = SDL_GetDisplayUsableBounds(0, &usable) == 0
                            ? largestWindowScale(usable.w, usable.h, clientWidth, clientHeight)
                            : 1;
    using namespace settings;
    const std::string_view asked = value(Setting::Scale);
    if (asked.empty()) return largest;
    if (int scale = wholeNumber(asked, 1, largest)) return scale;
    const std::string most = std::to_string(largest);
    reportBad(Setting::Scale,
              "a whole number from 1 to " + most + " (the largest window that fits the screen)",
              "scale " + most);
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
                    if (state_->pauseOnFocusLoss) state_->pause();
                    event.kind = EventKind::FocusLost;
                    return true;
                }
                if (redrawsAll(e.window.event)) {
                    if (SdlWindow* w = state_->find(e.window.windowID)) {
                        if (state_->paused)
                            w->showDimmed();
                        else
                            w->redrawAll();
                    }
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const RoutedKey routed = state_->keys.route(
                    e.key.keysym.sym, e.key.keysym.mod, e.type == SDL_KEYDOWN, e.key.repeat != 0);
                event.window = e.key.windowID;
                switch (routed.action) {
                    case KeyAction::Close:
                        event.kind = EventKind::Close;
                        return true;
                    case KeyAction::ToggleFullscreen:
                        if (SdlWindow* w = state_->find(e.key.windowID)) w->toggleFullscreen();
                        break;
                    case KeyAction::TogglePause:
                        state_->togglePause();
                        break;
                    case KeyAction::Deliver:
                        event.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
                        event.virtualKey = routed.virtualKey;
                        return true;
                    case KeyAction::Ignore:
                        break;
                }
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                state_->pads.added();
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                state_->pads.removed();
                break;
            default:
                break;
        }
    }
    return false;
}

void SdlHost::endPauseOn(const volatile std::sig_atomic_t* flag) {
    state_->closeFlag = flag;
}

void SdlHost::whenDisplayLost(std::function<void()> lastWords) {
    setLastWords(std::move(lastWords));
}

uint32_t SdlHost::milliseconds() {
    if (state_->paused) {
        state_->waitPaused();
        if (state_->paused) return state_->pausedAt;
    }
    return state_->now();
}

void SdlHost::messageBox(const char* text, const char* caption) {
    if (!text) text = "";
    if (!caption) caption = "";
    // Standard error first: a user without a display learns from it why the program ended.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    // A headless driver has no one to click the box, so it is not shown there.
    if (!videoAvailable() || headlessVideoDriver()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

bool SdlHost::inputAvailable() {
    return state_->pads.ensure();
}

int SdlHost::controllerCount() {
    return state_->pads.count();
}

bool SdlHost::controllerInfo(int index, ControllerInfo& info) {
    return state_->pads.ensure() && state_->pads.info(index, info);
}

bool SdlHost::readController(uint32_t id, ControllerState& state) {
    return state_->pads.read(id, state);
}

}  // namespace host
