// One window of the desktop host: the program's client area shown in SDL's window surface,
// enlarged by the nearest pixel to whatever size the window has (a whole-number scale in a window
// of its own making, fitted and centred on black when fullscreen), and fullscreen on and off.
#pragma once

#include <SDL_rect.h>
#include <SDL_video.h>

#include <vector>

#include "platform/host/host.h"
#include "platform/host/window_fit.h"

struct SDL_Surface;

namespace host {

// Whether SDL runs one of the drivers that show nothing to anyone.
bool headlessVideoDriver();
// Whether SDL_VIDEODRIVER (a comma-separated list) names the driver.
bool videoDriverNamedInHint(const char* driver);

class SdlWindow {
  public:
    // Takes the window; the window is destroyed with this.
    explicit SdlWindow(SDL_Window* window);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    WindowId id() const { return id_; }

    // Shows the frame, dimmed while the host pauses (which keeps a copy to show again, as the
    // program presents nothing until it resumes); false when it could not be shown.
    bool present(const FrameView& frame, bool dimmed = false);
    // Paused: the picture shown now dimmed, and shown again (uncovered, or another size).
    void showDimmed();
    // Resumed: the next present shows the frame as it is, and the whole window.
    void brighten();
    // The whole window is drawn again at the next present (it was uncovered or resized).
    void redrawAll() { redrawAll_ = true; }
    // Fullscreen at the desktop's resolution and back. Refused, the window stays as it was.
    void toggleFullscreen();

  private:
    void layOut(int width, int height, const FrameView& frame);
    bool show(const FrameView& frame);
    void dimSurface();
    bool drawPicture(const FrameView& frame, SDL_Surface* target, const SDL_Rect& rect) const;
    void scaleNearest(const FrameView& frame, uint8_t* origin, int pitch, uint32_t opaque) const;

    SDL_Window* window_ = nullptr;
    WindowId id_ = 0;
    // The layout of the picture in the window's surface, made anew when the surface or the frame
    // changes size: where the picture goes, and which column and row of the frame each of its
    // columns and rows shows.
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    PictureRect picture_;
    std::vector<int> sourceColumns_;
    std::vector<int> sourceRows_;
    // The whole surface is drawn at the next present (the black around the picture too), not
    // only the picture.
    bool redrawAll_ = true;
    // Covering its display by the host's own doing (no window manager to ask), and where it was
    // before.
    bool coveringDisplay_ = false;
    SDL_Rect windowed_{};
    // Paused: the last frame, dimmed, to show again; or, before a frame came, the surface dimmed
    // where it stands (once).
    std::vector<uint32_t> dimmed_;
    FrameView dimmedView_;
    bool surfaceDimmed_ = false;
};

}  // namespace host
