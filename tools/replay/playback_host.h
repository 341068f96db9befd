#pragma once
// A host whose input comes from a script instead of the user: it wraps the host the program runs
// on, drops the user's key and focus events, and gives, frame by frame, the key messages and the
// controller (attached or not, and its state) the script holds. The zantoria-replay tool plays
// its input this way on the scripted host, and the watcher on the real one.

#include <csignal>
#include <cstdint>

#include "platform/host/host.h"
#include "tools/replay/input_script.h"

namespace zt::replay {

class PlaybackHost final : public host::Host {
  public:
    // The script must outlive the host.
    PlaybackHost(host::Host& inner, const InputScript& script);

    // While *flag is nonzero the program's window is told to close.
    void setCloseFlag(const volatile std::sig_atomic_t* flag) { closeFlag_ = flag; }
    // After this many frames the program's window is told to close; 0: never.
    void setLastFrame(uint64_t frame) { lastFrame_ = frame; }
    uint64_t frames() const { return frames_; }

    bool videoAvailable() override { return inner_.videoAvailable(); }
    uint32_t desktopFormat() override { return inner_.desktopFormat(); }
    host::DeviceSupport deviceSupport() override { return inner_.deviceSupport(); }
    bool present(host::WindowId window, const host::FrameView& frame) override;
    bool deviceRestorable() override;
    bool frameWanted() override { return inner_.frameWanted(); }
    host::WindowId createWindow(const host::WindowDesc& desc) override;
    bool pollEvent(host::Event& event) override;
    uint32_t milliseconds() override { return inner_.milliseconds(); }
    void messageBox(const char* text, const char* caption) override {
        inner_.messageBox(text, caption);
    }
    // The script answers for the controller, whatever the machine has.
    bool inputAvailable() override { return true; }
    int controllerCount() override { return held_.controllerAttached ? 1 : 0; }
    bool controllerInfo(int index, host::ControllerInfo& info) override;
    bool readController(uint32_t id, host::ControllerState& state) override;

  private:
    void endFrame();
    void enterFrame(const HeldInput& next);

    host::Host& inner_;
    InputCursor cursor_;
    const volatile std::sig_atomic_t* closeFlag_ = nullptr;
    uint64_t lastFrame_ = 0;
    host::WindowId window_ = 0;
    bool closeSent_ = false;
    bool presentedLast_ = false;
    uint64_t frames_ = 0;
    HeldInput held_;
    // Key messages for the next frame: at most one per control.
    host::Event pending_[5];
    int pendingCount_ = 0;
    int pendingTaken_ = 0;
};

}  // namespace zt::replay
