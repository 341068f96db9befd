#include "tools/replay/program_replay.h"

#include <windows.h>

#include "app/input.h"
#include "app/program_state.h"
#include "game/input.h"
#include "platform/host/scripted_host.h"
#include "tools/replay/screenshot.h"
#include "tools/replay/user_text.h"

namespace {

// A machine some hours up, so the first count publishes at once as it does on a real one.
constexpr uint32_t kStartMs = 10'000'000;
// Each frame takes 29 ms of fake time plus a millisecond per clock reading: the pacing never
// spins, and the banner shows a frame rate a real run would.
constexpr uint32_t kFrameWorkMs = 29;
constexpr uint32_t kControllerId = 1;

struct KeyBinding {
    bool ControlsDown::*control;
    uint32_t virtualKey;
};
constexpr KeyBinding kKeys[] = {
    {&ControlsDown::up, VK_UP},      {&ControlsDown::down, VK_DOWN},
    {&ControlsDown::left, VK_LEFT},  {&ControlsDown::right, VK_RIGHT},
    {&ControlsDown::fire, VK_SPACE},
};

host::ControllerState controllerStateFor(const ControlsDown& held) {
    host::ControllerState state;
    if (held.up) state.y = kAxisLow;
    if (held.down) state.y = kAxisHigh;
    if (held.left) state.x = kAxisLow;
    if (held.right) state.x = kAxisHigh;
    if (held.fire) state.buttons[0] = kButtonDown;
    return state;
}

class Replay {
  public:
    Replay(const ReplayOptions& options, const InputScript& script, TraceWriter& trace)
        : options_(options), script_(script), cursor_(script), trace_(trace) {}

    bool run(std::string& error) {
        host_.setTime(kStartMs);
        host_.setStepPerReading(1);
        host_.setCaptureFrames(false);  // the hook reads the presented buffer itself
        // Only the frames a screenshot asks for are drawn to the pixel; the others only trace.
        host_.setFrameWanted(screenshotAt(1));
        host_.setPresentHook([this](const host::FrameView& view) { onPresent(view); });
        host::setCurrent(&host_);

        if (options_.frames == 0) {
            close();
        } else {
            if (script_.controllerPresent) host_.attachController(kControllerId, "replay");
            enterFrame(cursor_.next());
        }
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
    // Queues what changes for the next frame: its key messages and the controller's state.
    void enterFrame(const HeldInput& next) {
        for (const KeyBinding& key : kKeys) {
            const bool was = held_.keyboard.*key.control;
            const bool now = next.keyboard.*key.control;
            if (was != now)
                push(now ? host::EventKind::KeyDown : host::EventKind::KeyUp, key.virtualKey);
        }
        if (script_.controllerPresent)
            host_.setControllerState(kControllerId, controllerStateFor(next.controller));
        held_ = next;
    }

    void onPresent(const host::FrameView& view) {
        ++frame_;
        trace_.writeFrame(frame_, world,
                          Controls{inputUp, inputDown, inputLeft, inputRight, inputFire});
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
        enterFrame(cursor_.next());
        host_.setFrameWanted(screenshotAt(frame_ + 1));
        host_.advance(kFrameWorkMs);
    }

    bool screenshotAt(uint64_t frame) const {
        for (const ScreenshotRequest& shot : options_.screenshots)
            if (shot.frame == frame) return true;
        return false;
    }

    void push(host::EventKind kind, uint32_t virtualKey) {
        host::Event event;
        event.kind = kind;
        event.window = 0;  // the program's window
        event.virtualKey = virtualKey;
        host_.pushEvent(event);
    }
    void close() { push(host::EventKind::Close, 0); }

    const ReplayOptions& options_;
    const InputScript& script_;
    InputCursor cursor_;
    TraceWriter& trace_;
    host::ScriptedHost host_;
    HeldInput held_;
    uint64_t frame_ = 0;
    std::string error_;
};

}  // namespace

bool runProgramReplay(const ReplayOptions& options, const InputScript& script, TraceWriter& trace,
                      std::string& error) {
    Replay replay(options, script, trace);
    return replay.run(error);
}
