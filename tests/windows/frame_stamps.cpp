// Notes when the screen of an X display changes, through the X Damage extension, as a witness
// outside the program of when its frames are shown: each change a line of microseconds on the
// monotonic clock, for SECONDS, on standard output. Changes less than GAP_MS apart (default 3) are
// one frame's and noted once, at the first.
//
//   frame_stamps SECONDS [GAP_MS]      (the display from DISPLAY)
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

uint64_t microsecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: frame_stamps SECONDS [GAP_MS]\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const uint64_t gap = uint64_t((argc > 2 ? std::atof(argv[2]) : 3.0) * 1000);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "frame_stamps: no display\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "frame_stamps: the display has no Damage extension\n");
        return 1;
    }
    // The root window's damage takes in every window's drawing; each report is taken back at
    // once, so the next drawing is reported again.
    Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XFlush(display);
    const uint64_t end = microsecondsNow() + uint64_t(seconds * 1e6);
    uint64_t lastChange = 0;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        uint64_t now = microsecondsNow();
        if (now >= end) break;
        if (!XPending(display)) {
            poll(&connection, 1, int((end - now) / 1000) + 1);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != eventBase + XDamageNotify) continue;
        now = microsecondsNow();
        XDamageSubtract(display, damage, None, None);
        if (lastChange == 0 || now - lastChange >= gap)
            std::printf("%llu\n", static_cast<unsigned long long>(now));
        lastChange = now;
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
