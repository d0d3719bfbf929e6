// The game in the environments players bring: TERM, COLORTERM, the locale, a missing terminal, a terminal that goes away.
//
// Any world will do here (no faketime, so these run in every build): the
// player always starts at column 5, which the window shows at screen
// column 5, and on row 12 while it stands anywhere above row 10.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game_screen.h"
#include "support/fixed_world_game.h"
#include "support/pty_session.h"
#include "support/vterm_screen.h"

using namespace testing_support;

namespace {

constexpr char32_t kFace = U'\u263B';

PtyOptions strataWith(EnvironmentChanges environment, int columns = 80, int rows = 25) {
    PtyOptions options;
    options.command = {STRATA_BINARY};
    options.columns = columns;
    options.rows = rows;
    options.environment = std::move(environment);
    return options;
}

void endWithSigterm(PtySession& session) {
    session.sendSignal(SIGTERM);
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not end";
    EXPECT_EQ(describe(*end), describe(killedBy(SIGTERM)));
    EXPECT_TRUE(terminalRestored(session));
}

// --- TERM ------------------------------------------------------------------

TEST(TermVariable, ADumbTerminalIsRefusedWithOneLineAndStatus2BeforeAnythingElse) {
    PtySession session(strataWith({{"TERM", "dumb"}}));
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not end; the terminal shows:\n" << session.screen().text();
    EXPECT_EQ(describe(*end), describe(exitedWith(2)));
    // Standard error is the terminal here; the terminal turns its line end into CR LF.
    EXPECT_EQ(session.output(),
              "strata: this terminal (TERM=dumb) cannot draw the game; run it in a terminal emulator such as xterm\r\n");
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart()));
}

struct TermCase {
    const char* name;
    std::optional<std::string> term;
};
void PrintTo(const TermCase& row, std::ostream* out) { *out << row.name; }

class PlayableTerm : public ::testing::TestWithParam<TermCase> {};

TEST_P(PlayableTerm, RunsTheGameAsUsual) {
    PtySession session(strataWith({{"TERM", GetParam().term}}));
    ASSERT_TRUE(reachPlayer(session));
    EXPECT_EQ(session.screen().cell(kPlayerColumn, kPlayerRow).glyph, kFace);
    endWithSigterm(session);
}

INSTANTIATE_TEST_SUITE_P(Terms, PlayableTerm,
                         ::testing::Values(TermCase{"Unset", std::nullopt}, TermCase{"Empty", std::string()},
                                           TermCase{"Linux", std::string("linux")}),
                         [](const ::testing::TestParamInfo<TermCase>& row) { return std::string(row.param.name); });

// --- Not a terminal ----------------------------------------------------------

struct Redirection {
    const char* name;
    const char* shell;  // the game started by sh, $0 being its path
};
void PrintTo(const Redirection& row, std::ostream* out) { *out << row.name; }

class HalfATerminal : public ::testing::TestWithParam<Redirection> {};

// Only one of standard input and output redirected: standard error still
// reaches the player's terminal with the reason.
TEST_P(HalfATerminal, IsRefusedWithOneLineOnTheTerminalAndStatus2) {
    PtyOptions options;
    options.command = {"/bin/sh", "-c", GetParam().shell, STRATA_BINARY};
    PtySession session(options);
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not end; the terminal shows:\n" << session.screen().text();
    EXPECT_EQ(describe(*end), describe(exitedWith(2)));
    EXPECT_EQ(session.output(), "strata: standard input and output must be a terminal\r\n");
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart()));
}

INSTANTIATE_TEST_SUITE_P(Redirections, HalfATerminal,
                         ::testing::Values(Redirection{"InputFromAFile", "exec \"$0\" </dev/null"},
                                           Redirection{"OutputToAFile", "exec \"$0\" >/dev/null"}),
                         [](const ::testing::TestParamInfo<Redirection>& row) { return std::string(row.param.name); });

// --- COLORTERM ---------------------------------------------------------------

struct ColorCase {
    const char* name;
    std::optional<std::string> colorTerm;
    bool trueColor;
};
void PrintTo(const ColorCase& row, std::ostream* out) { *out << row.name; }

class ColorTermVariable : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTermVariable, Picks24BitPaletteColoursOnlyWhenItSaysSo) {
    const ColorCase& row = GetParam();
    PtySession session(strataWith({{"COLORTERM", row.colorTerm}}));
    ASSERT_TRUE(reachPlayer(session));

    // The top-left cell is sky: the console's bright cyan, exactly #00FFFF in 24-bit colour.
    const TermColor sky = row.trueColor ? TermColor::rgb(0x00, 0xFF, 0xFF) : ansiOf(11);
    EXPECT_EQ(describe(session.screen().cell(0, 0).background), describe(sky));
    const TermColor::Kind kind = row.trueColor ? TermColor::Kind::Rgb : TermColor::Kind::Indexed;
    for (int y = 0; y < session.screen().rows(); ++y) {
        for (int x = 0; x < session.screen().columns(); ++x) {
            const TermCell cell = session.screen().cell(x, y);
            ASSERT_EQ(cell.background.kind, kind) << "cell (" << x << ", " << y << ")";
            if (cell.glyph != U' ') {  // a blank's foreground shows nowhere, so none is sent for it
                ASSERT_EQ(cell.foreground.kind, kind) << "cell (" << x << ", " << y << ")";
            }
        }
    }
    const bool sent24Bit = session.output().find("38;2;") != std::string::npos ||
                           session.output().find("48;2;") != std::string::npos;
    EXPECT_EQ(sent24Bit, row.trueColor);
    endWithSigterm(session);
}

INSTANTIATE_TEST_SUITE_P(
    ColorTerms, ColorTermVariable,
    ::testing::Values(ColorCase{"Unset", std::nullopt, false}, ColorCase{"Truecolor", std::string("truecolor"), true},
                      ColorCase{"TwentyFourBit", std::string("24bit"), true},
                      ColorCase{"SomethingElse", std::string("yes"), false}),
    [](const ::testing::TestParamInfo<ColorCase>& row) { return std::string(row.param.name); });

// --- The locale ----------------------------------------------------------------

struct LocaleCase {
    const char* name;
    EnvironmentChanges environment;
    bool unicode;
};
void PrintTo(const LocaleCase& row, std::ostream* out) { *out << row.name; }

class Locale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Locale, DrawsUnicodeGlyphsOnlyInAUtf8Locale) {
    const LocaleCase& row = GetParam();
    PtySession session(strataWith(row.environment));
    ASSERT_TRUE(reachPlayer(session));
    const std::string legend = session.screen().spanText(3, 60, 20);
    if (row.unicode) {
        EXPECT_EQ(session.screen().cell(kPlayerColumn, kPlayerRow).glyph, kFace);
        EXPECT_EQ(legend, " \u2191\u2193\u2190\u2192 - Blocks");
    } else {
        EXPECT_EQ(session.screen().cell(kPlayerColumn, kPlayerRow).glyph, U'@');
        EXPECT_EQ(legend, " ^v<> - Blocks");  // up, down, left, right
        const std::string& output = session.output();
        const auto nonAscii = std::find_if(output.begin(), output.end(),
                                           [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
        EXPECT_EQ(nonAscii, output.end()) << "a byte beyond ASCII at " << (nonAscii - output.begin());
    }
    endWithSigterm(session);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Locale,
    ::testing::Values(LocaleCase{"NothingSet", {{"LANG", std::nullopt}}, false},
                      LocaleCase{"LangC", {{"LANG", "C"}}, false},
                      LocaleCase{"LcAllCOverridesLang", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, false},
                      LocaleCase{"LcCtypeUtf8OverridesLang", {{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, true},
                      LocaleCase{"LowerCaseUtf8", {{"LANG", "en_US.utf8"}}, true}),
    [](const ::testing::TestParamInfo<LocaleCase>& row) { return std::string(row.param.name); });

// --- Ambiguous-width characters ---------------------------------------------------

// The emulator's cursor position report as a terminal that draws the game's
// probe character two columns wide would give it: one column further on.
std::string widened(const std::string& replies) {
    const std::size_t semicolon = replies.find(';');
    const std::size_t end = replies.find('R', semicolon);
    if (semicolon == std::string::npos || end == std::string::npos) {
        return replies;
    }
    const int column = std::stoi(replies.substr(semicolon + 1, end - semicolon - 1));
    return replies.substr(0, semicolon + 1) + std::to_string(column + 1) + replies.substr(end);
}

struct WidthCase {
    const char* name;
    std::function<std::string(const std::string&)> answer;  // empty: the emulator's own (narrow)
    bool wide;
};
void PrintTo(const WidthCase& row, std::ostream* out) { *out << row.name; }

class AmbiguousWidth : public ::testing::TestWithParam<WidthCase> {};

// Keys typed while the game waits for the answer, on both sides of it, stay
// keys in their order: kind 2 selected, then kind 3 (whose line is row 8).
TEST_P(AmbiguousWidth, IsMeasuredOnceAndDrawnNarrowWhereTheTerminalDrawsItWide) {
    PtyOptions options = strataWith({});
    int asked = 0;
    options.answerQueries = [&](const std::string& replies) {
        ++asked;
        const std::string answer = GetParam().answer ? GetParam().answer(replies) : replies;
        return "2" + answer + "3";
    };
    PtySession session(std::move(options));
    ASSERT_TRUE(reachPlayer(session));
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(8).find('<') != std::string::npos; }))
        << session.screen().text();
    EXPECT_EQ(session.screen().rowText(7).find('<'), std::string::npos) << "kind 3 was selected before kind 2";
    const std::u32string legend = GetParam().wide ? U"^v<>" : U"\u2191\u2193\u2190\u2192";
    for (int at = 0; at < 4; ++at) {
        EXPECT_EQ(session.screen().cell(61 + at, 3).glyph, legend[static_cast<std::size_t>(at)]) << "arrow " << at;
    }
    EXPECT_EQ(session.screen().cell(kPlayerColumn, kPlayerRow).glyph, kFace) << "the face is narrow everywhere";
    EXPECT_EQ(asked, 1);
    endWithSigterm(session);
}

INSTANTIATE_TEST_SUITE_P(Answers, AmbiguousWidth,
                         ::testing::Values(WidthCase{"Narrow", nullptr, false}, WidthCase{"Wide", widened, true},
                                           WidthCase{"Never", [](const std::string&) { return std::string(); }, false}),
                         [](const ::testing::TestParamInfo<WidthCase>& row) { return std::string(row.param.name); });

// --- The terminal going away ---------------------------------------------------

// A hang-up with SIGHUP ignored (as under nohup) at the waits that do not read
// the keyboard: the end of input alone must end the game, not leave it spinning.
TEST(TerminalGone, AtTheStartUpWaitForEnterEndsTheGame) {
    PtyOptions options = strataWith({});
    options.ignoreHangup = true;
    PtySession session(options);
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains("Generating the underground..."); }));
    session.hangUp();
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game went on after its terminal closed";
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
}

TEST(TerminalGone, WhileTheSizeMessageWaitsForAResizeEndsTheGame) {
    PtyOptions options = strataWith({}, 70, 20);
    options.ignoreHangup = true;
    PtySession session(options);
    session.write("\r");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains("70 x 20"); })) << session.screen().text();
    session.hangUp();
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game went on after its terminal closed";
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
}

}  // namespace
