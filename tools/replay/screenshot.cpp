/*
 * Writes a frame's pixels to a PNG through libpng, taking care over which file gets replaced.
 * resolveScreenshotPath makes the path absolute and refuses bad targets early; writeScreenshot
 * repeats the checks on the opened descriptor before it truncates. The atlas is recognised by
 * device and inode, not by its name. libpng errors jump back into encode, which reports them
 * through a PngFailure owned by its caller.
 */
#include "tools/replay/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

// Lives in the caller of encode, so the text is still there after the jump. An empty message means
// libpng gave no reason.
struct PngFailure {
    char message[200] = {};
};

// libpng requires that an error handler does not return. The text is copied first, cut to fit the
// buffer, and the jump then lands at the setjmp in encode.
void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped, as libpng would otherwise print them to stderr.
void onPngWarning(png_structp, png_const_charp) {}

// Kept out of the function that calls setjmp, so no local there changes after it.
bool encode(std::FILE* file, const host::FrameView& frame, std::vector<png_byte>& row,
            PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Both failures share one cleanup: a null info is accepted by the destroy call, and a later
    // libpng error comes back here with setjmp returning nonzero. The jump runs no destructors,
    // which is why the row buffer belongs to the caller.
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
        // Rows are pitchPixels apart, which may be more than the width.
        const uint32_t* pixels = frame.pixels + static_cast<size_t>(y) * frame.pitchPixels;
        for (int x = 0; x < frame.width; ++x) {
            // Red, green and blue come from bits 16, 8 and 0, and the top byte is dropped:
            // 0x00FF8040 becomes FF 80 40.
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

std::string notRegular(const std::string& path) {
    return "screenshot target " + quote(path) + " exists and is not a regular file";
}

std::string symbolicLink(const std::string& path) {
    return "screenshot target " + quote(path) + " is a symbolic link, which is not followed";
}

std::string theAtlas(const std::string& path) {
    return "screenshot target " + quote(path) + " is the atlas the run reads";
}

// The file atlasPath names (links followed) is the one `target` describes.
bool isAtlas(const struct stat& target, const std::string& atlasPath) {
    // A relative atlasPath is looked up from the working directory at the time of the call. Device
    // and inode also match through a hard link. If the atlas cannot be found, the answer is false.
    struct stat atlas = {};
    return stat(atlasPath.c_str(), &atlas) == 0 && atlas.st_dev == target.st_dev &&
           atlas.st_ino == target.st_ino;
}

}  // namespace

bool resolveScreenshotPath(std::string& path, const std::string& atlasPath, std::string& error) {
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    if (failure) {
        error = "cannot tell where screenshot " + quote(path) +
                " goes: the working directory cannot be read (" + failure.message() + ")";
        return false;
    }
    // The last component as it is, the folders before it followed, as opening it will.
    struct stat target = {};
    // A failing lstat is not an error here: the file may not exist yet, and other troubles show up
    // when it is opened.
    if (lstat(absolute.c_str(), &target) == 0) {
        if (S_ISLNK(target.st_mode)) {
            error = symbolicLink(path);
            return false;
        }
        if (!S_ISREG(target.st_mode)) {
            error = notRegular(path);
            return false;
        }
        if (isAtlas(target, atlasPath)) {
            error = theAtlas(path);
            return false;
        }
    }
    // Assigned only on success, so the messages above quote the path as it was given.
    path = absolute.string();
    return true;
}

bool writeScreenshot(const std::string& path, const std::string& atlasPath,
                     const host::FrameView& frame, std::string& error) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        error = "no frame to write to " + quote(path);
        return false;
    }
    // Not blocking: a FIFO put there since the path was checked fails at once instead of waiting
    // for a reader. Not following a link there, and not truncating before the file is known to be
    // one the screenshot may replace.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == ELOOP
                    ? symbolicLink(path)
                    : "cannot write screenshot " + quote(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat target = {};
    if (fstat(fd, &target) != 0 || !S_ISREG(target.st_mode)) {
        close(fd);
        error = notRegular(path);
        return false;
    }
    // This has to come before ftruncate, which would already have emptied the atlas.
    if (isAtlas(target, atlasPath)) {
        close(fd);
        error = theAtlas(path);
        return false;
    }
    if (ftruncate(fd, 0) != 0) {
        error = "cannot write screenshot " + quote(path) + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    // From here the stream owns the descriptor and fclose closes both; until then each failure
    // closes fd by hand.
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write screenshot " + quote(path) + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(frame.width) * 3);
    PngFailure failure;
    const bool encoded = encode(file, frame, row, failure);
    // Closing flushes what is still buffered, so a full disk may first show here. The file is
    // closed whether or not encoding worked.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        error = "cannot write screenshot " + quote(path) +
                (failure.message[0] != '\0' ? std::string(": ") + failure.message : "");
        // The old contents are already gone, so a partial picture is removed rather than left
        // behind.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace zt::replay
