/*
 * Both functions divide the area by the client size along each axis and let the smaller ratio
 * decide, so the whole client area fits. They keep no state, and sizes of zero or less are
 * answered before any division.
 */
#include "platform/host/window_fit.h"

#include <algorithm>
#include <cstdint>

#include "platform/host/host_facts.h"

namespace host {

int largestWindowScale(int areaWidth, int areaHeight, int clientWidth, int clientHeight) {
    if (areaWidth <= 0 || areaHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return 1;
    return std::max(1, std::min(areaWidth / clientWidth, areaHeight / clientHeight));
}

PictureRect fitPicture(int areaWidth, int areaHeight, int clientWidth, int clientHeight) {
    PictureRect r;
    // An unknown size gives the all-zero rectangle, so a caller can get a picture of no width.
    if (areaWidth <= 0 || areaHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return r;
    // Compared as cross products, so the side that limits is found without rounding.
    const bool widthLimits = int64_t(areaWidth) * clientHeight < int64_t(areaHeight) * clientWidth;
    const double fitted =
        widthLimits ? double(areaWidth) / clientWidth : double(areaHeight) / clientHeight;
    const int whole = widthLimits ? areaWidth / clientWidth : areaHeight / clientHeight;
    // For 640x480 in 1920x1080 the height limits: fitted is 2.25 and whole is 2, about 0.889 of
    // it. A share up to that gives 1280x960 at (320, 60), a larger one 1440x1080 at (240, 0).
    if (whole >= 1 && whole >= fitted * facts::kWholeScaleShare) {
        r.width = clientWidth * whole;
        r.height = clientHeight * whole;
    } else if (widthLimits) {
        r.width = areaWidth;
        // Adding half the divisor rounds to the nearest pixel, and the 64-bit product cannot
        // overflow.
        r.height =
            std::max(1, int((int64_t(clientHeight) * areaWidth + clientWidth / 2) / clientWidth));
    } else {
        r.height = areaHeight;
        r.width =
            std::max(1, int((int64_t(clientWidth) * areaHeight + clientHeight / 2) / clientHeight));
    }
    r.width = std::min(r.width, areaWidth);
    r.height = std::min(r.height, areaHeight);
    r.x = (areaWidth - r.width) / 2;
    r.y = (areaHeight - r.height) / 2;
    return r;
}

}  // namespace host
