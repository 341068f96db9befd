#include "platform/host/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <windows.h>  // the virtual-key names only

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr uint32_t kFormatX8R8G8B8 = 22;  // D3DFMT_X8R8G8B8: what a canvas shows
constexpr WindowId kCanvasWindow = 1;     // the page has one canvas, so one window
constexpr char kCanvas[] = "#canvas";

// Gives the browser its turn: returns once the browser has run what was waiting (events,
// painting) and performance.now() has reached `until`. A message channel, not a timer: timers
// are clamped to several milliseconds when chained and throttled in hidden tabs, and the game's
// 30 ms pace needs neither.
EM_ASYNC_JS(void, zt_browser_turn, (double until), {
    await new Promise(function(resolve) {
        var channel = Module['ztTurn'];
        if (!channel) {
            channel = Module['ztTurn'] = new MessageChannel();
            channel.port1.onmessage = function() {
                channel.step();
            };
        }
        channel.step = function() {
            if (performance.now() >= until)
                resolve();
            else
                channel.port2.postMessage(0);
        };
        channel.port2.postMessage(0);
    });
});

// Whether the page's canvas can show frames.
EM_JS(int, zt_canvas_open, (), {
    var canvas = Module['canvas'] || document.getElementById('canvas');
    if (!canvas || !canvas.getContext) return 0;
    var context = canvas.getContext('2d', {alpha : false});
    if (!context) return 0;
    Module['ztContext'] = context;
    return 1;
});

// Shows RGBA pixels on the canvas and counts the frame for the page (`Module.zantoria`).
EM_JS(void, zt_canvas_show, (const void* pixels, int width, int height), {
    var context = Module['ztContext'];
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                              width, height);
    context.putImageData(image, 0, 0);
    var counter = Module['zantoria'] || (Module['zantoria'] = {frames : 0, firstFrameAt : 0});
    if (counter.frames == 0) counter.firstFrameAt = performance.now();
    counter.frames++;
});

// A message box as text in the page (the page cannot wait for it to be dismissed) and on the
// console, as the desktop writes it to standard error.
EM_JS(void, zt_message_box, (const char* text, const char* caption), {
    var t = UTF8ToString(text), c = UTF8ToString(caption);
    console.error(c + ': ' + t);
    if (typeof document == 'undefined' || !document.body) return;
    var box = document.createElement('div');
    box.className = 'message-box';
    box.setAttribute('role', 'alertdialog');
    var title = document.createElement('strong');
    title.textContent = c;
    var body = document.createElement('p');
    body.textContent = t;
    var ok = document.createElement('button');
    ok.textContent = 'OK';
    ok.onclick = function() {
        box.remove();
    };
    box.append(title, body, ok);
    document.body.append(box);
    ok.focus();
});

// The browser's key codes for these keys are the Windows virtual keys; only the keys the
// desktop host can name are passed on.
constexpr uint32_t kNamedKeys[] = {
    VK_BACK,    VK_TAB,     VK_RETURN,   VK_SHIFT,   VK_CONTROL,  VK_MENU,    VK_PAUSE,
    VK_CAPITAL, VK_ESCAPE,  VK_SPACE,    VK_PRIOR,   VK_NEXT,     VK_END,     VK_HOME,
    VK_LEFT,    VK_UP,      VK_RIGHT,    VK_DOWN,    VK_INSERT,   VK_DELETE,  VK_NUMPAD0,
    VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3,  VK_NUMPAD4, VK_NUMPAD5,  VK_NUMPAD6, VK_NUMPAD7,
    VK_NUMPAD8, VK_NUMPAD9, VK_MULTIPLY, VK_ADD,     VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE,
    VK_F1,      VK_F2,      VK_F3,       VK_F4,      VK_F5,       VK_F6,      VK_F7,
    VK_F8,      VK_F9,      VK_F10,      VK_F11,     VK_F12,
};

bool namedKey(uint32_t code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return true;
    return std::find(std::begin(kNamedKeys), std::end(kNamedKeys), code) != std::end(kNamedKeys);
}

// Keys whose default action would scroll the page under the game.
bool scrollsPage(uint32_t code) {
    return code >= VK_SPACE && code <= VK_DOWN;
}

// The standard mapping's buttons in DirectInput's order for a standard pad (the SDL host's
// order): south, east, west, north, shoulders, back, start, stick presses, guide.
constexpr int kStandardButtons[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 16};
constexpr int kDpadUp = 12, kDpadDown = 13, kDpadLeft = 14, kDpadRight = 15;

// -1..1 onto 0..65535, so that full deflection reaches both exact ends.
int32_t axisValue(double v) {
    const double scaled = std::lround((std::clamp(v, -1.0, 1.0) + 1.0) * 32767.5);
    return static_cast<int32_t>(scaled);
}

}  // namespace

struct WebHost::State {
    // Events from the page's callbacks, oldest first. Fixed, so play allocates nothing; when it
    // is full, newer events are dropped (a page cannot hold events back).
    static constexpr size_t kEventCapacity = 1024;
    Event events[kEventCapacity];
    size_t first = 0;
    size_t count = 0;

    bool videoTried = false;
    bool videoUp = false;
    bool windowMade = false;
    std::vector<uint32_t> rgba;  // the frame in the canvas's byte order

    uint32_t lastReading = 0;
    int sameReadings = 0;

    // One slot per Gamepad API index; an id names one attachment of a pad.
    struct Pad {
        uint32_t id = 0;  // 0: nothing attached
        char name[128] = {};
    };
    std::vector<Pad> pads;
    uint32_t nextPadId = 1;
    bool padsSupported = false;

    void push(EventKind kind, uint32_t virtualKey = 0) {
        if (!windowMade || count == kEventCapacity) return;
        events[(first + count) % kEventCapacity] = Event{kind, kCanvasWindow, virtualKey};
        ++count;
    }

    bool take(Event& event) {
        if (count == 0) return false;
        event = events[first];
        first = (first + 1) % kEventCapacity;
        --count;
        return true;
    }

    // Reads the Gamepad API's list: a slot newly attached gets a new id, a detached one none.
    void samplePads() {
        if (!padsSupported || emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
        const int n = std::max(0, emscripten_get_num_gamepads());
        if (pads.size() < size_t(n)) pads.resize(size_t(n));
        for (size_t i = 0; i < pads.size(); ++i) {
            EmscriptenGamepadEvent g;
            const bool attached =
                int(i) < n &&
                emscripten_get_gamepad_status(int(i), &g) == EMSCRIPTEN_RESULT_SUCCESS &&
                g.connected;
            if (!attached) {
                pads[i].id = 0;
            } else if (pads[i].id == 0) {
                pads[i].id = nextPadId++;
                std::snprintf(pads[i].name, sizeof pads[i].name, "%s",
                              g.id[0] ? g.id : "Game controller");
            }
        }
    }
};

namespace {

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* data) {
    auto* state = static_cast<WebHost::State*>(data);
    const uint32_t code = uint32_t(e->keyCode);
    if (!namedKey(code)) return EM_FALSE;
    state->push(type == EMSCRIPTEN_EVENT_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp, code);
    return scrollsPage(code) ? EM_TRUE : EM_FALSE;  // true: preventDefault
}

EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* data) {
    static_cast<WebHost::State*>(data)->push(EventKind::FocusLost);
    return EM_FALSE;
}

// A hidden page sends no key releases, so hiding it lets go of the keys as losing focus does.
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
    if (e->hidden) static_cast<WebHost::State*>(data)->push(EventKind::FocusLost);
    return EM_FALSE;
}

}  // namespace

WebHost::WebHost() : state_(std::make_unique<State>()) {
    State* s = state_.get();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, s, EM_TRUE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, s, EM_TRUE, onKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, s, EM_TRUE, onBlur);
    emscripten_set_visibilitychange_callback(s, EM_TRUE, onVisibility);
    s->padsSupported = emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS;
}

WebHost::~WebHost() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
}

bool WebHost::videoAvailable() {
    if (!state_->videoTried) {
        state_->videoTried = true;
        state_->videoUp = zt_canvas_open() != 0;
    }
    return state_->videoUp;
}

uint32_t WebHost::desktopFormat() {
    return kFormatX8R8G8B8;
}

DeviceSupport WebHost::deviceSupport() {
    // The device is the software rasterizer, so every kind of device can be made.
    return DeviceSupport{};
}

bool WebHost::present(WindowId window, const FrameView& frame) {
    if (window != kCanvasWindow || !state_->windowMade || !frame.pixels || frame.width <= 0 ||
        frame.height <= 0 || frame.pitchPixels < frame.width)
        return false;
    std::vector<uint32_t>& rgba = state_->rgba;
    const size_t size = size_t(frame.width) * size_t(frame.height);
    if (rgba.size() != size) rgba.assign(size, 0);
    // X8R8G8B8 words to the canvas's R, G, B, A bytes, opaque.
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t* in = frame.pixels + size_t(y) * size_t(frame.pitchPixels);
        uint32_t* out = rgba.data() + size_t(y) * size_t(frame.width);
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t p = in[x];
            out[x] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }
    zt_canvas_show(rgba.data(), frame.width, frame.height);
    return true;
}

bool WebHost::deviceRestorable() {
    return state_->videoUp;
}

WindowId WebHost::createWindow(const WindowDesc& desc) {
    if (!videoAvailable() || state_->windowMade) return 0;
    const int width = std::max(desc.clientWidth, 1);
    const int height = std::max(desc.clientHeight, 1);
    emscripten_set_window_title(desc.title ? desc.title : "");
    emscripten_set_canvas_element_size(kCanvas, width, height);
    emscripten_set_element_css_size(kCanvas, width, height);
    state_->windowMade = true;
    return kCanvasWindow;
}

bool WebHost::pollEvent(Event& event) {
    if (state_->take(event)) return true;
    // Nothing waiting: the browser runs its own work and delivers what has come in meanwhile.
    zt_browser_turn(0);
    return state_->take(event);
}

uint32_t WebHost::milliseconds() {
    auto read = [] { return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())); };
    uint32_t now = read();
    state_->sameReadings = now == state_->lastReading ? state_->sameReadings + 1 : 1;
    // The same millisecond read a third time running: the caller is waiting for the clock to
    // move. The browser has its turn until it does.
    if (state_->sameReadings >= 3) {
        zt_browser_turn(std::floor(emscripten_get_now()) + 1);
        now = read();
        state_->sameReadings = 1;
    }
    state_->lastReading = now;
    return now;
}

void WebHost::messageBox(const char* text, const char* caption) {
    zt_message_box(text ? text : "", caption ? caption : "");
}

bool WebHost::inputAvailable() {
    return state_->padsSupported;
}

int WebHost::controllerCount() {
    state_->samplePads();
    return int(std::count_if(state_->pads.begin(), state_->pads.end(),
                             [](const State::Pad& p) { return p.id != 0; }));
}

bool WebHost::controllerInfo(int index, ControllerInfo& info) {
    for (const State::Pad& p : state_->pads) {
        if (p.id == 0 || index-- != 0) continue;
        info = ControllerInfo{};
        info.id = p.id;
        std::memcpy(info.name, p.name, sizeof info.name);
        return true;
    }
    return false;
}

bool WebHost::readController(uint32_t id, ControllerState& state) {
    state_->samplePads();
    for (size_t i = 0; i < state_->pads.size(); ++i) {
        if (id == 0 || state_->pads[i].id != id) continue;
        EmscriptenGamepadEvent g;
        if (emscripten_get_gamepad_status(int(i), &g) != EMSCRIPTEN_RESULT_SUCCESS) return false;
        ControllerState s;
        if (g.numAxes >= 2) {
            s.x = axisValue(g.axis[0]);
            s.y = axisValue(g.axis[1]);
        }
        auto down = [&](int b) { return b < g.numButtons && g.digitalButton[b]; };
        if (std::strcmp(g.mapping, "standard") == 0) {
            // The D-pad is the stick at full deflection, as a pad's driver reports it.
            if (down(kDpadLeft)) s.x = 0;
            if (down(kDpadRight)) s.x = 65535;
            if (down(kDpadUp)) s.y = 0;
            if (down(kDpadDown)) s.y = 65535;
            for (size_t b = 0; b < std::size(kStandardButtons); ++b)
                s.buttons[b] = down(kStandardButtons[b]) ? 0x80 : 0;
        } else {
            // No known layout: the buttons in the pad's own order.
            for (int b = 0; b < std::min(g.numButtons, 32); ++b) s.buttons[b] = down(b) ? 0x80 : 0;
        }
        state = s;
        return true;
    }
    return false;
}

}  // namespace host
