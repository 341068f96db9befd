#include "tools/replay/screenshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/replay/user_text.h"

namespace {

struct PngFailure {
    char message[200] = {};
};

void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Kept out of the function that calls setjmp, so no local there changes after it.
bool encode(std::FILE* file, const host::FrameView& frame, std::vector<png_byte>& row,
            PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t* pixels = frame.pixels + static_cast<size_t>(y) * frame.pitchPixels;
        for (int x = 0; x < frame.width; ++x) {
            row[static_cast<size_t>(x) * 3 + 0] = static_cast<png_byte>(pixels[x] >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(pixels[x] >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(pixels[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeScreenshot(const std::string& path, const host::FrameView& frame, std::string& error) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        error = "no frame to write to " + quote(path);
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write screenshot " + quote(path) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(frame.width) * 3);
    PngFailure failure;
    const bool encoded = encode(file, frame, row, failure);
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        error = "cannot write screenshot " + quote(path) +
                (failure.message[0] != '\0' ? std::string(": ") + failure.message : "");
        std::remove(path.c_str());
        return false;
    }
    return true;
}
