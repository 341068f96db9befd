#include "tools/replay/wrapping_host.h"

#include "tools/replay/host_frames.h"

namespace zt::replay {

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
