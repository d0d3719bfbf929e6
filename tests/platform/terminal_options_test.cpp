// What the environment tells the terminal layer, and its clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/terminal_state.h"

namespace {

// Runs tables of inputs through the platform functions that choose the terminal encoder's options,
// renumber console colours and pick a cursor report out of typed bytes, and times one sleep. The
// environment's values are handed in, as arguments or through a lookup function, so the tests set
// no process variables. A terminal's kind is settled in two steps: terminalEnvironment reads the
// variables through the lookup, then withTerminalKind applies the result to options that already
// exist. The tables label their failures, so a wrong row can be found from the message.
struct EnvironmentCase {
    const char* colorTerm;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    platform::ColorMode mode;
    bool unicode;
};

TEST(TerminalOptions, ColourAndGlyphsFollowTheEnvironment) {
    using platform::ColorMode;
    // A null pointer is a variable that is not set. The first of LC_ALL, LC_CTYPE and LANG with
    // any text in it decides the glyphs: with an empty LC_ALL, LC_CTYPE "fr_FR.UTF-8" gives
    // unicode although LANG is "C".
    const EnvironmentCase cases[] = {
        {"truecolor", nullptr, nullptr, "en_US.UTF-8", ColorMode::TrueColor, true},
        {"24bit", nullptr, nullptr, "C.UTF-8", ColorMode::TrueColor, true},
        {"yes", nullptr, nullptr, "de_DE.utf8", ColorMode::Ansi16, true},
        {nullptr, nullptr, nullptr, nullptr, ColorMode::Ansi16, false},          // the C locale
        {nullptr, "C", nullptr, "en_US.UTF-8", ColorMode::Ansi16, false},        // LC_ALL wins
        {nullptr, "", "fr_FR.UTF-8", "C", ColorMode::Ansi16, true},              // empty means unset
        {nullptr, nullptr, "POSIX", "en_US.UTF-8", ColorMode::Ansi16, false},
        {nullptr, nullptr, nullptr, "en_GB.ISO-8859-1", ColorMode::Ansi16, false},
    };
    for (const EnvironmentCase& row : cases) {
        const platform::EncoderOptions options =
            platform::optionsFromEnvironment(row.colorTerm, row.lcAll, row.lcCtype, row.lang);
        EXPECT_EQ(options.colorMode, row.mode) << (row.colorTerm ? row.colorTerm : "(unset)");
        EXPECT_EQ(options.unicode, row.unicode) << (row.lang ? row.lang : "(unset)");
    }
}

TEST(TerminalOptions, FillsAndMovesFollowTheTerminalsKind) {
    using platform::Fills;
    constexpr Fills every = platform::kEveryFill;
    constexpr Fills none = platform::kNoFill;
    // By position the second member is insertedCells and the fourth is movedLines, so reordering
    // the members of Fills would silently change what these rows expect.
    constexpr Fills kitty{true, true, true, false};    // lines inserted and deleted come in uncoloured
    constexpr Fills konsole{true, false, true, true};  // characters inserted come in uncoloured
    // When several variables are set, a fill counts as coloured only if both terminals colour it:
    // kitty {1,1,1,0} with konsole {1,0,1,1} gives {1,0,1,0}. A multiplexer outranks the terminal
    // around it, so TMUX beside KITTY_WINDOW_ID still expects every fill, and STY beside it
    // expects none. Both multiplexers also turn moveCells off.
    const struct {
        const char* term;
        std::vector<std::pair<const char*, const char*>> variables;  // the rest of the environment
        Fills fills;
        bool moveCells;
    } cases[] = {
        {"xterm-256color", {}, every, true},
        {"xterm-kitty", {}, kitty, true},
        {"xterm-256color", {{"KITTY_WINDOW_ID", "1"}}, kitty, true},  // kitty under xterm's name
        {"xterm-256color", {{"KONSOLE_VERSION", "230805"}}, konsole, true},
        {"konsole-256color", {}, konsole, true},
        {"xterm-256color", {{"VTE_VERSION", "7200"}}, every, true},
        {"xterm-256color", {{"ALACRITTY_SOCKET", "/run/user/1000/Alacritty.sock"}}, every, true},
        {"xterm-256color", {{"ALACRITTY_LOG", "/tmp/Alacritty.log"}}, every, true},
        {"xterm-256color", {{"WT_SESSION", "0b9f6a1e"}}, every, true},
        {"xterm-256color", {{"TERM_PROGRAM", "iTerm.app"}}, every, true},
        {"xterm-256color", {{"KONSOLE_VERSION", "230805"}, {"KITTY_WINDOW_ID", "1"}}, Fills{true, false, true, false},
         true},  // one started from the other: neither's untrusted fill is trusted
        {"linux", {}, every, true},
        {"foot", {}, every, true},
        {"alacritty", {}, every, true},
        {"wezterm", {}, every, true},
        {"rxvt-unicode-256color", {}, every, true},
        {"st-256color", {}, every, true},
        {"vt100", {}, none, true},  // fills of unknown colour
        {nullptr, {}, none, true},
        {"vt100", {{"TERM_PROGRAM", "SomethingNew"}}, none, true},
        {"tmux-256color", {}, every, false},
        {"screen-256color", {{"TMUX", "/tmp/tmux-0/default,1,0"}}, every, false},  // tmux by its old name
        {"xterm-256color", {{"TMUX", "/tmp/tmux-0/default,1,0"}}, every, false},
        {"tmux-256color", {{"TMUX", "/tmp/tmux-0/default,1,0"}, {"KITTY_WINDOW_ID", "1"}}, every, false},  // in kitty
        {"screen-256color", {{"STY", "1234.pts-0.host"}}, none, false},
        {"xterm-256color", {{"STY", "1234.pts-0.host"}}, none, false},
        {"screen", {{"KITTY_WINDOW_ID", "1"}, {"STY", "1234.pts-0.host"}}, none, false},  // screen in kitty
        {"screen", {}, none, false},
        {"xterm", {{"TMUX", ""}, {"STY", ""}, {"KITTY_WINDOW_ID", ""}}, every, true},  // empty means unset
    };
    for (const auto& row : cases) {
        // A std::string must not be built from a null pointer, and one row has no TERM.
        std::string trace = row.term ? row.term : "(unset)";
        for (const auto& [name, value] : row.variables) {
            trace += std::string(" ") + name + "=" + value;
        }
        SCOPED_TRACE(trace);
        // Plays the part of getenv: TERM comes from its own field, other names from the row's
        // list, and a name found in neither is null. Names are compared as string_view because
        // comparing the bare pointers would compare addresses, not text.
        const platform::TerminalEnvironment environment = platform::terminalEnvironment([&](const char* name) {
            if (std::string_view(name) == "TERM") {
                return row.term;
            }
            for (const auto& [variable, value] : row.variables) {
                if (std::string_view(name) == variable) {
                    return value;
                }
            }
            // The cast keeps the lambda's return type the same in all its returns; a bare nullptr
            // has a type of its own and would not compile beside const char*.
            return static_cast<const char*>(nullptr);
        });
        platform::EncoderOptions before;
        // These two settings have nothing to do with the terminal's kind. They are set beforehand
        // so that the last two checks notice if withTerminalKind starts from fresh options instead
        // of the ones it was given.
        before.colorMode = platform::ColorMode::TrueColor;
        before.lineFeedMoves = true;
        const platform::EncoderOptions options = platform::withTerminalKind(before, environment);
        EXPECT_EQ(options.colouredFills.erased, row.fills.erased);
        EXPECT_EQ(options.colouredFills.insertedCells, row.fills.insertedCells);
        EXPECT_EQ(options.colouredFills.deletedCells, row.fills.deletedCells);
        EXPECT_EQ(options.colouredFills.movedLines, row.fills.movedLines);
        EXPECT_EQ(options.moveCells, row.moveCells);
        EXPECT_EQ(options.colorMode, platform::ColorMode::TrueColor) << "the rest is kept";
        EXPECT_TRUE(options.lineFeedMoves);
    }
}

// The conversion swaps bits 1 and 4 and leaves 2 and 8 alone: 3 (blue and green) becomes 6, and 9
// (bright blue) becomes 12. Swapping twice gives the first number back, so the table is its own
// inverse.
TEST(TerminalOptions, WindowsColourBitsBecomeAnsiColours) {
    // Windows: 1 blue, 2 green, 4 red; ANSI: 1 red, 2 green, 4 blue; 8 is intensity in both.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int color = 0; color < 16; ++color) {
        EXPECT_EQ(platform::ansiColor(color), expected[color]) << "console colour " << color;
    }
}

TEST(TerminalClock, SleepsAtLeastTheTimeAskedOnTheMonotonicClock) {
    const std::int64_t start = platform::monotonicMillis();
    platform::sleepMillis(20);
    // Only a lower bound is checked, since a busy system may wake the sleeper late. Rounding both
    // readings down to whole milliseconds could not make a full sleep look short: 0.9 to 20.9
    // reads as 0 and 20.
    const std::int64_t slept = platform::monotonicMillis() - start;
    EXPECT_GE(slept, 20);
}

}  // namespace

namespace {

TEST(CursorReport, IsTakenOutOfWhatWasTypedAroundIt) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<int> column;
        std::string left;
    };
    // A report is ESC [ row ; column R, and only its column is returned. In "dd", report, "d" the
    // 12 is dropped, 3 comes back and the keys close up to "ddd". Without a whole report the
    // result is nullopt and the bytes stay as they were, so an unfinished one can be completed by
    // later input.
    const Case cases[] = {
        {"alone, narrow", "\x1b[1;2R", 2, ""},
        {"alone, wide", "\x1b[1;3R", 3, ""},
        {"keys before and after", "dd\x1b[12;3Rd", 3, "ddd"},
        {"after an arrow key", "\x1b[A\x1b[1;2R", 2, "\x1b[A"},
        {"the first of two", "\x1b[1;2R\x1b[1;3R", 2, "\x1b[1;3R"},
        {"not yet whole", "\x1b[1;", std::nullopt, "\x1b[1;"},
        {"no row", "\x1b[;2R", std::nullopt, "\x1b[;2R"},
        {"another final byte", "\x1b[1;2H", std::nullopt, "\x1b[1;2H"},
        {"nothing", "", std::nullopt, ""},
    };
    for (const Case& row : cases) {
        // takeCursorReport edits the string it is given, so it gets a copy and the row stays
        // intact.
        std::string bytes = row.bytes;
        EXPECT_EQ(platform::takeCursorReport(bytes), row.column) << row.name;
        EXPECT_EQ(bytes, row.left) << row.name;
    }
}

}  // namespace
