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

}  // namespace

struct SdlHost::State {
    RestingClock clock{clockModeFromSettings()};
    KeyRouter keys;
    SdlPads pads;
    std::vector<std::unique_ptr<SdlWindow>> windows;
    bool videoTried = false;
    bool videoUp = false;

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
    return w->present(frame);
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
                    event.kind = EventKind::FocusLost;
                    return true;
                }
                // Uncovered, or made another size (by fullscreen, or by the window manager):
                // the next present draws the whole window again.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    if (SdlWindow* w = state_->find(e.window.windowID)) w->redrawAll();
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

void SdlHost::whenDisplayLost(std::function<void()> lastWords) {
    setLastWords(std::move(lastWords));
}

uint32_t SdlHost::milliseconds() {
    return state_->clock.milliseconds();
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
