// The filling terminal: sequences that fill cells are wrapped in colours the fills must not be trusted for.
#include "support/fill_terminal.h"

#include "platform/cp437.h"

#include <cstdlib>
#include <cstdint>
#include <vector>

namespace testing_support {

namespace {

// Rewrites a byte stream on its way to an emulated screen so that fills never pick up a colour by
// luck, then checks that screen against a model of console cells. Colour sequences pass through
// unchanged but are remembered, because each fill is preceded by a deliberately odd colour and
// followed by a restore of the remembered ones. State carries over between calls: the two current
// colours and any escape sequence cut off at the end of the input. The comparison reads only the
// finished screen, so everything must be fed first.
constexpr std::string_view kFills = "@PXKMLJ";  // ICH DCH ECH EL IL DL ED
constexpr std::string_view kUntrustedForeground = "38;5;201";

// Keeps empty parts: "1;;4" gives "1", "" and "4", and an empty string gives one empty part, so a
// bare ESC[m still reaches the reset case in trackColors.
std::vector<std::string> splitParameters(std::string_view parameters) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = parameters.find(';', start);
        parts.emplace_back(parameters.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Whether the fill of the sequence ending in `final` takes the current background.
bool colouredFill(const platform::Fills& coloured, char final) {
    switch (final) {
        case '@':
            return coloured.insertedCells;
        case 'P':
            return coloured.deletedCells;
        case 'L':
        case 'M':
            return coloured.movedLines;
        default:
            return coloured.erased;
    }
}

}  // namespace

// Stores colours as parameter text, not numbers, so feed can replay them verbatim. An empty string
// means the default colour.
void FillTerminal::trackColors(std::string_view parameters) {
    const std::vector<std::string> parts = splitParameters(parameters);
    for (std::size_t at = 0; at < parts.size(); ++at) {
        const int code = parts[at].empty() ? 0 : std::atoi(parts[at].c_str());
        if (code == 0) {
            foreground_.clear();
            // Extended colours must be caught before the range tests below, since 38 and 48 fall
            // inside those ranges.
            background_.clear();
        } else if (code == 38 || code == 48) {
            // Form 5 takes three parts (38;5;n), otherwise five (38;2;r;g;b).
            const std::size_t length = at + 1 < parts.size() && parts[at + 1] == "5" ? 3 : 5;
            std::string& color = code == 38 ? foreground_ : background_;
            color.clear();
            for (std::size_t part = at; part < at + length && part < parts.size(); ++part) {
                color += (part == at ? "" : ";") + parts[part];
            }
            // Skips the colour's own arguments; the loop adds the last step. In "38;5;44" the 44
            // would otherwise be taken for a background.
            at += length - 1;
        } else if ((code >= 30 && code <= 39) || (code >= 90 && code <= 97)) {
            foreground_ = code == 39 ? "" : parts[at];
        } else if ((code >= 40 && code <= 49) || (code >= 100 && code <= 107)) {
            background_ = code == 49 ? "" : parts[at];
        }
    }
}

void FillTerminal::feed(std::string_view bytes) {
    // A sequence split between two calls is joined here before scanning, so callers may cut the
    // stream anywhere.
    std::string input = pending_ + std::string(bytes);
    pending_.clear();
    std::string output;
    std::size_t at = 0;
    while (at < input.size()) {
        if (input[at] != '\x1b') {
            output += input[at++];
            continue;
        }
        if (at + 1 >= input.size()) {
            pending_ = input.substr(at);
            break;
        }
        if (input[at + 1] != '[') {
            output += input.substr(at, 2);
            at += 2;
            continue;
        }
        std::size_t end = at + 2;
        // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7E ends the sequence.
        while (end < input.size() && !(input[end] >= 0x40 && input[end] <= 0x7E)) {
            ++end;
        }
        if (end >= input.size()) {
            pending_ = input.substr(at);
            break;
        }
        const std::string sequence = input.substr(at, end + 1 - at);
        const char final = input[end];
        const bool privateMode = sequence.size() > 2 && sequence[2] == '?';
        if (final == 'm') {
            trackColors(std::string_view(sequence).substr(2, sequence.size() - 3));
            output += sequence;
        } else if (!privateMode && kFills.find(final) != std::string_view::npos) {
            output += "\x1b[";
            output += kUntrustedForeground;
            // Where the terminal is not meant to colour this kind of fill, 49 forces the default
            // background; otherwise the current one stays in effect.
            output += colouredFill(coloured_, final) ? "m" : ";49m";
            output += sequence;
            // The leading 0 drops the odd foreground and any forced background, so a default
            // colour needs no code of its own. With "31" and "44" remembered this sends
            // ESC[0;31;44m.
            output += "\x1b[0";
            for (const std::string* color : {&foreground_, &background_}) {
                if (!color->empty()) {
                    output += ';' + *color;
                }
            }
            output += 'm';
        } else {
            output += sequence;
        }
        at = end + 1;
    }
    screen_.feed(output);
}

namespace {

// Windows colour bits (1 blue, 2 green, 4 red, 8 bright) as ANSI colour numbers (1 red, 4 blue).
constexpr int kAnsiOfConsoleColor[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// consoleColor must be 0 to 15, as it indexes a table in both modes.
TermColor expectedColor(int consoleColor, platform::ColorMode mode) {
    if (mode == platform::ColorMode::Ansi16) {
        return TermColor::indexed(kAnsiOfConsoleColor[consoleColor]);
    }
    const platform::Rgb& rgb = platform::kConsolePalette[static_cast<std::size_t>(consoleColor)];
    return TermColor::rgb(rgb.red, rgb.green, rgb.blue);
}

}  // namespace

::testing::AssertionResult showsCells(const VtermScreen& screen, const platform::ConsoleCells& cells, int rows,
                                      platform::ColorMode mode, bool unicode) {
    // cells must hold at least the given number of full rows, stored row by row.
    int mismatches = 0;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < platform::kConsoleColumns; ++column) {
            const platform::ConsoleCell model = cells[static_cast<std::size_t>(row * platform::kConsoleColumns + column)];
            const TermCell shown = screen.cell(column, row);
            const char32_t glyph = unicode ? platform::glyphToUnicode(model.glyph)
                                           : static_cast<char32_t>(platform::glyphToAscii(model.glyph));
            // The low four bits are the foreground, the high four the background: 0x1E is colour
            // 14 on colour 1, or ANSI 11 on 4.
            const TermColor foreground = expectedColor(model.attribute & 0x0F, mode);
            const TermColor background = expectedColor(model.attribute >> 4, mode);
            // A blank cell shows no foreground, so only its glyph and background have to match.
            const bool blank = model.glyph == 0 || model.glyph == ' ';
            if (shown.glyph != glyph || (!blank && shown.foreground != foreground) || shown.background != background) {
                // Details stop after five cells to keep the message readable, but counting goes on
                // for the total.
                if (++mismatches <= 5) {
                    result << "\n(" << column << ", " << row << "): model glyph " << int{model.glyph} << " attribute "
                           << int{model.attribute} << ", expected U+" << std::hex << std::uint32_t{glyph} << std::dec
                           << " " << describe(foreground) << " on " << describe(background) << ", shown U+"
                           << std::hex << std::uint32_t{shown.glyph} << std::dec << " " << describe(shown.foreground)
                           << " on " << describe(shown.background);
                }
            }
        }
    }
    if (mismatches == 0) {
        return ::testing::AssertionSuccess();
    }
    return result << "\n" << mismatches << " cells differ";
}

}  // namespace testing_support
