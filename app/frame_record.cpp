#include "app/frame_record.h"

#include "app/program_state.h"

namespace {

FrameRecord inProgress;
FrameRecord ended;

}  // namespace

const FrameRecord& lastFrame() {
    return ended;
}

FrameRecord& frameInProgress() {
    return inProgress;
}

void endFrameRecord() {
    inProgress.frame = ended.frame + 1;
    inProgress.world = &world;
    ended = inProgress;
    inProgress = FrameRecord{};
}

void resetFrameRecords() {
    inProgress = FrameRecord{};
    ended = FrameRecord{};
}
