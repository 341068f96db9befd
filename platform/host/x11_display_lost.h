// A display that goes away (its server ended, its connection cut) takes the window with it, and
// nothing can be shown again. Xlib would end the process after a report of its own over several
// lines; the handler installed here ends it after one, with status 1.
#pragma once

namespace host {

// Puts the handler in place; called before SDL connects, so that a display lost while it does is
// reported the same way, and again once it has, in case SDL put a handler of its own in place.
void reportLostDisplay();

}  // namespace host
