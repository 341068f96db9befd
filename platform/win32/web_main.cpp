// The process entry on a web page: the web host under the program's WinMain. The program runs
// from the page's start to its end; the host hands the browser its turns while it waits.
#include <windows.h>

#include "platform/host/host.h"
#include "platform/host/web_host.h"

namespace {

// The instance handle only has to be one stable, non-null value for the process.
HINSTANCE__ processInstance;

}  // namespace

int main() {
    int result;
    {
        host::WebHost webHost;
        host::setCurrent(&webHost);
        // A page has no command line.
        char commandLine[] = "";
        result = WinMain(&processInstance, nullptr, commandLine, SW_SHOWDEFAULT);
        host::setCurrent(nullptr);
    }
    return result;
}
