#include "tools/replay/playback_host.h"

#include <cstring>

#include "game/input.h"
#include "tools/replay/host_frames.h"

namespace zt::replay {

namespace {

constexpr uint32_t kControllerId = 1;

host::ControllerState controllerStateFor(const ControlsDown& held) {
    host::ControllerState state;
    if (held.up) state.y = kAxisLow;
    if (held.down) state.y = kAxisHigh;
    if (held.left) state.x = kAxisLow;
    if (held.right) state.x = kAxisHigh;
    if (held.fire) state.buttons[0] = kButtonDown;
    return state;
}

}  // namespace

PlaybackHost::PlaybackHost(host::Host& inner, const InputScript& script)
    : inner_(inner), cursor_(script) {
    // The first frame's input is there before the program starts, controller included.
    enterFrame(cursor_.next());
}

bool PlaybackHost::present(host::WindowId window, const host::FrameView& frame) {
    const bool shown = inner_.present(window, frame);
    presentedLast_ = true;
    endFrame();
    return shown;
}

bool PlaybackHost::deviceRestorable() {
    if (!presentedLast_) endFrame();
    presentedLast_ = false;
    return inner_.deviceRestorable();
}

host::WindowId PlaybackHost::createWindow(const host::WindowDesc& desc) {
    const host::WindowId id = inner_.createWindow(desc);
    if (window_ == 0) window_ = id;
    return id;
}

bool PlaybackHost::pollEvent(host::Event& event) {
    const bool closing =
        (closeFlag_ != nullptr && *closeFlag_ != 0) || (lastFrame_ != 0 && frames_ >= lastFrame_);
    if (closing && !closeSent_ && window_ != 0) {
        closeSent_ = true;
        event = windowEvent(host::EventKind::Close, window_, 0);
        return true;
    }
    if (pendingTaken_ < pendingCount_) {
        event = pending_[pendingTaken_++];
        event.window = window_;
        return true;
    }
    // The user's keys and focus do nothing: the held keys are the script's.
    while (inner_.pollEvent(event)) {
        if (event.kind == host::EventKind::Close) return true;
    }
    return false;
}

bool PlaybackHost::controllerInfo(int index, host::ControllerInfo& info) {
    if (index != 0 || !held_.controllerAttached) return false;
    info = host::ControllerInfo{};
    info.id = kControllerId;
    std::strncpy(info.name, "replay", sizeof info.name - 1);
    return true;
}

bool PlaybackHost::readController(uint32_t id, host::ControllerState& state) {
    if (id != kControllerId || !held_.controllerAttached) return false;
    state = controllerStateFor(held_.controller);
    return true;
}

void PlaybackHost::endFrame() {
    ++frames_;
    enterFrame(cursor_.next());
}

void PlaybackHost::enterFrame(const HeldInput& next) {
    pendingCount_ = 0;
    pendingTaken_ = 0;
    for (const KeyBinding& key : kProgramKeys) {
        const bool was = held_.keyboard.*key.control;
        const bool now = next.keyboard.*key.control;
        if (was != now) {
            pending_[pendingCount_++] = windowEvent(
                now ? host::EventKind::KeyDown : host::EventKind::KeyUp, 0, key.virtualKey);
        }
    }
    held_ = next;
}

}  // namespace zt::replay
