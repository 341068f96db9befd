// DrawTextA for the two HUD lines with a warm glyph cache: the font's share of a frame. The
// device only counts the draws, so the figure is the font's layout, states and quads alone.
#include <benchmark/benchmark.h>

#include <d3dx8.h>

#include <cstdio>

#include "render/program_font.h"
#include "tests/support/allocation_counter.h"
#include "tests/font/font_device.h"

namespace {

void hudLines(benchmark::State& state) {
    fonttest::FontTestDevice device;
    device.recording = false;
    const LOGFONTA logFont = programFont();
    ID3DXFont* font = nullptr;
    if (FAILED(D3DXCreateFontIndirect(&device, &logFont, &font))) {
        state.SkipWithError("no font");
        return;
    }
    // The score format "SCORE %d  ヽ(´%d`)ノ" in code page 932.
    const char* scoreFormat = "SCORE %d  \x81\x52(\x81\x4c%d`)\x83\x6d";
    char text[100];
    int score = 0;
    auto frame = [&] {
        RECT scoreRect{10, 10, 480, 640};
        std::snprintf(text, sizeof text, scoreFormat, (score++ % 1000) * 10, 3);
        font->DrawTextA(text, -1, &scoreRect, DT_EXPANDTABS, 0x96FFFFFF);
        RECT bannerRect{10, 620, 480, 640};
        std::snprintf(text, sizeof text, "Zantoria / ver %s / by Kestamir / FPS %d", "0.5", 33);
        font->DrawTextA(text, -1, &bannerRect, DT_EXPANDTABS, 0x78FFFFFF);
    };
    for (int warm = 0; warm < 1000; ++warm) frame();  // every digit has been drawn

    testsupport::AllocationCounter allocations;
    for (auto _ : state) frame();
    state.counters["allocations"] = double(allocations.count());
    font->Release();
}
BENCHMARK(hudLines);

}  // namespace

BENCHMARK_MAIN();
