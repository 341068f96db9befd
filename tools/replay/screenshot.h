#pragma once
// Writes a presented back buffer as an 8-bit RGB PNG.

#include <string>

#include "platform/host/host.h"

// False with a one-line reason when the file cannot be written.
bool writeScreenshot(const std::string& path, const host::FrameView& frame, std::string& error);
