// What the environment tells the terminal layer, and its clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/terminal_state.h"

namespace {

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
    const struct {
        const char* term;
        const char* tmux;
        const char* sty;
        bool colouredFills;
        bool moveCells;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, true, true},
        {"xterm-kitty", nullptr, nullptr, true, true},
        {"linux", nullptr, nullptr, true, true},
        {"foot", nullptr, nullptr, true, true},
        {"alacritty", nullptr, nullptr, true, true},
        {"wezterm", nullptr, nullptr, true, true},
        {"vt100", nullptr, nullptr, false, true},   // fills of unknown colour
        {"rxvt-unicode-256color", nullptr, nullptr, false, true},
        {nullptr, nullptr, nullptr, false, true},
        {"tmux-256color", nullptr, nullptr, true, false},
        {"screen-256color", "/tmp/tmux-0/default,1,0", nullptr, true, false},  // tmux by its old name
        {"xterm-256color", "/tmp/tmux-0/default,1,0", nullptr, true, false},
        {"screen-256color", nullptr, "1234.pts-0.host", false, false},
        {"xterm-256color", nullptr, "1234.pts-0.host", false, false},
        {"screen", nullptr, nullptr, false, false},
        {"xterm", "", "", true, true},  // empty means unset
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.term ? row.term : "(unset)") + (row.tmux ? " in tmux" : "") + (row.sty ? " in screen" : ""));
        platform::EncoderOptions before;
        before.colorMode = platform::ColorMode::TrueColor;
        before.lineFeedMoves = true;
        const platform::EncoderOptions options = platform::withTerminalKind(before, row.term, row.tmux, row.sty);
        EXPECT_EQ(options.colouredFills, row.colouredFills);
        EXPECT_EQ(options.moveCells, row.moveCells);
        EXPECT_EQ(options.colorMode, platform::ColorMode::TrueColor) << "the rest is kept";
        EXPECT_TRUE(options.lineFeedMoves);
    }
}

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
        std::string bytes = row.bytes;
        EXPECT_EQ(platform::takeCursorReport(bytes), row.column) << row.name;
        EXPECT_EQ(bytes, row.left) << row.name;
    }
}

}  // namespace
