#pragma once
// The recorder's host: wraps the host the program runs on and keeps, frame by frame, what the
// program's record of the frame says it read (the five keys' states, the controller's ends of axes
// and button 0, and whether it answered at all) and where the program counted its frame rate,
// with the world every kCheckInterval frames for the check digests. Everything else passes
// through unchanged, so the run is the one the inner host gives.

#include <cstdint>
#include <deque>
#include <vector>

#include "app/frame_record.h"
#include "game/input.h"
#include "game/world.h"
#include "platform/host/host.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/wrapping_host.h"

namespace zt::replay {

class RecordingHost final : public WrappingHost {
  public:
    explicit RecordingHost(host::Host& inner);

    uint64_t frames() const { return frames_; }
    const std::vector<RecordedRun>& runs() const { return runs_; }
    // The frames at which the program counted its frame rate (what its bottom line shows).
    const std::vector<uint64_t>& rateCounts() const { return rateCounts_; }
    // The check digests: one every kCheckInterval frames and one of the last frame (the world the
    // program has left). Worked out here, after play, so no frame of play pays for a digest.
    std::vector<ReplayCheck> checks() const;

    // Keeps one frame, as the program's record of it says; called as each frame ends.
    void recordFrame(const FrameRecord& frame);

  private:
    void endFrame(const FrameRecord& frame) override { recordFrame(frame); }

    uint64_t frames_ = 0;
    std::vector<RecordedRun> runs_;
    std::vector<uint64_t> rateCounts_;
    struct Snapshot {
        uint64_t frame = 0;
        World world;
        Controls controls;
    };
    // A deque, so keeping another world never moves the ones kept.
    std::deque<Snapshot> snapshots_;
    // The last frame's world, as the program left it, and its controls.
    const World* lastWorld_ = nullptr;
    Controls lastControls_;
};

}  // namespace zt::replay
