// The desktop window's own icon: the ship, drawn by the atlas tool from the same sources as the
// desktop's and the Windows build's icons, and built into the host as a source (assets/).
#pragma once

namespace host {

struct WindowIcon {
    int size;                   // size x size pixels
    const unsigned char* rgba;  // rows from the top, four bytes a pixel
};

WindowIcon windowIcon();

}  // namespace host
