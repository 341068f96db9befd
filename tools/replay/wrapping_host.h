#pragma once
// What the recorder's and the player's hosts share: they wrap the host the program runs on and
// pass everything else through, note the program's window, take each frame's end from the program's
// own record of it, and close the window when asked from outside (a signal) or by the wrapper
// itself.

#include <csignal>
#include <cstdint>

#include "app/frame_record.h"
#include "platform/host/host.h"
#include "tools/replay/forwarding_host.h"

namespace zt::replay {

class WrappingHost : public ForwardingHost {
  public:
    explicit WrappingHost(host::Host& inner)
        : ForwardingHost(inner), framesEnded_(lastFrame().frame) {}

    // While *flag is nonzero the program's window is told to close (a signal's way out).
    void setCloseFlag(const volatile std::sig_atomic_t* flag) { closeFlag_ = flag; }
    // Takes the end of the frame the program has ended since the wrapper last looked, if it has:
    // done first when the program asks for its messages, and by a wrapper over this one whose
    // own frame end needs this one's done.
    void seeFrameEnd();

    bool present(host::WindowId window, const host::FrameView& frame) override;
    host::WindowId createWindow(const host::WindowDesc& desc) override;
    bool pollEvent(host::Event& event) override;

    // The inner host could not finish a present and the process is ending (its display went
    // away): the frame being shown was played all the same, so it ends here, as a present ends
    // it. Nothing when no present was under way.
    void endCutShortFrame();

  protected:
    // A frame has ended, as the program's record says: what it read and the world it left. The
    // program asks for its messages before each frame, so a wrapper sees every frame's end
    // before the next frame starts.
    virtual void endFrame(const FrameRecord& frame) = 0;
    // Whether the wrapper itself wants the window closed now.
    virtual bool closing() const { return false; }
    // The next event the wrapper gives before the inner host's; false when it has none.
    virtual bool ownEvent(host::Event&) { return false; }
    // Whether an event of the inner host reaches the program.
    virtual bool passes(const host::Event&) const { return true; }

    host::WindowId window() const { return window_; }

  private:
    bool presenting_ = false;
    const volatile std::sig_atomic_t* closeFlag_ = nullptr;
    host::WindowId window_ = 0;
    bool closeSent_ = false;
    uint64_t framesEnded_ = 0;
};

// The inner host as it is, but that the close flag closes the window: the game played unrecorded,
// which a signal still ends as it ends a recorded one.
class ClosableHost final : public WrappingHost {
  public:
    using WrappingHost::WrappingHost;

  private:
    void endFrame(const FrameRecord&) override {}
};

}  // namespace zt::replay
