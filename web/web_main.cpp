// The process entry on a web page: the web host under the program's WinMain, wrapped as the
// recorder wraps the real host. The program runs from the page's start to its end; the host hands
// the browser its turns while it waits.
//
// A page given a recorded run (a dropped .zrp, or ?replay=) plays it back: the program on the web
// host with its input answered from the file, the user's keys and touches doing nothing, until
// the recorded last frame. Otherwise the run is recorded, and the first frame that shows the ship
// destroyed hands the page the run so far as a .zrp and its score, which it keeps and offers as a
// download: the run a player wants to keep ends there, and the page hears of it without polling
// the game's state.
#include <emscripten.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "game/seed_source.h"
#include "app/program_state.h"
#include "game/world.h"
#include "platform/host/host.h"
#include "platform/host/web_host.h"
#include "tools/replay/kept_seed.h"
#include "tools/replay/playback_host.h"
#include "tools/replay/recording_host.h"
#include "tools/replay/replay_file.h"

namespace {

// The run the page was given, as UTF-8 bytes; -1 when it was given none.
EM_JS(int, zt_io_replay_length, (), {
    var text = Module['ztIo'] && Module['ztIo'].replay;
    if (typeof text != 'string') return -1;
    Module['ztReplayBytes'] = new TextEncoder().encode(text);
    return Module['ztReplayBytes'].length;
});

// The seed the page asks a recorded run to start from (a daily challenge's), or -1 for the
// calendar's.
EM_JS(double, zt_io_given_seed, (), {
    var seed = Module['ztIo'] && Module['ztIo'].seed;
    if (typeof seed != 'number' || !(seed >= 0 && seed <= 4294967295) || seed % 1 != 0) return -1;
    return seed;
});

EM_JS(void, zt_io_replay_copy, (char* out), {
    HEAPU8.set(Module['ztReplayBytes'], out);
    delete Module['ztReplayBytes'];
});

EM_JS(void, zt_io_replay_refused, (int line, const char* why),
      { Module['ztIo'].replayEnded(false, 0, line, UTF8ToString(why)); });

EM_JS(void, zt_io_replay_ended, (double frames, double score),
      { Module['ztIo'].replayEnded(true, frames, 0, "", score); });

EM_JS(void, zt_io_run_recorded, (const char* text, double frames, double score),
      { Module['ztIo'].runRecorded(UTF8ToString(text), frames, score); });

// The score as the top line shows it.
double shownScore() {
    return static_cast<int32_t>(static_cast<uint32_t>(world.score) * 10u);
}

// The instance handle only has to be one stable, non-null value for the process.
HINSTANCE__ processInstance;

// The seed the page gave the run to record, if it gave one.
std::optional<uint32_t> givenSeed;

// Over the recorder: at the end of the first frame whose world has the ship destroyed (after it
// was seen alive), the recording so far goes to the page.
class ShipEndHost final : public zt::replay::WrappingHost {
  public:
    explicit ShipEndHost(zt::replay::RecordingHost& recorder)
        : WrappingHost(static_cast<host::Host&>(recorder)), recorder_(recorder) {}

  private:
    void endFrame(const FrameRecord& frame) override {
        if (handed_) return;
        // The recording must hold this frame before it is handed over.
        recorder_.seeFrameEnd();
        const World& left = *frame.world;
        const bool alive = left.actors[static_cast<size_t>(left.playerSlot)].hp > 0;
        if (alive) seenAlive_ = true;
        if (alive || !seenAlive_) return;
        handed_ = true;
        const std::string text = zt::replay::replayFileText(
            givenSeed ? *givenSeed : zt::replay::keptSeed().value_or(calendarSeconds()),
            recorder_.runs(), recorder_.frames(), recorder_.checks(), recorder_.rateCounts());
        zt_io_run_recorded(text.c_str(), static_cast<double>(recorder_.frames()), shownScore());
    }

    zt::replay::RecordingHost& recorder_;
    bool seenAlive_ = false;
    bool handed_ = false;
};

uint32_t watchedSeed = 0;  // the seed of the run played back, or of the run given one

// The run the page was given to play back, read into `file`: false when it gave none, or one
// the reader refuses (the page is told why, and nothing runs).
bool givenRun(zt::replay::ReplayFile& file, bool& refused) {
    refused = false;
    const int length = zt_io_replay_length();
    if (length < 0) return false;
    refused = true;
    if (static_cast<uint64_t>(length) > zt::replay::kInputFileLimit) {
        zt_io_replay_refused(0, "larger than 64 MiB, the limit");
        return false;
    }
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0) zt_io_replay_copy(text.data());
    zt::replay::InputScriptError error;
    if (!zt::replay::parseReplayFile(text, file, error)) {
        zt_io_replay_refused(static_cast<int>(error.line), error.message.c_str());
        return false;
    }
    refused = false;
    return true;
}

}  // namespace

int main() {
    host::WebHost webHost;
    zt::replay::ReplayFile file;
    bool refused = false;
    const bool watching = givenRun(file, refused);
    if (refused) return 2;
    // One call of WinMain, so that optimization folds the program's frame loop into main as the
    // web build's Asyncify list expects.
    std::optional<zt::replay::PlaybackHost> playback;
    std::optional<zt::replay::RecordingHost> recorder;
    std::optional<ShipEndHost> shipEnd;
    host::Host* wrapped = nullptr;
    if (watching) {
        watchedSeed = file.seed;
        setSeedSource([] { return watchedSeed; });
        playback.emplace(webHost, file.script);
        // The run ends where its recording did.
        playback->setLastFrame(file.frames);
        if (file.frames > 0) wrapped = &*playback;
    } else {
        recorder.emplace(webHost);
        shipEnd.emplace(*recorder);
        const double seed = zt_io_given_seed();
        if (seed >= 0) {
            givenSeed = watchedSeed = static_cast<uint32_t>(seed);
            setSeedSource([] { return watchedSeed; });
        } else {
            zt::replay::installKeptSeedSource();
        }
        wrapped = &*shipEnd;
    }
    int result = 0;
    if (wrapped != nullptr) {
        // A page has no command line.
        char commandLine[] = "";
        host::setCurrent(wrapped);
        result = WinMain(&processInstance, nullptr, commandLine, SW_SHOWDEFAULT);
        host::setCurrent(nullptr);
    }
    if (playback) zt_io_replay_ended(static_cast<double>(playback->frames()), shownScore());
    return result;
}
