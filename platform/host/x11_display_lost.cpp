#include "platform/host/x11_display_lost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// Xlib ends the process if the handler returns, and nothing may touch the display after this, so
// it leaves at once.
int displayLost(Display* display) {
    char line[200];
    const char* name = display ? DisplayString(display) : nullptr;
    int n = std::snprintf(line, sizeof line, "The display %s went away: the program ends.\n",
                          name && *name ? name : "(unnamed)");
    if (n > 0) {
        size_t length = std::min(size_t(n), sizeof line - 1);
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line, length);
    }
    _exit(1);
}

}  // namespace

void reportLostDisplay() {
    XSetIOErrorHandler(displayLost);
}

}  // namespace host
