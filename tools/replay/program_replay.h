#pragma once
// The program's own frame sequence, headless: WinMain on a scripted host whose clock never makes
// the pacing wait, with the input file played as key messages and controller states. Each
// presented frame is traced (and written as a PNG when asked) from inside its presentation, after
// every simulation step of that frame.

#include <string>

#include "tools/replay/input_script.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/replay_options.h"
#include "tools/replay/trace.h"
#include "tools/replay/video.h"

namespace zt::replay {

// False with a one-line reason when the run could not give every frame or a screenshot failed.
// With a video writer, every frame is drawn and handed to it.
// rateCounts: the frames at which a recording's program counted its frame rate; the replay's clock
// then makes it count at the same frames, so its pictures show the same rate (empty: a clock of
// its own, as for an input file).
bool runProgramReplay(const ReplayOptions& options, const InputScript& script, TraceWriter& trace,
                      ReplayChecks& checks, VideoWriter* video, const RateCounts& rateCounts,
                      std::string& error);

}  // namespace zt::replay
