#include <windows.h>

#include <string>

#include "platform/host/host.h"
#include "platform/win32/code_page.h"

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
    host::Host* h = host::current();
    if (!h) return 0;
    std::string text = win32::ansiToUtf8(lpText ? lpText : "");
    // The platform's caption when none is given.
    std::string caption = win32::ansiToUtf8(lpCaption ? lpCaption : "Error");
    // The host's box has one button, whatever the type asks for.
    h->messageBox(text.c_str(), caption.c_str());
    return IDOK;
}
