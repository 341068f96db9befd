#pragma once
// Writes a presented back buffer as an 8-bit RGB PNG.

#include <string>

#include "platform/host/host.h"

namespace zt::replay {

// Makes a screenshot path absolute, so it keeps naming the caller's file once the run moves to the
// atlas's folder. False with a one-line reason when it cannot (a relative path in a working
// directory that is gone) or when the path names something that is not a regular file.
bool resolveScreenshotPath(std::string& path, std::string& error);

// False with a one-line reason when the file cannot be written; anything but a regular file is
// refused without being written to or waited for.
bool writeScreenshot(const std::string& path, const host::FrameView& frame, std::string& error);

}  // namespace zt::replay
