// How the SDL host fits the program's client area to the screen: the scale of the window it
// opens, and where the picture goes in a window of any other size (fullscreen, or whatever size a
// window manager gives it). The program never learns of either: its client area stays the size it
// asked for.
#pragma once

namespace host {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest whole-number scale at which a client area of clientWidth x clientHeight fits an
// area (a display's usable area); 1 when even that does not fit, or the area is unknown (0 or
// less).
int largestWindowScale(int areaWidth, int areaHeight, int clientWidth, int clientHeight);

// The picture of a client area in an area of another size: at the largest scale that fits with
// its aspect kept, a whole number where that fills most of what the fitted scale would, centred.
PictureRect fitPicture(int areaWidth, int areaHeight, int clientWidth, int clientHeight);

}  // namespace host
