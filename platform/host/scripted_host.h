// A host for tests and tools: a scripted clock, injected events and controllers, captured frames
// and injected faults (no video, refused device kinds, a lost device).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace host {

class ScriptedHost : public Host {
  public:
    struct MessageBoxRecord {
        std::string text;
        std::string caption;
    };
    struct WindowRecord {
        std::string title;
        WindowDesc desc;
    };
    struct Controller {
        ControllerInfo info;
        ControllerState state;
    };

    // Clock: each reading returns now(), then advances the time by the step.
    void setTime(uint32_t ms) { time_ = ms; }
    void setStepPerReading(uint32_t ms) { step_ = ms; }
    void advance(uint32_t ms) { time_ += ms; }
    // Replaces the clock entirely (for tests that model a frame's work time).
    void setClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
    uint32_t readings() const { return readings_; }

    void pushEvent(const Event& e) { events_.push_back(e); }
    size_t pendingEvents() const { return events_.size(); }

    void attachController(uint32_t id, const char* name);
    void detachController(uint32_t id);
    void setControllerState(uint32_t id, const ControllerState& state);

    // Faults.
    void setVideoAvailable(bool v) { video_ = v; }
    void setDesktopFormat(uint32_t f) { format_ = f; }
    void setDeviceSupport(const DeviceSupport& s) { support_ = s; }
    // While lost, presents fail and the device cannot be restored.
    void setDeviceLost(bool lost) { lost_ = lost; }
    void setInputAvailable(bool v) { input_ = v; }

    // Frames: the last presented frame is copied when capturing is on (the buffer is reused).
    void setCaptureFrames(bool on) { capture_ = on; }
    // Off: the frames drawn from now on will not be looked at, so their pixels may be skipped.
    void setFrameWanted(bool wanted) { wanted_ = wanted; }
    uint64_t presentCount() const { return presents_; }
    const std::vector<uint32_t>& lastFrame() const { return frame_; }
    int lastFrameWidth() const { return frameWidth_; }
    int lastFrameHeight() const { return frameHeight_; }
    // Called on every successful present, after the capture (for tools that save chosen frames).
    void setPresentHook(std::function<void(const FrameView&)> hook) { hook_ = std::move(hook); }

    const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
    const std::vector<WindowRecord>& windows() const { return windows_; }

    bool videoAvailable() override { return video_; }
    uint32_t desktopFormat() override { return format_; }
    DeviceSupport deviceSupport() override { return support_; }
    bool present(WindowId window, const FrameView& frame) override;
    bool deviceRestorable() override { return !lost_; }
    bool frameWanted() override { return wanted_; }
    WindowId createWindow(const WindowDesc& desc) override;
    bool pollEvent(Event& event) override;
    uint32_t milliseconds() override;
    void messageBox(const char* text, const char* caption) override;
    bool inputAvailable() override { return input_; }
    int controllerCount() override { return static_cast<int>(controllers_.size()); }
    bool controllerInfo(int index, ControllerInfo& info) override;
    bool readController(uint32_t id, ControllerState& state) override;

  private:
    uint32_t time_ = 0;
    uint32_t step_ = 0;
    uint32_t readings_ = 0;
    std::function<uint32_t()> clock_;
    std::deque<Event> events_;
    std::vector<Controller> controllers_;
    bool video_ = true;
    uint32_t format_ = 22;  // X8R8G8B8
    DeviceSupport support_;
    bool lost_ = false;
    bool input_ = true;
    bool capture_ = true;
    bool wanted_ = true;
    uint64_t presents_ = 0;
    std::vector<uint32_t> frame_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    std::function<void(const FrameView&)> hook_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<WindowRecord> windows_;
};

}  // namespace host
