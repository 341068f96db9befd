#pragma once
// A host over another that passes every call through: the hosts that wrap the real one (the
// recorder's, the player's, the launcher's notice) change a few calls and name only those.

#include <cstdint>

#include "platform/host/host.h"

namespace zt::replay {

class ForwardingHost : public host::Host {
  public:
    explicit ForwardingHost(host::Host& inner) : inner_(inner) {}
    // A host over another wrapper is given it as a host::Host; a copy would wrap its inner host.
    ForwardingHost(const ForwardingHost&) = delete;
    ForwardingHost& operator=(const ForwardingHost&) = delete;

    bool videoAvailable() override { return inner_.videoAvailable(); }
    uint32_t desktopFormat() override { return inner_.desktopFormat(); }
    host::DeviceSupport deviceSupport() override { return inner_.deviceSupport(); }
    bool present(host::WindowId window, const host::FrameView& frame) override {
        return inner_.present(window, frame);
    }
    bool deviceRestorable() override { return inner_.deviceRestorable(); }
    bool frameWanted() override { return inner_.frameWanted(); }
    host::WindowId createWindow(const host::WindowDesc& desc) override {
        return inner_.createWindow(desc);
    }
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

  protected:
    host::Host& inner_;
};

}  // namespace zt::replay
