// The one version: the project's, which names the packages and the metadata, is the one the
// banner line shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render/texts.h"

namespace {

TEST(Version, TheBannerShowsTheProjectVersion) {
    char line[128];
    std::snprintf(line, sizeof line, bannerFormat, versionText, 60);
    EXPECT_EQ(std::string(versionText), ZT_PROJECT_VERSION);
    EXPECT_THAT(line, ::testing::HasSubstr(std::string(" / ver ") + ZT_PROJECT_VERSION + " / "));
}

}  // namespace
