/*
 * Turns scripted input into what a host reports, one frame at a time. Ending a frame moves the
 * script on by one step; the change in held keys becomes a short queue of key messages, while the
 * controller is answered from the held state itself. Presentation passes through until the held
 * frame, whose copy then replaces later ones.
 */
#include "tools/replay/playback_host.h"

#include <cstring>

#include "game/input.h"
#include "tools/replay/host_frames.h"

namespace zt::replay {

namespace {

constexpr uint32_t kControllerId = 1;

host::ControllerState controllerStateFor(const ControlsDown& held) {
    host::ControllerState state;
    // Later assignments win: with up and down both held, y ends as kAxisHigh.
    if (held.up) state.y = kAxisLow;
    if (held.down) state.y = kAxisHigh;
    if (held.left) state.x = kAxisLow;
    if (held.right) state.x = kAxisHigh;
    if (held.fire) state.buttons[0] = kButtonDown;
    return state;
}

}  // namespace

PlaybackHost::PlaybackHost(host::Host& inner, const InputScript& script)
    : WrappingHost(inner), cursor_(script) {
    // The first frame's input is there before the program starts, controller included.
    enterFrame(cursor_.next());
}

bool PlaybackHost::ownEvent(host::Event& event) {
    if (pendingTaken_ >= pendingCount_) return false;
    event = pending_[pendingTaken_++];
    return true;
}

bool PlaybackHost::controllerInfo(int index, host::ControllerInfo& info) {
    if (index != 0 || !held_.controllerAttached) return false;
    info = host::ControllerInfo{};
    info.id = kControllerId;
    // The copy stops one byte short, so the terminator comes from the reset above.
    std::strncpy(info.name, "replay", sizeof info.name - 1);
    return true;
}

bool PlaybackHost::readController(uint32_t id, host::ControllerState& state) {
    if (id != kControllerId || !held_.controllerAttached) return false;
    state = controllerStateFor(held_.controller);
    return true;
}

bool PlaybackHost::present(host::WindowId window, const host::FrameView& frame) {
    if (holding() && heldView_.pixels != nullptr) return WrappingHost::present(window, heldView_);
    // frames_ counts finished frames: with heldFrame_ 3, the copy is taken while frames_ is 2, and
    // shown from 3 on.
    if (heldFrame_ != 0 && frames_ + 1 == heldFrame_ && frame.pixels != nullptr) {
        heldPixels_.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
        for (int y = 0; y < frame.height; ++y) {
            std::memcpy(
                &heldPixels_[static_cast<size_t>(y) * static_cast<size_t>(frame.width)],
                frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.pitchPixels),
                static_cast<size_t>(frame.width) * sizeof(uint32_t));
        }
        // Rows were packed without padding, so the pitch is the width.
        heldView_ = host::FrameView{heldPixels_.data(), frame.width, frame.height, frame.width};
    }
    return WrappingHost::present(window, frame);
}

void PlaybackHost::endFrame(const FrameRecord&) {
    ++frames_;
    enterFrame(cursor_.next());
}

void PlaybackHost::enterFrame(const HeldInput& next) {
    // Messages not taken during the last frame are dropped here.
    pendingCount_ = 0;
    pendingTaken_ = 0;
    for (const KeyBinding& key : kProgramKeys) {
        const bool was = held_.keyboard.*key.control;
        const bool now = next.keyboard.*key.control;
        // Only changes are queued, one per key at most; pending_ has room for five.
        if (was != now) {
            pending_[pendingCount_++] = windowEvent(
                now ? host::EventKind::KeyDown : host::EventKind::KeyUp, 0, key.virtualKey);
        }
    }
    // Must follow the loop, which compares against the old state.
    held_ = next;
}

}  // namespace zt::replay
