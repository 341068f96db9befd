/*
 * Forwards calls to the inner host and reports each frame's end once: framesEnded_ holds the last
 * number reported, and seeFrameEnd calls endFrame only when the program's record shows another.
 * pollEvent does that first, then gives the close, the wrapper's own events and the inner host's,
 * in that order.
 */
#include "tools/replay/wrapping_host.h"

#include "tools/replay/host_frames.h"

namespace zt::replay {

bool WrappingHost::present(host::WindowId window, const host::FrameView& frame) {
    // Stays set if the inner present never returns, which is how endCutShortFrame knows.
    presenting_ = true;
    const bool shown = inner_.present(window, frame);
    presenting_ = false;
    return shown;
}

void WrappingHost::endCutShortFrame() {
    if (!presenting_) return;
    presenting_ = false;
    // The frame before has ended as any does; this one ends with what it had read when its
    // present was cut short.
    seeFrameEnd();
    FrameRecord cut = frameUnderWay();
    // Numbered after the last ended frame; after frame 41 this is 42.
    cut.frame = framesEnded_ + 1;
    framesEnded_ = cut.frame;
    endFrame(cut);
}

host::WindowId WrappingHost::createWindow(const host::WindowDesc& desc) {
    const host::WindowId id = inner_.createWindow(desc);
    if (window_ == 0) window_ = id;
    return id;
}

void WrappingHost::seeFrameEnd() {
    const FrameRecord& last = lastFrame();
    if (last.frame == framesEnded_) return;
    framesEnded_ = last.frame;
    endFrame(last);
}

bool WrappingHost::pollEvent(host::Event& event) {
    seeFrameEnd();
    const bool asked = (closeFlag_ != nullptr && *closeFlag_ != 0) || closing();
    // Sent once, and held back until a window exists.
    if (asked && !closeSent_ && window_ != 0) {
        closeSent_ = true;
        event = windowEvent(host::EventKind::Close, window_, 0);
        return true;
    }
    if (ownEvent(event)) {
        event.window = window_;
        return true;
    }
    while (inner_.pollEvent(event))
        if (passes(event)) return true;
    return false;
}

}  // namespace zt::replay
