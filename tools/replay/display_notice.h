#pragma once
// The host the launcher's programs run the game on: the real one, passed through, saying in one
// line of English on standard error when there is no display to open the game's window on or the
// display refuses it. The program's own message box (in Japanese) follows as it always does; this
// line only tells a player who reads English what it means.

#include "tools/replay/forwarding_host.h"

namespace zt::replay {

class DisplayNotice final : public ForwardingHost {
  public:
    using ForwardingHost::ForwardingHost;

    bool videoAvailable() override;
    host::WindowId createWindow(const host::WindowDesc& desc) override;

  private:
    bool said_ = false;
};

}  // namespace zt::replay
