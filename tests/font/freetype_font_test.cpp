// The font on the system's fonts: face matching in any locale and the two HUD lines drawn on
// the test device (the glyph source itself: glyph_source_contract_test.cpp).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <d3dx8.h>

#include "platform/d3dx8/glyph_source.h"
#include "render/program_font.h"
#include "render/texts.h"
#include "tests/font/font_device.h"
#include "tests/support/scratch_folder.h"

extern char** environ;

namespace {

using fonttest::FontTestDevice;

// The face the program asks for.
constexpr const char* kProgramFace = fontFaceName;

// The program's font record with another face, height or character set.
LOGFONTA logFontFor(const char* face, LONG height = kProgramFontHeight,
                    BYTE charSet = SHIFTJIS_CHARSET) {
    LOGFONTA logFont = programFont(height);
    logFont.lfCharSet = charSet;
    std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
    std::strncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
    return logFont;
}

std::string hexOf(const char* bytes) {
    std::string hex;
    for (const char* p = bytes; *p; ++p) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", unsigned(static_cast<unsigned char>(*p)));
        hex += pair;
    }
    return hex;
}

// Runs the match probe in a fresh process whose locale variables are only LANG=`lang`, with
// one more variable if `extra` is given; its standard error goes to `errors` when given, and
// `tries` is passed on when above 1.
std::string probe(const char* face, const char* lang, int charSet = SHIFTJIS_CHARSET,
                  const char* extra = nullptr, const std::string& errors = "", int tries = 1) {
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("LANG") || v.starts_with("LC_") || v.starts_with("FC_LANG")) continue;
        variables.emplace_back(v);
    }
    variables.push_back(std::string("LANG=") + lang);
    if (extra) variables.emplace_back(extra);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    std::string hex = hexOf(face);
    std::string set = std::to_string(charSet);
    std::string program = FONT_MATCH_PROBE;
    std::string triesText = std::to_string(tries);
    char* argv[] = {program.data(), hex.data(), set.data(), tries > 1 ? triesText.data() : nullptr,
                    nullptr};
    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(pipeFds[0]);
    if (spawned != 0) return "spawn failed";
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "exit failed";
    return output;
}

TEST(FreeTypeFontMatch, TheProgramFaceFindsJapaneseGlyphsInAnyLocale) {
    const std::string plain = probe(kProgramFace, "C");
    const std::string japanese = probe(kProgramFace, "ja_JP.UTF-8");
    const std::string ascii = probe("MS Gothic", "C");
    RecordProperty("match", plain);
    EXPECT_NE(plain.find("japanese=yes"), std::string::npos) << plain;
    EXPECT_EQ(plain, japanese);
    EXPECT_EQ(plain, ascii);  // both spellings name the same family
    // Without the character set's language hint the alias rules alone must find the font.
    const std::string aliasOnly = probe(kProgramFace, "C", DEFAULT_CHARSET);
    EXPECT_NE(aliasOnly.find("japanese=yes"), std::string::npos) << aliasOnly;
}

TEST(FreeTypeFontMatch, AFaceWithoutTheNeededCharactersFallsBackToOneWithThem) {
    // A Latin face exists but lacks kana; for Shift-JIS text the match moves on.
    auto latin = d3dxfont::createGlyphSource(logFontFor("DejaVu Sans", 16, SHIFTJIS_CHARSET));
    ASSERT_NE(latin, nullptr);
    EXPECT_TRUE(latin->hasGlyph(U'ヽ')) << latin->familyName();
    EXPECT_TRUE(latin->hasGlyph(U'A'));

    // For Latin text the named face is kept.
    auto kept = d3dxfont::createGlyphSource(logFontFor("DejaVu Sans", 16, ANSI_CHARSET));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->familyName(), "DejaVu Sans");

    auto unknown = d3dxfont::createGlyphSource(logFontFor("No Such Face 9z", 16));
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->hasGlyph(U'ノ')) << unknown->familyName();
}

// No font at all: no glyph source, and one line on standard error however often one is asked
// for, since the program itself says nothing of it.
TEST(FreeTypeFontMatch, NoFontAtAllMeansNoGlyphSourceAndOneWarning) {
    // A configuration whose only font folder is empty.
    const std::string folder = testsupport::scratchPath("font_test_no_fonts");
    mkdir(folder.c_str(), 0755);
    const std::string config = folder + "/fonts.conf";
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file,
                 "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir>"
                 "</fontconfig>\n",
                 folder.c_str(), folder.c_str());
    std::fclose(file);
    const std::string variable = "FONTCONFIG_FILE=" + config;
    const std::string errors = folder + "/errors.txt";
    EXPECT_EQ(probe(kProgramFace, "C", SHIFTJIS_CHARSET, variable.c_str(), errors, 3),
              "no font\nexit failed");
    std::ifstream in(errors);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "font_match_probe: no Japanese gothic font found; the text is not drawn\n");

    // With the fonts, nothing is said.
    EXPECT_NE(probe(kProgramFace, "C", SHIFTJIS_CHARSET, nullptr, errors).find("japanese=yes"),
              std::string::npos);
    std::ifstream again(errors);
    std::ostringstream quiet;
    quiet << again.rdbuf();
    EXPECT_EQ(quiet.str(), "");
}

class FreeTypeFont : public ::testing::Test {
  protected:
    void SetUp() override {
        LOGFONTA logFont = logFontFor(kProgramFace);
        ASSERT_EQ(D3DXCreateFontIndirect(&device, &logFont, &font), S_OK);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        if (font) font->Release();
    }

    INT draw(const char* text, LONG left, LONG top, D3DCOLOR colour) {
        RECT rect{left, top, 480, 640};
        return font->DrawTextA(text, -1, &rect, DT_EXPANDTABS, colour);
    }

    // Largest alpha and number of lit pixels in a box of the frame.
    struct Lit {
        int count = 0;
        int peak = 0;
    };
    Lit litIn(int left, int top, int right, int bottom) const {
        Lit lit;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (int a = device.frameAlpha(x, y)) ++lit.count, lit.peak = std::max(lit.peak, a);
        return lit;
    }

    FontTestDevice device;
    ID3DXFont* font = nullptr;
};

// "SCORE 0  ヽ(´3`)ノ" in code page 932: the first frame's score line.
constexpr char kScoreLine[] =
    "SCORE 0  \x81\x52(\x81\x4c"
    "3`)\x83\x6d";
constexpr char kBannerLine[] = "Zantoria / ver 0.5 / by Kestamir / FPS 0";

TEST_F(FreeTypeFont, TheHudLinesLandInTheirBoxes) {
    EXPECT_EQ(draw(kScoreLine, 10, 10, 0x96FFFFFF), 16);
    EXPECT_EQ(draw(kBannerLine, 10, 620, 0x78FFFFFF), 16);

    // Nothing outside the two line boxes; both lines visible, each at its own alpha.
    EXPECT_EQ(litIn(0, 0, 480, 640).count,
              litIn(10, 10, 480, 26).count + litIn(10, 620, 480, 636).count);
    Lit score = litIn(10, 10, 480, 26);
    Lit banner = litIn(10, 620, 480, 636);
    EXPECT_GT(score.count, 150);
    EXPECT_GT(banner.count, 300);
    EXPECT_EQ(score.peak, 0x96);
    EXPECT_EQ(banner.peak, 0x78);
    // The banner is the wider line: it reaches further right.
    EXPECT_GT(litIn(200, 620, 480, 636).count, 0);
    EXPECT_EQ(litIn(200, 10, 480, 26).count, 0);
}

TEST_F(FreeTypeFont, TheScoreLineDrawsItsJapaneseCharacters) {
    draw(kScoreLine, 10, 10, 0x96FFFFFF);
    // One quad per glyph with ink, in text order: S C O R E 0 ヽ ( ´ 3 ` ) ノ.
    std::vector<std::vector<fonttest::ScreenVertex>> drawn;
    std::vector<const fonttest::ScreenVertex*> quads;
    const fonttest::MemoryTexture* cache = nullptr;
    for (const fonttest::RecordedDraw& d : device.draws) {
        cache = d.memoryTexture();
        drawn.push_back(d.verticesAs<fonttest::ScreenVertex>());
    }
    for (const std::vector<fonttest::ScreenVertex>& vertices : drawn)
        for (size_t i = 0; i + 5 < vertices.size(); i += 6) quads.push_back(&vertices[i]);
    ASSERT_EQ(quads.size(), 13u);
    ASSERT_NE(cache, nullptr);
    int previousLeft = 0;
    for (size_t index = 0; index < quads.size(); ++index) {
        const fonttest::ScreenVertex* q = quads[index];
        float left = std::min(q[0].x, q[4].x), right = std::max(q[0].x, q[4].x);
        float top = std::min(q[0].y, q[4].y), bottom = std::max(q[0].y, q[4].y);
        EXPECT_GE(left, 9.5f);
        EXPECT_GE(top, 9.5f);
        EXPECT_LE(bottom, 26.5f);
        EXPECT_GT(right, left);
        EXPECT_GT(int(left), previousLeft - 2) << "glyph " << index << " out of order";
        previousLeft = int(left);
        // The glyph's texels in the cache hold coverage.
        int u0 = int(std::min(q[0].u, q[4].u) * cache->width() + 0.5f);
        int u1 = int(std::max(q[0].u, q[4].u) * cache->width() + 0.5f);
        int v0 = int(std::min(q[0].v, q[4].v) * cache->height() + 0.5f);
        int v1 = int(std::max(q[0].v, q[4].v) * cache->height() + 0.5f);
        int ink = 0;
        for (int y = v0; y < v1; ++y)
            for (int x = u0; x < u1; ++x) ink += int(cache->texel(x, y) >> 24);
        EXPECT_GT(ink, 255) << "glyph " << index;
        for (int y = v0; y < v1; ++y)
            for (int x = u0; x < u1; ++x) ASSERT_EQ(cache->texel(x, y) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST_F(FreeTypeFont, TheFontKeepsItsDeviceAndFailsWithoutACache) {
    EXPECT_EQ(device.refCount(), 2u);
    font->Release();
    font = nullptr;
    EXPECT_EQ(device.refCount(), 1u);

    FontTestDevice failing;
    failing.createTextureResult = D3DERR_OUTOFVIDEOMEMORY;
    LOGFONTA logFont = logFontFor(kProgramFace);
    ID3DXFont* none = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateFontIndirect(&failing, &logFont, &none)));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(failing.refCount(), 1u);
    EXPECT_TRUE(FAILED(D3DXCreateFontIndirect(nullptr, &logFont, &none)));
    EXPECT_TRUE(FAILED(D3DXCreateFontIndirect(&failing, nullptr, &none)));
}

}  // namespace
