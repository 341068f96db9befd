/*
 * Runs WinMain against a scripted host whose callbacks carry the test along. Each clock reading
 * moves time on by one microsecond; each presented frame is counted and passed to the test's hook.
 * Globals and platform state are reset on construction and destruction, and the host is installed
 * as the single current one, so two of these objects must not overlap.
 */
#include "tests/app/program_run.h"

#include "app/program_state.h"
#include "platform/win32/platform_state.h"

namespace apptest {

namespace {
HINSTANCE__ testInstance;
char commandLine[] = "";
}  // namespace

ProgramRun::ProgramRun(uint32_t startMs) : micros_(uint64_t{startMs} * 1000) {
    restoreProgramStart();
    win32::resetPlatformState();
    host.setClock([this] {
        micros_ += 1;
        return static_cast<uint32_t>(micros_ / 1000);  // wraps at 2^32 ms like the real clock
    });
    host.setPresentHook([this](const host::FrameView&) {
        ++frames_;
        if (onFrame) onFrame(frames_);
        // Comes after the hook, so messages queued by the hook in the last frame stand ahead of
        // the close.
        if (frames_ == lastFrame_) close();
    });
    host::setCurrent(&host);
}

ProgramRun::~ProgramRun() {
    host::setCurrent(nullptr);
    win32::resetPlatformState();
    restoreProgramStart();
}

int ProgramRun::run(int frames) {
    lastFrame_ = frames;
    return WinMain(&testInstance, nullptr, commandLine, SW_SHOWDEFAULT);
}

host::Event ProgramRun::event(host::EventKind kind, uint32_t virtualKey) const {
    host::Event e;
    e.kind = kind;
    e.window = 0;  // the program's window
    if (!host.windows().empty()) e.window = static_cast<host::WindowId>(host.windows().size());
    e.virtualKey = virtualKey;
    return e;
}

void ProgramRun::keyDown(uint32_t virtualKey) {
    host.pushEvent(event(host::EventKind::KeyDown, virtualKey));
}

void ProgramRun::keyUp(uint32_t virtualKey) {
    host.pushEvent(event(host::EventKind::KeyUp, virtualKey));
}

void ProgramRun::close() {
    host.pushEvent(event(host::EventKind::Close, 0));
}

}  // namespace apptest
