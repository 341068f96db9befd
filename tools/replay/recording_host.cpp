#include "tools/replay/recording_host.h"

#include <algorithm>

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/program_state.h"
#include "game/input.h"
#include "tools/replay/host_frames.h"
#include "tools/replay/trace.h"

namespace zt::replay {

namespace {

Controls programControls() {
    return Controls{inputUp, inputDown, inputLeft, inputRight, inputFire};
}

}  // namespace

RecordingHost::RecordingHost(host::Host& inner) : WrappingHost(inner) {
    // An hour of play in runs that change every few frames, without growing while it is played.
    runs_.reserve(1 << 16);
    rateCounts_.reserve(1 << 14);
}

std::vector<ReplayCheck> RecordingHost::checks() const {
    std::vector<ReplayCheck> all;
    for (const Snapshot& kept : snapshots_)
        all.push_back(ReplayCheck{kept.frame, frameDigest(kept.frame, kept.world, kept.controls)});
    if (frames_ > 0 && (all.empty() || all.back().frame != frames_))
        all.push_back(ReplayCheck{frames_, frameDigest(frames_, world, programControls())});
    return all;
}

bool RecordingHost::readController(uint32_t id, host::ControllerState& state) {
    const bool ok = inner_.readController(id, state);
    lastReadOk_ = ok;
    if (ok) {
        anyReadOk_ = true;
        lastRead_ = state;
    }
    return ok;
}

void RecordingHost::endFrame() {
    // The frame's input step has read the keys and the controller, and nothing has been taken
    // from the queue since: the key state now is what it read.
    HeldInput held;
    for (const KeyBinding& key : kProgramKeys)
        held.keyboard.*key.control = (GetKeyState(static_cast<int>(key.virtualKey)) & 0x80) != 0;
    // A failed last read leaves the program a released controller; the device clamps the axes.
    if (lastReadOk_) {
        held.controller =
            controllerConditions(std::clamp<int32_t>(lastRead_.x, 0, 65535),
                                 std::clamp<int32_t>(lastRead_.y, 0, 65535), lastRead_.buttons[0]);
    }
    held.controllerAttached = anyReadOk_;
    anyReadOk_ = false;
    lastReadOk_ = false;

    // The count of the frame before, if it was published, has set the counter back to zero.
    if (frames_ > 0 && frameCount == 0) rateCounts_.push_back(frames_);

    const unsigned keys = keyBits(held);
    if (!runs_.empty() && runs_.back().keys == keys)
        ++runs_.back().frames;
    else
        runs_.push_back(RecordedRun{keys, 1});
    ++frames_;
    // A copy of the world costs a few microseconds; its digest, a hundred times that.
    if (frames_ % kCheckInterval == 0)
        snapshots_.push_back(Snapshot{frames_, world, programControls()});
}

}  // namespace zt::replay
