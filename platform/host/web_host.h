// The host on a web page: the page's canvas as the window, the page's key, focus and visibility
// events, performance.now() as the clock, the Gamepad API as the controllers. The program's own
// loop never returns to the browser, so the host gives the browser its turn where the loop
// waits: when no event is waiting, and while the clock is read over and over within one
// millisecond (the pacing wait). Both suspend the program through Asyncify.
#pragma once

#include <memory>

#include "platform/host/host.h"

namespace host {

class WebHost final : public Host {
  public:
    WebHost();
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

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

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace host
