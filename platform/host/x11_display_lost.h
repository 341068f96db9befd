// A display that goes away (its server ended, its connection cut) takes the window with it, and
// nothing can be shown again. Xlib would end the process after a report of its own over several
// lines; the handler installed here ends it after one, with status 1.
#pragma once

#include <functional>

namespace host {

// Puts the handler in place, and SIGPIPE out of the way so a write to a lost display reaches it;
// called before SDL connects, so that a display lost while it does is reported the same way, and
// again once it has, in case SDL put a handler of its own in place.
void reportLostDisplay();

// What to do once the display has gone and the line has been said, before the process ends: the
// one chance to keep what would otherwise be lost (a recording). It runs on the thread that was
// using the display, inside Xlib, so it must not touch the display or SDL. Empty: nothing.
void setLastWords(std::function<void()> lastWords);

}  // namespace host
