#include "tools/replay/program_replay.h"

#include <windows.h>

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/program_state.h"
#include "game/input.h"
#include "platform/host/scripted_host.h"
#include "tools/replay/playback_host.h"
#include "tools/replay/screenshot.h"
#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

// A machine some hours up, so the first count publishes at once as it does on a real one.
constexpr uint32_t kStartMs = 10'000'000;
// Each frame takes 29 ms of fake time plus a millisecond per clock reading: the pacing never
// spins, and the banner shows a frame rate a real run would.
constexpr uint32_t kFrameWorkMs = 29;
class Replay {
  public:
    Replay(const ReplayOptions& options, const InputScript& script, TraceWriter& trace,
           ReplayChecks& checks, VideoWriter* video, const RateCounts& rateCounts)
        : options_(options),
          trace_(trace),
          checks_(checks),
          video_(video),
          rateCounts_(rateCounts),
          printsTrace_(printsTrace(options)),
          rateCursor_(rateCounts),
          playback_(host_, script) {}

    bool run(std::string& error) {
        nextRateCount_ = rateCursor_.next();
        host_.setTime(kStartMs);
        // A recording's counts: a clock that stands still but where the frame is set.
        host_.setStepPerReading(rateCounts_.empty() ? 1 : 0);
        host_.setCaptureFrames(false);  // the hook reads the presented buffer itself
        // Only the frames a screenshot asks for are drawn to the pixel; the others only trace.
        host_.setFrameWanted(screenshotAt(1));
        host_.setPresentHook([this](const host::FrameView& view) { onPresent(view); });
        host::setCurrent(&playback_);

        if (options_.frames == 0) close();
        static HINSTANCE__ instance;
        char commandLine[] = "";
        WinMain(&instance, nullptr, commandLine, SW_SHOWDEFAULT);
        host::setCurrent(nullptr);

        if (!error_.empty()) {
            error = error_;
            return false;
        }
        if (frame_ < options_.frames) {
            error = "the program ended after " + std::to_string(frame_) + " of " +
                    std::to_string(options_.frames) + " frames";
            for (const auto& box : host_.messageBoxes()) error += ": " + escaped(box.text);
            return false;
        }
        return true;
    }

  private:
    void onPresent(const host::FrameView& view) {
        ++frame_;
        if (video_ != nullptr && error_.empty() && !video_->push(view))
            error_ = "the video failed at frame " + std::to_string(frame_);
        const Controls controls{inputUp, inputDown, inputLeft, inputRight, inputFire};
        if (printsTrace_) trace_.writeFrame(frame_, world, controls);
        checks_.checkFrame(frame_, world, controls);
        for (const ScreenshotRequest& shot : options_.screenshots) {
            if (shot.frame != frame_ || !error_.empty()) continue;
            std::string error;
            // The program has read the atlas from its working directory, which this still is.
            if (!writeScreenshot(shot.path, "tex1.dds", view, error)) error_ = error;
        }
        if (!rateCounts_.empty()) setRecordedClock();
        if (frame_ >= options_.frames || !error_.empty()) {
            close();
            return;
        }
        host_.setFrameWanted(screenshotAt(frame_ + 1));
        if (rateCounts_.empty()) host_.advance(kFrameWorkMs);
    }

    // With a recording's counts of the frame rate, the clock stands still but where each frame
    // sets it: this frame's count and wait read the end of its 30 ms, or, where the recording
    // counted, the end of the count's second if that is later. A real frame takes 30 ms or more,
    // so a recording counts no later than these frames would by themselves.
    void setRecordedClock() {
        uint32_t now = frameStamp + kFrameInterval;
        while (nextRateCount_ != 0 && nextRateCount_ < frame_) nextRateCount_ = rateCursor_.next();
        if (nextRateCount_ == frame_) {
            const uint32_t due = fpsStamp + kFpsInterval;
            if (static_cast<int32_t>(due - now) > 0) now = due;
        }
        host_.setTime(now);
    }

    bool screenshotAt(uint64_t frame) const {
        if (video_ != nullptr) return true;  // the video takes every frame
        for (const ScreenshotRequest& shot : options_.screenshots)
            if (shot.frame == frame) return true;
        return false;
    }

    void close() {
        host::Event event;
        event.kind = host::EventKind::Close;
        event.window = 0;  // the program's window
        host_.pushEvent(event);
    }

    const ReplayOptions& options_;
    TraceWriter& trace_;
    ReplayChecks& checks_;
    VideoWriter* video_;
    const RateCounts& rateCounts_;
    const bool printsTrace_;
    RateCounts::Cursor rateCursor_;
    uint64_t nextRateCount_ = 0;  // the frame of the next count; 0 past the last
    host::ScriptedHost host_;
    PlaybackHost playback_;
    uint64_t frame_ = 0;
    std::string error_;
};

}  // namespace

bool runProgramReplay(const ReplayOptions& options, const InputScript& script, TraceWriter& trace,
                      ReplayChecks& checks, VideoWriter* video, const RateCounts& rateCounts,
                      std::string& error) {
    Replay replay(options, script, trace, checks, video, rateCounts);
    return replay.run(error);
}

}  // namespace zt::replay
