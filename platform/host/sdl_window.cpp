#include "platform/host/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string_view>

#include "platform/host/window_icon.h"

namespace host {

namespace {

// Whether an X11 window manager says it runs (EWMH's check window on the root). Elsewhere
// (Wayland, where the compositor places every window) there always is one.
bool windowManagerRunning(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    ::Display* display = info.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int read = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return read == Success && type == XA_WINDOW && count == 1;
}

template <int N>
void repeatPixels(const uint32_t* in, int count, uint32_t* out, uint32_t opaque) {
    for (int x = 0; x < count; ++x) {
        const uint32_t p = in[x] | opaque;
        for (int k = 0; k < N; ++k) out[x * N + k] = p;
    }
}

}  // namespace

bool headlessVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool videoDriverNamedInHint(const char* driver) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!hint || !driver) return false;
    std::string_view list(hint);
    std::string_view name(driver);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        if (item.size() == name.size() && SDL_strncasecmp(item.data(), driver, name.size()) == 0)
            return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

SdlWindow::SdlWindow(SDL_Window* window) : window_(window), id_(SDL_GetWindowID(window)) {
    // The window's own icon (on X11 its _NET_WM_ICON), so a task bar shows the ship whether or not
    // it matches the window to the desktop entry.
    const WindowIcon icon = windowIcon();
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(icon.rgba), icon.size, icon.size, 32, icon.size * 4,
            SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
}

SdlWindow::~SdlWindow() {
    if (window_) SDL_DestroyWindow(window_);
}

void SdlWindow::layOut(int width, int height, const FrameView& frame) {
    surfaceWidth_ = width;
    surfaceHeight_ = height;
    frameWidth_ = frame.width;
    frameHeight_ = frame.height;
    picture_ = fitPicture(width, height, frame.width, frame.height);
    // The source pixel under the middle of each picture pixel: nearest neighbour, so a
    // whole-number scale repeats every pixel exactly.
    sourceColumns_.resize(size_t(picture_.width));
    for (int x = 0; x < picture_.width; ++x)
        sourceColumns_[size_t(x)] =
            int((int64_t(2 * x + 1) * frame.width) / (2 * int64_t(picture_.width)));
    sourceRows_.resize(size_t(picture_.height));
    for (int y = 0; y < picture_.height; ++y)
        sourceRows_[size_t(y)] =
            int((int64_t(2 * y + 1) * frame.height) / (2 * int64_t(picture_.height)));
    redrawAll_ = true;
}

// The frame is copied into the window's own surface and shown from there: SDL's software
// framebuffer, on X11 an image in memory shared with the server. No graphics driver is loaded for
// it, which starts sooner, costs less memory and presents faster than a renderer on the machines
// measured; and nothing but the display connection can go wrong. Only the picture is sent each
// frame; the black around it only when the layout changes or the window was uncovered.
bool SdlWindow::present(const FrameView& frame, bool dimmed) {
    if (!dimmed) return show(frame);
    // Each channel halved: the picture the player left, darker, with nothing drawn over it.
    dimmed_.resize(size_t(frame.width) * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t* in = frame.pixels + size_t(y) * size_t(frame.pitchPixels);
        uint32_t* out = dimmed_.data() + size_t(y) * size_t(frame.width);
        for (int x = 0; x < frame.width; ++x) out[x] = (in[x] >> 1) & 0x7F7F7Fu;
    }
    dimmedView_ = FrameView{dimmed_.data(), frame.width, frame.height, frame.width};
    redrawAll_ = true;
    return show(dimmedView_);
}

void SdlWindow::showDimmed() {
    if (dimmedView_.pixels) {
        redrawAll_ = true;
        show(dimmedView_);
        return;
    }
    if (!surfaceDimmed_) dimSurface();
    SDL_UpdateWindowSurface(window_);
}

void SdlWindow::brighten() {
    dimmed_.clear();
    dimmedView_ = FrameView{};
    surfaceDimmed_ = false;
    redrawAll_ = true;
}

// What the surface shows, darkened where it stands: before the paused program's last frame has
// come, the one it showed last.
void SdlWindow::dimSurface() {
    surfaceDimmed_ = true;
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target || target->format->BytesPerPixel != 4) return;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    const SDL_PixelFormat* f = target->format;
    // Each channel's bits after the shift, the bit that came down from the channel above cleared.
    const auto half = [](uint32_t mask) { return (mask >> 1) & mask; };
    const uint32_t keep = half(f->Rmask) | half(f->Gmask) | half(f->Bmask);
    for (int y = 0; y < target->h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                                    ptrdiff_t(y) * target->pitch);
        for (int x = 0; x < target->w; ++x) row[x] = ((row[x] >> 1) & keep) | (row[x] & f->Amask);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

bool SdlWindow::show(const FrameView& frame) {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return false;
    if (target->w != surfaceWidth_ || target->h != surfaceHeight_ || frame.width != frameWidth_ ||
        frame.height != frameHeight_)
        layOut(target->w, target->h, frame);
    const PictureRect& p = picture_;
    if (p.width <= 0 || p.height <= 0) return false;
    SDL_Rect rect{p.x, p.y, p.width, p.height};
    const bool bordered = p.width != target->w || p.height != target->h;
    if (redrawAll_ && bordered &&
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0)) != 0)
        return false;
    if (!drawPicture(frame, target, rect)) return false;
    int shown = redrawAll_ ? SDL_UpdateWindowSurface(window_)
                           : SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    if (shown != 0) return false;
    redrawAll_ = false;
    return true;
}

// The frame into the picture's place in the surface.
bool SdlWindow::drawPicture(const FrameView& frame, SDL_Surface* target,
                            const SDL_Rect& rect) const {
    const SDL_PixelFormat* f = target->format;
    // RGB888 is SDL's 32-bit X8R8G8B8: the back buffer's own layout, alpha ignored. In the same
    // layout (alpha aside) the host scales by itself; SDL's own scaling serves the rest.
    const bool sameLayout =
        f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
    const bool unscaled = rect.w == frame.width && rect.h == frame.height;
    if (!unscaled && !sameLayout) {
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(frame.pixels), frame.width, frame.height, 32,
            frame.pitchPixels * 4, SDL_PIXELFORMAT_RGB888);
        if (!source) return false;
        SDL_Rect destination = rect;
        int blitted = SDL_BlitScaled(source, nullptr, target, &destination);
        SDL_FreeSurface(source);
        return blitted == 0;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    uint8_t* origin = static_cast<uint8_t*>(target->pixels) + ptrdiff_t(rect.y) * target->pitch +
                      ptrdiff_t(rect.x) * f->BytesPerPixel;
    bool drawn = true;
    if (unscaled) {
        drawn = SDL_ConvertPixels(frame.width, frame.height, SDL_PIXELFORMAT_RGB888, frame.pixels,
                                  frame.pitchPixels * 4, f->format, origin, target->pitch) == 0;
    } else {
        scaleNearest(frame, origin, target->pitch, f->Amask);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return drawn;
}

// Each picture row from its source row through the column map; a row that shows the same source
// row as the one above is a copy of it.
void SdlWindow::scaleNearest(const FrameView& frame, uint8_t* origin, int pitch,
                             uint32_t opaque) const {
    const int width = picture_.width;
    const int* columns = sourceColumns_.data();
    const size_t rowBytes = size_t(width) * 4;
    int lastSource = -1;
    uint8_t* lastRow = nullptr;
    for (int y = 0; y < picture_.height; ++y) {
        uint8_t* row = origin + ptrdiff_t(y) * pitch;
        const int source = sourceRows_[size_t(y)];
        if (source == lastSource) {
            std::memcpy(row, lastRow, rowBytes);
            continue;
        }
        const uint32_t* in = frame.pixels + size_t(source) * size_t(frame.pitchPixels);
        uint32_t* out = reinterpret_cast<uint32_t*>(row);
        // A whole-number scale repeats each source pixel; that is read once, not per copy.
        switch (width == frame.width * 2 ? 2 : width == frame.width * 3 ? 3 : 0) {
            case 2:
                repeatPixels<2>(in, frame.width, out, opaque);
                break;
            case 3:
                repeatPixels<3>(in, frame.width, out, opaque);
                break;
            default:
                for (int x = 0; x < width; ++x) out[x] = in[columns[x]] | opaque;
        }
        lastSource = source;
        lastRow = row;
    }
}

void SdlWindow::toggleFullscreen() {
    redrawAll_ = true;
    if (coveringDisplay_) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        coveringDisplay_ = false;
        return;
    }
    const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    if (!fullscreen && !windowManagerRunning(window_)) {
        // SDL asks the window manager for fullscreen; with none to ask, the window is moved and
        // sized over its display by the host itself.
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        coveringDisplay_ = true;
        return;
    }
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace host
