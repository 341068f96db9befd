/*
 * Serves the program's millisecond clock from the current host, 0 without one.
 */
#include <windows.h>

#include "platform/host/host.h"

DWORD WINAPI timeGetTime() {
    host::Host* h = host::current();
    return h ? h->milliseconds() : 0;
}
