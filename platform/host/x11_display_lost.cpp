#include "platform/host/x11_display_lost.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace host {

namespace {

std::function<void()> lastWords;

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
    // Taken first, so that a display call of its own (which must not happen) cannot run it twice.
    if (std::function<void()> words = std::move(lastWords)) words();
    _exit(1);
}

}  // namespace

void setLastWords(std::function<void()> words) {
    lastWords = std::move(words);
}

void reportLostDisplay() {
    // The display is a socket: a write to one that went away must reach the handler as an
    // error, not end the process by SIGPIPE before the line is said and the last words run.
    ::signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(displayLost);
}

}  // namespace host
