// The one seam between the platform layer and the operating system: the window and its events,
// the millisecond clock, presenting finished frames, message boxes and game controllers.
// SdlHost serves the desktop, WebHost the browser; ScriptedHost serves tests and tools.
#pragma once

#include <cstdint>

namespace host {

using WindowId = uint32_t;  // 0 means no window

struct WindowDesc {
    const char* title = "";  // UTF-8
    int clientWidth = 0;
    int clientHeight = 0;
    bool minimizeBox = false;
    bool visible = false;
};

enum class EventKind { Close, KeyDown, KeyUp, FocusLost };

struct Event {
    EventKind kind = EventKind::Close;
    WindowId window = 0;
    uint32_t virtualKey = 0;  // Windows virtual-key code, for KeyDown and KeyUp
};

// A finished back buffer: 32-bit X8R8G8B8 pixels, rows top to bottom.
struct FrameView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitchPixels = 0;
};

// Which device creations the machine can honour.
struct DeviceSupport {
    bool hal = true;
    bool hardwareVertexProcessing = true;
    bool reference = true;
};

struct ControllerInfo {
    uint32_t id = 0;  // stable while attached
    char name[128] = {};
};

// Axes in 0..65535 (centre about 32767); a button byte is 0x80 while down.
struct ControllerState {
    int32_t x = 32767;
    int32_t y = 32767;
    uint8_t buttons[32] = {};
};

class Host {
  public:
    virtual ~Host() = default;

    // Graphics: whether a display can be used at all, the desktop's pixel format (a D3DFORMAT
    // code), and which device kinds can be made.
    virtual bool videoAvailable() = 0;
    virtual uint32_t desktopFormat() = 0;
    virtual DeviceSupport deviceSupport() = 0;

    // Shows a finished frame in the window. False means the device is lost: nothing was shown.
    virtual bool present(WindowId window, const FrameView& frame) = 0;
    // Whether a lost device can be restored now.
    virtual bool deviceRestorable() = 0;
    // Whether anyone will look at the frames being drawn now. When nobody will (a tool that only
    // traces the game), a device may leave their pixels undrawn; everything else stays the same.
    virtual bool frameWanted() { return true; }

    virtual WindowId createWindow(const WindowDesc& desc) = 0;
    // Takes the next event from the operating system; false when none is waiting.
    virtual bool pollEvent(Event& event) = 0;

    // Milliseconds since system start, wrapping at 2^32.
    virtual uint32_t milliseconds() = 0;

    // A modal message box (UTF-8 texts).
    virtual void messageBox(const char* text, const char* caption) = 0;

    // Whether game-controller input can be used at all (DirectInput creation fails otherwise).
    virtual bool inputAvailable() { return true; }
    virtual int controllerCount() = 0;
    virtual bool controllerInfo(int index, ControllerInfo& info) = 0;
    // False when the controller is no longer attached; the state is then left as it was.
    virtual bool readController(uint32_t id, ControllerState& state) = 0;
};

// The host the platform layer talks to. The program's main installs one before anything else.
Host* current();
void setCurrent(Host* h);

}  // namespace host
