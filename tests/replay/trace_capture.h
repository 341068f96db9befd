#pragma once
// Runs a TraceWriter into a file of the test program's scratch folder and hands back what it wrote.

#include <cstdio>
#include <functional>
#include <string>

#include "tools/replay/trace.h"
#include "tests/support/scratch_folder.h"

namespace zt::replay {

inline std::string captureTrace(const std::function<void(TraceWriter&)>& write) {
    const std::string path = testsupport::scratchPath("trace_capture.txt");
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr) return "<no scratch file>";
    {
        TraceWriter trace(file);
        write(trace);
    }
    std::rewind(file);
    std::string text;
    char chunk[1 << 14];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, got);
    std::fclose(file);
    std::remove(path.c_str());
    return text;
}

}  // namespace zt::replay
