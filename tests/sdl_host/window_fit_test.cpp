#include "platform/host/window_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowFit, TheWindowTakesTheLargestWholeScaleThatFits) {
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {3840, 2160, 3}, {3840, 2100, 3}, {2560, 1440, 2}, {1920, 1080, 1},
        {1920, 1200, 1}, {5120, 2880, 4}, {1000, 5000, 2},  // the width limits
        {400, 300, 1},                   // not even the client area fits: 1 all the same
        {0, 0, 1},       {-1, 1080, 1},  // unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(host::largestWindowScale(c.width, c.height, 480, 640), c.scale);
    }
}

TEST(WindowFit, ThePictureIsFittedWithItsAspectAndCentred) {
    struct Case {
        int width, height;
        host::PictureRect picture;
    };
    const Case cases[] = {
        {480, 640, {0, 0, 480, 640}},           // the window of scale 1
        {1440, 1920, {0, 0, 1440, 1920}},       // and of scale 3
        {3840, 2160, {1200, 120, 1440, 1920}},  // whole 3 fills 89 % of the height
        {2560, 1440, {800, 80, 960, 1280}},     // whole 2, 89 %
        {1920, 1080, {555, 0, 810, 1080}},      // whole 1 would fill 59 %: fitted
        {2560, 1600, {680, 0, 1200, 1600}},     // whole 2 would fill 80 %: fitted
        {600, 731, {60, 45, 480, 640}},         // whole 1 fills 87.55 %: kept
        {600, 732, {25, 0, 549, 732}},          // 87.43 %, under seven eighths: fitted
        {600, 2000, {0, 600, 600, 800}},        // the width limits
        {240, 320, {0, 0, 240, 320}},           // smaller than the client area
        {0, 640, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        host::PictureRect r = host::fitPicture(c.width, c.height, 480, 640);
        EXPECT_EQ(r.x, c.picture.x);
        EXPECT_EQ(r.y, c.picture.y);
        EXPECT_EQ(r.width, c.picture.width);
        EXPECT_EQ(r.height, c.picture.height);
    }
}

}  // namespace
