#pragma once
// Runs the whole program (WinMain) on a scripted host: a clock of one microsecond per reading, so
// the busy-wait ends exactly on the millisecond; a hook at every presented frame, from where a
// test watches the globals, queues key messages and controller states for the next frame, and
// advances the clock to model a frame's work. After the last frame the window is closed.

#include <windows.h>

#include <cstdint>
#include <functional>

#include "platform/host/scripted_host.h"

namespace apptest {

class ProgramRun {
  public:
    // startMs: the clock's reading at program start (milliseconds since system start).
    explicit ProgramRun(uint32_t startMs = 10'000'000);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Runs WinMain; the window is closed after `frames` presented frames. Returns its result.
    int run(int frames);

    // Called with the 1-based frame number inside each frame's presentation, after every
    // simulation step of that frame and before its count and wait.
    std::function<void(int frame)> onFrame;

    // Queued now, taken as messages before the next frame.
    void keyDown(uint32_t virtualKey);
    void keyUp(uint32_t virtualKey);
    void close();
    // Models work: the clock moves on by this much at once.
    void advanceMs(uint32_t ms) { micros_ += uint64_t{ms} * 1000; }
    // Time on the harness's own unwrapped scale, in microseconds.
    uint64_t micros() const { return micros_; }

    int framesPresented() const { return frames_; }
    host::ScriptedHost host;

  private:
    host::Event event(host::EventKind kind, uint32_t virtualKey) const;

    uint64_t micros_;
    int frames_ = 0;
    int lastFrame_ = 0;
};

}  // namespace apptest
