// The environment variables that change how the program is shown, paced and drawn (never what it
// plays): one table of them. Each is read once, by the part that uses it as that part starts (the
// host, the window, the device, the span kernels), and a bad value is said in one wording, one
// line on standard error, its text quoted.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace host::settings {

enum class Setting { Scale, Clock, RenderThreads, SpanKernel, PauseOnFocusLoss };

struct SettingInfo {
    Setting setting;
    std::string_view name;
    std::string_view values;    // what it takes, as the message and the documentation say it
    std::string_view fallback;  // what is used when it is unset, empty or bad
    std::string_view does;
};

inline constexpr SettingInfo kSettings[] = {
    {Setting::Scale, "ZT_SCALE", "a whole number from 1 to the largest window that fits the screen",
     "the largest that fits", "opens the window at that scale"},
    {Setting::Clock, "ZT_CLOCK", "rest or spin", "rest",
     "spin answers every reading of the clock at once, so the frame wait keeps one processor "
     "busy; rest lets the processor sleep until the next millisecond when the wait polls the "
     "clock again within one"},
    {Setting::RenderThreads, "ZT_RENDER_THREADS", "a whole number from 1 to 64",
     "one a processor core, at most 8",
     "the threads the device draws on; 1 draws on the program's own thread"},
    {Setting::SpanKernel, "ZT_SPAN_KERNEL",
     "general, portable, wide or wide16 (one this processor runs)",
     "the widest this processor runs",
     "forces the device's span kernel (for tests and benchmarks)"},
    {Setting::PauseOnFocusLoss, "ZT_PAUSE_ON_FOCUS_LOSS", "0 or 1", "0",
     "1 pauses the game when its window loses the focus, as Pause or P does"},
};

const SettingInfo& info(Setting s);

// The variable's value; empty when it is unset or empty (which is the default).
std::string_view value(Setting s);

// Says on standard error, in one line, that the value is not one the setting takes and what is
// used instead: NAME='value' is not VALUES: using USED.
void reportBad(Setting s, std::string_view values, std::string_view used);
inline void reportBad(Setting s, std::string_view used) {
    reportBad(s, info(s).values, used);
}

// The value as a whole number from low to high; 0 when it is not one.
int wholeNumber(std::string_view text, int low, int high);

// The value as one of the words; -1 when it is none of them.
int choice(std::string_view text, std::initializer_list<std::string_view> words);

// ZT_CLOCK, which every desktop build's clock reads: whether it says spin. Unset, empty or rest is
// the resting clock; another value is reported and the clock rests.
bool clockSpins();

// The one line reportBad writes (without its newline).
std::string badValueLine(Setting s, std::string_view value, std::string_view values,
                         std::string_view used);

}  // namespace host::settings
