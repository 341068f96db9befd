// The line the launcher's programs say when the game can have no window: which line for which
// display, said once, before the program's own message, and nothing when the window opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/host/scripted_host.h"
#include "tools/replay/display_notice.h"

namespace zt::replay {
namespace {

// A display that takes the connection and refuses every window.
class RefusingHost final : public host::ScriptedHost {
  public:
    host::WindowId createWindow(const host::WindowDesc&) override { return 0; }
};

// Sets an environment variable (or unsets it) for the life of the object.
class EnvironmentValue {
  public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

struct NoticeCase {
    const char* name;
    bool video;
    bool refuses;
    const char* display;  // DISPLAY, or none
    const char* said;     // the whole of standard error after a start and a second try
};

class DisplayNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(DisplayNoticeTest, SaysWhyThereIsNoWindowOnce) {
    const NoticeCase& c = GetParam();
    const EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
    const EnvironmentValue display("DISPLAY", c.display);
    host::ScriptedHost plain;
    RefusingHost refusing;
    host::ScriptedHost& inner = c.refuses ? refusing : plain;
    inner.setVideoAvailable(c.video);
    DisplayNotice notice(inner);
    host::WindowDesc desc;
    desc.clientWidth = 480;
    desc.clientHeight = 640;
    ::testing::internal::CaptureStderr();
    // As the program starts: whether there is video, then its window; then the same again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(notice.videoAvailable(), c.video);
        if (c.video) {
            EXPECT_EQ(notice.createWindow(desc) != 0, !c.refuses);
        }
        notice.messageBox("text", "caption");
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayNoticeTest,
    ::testing::Values(
        NoticeCase{"no_display_named", false, false, nullptr,
                   "zantoria: no display to open the game's window on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set)\n"},
        NoticeCase{"a_display_that_cannot_be_opened", false, false, ":99\x1b[31m",
                   "zantoria: cannot open the display ':99\\x1b[31m' for the game's window\n"},
        NoticeCase{"a_display_that_refuses_the_window", true, true, ":0",
                   "zantoria: the display refused the game's window\n"},
        NoticeCase{"a_window", true, false, ":0", ""}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zt::replay
