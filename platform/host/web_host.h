// The host on a web page. The page (web/page.js) owns everything the browser gives: it turns the
// key, focus, visibility and touch events into a ring of host events, samples the game
// controllers itself, and draws the frames on its canvas. The host and the page meet in two
// blocks of memory the page makes (`Module.ztIo`): the input block (the event ring and one
// record per controller) and the frame block (three frames, handed over without tearing).
//
// The program runs either in a dedicated worker, where the blocks are shared memory and the
// clock's waiting sleeps in Atomics.wait, or, where the page cannot have shared memory, on the
// page's own thread, where the host gives the browser its turn while the program waits (through
// Asyncify): when no event is waiting, and while the clock is read again and again within one
// millisecond (the pacing wait).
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
