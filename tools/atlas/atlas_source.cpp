/*
 * Turns the text of one atlas source into the picture of one cell. The text is cut into numbered
 * lines, and a single parser walks them with one shared line index: the main loop handles the
 * keywords and hands the index to the palette, grid or glow reader, which moves it past what it
 * has read. Settings are kept in the parser until the body needs them, so cell, scale and palette
 * have to come before a grid. The finished picture is checked for a clear border, then returned by
 * value. A mistake throws SourceError at the first line found wrong, so no partial image gets out.
 */
#include "tools/atlas/atlas_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace zt::atlas {
namespace {

// 'word', built by appending: GCC 12 at -O3 reports a false overlap (-Wrestrict) when a literal
// is put before a temporary string ("'" + std::string(word)).
std::string quoted(std::string_view word) {
    std::string text(1, '\'');
    text.append(word);
    text += '\'';
    return text;
}

// The number counts from 1, which leaves 0 free to mean "not seen" in the parser. The text is a
// view into the source, so the source has to outlive it.
struct Line {
    int number = 0;
    std::string_view text;  // without the line break and trailing blanks
};

// A final line break adds no empty line: "a\n" gives one line, while "a\n\nb" gives three,
// numbered 1 to 3. Blank lines are kept so that the numbers match what an editor shows.
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Dropping '\r' makes files with Windows line ends read the same. Trailing blanks of a
        // grid row go too, which loses no pixel, because words() splits at blanks and a blank can
        // therefore never be a palette symbol.
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        lines.push_back({number++, line});
    }
    return lines;
}

// A run of blanks counts as one separator, and text with nothing but blanks gives an empty list.
// The words are views into the text passed in.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
        // After trailing blanks the start is already at the end of the text; the test keeps an
        // empty word out of the list.
        if (pos > start) result.push_back(text.substr(start, pos - start));
    }
    return result;
}

// Outside a grid, '#' at the start of a word begins a comment that runs to the end of the line.
// Grid rows are never cut: every character of a row is a pixel.
std::string_view withoutComment(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // "cell 3 # ship" is cut to "cell 3 ", while the '#' in "a#b" stays because no blank comes
        // before it.
        if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
            return text.substr(0, i);
        }
    }
    return text;
}

// The readers test this before they split a line, which is what makes their use of w[0] valid: a
// line that gets past it has at least one word.
bool isBlankOrComment(std::string_view text) {
    return words(withoutComment(text)).empty();
}

// Good for one source and one call of parse(), since the fields are filled as the lines go by and
// are not reset. lines_ holds views into the text given to the constructor, so that text must live
// as long as the parser; the name is copied.
class Parser {
  public:
    Parser(std::string_view text, const std::string& name)
        : name_(name), lines_(splitLines(text)) {}

    CellImage parse();

  private:
    // Being noreturn, it lets the checks below carry on without a return or an else after a
    // failure.
    [[noreturn]] void fail(int line, const std::string& message) const {
        throw SourceError(name_ + ":" + std::to_string(line) + ": " + message);
    }

    int parseInt(const Line& line, std::string_view word, int low, int high) const;
    double parseReal(const Line& line, std::string_view word, double low, double high) const;
    Rgba parseColour(const Line& line, std::string_view word) const;
    void expectWords(const Line& line, const std::vector<std::string_view>& w, size_t count) const;

    void parsePalette(size_t& index);
    void parseGrid(size_t& index);
    void parseGlow(size_t& index);
    void checkInsideCell() const;

    std::string name_;
    std::vector<Line> lines_;
    CellImage image_;
    std::optional<int> cellLine_;
    std::optional<int> scale_;
    int scaleLine_ = 0;
    int paletteLine_ = 0;
    std::map<char, Rgba> palette_;
    int bodyLine_ = 0;  // the line of `grid` or `glow`
};

// from_chars has to use up the whole word, so "12x" and "1.5" are refused instead of being read as
// 12 and 1. A number too big for int also ends in the first message, before the range test.
int Parser::parseInt(const Line& line, std::string_view word, int low, int high) const {
    int value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size()) {
        fail(line.number, quoted(word) + " is not a whole number");
    }
    if (value < low || value > high) {
        fail(line.number, std::to_string(value) + " is outside " + std::to_string(low) + " to " +
                              std::to_string(high));
    }
    return value;
}

double Parser::parseReal(const Line& line, std::string_view word, double low, double high) const {
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars accepts "inf" and "nan". The finite test matters most for nan, which would slip
    // through the range test below because both comparisons are false for it.
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value)) {
        fail(line.number, quoted(word) + " is not a number");
    }
    if (value < low || value > high) {
        // A stream prints the limits briefly, as 0.1, where std::to_string would give 0.100000.
        std::ostringstream range;
        range << value << " is outside " << low << " to " << high;
        fail(line.number, range.str());
    }
    return value;
}

// Reads rrggbb in either case and makes it opaque: "ff8000" becomes 255, 128, 0 with alpha 255.
// The palette's "none" is dealt with by parsePalette before it calls this.
Rgba Parser::parseColour(const Line& line, std::string_view word) const {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The length is part of the test because byte() below reads the word at fixed positions 0 to
    // 5.
    bool valid = word.size() == 6;
    for (char c : word) valid = valid && hex(c) >= 0;
    if (!valid) {
        fail(line.number, quoted(word) + " is not a colour (six hex digits rrggbb, or none)");
    }
    auto byte = [&](size_t i) {
        return static_cast<uint8_t>(hex(word[i]) * 16 + hex(word[i + 1]));
    };
    return Rgba{byte(0), byte(2), byte(4), 255};
}

// The count includes the keyword itself, so 2 means one value. The list must not be empty, since
// the message quotes its first word.
void Parser::expectWords(const Line& line, const std::vector<std::string_view>& w,
                         size_t count) const {
    if (w.size() != count) {
        fail(line.number, quoted(w[0]) + " takes " + std::to_string(count - 1) +
                              (count == 2 ? " value" : " values") + ", found " +
                              std::to_string(w.size() - 1));
    }
}

// Cell and scale may come in either order but must both precede the palette, whose reader takes
// the lines after it as entries. The body comes last, and after it only blank lines and comments
// may follow.
CellImage Parser::parse() {
    image_.origin = name_;
    size_t index = 0;
    bool body = false;
    while (index < lines_.size()) {
        const Line& line = lines_[index];
        if (isBlankOrComment(line.text)) {
            ++index;
            continue;
        }
        if (body) fail(line.number, "nothing may follow the 'end' of the image");
        std::vector<std::string_view> w = words(withoutComment(line.text));
        if (w[0] == "cell") {
            if (cellLine_)
                fail(line.number,
                     "second 'cell' (first on line " + std::to_string(*cellLine_) + ")");
            expectWords(line, w, 2);
            image_.cell = parseInt(line, w[1], 0, kCellCount - 1);
            cellLine_ = line.number;
            ++index;
        } else if (w[0] == "scale") {
            if (scale_) fail(line.number, "second 'scale'");
            expectWords(line, w, 2);
            scale_ = parseInt(line, w[1], 1, kCellSize);
            scaleLine_ = line.number;
            ++index;
        } else if (w[0] == "palette") {
            if (paletteLine_ != 0) fail(line.number, "second 'palette'");
            expectWords(line, w, 1);
            paletteLine_ = line.number;
            ++index;
            parsePalette(index);
        } else if (w[0] == "grid") {
            expectWords(line, w, 1);
            // Set before the checks and the body reader, because later failures with no better
            // line to name, such as a missing 'end', are reported here.
            bodyLine_ = line.number;
            if (!cellLine_) fail(line.number, "'cell' must come before the grid");
            if (!scale_) fail(line.number, "'scale' must come before the grid");
            if (paletteLine_ == 0) fail(line.number, "'palette' must come before the grid");
            ++index;
            parseGrid(index);
            body = true;
        } else if (w[0] == "glow") {
            expectWords(line, w, 1);
            bodyLine_ = line.number;
            if (!cellLine_) fail(line.number, "'cell' must come before the glow");
            // Reported at the line of the 'scale', which is the one to delete, and not at the
            // 'glow'.
            if (scale_) fail(scaleLine_, "a glow has no 'scale'");
            if (paletteLine_ != 0) fail(paletteLine_, "a glow has no 'palette'");
            ++index;
            parseGlow(index);
            body = true;
        } else {
            fail(line.number, "unknown keyword '" + std::string(w[0]) +
                                  "' (expected cell, scale, palette, grid or glow)");
        }
    }
    const int last = lines_.empty() ? 1 : lines_.back().number;
    if (!body) fail(last, "the source ends without a 'grid' or a 'glow'");
    checkInsideCell();
    return image_;
}

// Reads entries until the body keyword and leaves the index on that line, so that parse() handles
// it. If the lines run out first, parse() reports the missing body.
void Parser::parsePalette(size_t& index) {
    for (; index < lines_.size(); ++index) {
        const Line& line = lines_[index];
        if (isBlankOrComment(line.text)) continue;
        std::vector<std::string_view> w = words(withoutComment(line.text));
        // 'glow' ends the palette too, so that parse() can say a glow has no palette instead of
        // this loop calling the word a bad entry.
        if (w[0] == "grid" || w[0] == "glow") break;
        // The cast makes a byte from 128 up compare as greater than 126 even where char is signed
        // and the byte would be negative.
        if (w[0].size() != 1 || w[0][0] == '#' || static_cast<unsigned char>(w[0][0]) > 126) {
            fail(line.number, "a palette entry starts with one printable character, found '" +
                                  std::string(w[0]) + "'");
        }
        if (w.size() < 2)
            fail(line.number, "palette entry '" + std::string(w[0]) + "' has no colour");
        const char symbol = w[0][0];
        if (palette_.count(symbol) != 0) {
            fail(line.number, "palette symbol '" + std::string(1, symbol) + "' is defined twice");
        }
        // Words after the colour name the entry for the reader; the tool ignores them.
        palette_[symbol] = w[1] == "none" ? Rgba{} : parseColour(line, w[1]);
    }
    if (palette_.empty()) fail(paletteLine_, "the palette is empty");
}

// Checks and collects the rows first, then paints them. The row pointers stay valid because lines_
// is not changed after the constructor.
void Parser::parseGrid(size_t& index) {
    const int scale = *scale_;
    // Rounded down: at scale 3 a side holds 21 symbols, which fill 63 of the 64 texels.
    const int maxSide = kCellSize / scale;
    std::vector<const Line*> rows;
    bool ended = false;
    for (; index < lines_.size(); ++index) {
        const Line& line = lines_[index];
        // The whole line must be "end", with no blanks before it and no comment after it. Since
        // this is tested first, a three-pixel row spelling those letters would also close the
        // grid.
        if (line.text == "end") {
            ended = true;
            ++index;
            break;
        }
        if (line.text.empty()) fail(line.number, "blank line inside the grid");
        // Compared with the first row before the limit below is tested, so a ragged row gets the
        // message about its neighbours.
        if (!rows.empty() && line.text.size() != rows.front()->text.size()) {
            fail(line.number, "row is " + std::to_string(line.text.size()) +
                                  " pixels wide, the grid's first row " +
                                  std::to_string(rows.front()->text.size()));
        }
        if (static_cast<int>(line.text.size()) > maxSide) {
            fail(line.number, "row is " + std::to_string(line.text.size()) +
                                  " pixels wide; at scale " + std::to_string(scale) +
                                  " a cell holds " + std::to_string(maxSide));
        }
        // Tested before the row is added: a full list means that this row is the one too many.
        if (static_cast<int>(rows.size()) == maxSide) {
            fail(line.number, "more than " + std::to_string(maxSide) + " rows; at scale " +
                                  std::to_string(scale) + " a cell holds " +
                                  std::to_string(maxSide));
        }
        // This check is what lets the painting below look up symbols with at() without a miss.
        // Columns are counted from 1 in the message.
        for (size_t column = 0; column < line.text.size(); ++column) {
            if (palette_.count(line.text[column]) == 0) {
                fail(line.number, "column " + std::to_string(column + 1) + ": '" +
                                      std::string(1, line.text[column]) +
                                      "' is not in the palette");
            }
        }
        rows.push_back(&line);
    }
    if (!ended) fail(bodyLine_, "the grid has no 'end'");
    if (rows.empty()) fail(bodyLine_, "the grid has no rows");

    // The picture sits in the middle of its cell, so it turns about its own centre in the game.
    const int width = static_cast<int>(rows.front()->text.size()) * scale;
    const int height = static_cast<int>(rows.size()) * scale;
    // 13 symbols at scale 4 are 52 texels wide, so left is 6 and the picture covers texels 6 to
    // 57. An odd remainder puts the spare texel on the right or at the bottom.
    const int left = (kCellSize - width) / 2;
    const int top = (kCellSize - height) / 2;
    for (int y = 0; y < height; ++y) {
        // Dividing by the scale repeats each symbol as a square block: at scale 4, texel rows 4 to
        // 7 all come from grid row 1.
        const std::string_view row = rows[static_cast<size_t>(y / scale)]->text;
        for (int x = 0; x < width; ++x) {
            image_.at(left + x, top + y) = palette_.at(row[static_cast<size_t>(x / scale)]);
        }
    }
}

// Reads the parameters in any order, then computes each texel from its distance to the centre.
// Without 'steps' the value stays 0 and the glow is smooth; otherwise opacity and colour change in
// bands.
void Parser::parseGlow(size_t& index) {
    std::optional<double> radius, core, falloff;
    int steps = 0;
    std::vector<std::pair<double, Rgba>> stops;
    std::map<std::string, int> seen;
    bool ended = false;
    for (; index < lines_.size(); ++index) {
        const Line& line = lines_[index];
        if (isBlankOrComment(line.text)) continue;
        std::vector<std::string_view> w = words(withoutComment(line.text));
        const std::string key(w[0]);
        if (key == "end") {
            expectWords(line, w, 1);
            ended = true;
            ++index;
            break;
        }
        // emplace leaves an existing entry alone, so seen still holds the line of the first use
        // for the message. Only 'stop' may be repeated.
        if (key != "stop" && !seen.emplace(key, line.number).second) {
            fail(line.number,
                 "second '" + key + "' (first on line " + std::to_string(seen[key]) + ")");
        }
        const double half = kCellSize / 2.0;
        if (key == "radius") {
            expectWords(line, w, 2);
            radius = parseReal(line, w[1], 1.0, half);
        } else if (key == "core") {
            expectWords(line, w, 2);
            core = parseReal(line, w[1], 0.0, half);
        } else if (key == "falloff") {
            expectWords(line, w, 2);
            falloff = parseReal(line, w[1], 0.1, 10.0);
        } else if (key == "steps") {
            expectWords(line, w, 2);
            steps = parseInt(line, w[1], 2, 255);
        } else if (key == "stop") {
            expectWords(line, w, 3);
            const double at = parseReal(line, w[1], 0.0, 1.0);
            if (stops.empty() && at != 0.0) fail(line.number, "the first stop must be at 0");
            // Equal positions are refused as well as falling ones, because the blend below divides
            // by the gap between two neighbouring stops.
            if (!stops.empty() && at <= stops.back().first) {
                fail(line.number, "stops must rise from 0 to 1");
            }
            stops.emplace_back(at, parseColour(line, w[2]));
        } else {
            fail(line.number, "unknown glow parameter '" + key +
                                  "' (expected radius, core, falloff, steps, stop or end)");
        }
    }
    if (!ended) fail(bodyLine_, "the glow has no 'end'");
    if (!radius) fail(bodyLine_, "the glow has no 'radius'");
    if (!core) fail(bodyLine_, "the glow has no 'core'");
    if (!falloff) fail(bodyLine_, "the glow has no 'falloff'");
    // A core equal to the radius would make the fade below divide by zero.
    if (*core >= *radius) fail(seen["core"], "the core must be smaller than the radius");
    if (stops.size() < 2) fail(bodyLine_, "the glow needs at least two colour stops");
    if (stops.back().first != 1.0) fail(bodyLine_, "the last stop must be at 1");

    const double centre = kCellSize / 2.0;
    for (int y = 0; y < kCellSize; ++y) {
        for (int x = 0; x < kCellSize; ++x) {
            // The centre, 32, lies on the corner between four texels. Measuring from texel
            // centres, hence the 0.5, keeps the glow symmetric; the nearest texels are about 0.71
            // away.
            const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            if (distance >= *radius) continue;
            // Opaque core, then the opacity falls to nothing at the radius.
            double fade = std::max(0.0, (distance - *core) / (*radius - *core));
            // Rounds down to a band: with 4 steps a fade of 0.6 becomes 0.5, and a falloff of 2
            // then gives an opacity of 0.25, stored as 64. The last band is 0.75, not 1, so a
            // stepped glow can end in a visible rim.
            if (steps > 0) fade = std::floor(fade * steps) / steps;
            const double alpha = std::pow(1.0 - fade, *falloff);
            const uint8_t a = static_cast<uint8_t>(std::lround(alpha * 255.0));
            // Texels too faint to store keep the default transparent black.
            if (a == 0) continue;
            // The colour follows the distance alone, so the core stays the brightest part.
            double at = distance / *radius;
            if (steps > 0) at = std::floor(at * steps) / steps;
            size_t i = 1;
            while (i + 1 < stops.size() && stops[i].first < at) ++i;
            // The search has stopped at the first stop not below the position, or at the last one.
            // With stops at 0, 0.5 and 1, a position of 0.75 falls between the last two and gives
            // f = 0.5.
            const auto& [t0, c0] = stops[i - 1];
            const auto& [t1, c1] = stops[i];
            const double f = std::clamp((at - t0) / (t1 - t0), 0.0, 1.0);
            // The difference is taken as int, so a falling channel works: from 200 to 100 at 0.25
            // gives 175.
            auto mix = [f](uint8_t p, uint8_t q) {
                return static_cast<uint8_t>(std::lround(p + (q - p) * f));
            };
            image_.at(x, y) = Rgba{mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), a};
        }
    }
}

// Runs on the finished picture, so grids and glows obey the same rule. The edge texels nearest the
// centre are about 31.504 away, so a glow with a radius of 31.5 or less cannot touch the border; a
// larger one depends on how faint it is there.
void Parser::checkInsideCell() const {
    bool anyVisible = false;
    for (int y = 0; y < kCellSize; ++y) {
        for (int x = 0; x < kCellSize; ++x) {
            if (image_.at(x, y).a == 0) continue;
            anyVisible = true;
            // The outermost texels stay clear: a sample at the very edge of a cell then shows
            // nothing rather than a sliver of the neighbouring image.
            if (x == 0 || y == 0 || x == kCellSize - 1 || y == kCellSize - 1) {
                fail(bodyLine_, "the image reaches the edge of its cell (texel " +
                                    std::to_string(x) + ", " + std::to_string(y) +
                                    "); keep a transparent border");
            }
        }
    }
    if (!anyVisible) fail(bodyLine_, "the image is fully transparent");
}

}  // namespace

// The parser and its views last only for this expression; the returned image owns its data and
// keeps nothing of the text.
CellImage parseSource(std::string_view text, const std::string& name) {
    return Parser(text, name).parse();
}

CellImage loadSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parseSource(text.str(), path);
}

}  // namespace zt::atlas
