#include "tools/replay/program_replay.h"

#include <windows.h>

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
           ReplayChecks& checks)
        : options_(options), trace_(trace), checks_(checks), playback_(host_, script) {}

    bool run(std::string& error) {
        host_.setTime(kStartMs);
        host_.setStepPerReading(1);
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
        const Controls controls{inputUp, inputDown, inputLeft, inputRight, inputFire};
        trace_.writeFrame(frame_, world, controls);
        checks_.checkFrame(frame_, world, controls);
        for (const ScreenshotRequest& shot : options_.screenshots) {
            if (shot.frame != frame_ || !error_.empty()) continue;
            std::string error;
            // The program has read the atlas from its working directory, which this still is.
            if (!writeScreenshot(shot.path, "tex1.dds", view, error)) error_ = error;
        }
        if (frame_ >= options_.frames || !error_.empty()) {
            close();
            return;
        }
        host_.setFrameWanted(screenshotAt(frame_ + 1));
        host_.advance(kFrameWorkMs);
    }

    bool screenshotAt(uint64_t frame) const {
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
    host::ScriptedHost host_;
    PlaybackHost playback_;
    uint64_t frame_ = 0;
    std::string error_;
};

}  // namespace

bool runProgramReplay(const ReplayOptions& options, const InputScript& script, TraceWriter& trace,
                      ReplayChecks& checks, std::string& error) {
    Replay replay(options, script, trace, checks);
    return replay.run(error);
}

}  // namespace zt::replay
