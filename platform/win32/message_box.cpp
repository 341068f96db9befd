#include <windows.h>

#include <string>

#include "platform/host/host.h"
#include "platform/win32/wide_text.h"

namespace {

// The host's box has one button, whatever the type asks for. The platform's caption when none
// is given.
int showBox(const std::string& text, const std::string* caption) {
    host::Host* h = host::current();
    if (!h) return 0;
    h->messageBox(text.c_str(), caption ? caption->c_str() : "Error");
    return IDOK;
}

}  // namespace

int WINAPI MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT) {
    std::string caption = lpCaption ? win32::utf16ToUtf8(lpCaption) : std::string();
    return showBox(win32::utf16ToUtf8(lpText ? lpText : u""), lpCaption ? &caption : nullptr);
}
