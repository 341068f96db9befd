// The host for real use: SDL2 video, window events, keyboard and game controllers. SDL's dummy
// and offscreen video drivers serve headless runs. The window shows the program's client area
// enlarged to fit the screen (ZT_SCALE chooses the scale), F11 and Alt+Enter switch it to
// fullscreen and back, Pause and P stop the clock the program reads (the picture dimmed) and start
// it again, and the clock lets the processor rest while a caller polls it (ZT_CLOCK). The keys
// reach the program through the player's key map (keyMapPath()).
#pragma once

#include <csignal>
#include <functional>
#include <memory>

#include "platform/host/host.h"

namespace host {

class SdlHost final : public Host {
  public:
    SdlHost();
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool videoAvailable() override;
    uint32_t desktopFormat() override;
    DeviceSupport deviceSupport() override;
    bool present(WindowId window, const FrameView& frame) override;
    bool deviceRestorable() override;
    WindowId createWindow(const WindowDesc& desc) override;
    bool pollEvent(Event& event) override;
    uint32_t milliseconds() override;
    void messageBox(const char* text, const char* caption) override;
    bool inputAvailable() override;
    int controllerCount() override;
    bool controllerInfo(int index, ControllerInfo& info) override;
    bool readController(uint32_t id, ControllerState& state) override;

    // Runs once the display has gone away, before the process ends (with status 1, the loss said
    // in one line): the place to keep what would be lost. It must not touch the display, SDL or
    // this host. Empty: nothing.
    void whenDisplayLost(std::function<void()> lastWords);

    // A flag a signal handler sets to close the window: a pause ends as soon as it is set, so
    // that the program, which waits for its clock while paused, comes to read the close.
    void endPauseOn(const volatile std::sig_atomic_t* flag);

  private:
    bool takeEvent(Event& event);
    // The scale of a new window: ZT_SCALE's, or the largest that fits the display.
    int windowScale(int clientWidth, int clientHeight);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host
