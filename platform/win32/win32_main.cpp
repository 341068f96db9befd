// The process entry: the real host under the program's WinMain.
#include <windows.h>

#include <string>

#include "platform/host/host.h"
#include "platform/host/sdl_host.h"

namespace {

// The instance handle only has to be one stable, non-null value for the process.
HINSTANCE__ processInstance;

// The command line after the program name, words joined by spaces, quoted where they hold one.
std::string commandLineOf(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        std::string word = argv[i];
        if (word.find(' ') != std::string::npos || word.empty())
            line += '"' + word + '"';
        else
            line += word;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    std::string commandLine = commandLineOf(argc, argv);
    int result;
    {
        host::SdlHost sdlHost;
        host::setCurrent(&sdlHost);
        result = WinMain(&processInstance, nullptr, commandLine.data(), SW_SHOWDEFAULT);
        host::setCurrent(nullptr);
    }
    return result;
}
