/*
 * Passes display calls on to inner_ and explains on standard error why no window can appear. The
 * results come back unchanged; both methods share said_, so one object prints at most one line
 * however often it is asked.
 */
#include "tools/replay/display_notice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

// What a player's session names its display by, if anything.
const char* displayName() {
    // An empty variable counts as unset. With both set, the message names WAYLAND_DISPLAY's value.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

bool DisplayNotice::videoAvailable() {
    const bool available = inner_.videoAvailable();
    if (!available && !said_) {
        said_ = true;
        const char* display = displayName();
        const std::string line =
            display == nullptr
                ? "zantoria: no display to open the game's window on (neither DISPLAY nor "
                  "WAYLAND_DISPLAY is set)"
                : "zantoria: cannot open the display " + quote(display) + " for the game's window";
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    return available;
}

host::WindowId DisplayNotice::createWindow(const host::WindowDesc& desc) {
    // An id of 0 means no window was made. The check below asks inner_ directly, because this
    // class's own videoAvailable would print the missing-display line.
    const host::WindowId id = inner_.createWindow(desc);
    // No display at all has been said already.
    if (id == 0 && !said_ && inner_.videoAvailable()) {
        said_ = true;
        std::fputs("zantoria: the display refused the game's window\n", stderr);
        std::fflush(stderr);
    }
    return id;
}

}  // namespace zt::replay
