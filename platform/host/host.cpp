/*
 * Keeps one process-wide, unowned Host pointer, null until setCurrent stores one.
 */
#include "platform/host/host.h"

namespace host {

namespace {
Host* installed = nullptr;
}

Host* current() {
    return installed;
}
void setCurrent(Host* h) {
    installed = h;
}

}  // namespace host
