#pragma once
// The recorder's host: wraps the host the program runs on and keeps, frame by frame, what the
// program read from it (the five keys' states, the controller's ends of axes and button 0, and
// whether it answered at all), with the world every kCheckInterval frames for the check digests.
// Everything else passes through unchanged, so the run is the one the inner host gives.

#include <csignal>
#include <cstdint>
#include <deque>
#include <vector>

#include "game/input.h"
#include "game/world.h"
#include "platform/host/host.h"
#include "tools/replay/replay_file.h"

namespace zt::replay {

class RecordingHost final : public host::Host {
  public:
    explicit RecordingHost(host::Host& inner);

    // While *flag is nonzero the program's window is told to close (a signal's way out).
    void setCloseFlag(const volatile std::sig_atomic_t* flag) { closeFlag_ = flag; }

    uint64_t frames() const { return frames_; }
    const std::vector<RecordedRun>& runs() const { return runs_; }
    // The check digests: one every kCheckInterval frames and one of the last frame (the world the
    // program has left). Worked out here, after play, so no frame of play pays for a digest.
    std::vector<ReplayCheck> checks() const;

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
    bool inputAvailable() override { return inner_.inputAvailable(); }
    int controllerCount() override { return inner_.controllerCount(); }
    bool controllerInfo(int index, host::ControllerInfo& info) override {
        return inner_.controllerInfo(index, info);
    }
    bool readController(uint32_t id, host::ControllerState& state) override;

  private:
    void endFrame();

    host::Host& inner_;
    const volatile std::sig_atomic_t* closeFlag_ = nullptr;
    host::WindowId window_ = 0;
    bool closeSent_ = false;
    // A failed present is followed by a reset in the same frame: only one of them ends it.
    bool presentedLast_ = false;
    // This frame's reads of the controller: whether any succeeded, and how the last one went.
    bool anyReadOk_ = false;
    bool lastReadOk_ = false;
    host::ControllerState lastRead_;
    uint64_t frames_ = 0;
    std::vector<RecordedRun> runs_;
    struct Snapshot {
        uint64_t frame = 0;
        World world;
        Controls controls;
    };
    // A deque, so keeping another world never moves the ones kept.
    std::deque<Snapshot> snapshots_;
};

}  // namespace zt::replay
