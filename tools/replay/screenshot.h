#pragma once
// Writes a presented back buffer as an 8-bit RGB PNG.

#include <string>

#include "platform/host/host.h"

namespace zt::replay {

// Makes a screenshot path absolute, so it keeps naming the caller's file once the run moves to the
// atlas's folder. False with a one-line reason when it cannot (a relative path in a working
// directory that is gone), when the path names something that is not a regular file, when its last
// component is a symbolic link, or when it is the atlas the run reads (the same file, however it is
// reached). An existing regular file is otherwise fine: it is written over.
bool resolveScreenshotPath(std::string& path, const std::string& atlasPath, std::string& error);

// False with a one-line reason when the file cannot be written. Checked again on the open file, so
// nothing put there since the path was resolved is written through: anything but a regular file, a
// symbolic link, and the atlas (atlasPath, as the run's working directory names it) are refused
// without being truncated, written to or waited for.
bool writeScreenshot(const std::string& path, const std::string& atlasPath,
                     const host::FrameView& frame, std::string& error);

}  // namespace zt::replay
