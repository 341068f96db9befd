#include "tools/replay/wrapping_host.h"

#include "tools/replay/host_frames.h"

namespace zt::replay {

bool WrappingHost::present(host::WindowId window, const host::FrameView& frame) {
    presenting_ = true;
    const bool shown = inner_.present(window, frame);
    presenting_ = false;
    presentedLast_ = true;
    endFrame();
    return shown;
}

void WrappingHost::endCutShortFrame() {
    if (!presenting_) return;
    presenting_ = false;
    presentedLast_ = true;
    endFrame();
}

bool WrappingHost::deviceRestorable() {
    // A lost device presents nothing: its reset is where such a frame ends.
    if (!presentedLast_) endFrame();
    presentedLast_ = false;
    return inner_.deviceRestorable();
}

host::WindowId WrappingHost::createWindow(const host::WindowDesc& desc) {
    const host::WindowId id = inner_.createWindow(desc);
    if (window_ == 0) window_ = id;
    return id;
}

bool WrappingHost::pollEvent(host::Event& event) {
    const bool asked = (closeFlag_ != nullptr && *closeFlag_ != 0) || closing();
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
