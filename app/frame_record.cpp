#include "app/frame_record.h"

#include "app/program_state.h"

namespace {

// A frame's record names the one world from the start: a watcher may read it before its end.
FrameRecord startOfFrame() {
    FrameRecord record;
    record.world = &world;
    return record;
}

FrameRecord inProgress = startOfFrame();
FrameRecord ended;

}  // namespace

const FrameRecord& lastFrame() {
    return ended;
}

const FrameRecord& frameUnderWay() {
    return inProgress;
}

FrameRecord& frameInProgress() {
    return inProgress;
}

void endFrameRecord() {
    inProgress.frame = ended.frame + 1;
    ended = inProgress;
    inProgress = startOfFrame();
}

void resetFrameRecords() {
    inProgress = startOfFrame();
    ended = FrameRecord{};
}
