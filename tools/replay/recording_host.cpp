#include "tools/replay/recording_host.h"

#include "tools/replay/trace.h"

namespace zt::replay {

RecordingHost::RecordingHost(host::Host& inner) : WrappingHost(inner) {
    // An hour of play in runs that change every few frames, without growing while it is played.
    runs_.reserve(1 << 16);
    rateCounts_.reserve(1 << 14);
}

std::vector<ReplayCheck> RecordingHost::checks() const {
    std::vector<ReplayCheck> all;
    for (const Snapshot& kept : snapshots_)
        all.push_back(ReplayCheck{kept.frame, frameDigest(kept.frame, kept.world, kept.controls)});
    if (frames_ > 0 && lastWorld_ != nullptr && (all.empty() || all.back().frame != frames_))
        all.push_back(ReplayCheck{frames_, frameDigest(frames_, *lastWorld_, lastControls_)});
    return all;
}

void RecordingHost::recordFrame(const FrameRecord& frame) {
    HeldInput held;
    held.keyboard = frame.keys;
    held.controller = frame.controller;
    held.controllerAttached = frame.controllerAnswered;
    const unsigned keys = keyBits(held);
    if (!runs_.empty() && runs_.back().keys == keys)
        ++runs_.back().frames;
    else
        runs_.push_back(RecordedRun{keys, 1});
    ++frames_;
    if (frame.rateCounted) rateCounts_.push_back(frames_);
    lastWorld_ = frame.world;
    lastControls_ = frame.controls;
    // A copy of the world costs a few microseconds; its digest, a hundred times that.
    if (frames_ % kCheckInterval == 0 && frame.world != nullptr)
        snapshots_.push_back(Snapshot{frames_, *frame.world, frame.controls});
}

}  // namespace zt::replay
