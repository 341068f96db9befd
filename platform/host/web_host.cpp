#include "platform/host/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/host/host_facts.h"

namespace host {

namespace {

constexpr WindowId kCanvasWindow = 1;  // the page has one canvas, so one window
constexpr int kPadSlots = 4;           // the controller records of the input block

// Whether the page made the blocks this host reads and writes.
EM_JS(int, zt_io_ready, (), { return Module['ztIo'] ? 1 : 0; });

// Whether the program runs in a worker that can sleep.
EM_JS(int, zt_io_can_sleep, (), { return Module['ztIo'].canSleep ? 1 : 0; });

// The next event of the page's ring: kind << 16 | virtual key, or -1 when none is waiting.
EM_JS(int, zt_io_take_event, (), { return Module['ztIo'].takeEvent(); });

EM_JS(int, zt_io_pads_available, (), { return Module['ztIo'].padsAvailable() ? 1 : 0; });

// One controller record into `out`: the attachment (0 while nothing is attached), whether the
// pad has the standard layout, the first two axes, the buttons as a mask; its name (UTF-8, at
// most 127 bytes) into `name`.
EM_JS(void, zt_io_read_pad, (int slot, int* out, float* axes, char* name), {
    var pad = Module['ztIo'].readPad(slot);
    HEAP32[out >> 2] = pad.attachment;
    HEAP32[(out >> 2) + 1] = pad.standard;
    HEAPU32[(out >> 2) + 2] = pad.buttons;
    HEAPF32[axes >> 2] = pad.x;
    HEAPF32[(axes >> 2) + 1] = pad.y;
    HEAPU8.set(pad.name, name);
    HEAPU8[name + pad.name.length] = 0;
});

// Hands a finished frame (RGBA bytes) to the page; false when the frame does not fit its block.
EM_JS(int, zt_io_present, (const void* pixels, int width, int height), {
    return Module['ztIo'].present(HEAPU8.subarray(pixels, pixels + width * height * 4), width,
                                  height)
               ? 1
               : 0;
});

EM_JS(void, zt_io_sleep_until, (double until), { Module['ztIo'].sleepUntil(until); });

// Whether the player has paused the game on the page.
EM_JS(int, zt_io_paused, (), { return Module['ztIo'].paused() ? 1 : 0; });

// In a worker: sleeps until the page resumes the game or `ms` pass.
EM_JS(void, zt_io_sleep_while_paused, (double ms), { Module['ztIo'].sleepWhilePaused(ms); });

EM_JS(void, zt_io_set_title, (const char* title),
      { Module['ztIo'].setTitle(UTF8ToString(title)); });

EM_JS(void, zt_io_message_box, (const char* text, const char* caption),
      { Module['ztIo'].messageBox(UTF8ToString(text), UTF8ToString(caption)); });

// On the page's thread: gives the browser its turn, returning once the browser has run what was
// waiting (events, painting) and performance.now() has reached `until`. Each turn is a message;
// the rest of a wait is a timer set from that message's task, which browsers do not clamp (it is
// not a nested timer), of whole milliseconds (a shorter one would fire at once, and the wait
// would spin). A hidden page's timers run at most once a second, so there the timer is a small
// worker's, whose timers run on time, and its answer wakes the page.
EM_ASYNC_JS(void, zt_browser_turn, (double until), {
    await new Promise(function(resolve) {
        var channel = Module['ztTurn'];
        if (!channel) {
            channel = Module['ztTurn'] = new MessageChannel();
            channel.port1.onmessage = function() {
                channel.step();
            };
        }
        var check = function() {
            if (performance.now() >= until)
                resolve();
            else
                channel.port2.postMessage(0);
        };
        channel.step = function() {
            var left = until - performance.now();
            if (left <= 0) {
                resolve();
            } else if (document.hidden) {
                var timer = Module['ztTimer'];
                if (!timer) {
                    var source = 'onmessage = function(e) { setTimeout(function() { ' +
                                 'postMessage(0); }, e.data); };';
                    timer = Module['ztTimer'] = new Worker(URL.createObjectURL(new Blob([source])));
                }
                timer.onmessage = check;
                timer.postMessage(Math.ceil(left));
            } else {
                setTimeout(check, Math.ceil(left));
            }
        };
        channel.port2.postMessage(0);
    });
});

// The browser's key codes for the keys the hosts name are the virtual keys; only those are
// passed on.
// The ring's kinds, as web/io.js writes them.
enum PageEvent { kPageKeyDown = 1, kPageKeyUp = 2, kPageFocusLost = 3 };

// The standard mapping's index of each of a standard pad's buttons.
constexpr int standardIndex(facts::PadButton b) {
    switch (b) {
        case facts::PadButton::South:
            return 0;
        case facts::PadButton::East:
            return 1;
        case facts::PadButton::West:
            return 2;
        case facts::PadButton::North:
            return 3;
        case facts::PadButton::LeftShoulder:
            return 4;
        case facts::PadButton::RightShoulder:
            return 5;
        case facts::PadButton::Back:
            return 8;
        case facts::PadButton::Start:
            return 9;
        case facts::PadButton::LeftStick:
            return 10;
        case facts::PadButton::RightStick:
            return 11;
        case facts::PadButton::Guide:
            return 16;
    }
    return 31;
}
constexpr int kDpadUp = 12, kDpadDown = 13, kDpadLeft = 14, kDpadRight = 15;

// -1..1 onto 0..65535, so that full deflection reaches both exact ends.
int32_t axisValue(float v) {
    if (!std::isfinite(v)) v = 0;
    const double scaled = std::lround((std::clamp(double(v), -1.0, 1.0) + 1.0) * 32767.5);
    return static_cast<int32_t>(scaled);
}

// What one controller record says now.
struct PadReading {
    int attachment = 0;
    bool standard = false;
    uint32_t buttons = 0;
    float x = 0, y = 0;
    char name[128] = {};
};

PadReading readPad(int slot) {
    PadReading r;
    int fields[3] = {};
    float axes[2] = {};
    zt_io_read_pad(slot, fields, axes, r.name);
    r.attachment = fields[0];
    r.standard = fields[1] != 0;
    r.buttons = uint32_t(fields[2]);
    r.x = axes[0];
    r.y = axes[1];
    return r;
}

}  // namespace

struct WebHost::State {
    bool io = false;        // the page made the blocks
    bool canSleep = false;  // in a worker: the clock's waiting sleeps
    bool videoTried = false;
    bool videoUp = false;
    bool windowMade = false;
    std::vector<uint32_t> rgba;  // the frame in the canvas's byte order

    uint32_t lastReading = 0;
    int sameReadings = 0;
    // Whole milliseconds the game was paused, which its clock leaves out.
    double pausedFor = 0;

    // One per controller record; an id names one attachment of a pad.
    struct Pad {
        int attachment = 0;  // the record's attachment this id was given for
        uint32_t id = 0;     // 0: nothing attached
        char name[128] = {};
    };
    Pad pads[kPadSlots];
    uint32_t nextPadId = 1;
    bool padsSupported = false;

    // The program's events and controllers come only from here and samplePads: the ring and
    // the records the page writes.
    bool takeEvent(Event& event) {
        if (!io) return false;
        for (int e; (e = zt_io_take_event()) >= 0;) {
            if (!windowMade) continue;  // nothing to deliver them to yet
            const uint32_t key = uint32_t(e) & 0xFFFFu;
            switch (e >> 16) {
                case kPageKeyDown:
                case kPageKeyUp:
                    if (!facts::nameableKey(key)) continue;
                    event = Event{e >> 16 == kPageKeyDown ? EventKind::KeyDown : EventKind::KeyUp,
                                  kCanvasWindow, key};
                    return true;
                case kPageFocusLost:
                    event = Event{EventKind::FocusLost, kCanvasWindow, 0};
                    return true;
                default:
                    continue;
            }
        }
        return false;
    }

    // Reads the controller records: a record newly attached gets a new id, a detached one none.
    void samplePads(PadReading* readings) {
        for (int i = 0; i < kPadSlots; ++i) {
            readings[i] = padsSupported ? readPad(i) : PadReading{};
            Pad& p = pads[i];
            if (readings[i].attachment == 0) {
                p = Pad{};
            } else if (p.id == 0 || p.attachment != readings[i].attachment) {
                p.attachment = readings[i].attachment;
                p.id = nextPadId++;
                std::memcpy(p.name, readings[i].name, sizeof p.name);
                if (!p.name[0]) std::strcpy(p.name, "Game controller");
            }
        }
    }
};

WebHost::WebHost() : state_(std::make_unique<State>()) {
    State* s = state_.get();
    s->io = zt_io_ready() != 0;
    s->canSleep = s->io && zt_io_can_sleep() != 0;
    s->padsSupported = s->io && zt_io_pads_available() != 0;
}

WebHost::~WebHost() = default;

bool WebHost::videoAvailable() {
    if (!state_->videoTried) {
        state_->videoTried = true;
        state_->videoUp = state_->io;
    }
    return state_->videoUp;
}

uint32_t WebHost::desktopFormat() {
    return facts::kFormatX8R8G8B8;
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
    return zt_io_present(rgba.data(), frame.width, frame.height) != 0;
}

bool WebHost::deviceRestorable() {
    return state_->videoUp;
}

WindowId WebHost::createWindow(const WindowDesc& desc) {
    if (!videoAvailable() || state_->windowMade) return 0;
    zt_io_set_title(desc.title ? desc.title : "");
    state_->windowMade = true;
    return kCanvasWindow;
}

bool WebHost::pollEvent(Event& event) {
    if (state_->takeEvent(event)) return true;
    if (state_->canSleep || !state_->io) return false;
    // Nothing waiting on the page's thread: the browser runs its own work and delivers what has
    // come in meanwhile.
    zt_browser_turn(0);
    return state_->takeEvent(event);
}

uint32_t WebHost::milliseconds() {
    State* s = state_.get();
    // Paused: the clock stands still, so the program waits as it waits between frames, and the
    // simulation sees nothing; it goes on from the reading it stopped at.
    if (s->io && zt_io_paused()) {
        const double from = emscripten_get_now();
        while (zt_io_paused()) {
            if (s->canSleep)
                zt_io_sleep_while_paused(250);
            else
                zt_browser_turn(emscripten_get_now() + 50);
        }
        s->pausedFor += std::floor(emscripten_get_now() - from);  // never back past a reading
    }
    auto read = [s] {
        return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now() - s->pausedFor));
    };
    uint32_t now = read();
    state_->sameReadings = now == state_->lastReading ? state_->sameReadings + 1 : 1;
    // The same millisecond read a third time running: the caller is waiting for the clock to
    // move. It sleeps (in a worker) or the browser has its turn until it does.
    if (state_->sameReadings >= 3 && state_->io) {
        const double next = std::floor(emscripten_get_now()) + 1;
        if (state_->canSleep)
            zt_io_sleep_until(next);
        else
            zt_browser_turn(next);
        now = read();
        state_->sameReadings = 1;
    }
    state_->lastReading = now;
    return now;
}

void WebHost::messageBox(const char* text, const char* caption) {
    if (!state_->io) return;
    zt_io_message_box(text ? text : "", caption ? caption : "");
}

bool WebHost::inputAvailable() {
    return state_->padsSupported;
}

int WebHost::controllerCount() {
    PadReading readings[kPadSlots];
    state_->samplePads(readings);
    return int(std::count_if(std::begin(state_->pads), std::end(state_->pads),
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
    if (id == 0) return false;
    PadReading readings[kPadSlots];
    state_->samplePads(readings);
    for (int i = 0; i < kPadSlots; ++i) {
        if (state_->pads[i].id != id) continue;
        const PadReading& g = readings[i];
        ControllerState s;
        s.x = axisValue(g.x);
        s.y = axisValue(g.y);
        auto down = [&](int b) { return (g.buttons >> b) & 1u; };
        if (g.standard) {
            facts::dpadAsStick(down(kDpadLeft), down(kDpadRight), down(kDpadUp), down(kDpadDown),
                               s.x, s.y);
            for (size_t b = 0; b < std::size(facts::kButtonOrder); ++b)
                s.buttons[b] = down(standardIndex(facts::kButtonOrder[b])) ? facts::kButtonDown : 0;
        } else {
            // No known layout: the buttons in the pad's own order.
            for (int b = 0; b < 32; ++b) s.buttons[b] = down(b) ? facts::kButtonDown : 0;
        }
        state = s;
        return true;
    }
    return false;
}

}  // namespace host
