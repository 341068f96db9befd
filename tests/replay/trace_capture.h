#pragma once
// Runs a TraceWriter into a temporary file and hands back what it wrote.

#include <cstdio>
#include <functional>
#include <string>

#include "tools/replay/trace.h"

inline std::string captureTrace(const std::function<void(TraceWriter&)>& write) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return "<no temporary file>";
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
    return text;
}
