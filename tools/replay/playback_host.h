#pragma once
// A host whose input comes from a script instead of the user: it wraps the host the program runs
// on, drops the user's key and focus events, and gives, frame by frame, the key messages and the
// controller (attached or not, and its state) the script holds. The zantoria-replay tool plays
// its input this way on the scripted host, and the watcher on the real one.

#include <cstdint>
#include <vector>

#include "platform/host/host.h"
#include "tools/replay/input_script.h"
#include "tools/replay/wrapping_host.h"

namespace zt::replay {

class PlaybackHost final : public WrappingHost {
  public:
    // The script must outlive the host.
    PlaybackHost(host::Host& inner, const InputScript& script);

    // After this many frames the program's window is told to close; 0: never.
    void setLastFrame(uint64_t frame) { lastFrame_ = frame; }
    uint64_t frames() const { return frames_; }
    // After this frame the window keeps showing it until it is closed: the program runs on, its
    // frames neither drawn nor shown. 0: every frame is shown.
    void setHeldFrame(uint64_t frame) { heldFrame_ = frame; }

    bool present(host::WindowId window, const host::FrameView& frame) override;
    bool frameWanted() override { return !holding() && inner_.frameWanted(); }

    // The script answers for the controller, whatever the machine has.
    bool inputAvailable() override { return true; }
    int controllerCount() override { return held_.controllerAttached ? 1 : 0; }
    bool controllerInfo(int index, host::ControllerInfo& info) override;
    bool readController(uint32_t id, host::ControllerState& state) override;

  private:
    void endFrame(const FrameRecord& frame) override;
    bool closing() const override { return lastFrame_ != 0 && frames_ >= lastFrame_; }
    bool ownEvent(host::Event& event) override;
    // The user's keys and focus do nothing: the held keys are the script's.
    bool passes(const host::Event& event) const override {
        return event.kind == host::EventKind::Close;
    }
    void enterFrame(const HeldInput& next);
    bool holding() const { return heldFrame_ != 0 && frames_ >= heldFrame_; }

    InputCursor cursor_;
    uint64_t lastFrame_ = 0;
    uint64_t heldFrame_ = 0;
    std::vector<uint32_t> heldPixels_;
    host::FrameView heldView_;
    uint64_t frames_ = 0;
    HeldInput held_;
    // Key messages for the next frame: at most one per control.
    host::Event pending_[5];
    int pendingCount_ = 0;
    int pendingTaken_ = 0;
};

}  // namespace zt::replay
