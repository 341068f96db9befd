/*
 * Plays the operating system from memory: a test feeds in events, controllers, time and faults,
 * and the platform layer reads them through the Host interface. In the other direction, presents,
 * windows and message boxes are recorded for the test to inspect.
 */
#include "platform/host/scripted_host.h"

#include <algorithm>
#include <cstring>

namespace host {

void ScriptedHost::attachController(uint32_t id, const char* name) {
    Controller c;
    c.info.id = id;
    // The name array starts zeroed and its last byte is never written, so a longer name is cut to
    // 127 characters and stays terminated.
    std::strncpy(c.info.name, name, sizeof c.info.name - 1);
    // Ids are not checked for duplicates: readController answers from the first match, while
    // detaching and setting state act on all of them.
    controllers_.push_back(c);
}

void ScriptedHost::detachController(uint32_t id) {
    std::erase_if(controllers_, [id](const Controller& c) { return c.info.id == id; });
}

void ScriptedHost::setControllerState(uint32_t id, const ControllerState& state) {
    for (Controller& c : controllers_)
        if (c.info.id == id) c.state = state;
}

bool ScriptedHost::present(WindowId, const FrameView& frame) {
    if (lost_) return false;
    ++presents_;
    if (capture_) {
        frameWidth_ = frame.width;
        frameHeight_ = frame.height;
        frame_.resize(static_cast<size_t>(frame.width) * frame.height);
        // The copy drops the pitch: with width 640 and pitch 656, row 2 is read from pixel 1312
        // and stored at 1280.
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(&frame_[static_cast<size_t>(y) * frame.width],
                        frame.pixels + static_cast<size_t>(y) * frame.pitchPixels,
                        sizeof(uint32_t) * frame.width);
    }
    // The hook gets the caller's frame, not the copy, so it works with capturing off.
    if (hook_) hook_(frame);
    return true;
}

WindowId ScriptedHost::createWindow(const WindowDesc& desc) {
    windows_.push_back({desc.title ? desc.title : "", desc});
    windows_.back().desc.title = windows_.back().title.c_str();
    // The id is the count after the push, so the first window is 1 and 0 stays free for "no
    // window".
    return static_cast<WindowId>(windows_.size());
}

bool ScriptedHost::pollEvent(Event& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

uint32_t ScriptedHost::milliseconds() {
    ++readings_;
    // A replacement clock leaves time_ and step_ untouched, but its readings are still counted.
    if (clock_) return clock_();
    uint32_t now = time_;
    time_ += step_;
    return now;
}

void ScriptedHost::messageBox(const char* text, const char* caption) {
    boxes_.push_back({text ? text : "", caption ? caption : ""});
}

bool ScriptedHost::controllerInfo(int index, ControllerInfo& info) {
    if (index < 0 || index >= controllerCount()) return false;
    info = controllers_[static_cast<size_t>(index)].info;
    return true;
}

bool ScriptedHost::readController(uint32_t id, ControllerState& state) {
    auto it = std::find_if(controllers_.begin(), controllers_.end(),
                           [id](const Controller& c) { return c.info.id == id; });
    if (it == controllers_.end()) return false;
    state = it->state;
    return true;
}

}  // namespace host
