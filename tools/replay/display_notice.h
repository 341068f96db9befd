#pragma once
// The host the launcher's programs run the game on: the real one, passed through, saying in one
// line of English on standard error when there is no display to open the game's window on or the
// display refuses it. The program's own message box (in Japanese) follows as it always does; this
// line only tells a player who reads English what it means.

#include "platform/host/host.h"

namespace zt::replay {

class DisplayNotice final : public host::Host {
  public:
    explicit DisplayNotice(host::Host& inner) : inner_(inner) {}
    DisplayNotice(const DisplayNotice&) = delete;
    DisplayNotice& operator=(const DisplayNotice&) = delete;

    bool videoAvailable() override;
    uint32_t desktopFormat() override { return inner_.desktopFormat(); }
    host::DeviceSupport deviceSupport() override { return inner_.deviceSupport(); }
    bool present(host::WindowId window, const host::FrameView& frame) override {
        return inner_.present(window, frame);
    }
    bool deviceRestorable() override { return inner_.deviceRestorable(); }
    bool frameWanted() override { return inner_.frameWanted(); }
    host::WindowId createWindow(const host::WindowDesc& desc) override;
    bool pollEvent(host::Event& event) override { return inner_.pollEvent(event); }
    uint32_t milliseconds() override { return inner_.milliseconds(); }
    void messageBox(const char* text, const char* caption) override {
        inner_.messageBox(text, caption);
    }
    bool inputAvailable() override { return inner_.inputAvailable(); }
    int controllerCount() override { return inner_.controllerCount(); }
    bool controllerInfo(int index, host::ControllerInfo& info) override {
        return inner_.controllerInfo(index, info);
    }
    bool readController(uint32_t id, host::ControllerState& state) override {
        return inner_.readController(id, state);
    }

  private:
    host::Host& inner_;
    bool said_ = false;
};

}  // namespace zt::replay
