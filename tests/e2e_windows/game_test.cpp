// The Windows game under wine in a pseudo-terminal: the start-up, its world on screen, a dig, a selection, Ctrl+C.
//
// wine's console host draws the program's console on the terminal with
// escape sequences, which the emulator reads as for the POSIX game. No
// faketime reaches a wine program, so the test learns the game's world from
// its progress lines: of the seconds between the launch and their showing,
// it takes the ones whose biome plan prints exactly those lines, and of
// their worlds the one the screen then shows. The draws are the Windows C
// runtime's, which this program carries (windows_rand.cpp).
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/panel.h"
#include "e2e_windows/wine.h"
#include "platform/console.h"
#include "support/fixed_world_game.h"
#include "support/pty_session.h"
#include "support/seeded_world.h"
#include "support/vterm_screen.h"
#include "worldgen/generate.h"

using namespace testing_support;

namespace {

// The first start of a fresh prefix takes seconds; later steps take well
// under one, but a loaded machine may take far longer.
constexpr Millis kStartDeadline{60000};
constexpr Millis kStepDeadline{20000};
// How often a wait looks at what shows no output: the terminal's modes.
constexpr Millis kRecheck{10};

constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kLastProgressLine = "Generating the underground...";

unsigned secondsNow() { return static_cast<unsigned>(std::time(nullptr)); }

// The start-up text as the screen shows it, from "GENERATING WORLD" to its last line.
struct ShownProgress {
    int firstRow = -1;
    std::vector<std::string> lines;
};

ShownProgress progressShown(const VtermScreen& screen) {
    ShownProgress shown;
    for (int row = 0; row < screen.rows(); ++row) {
        const std::string text = screen.rowText(row);
        if (shown.firstRow < 0 && text == "GENERATING WORLD") {
            shown.firstRow = row;
        }
        if (shown.firstRow >= 0) {
            shown.lines.push_back(text);
            if (text == kLastProgressLine) {
                return shown;
            }
        }
    }
    return ShownProgress{};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The seeds in [first, last] whose biome plan prints exactly `lines`.
std::vector<unsigned> seedsPrinting(const std::vector<std::string>& lines, unsigned first, unsigned last) {
    std::vector<unsigned> seeds;
    for (unsigned seed = first; seed <= last; ++seed) {
        std::srand(seed);
        if (progressLines(planBiomes()) == lines) {
            seeds.push_back(seed);
        }
    }
    return seeds;
}

TEST(WindowsRand, IsTheWindowsRuntimesGeneratorForTheGameLibraryToo) {
    // The runtime's first draws after srand(1), as Windows programs have always seen them.
    std::srand(1);
    for (const int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}) {
        EXPECT_EQ(std::rand(), expected);
    }
    // The game library draws from it too: its plan for a seed is the one
    // made from the runtime's generator here.
    for (const unsigned seed : {0u, 1u, 1767323045u}) {
        std::uint32_t state = seed;
        const std::vector<Biome> expected = planBiomesFrom([&] {
            state = state * 214013u + 2531011u;
            return static_cast<int>((state >> 16) & 0x7FFFu);
        });
        std::srand(seed);
        const std::vector<Biome> plan = planBiomes();
        ASSERT_EQ(plan.size(), expected.size()) << "seed " << seed;
        for (std::size_t n = 0; n < plan.size(); ++n) {
            EXPECT_EQ(plan[n].kind, expected[n].kind) << "seed " << seed << ", biome " << n + 1;
            EXPECT_EQ(plan[n].width, expected[n].width) << "seed " << seed << ", biome " << n + 1;
        }
    }
}

class WineGame : public ::testing::Test {
protected:
    void SetUp() override {
        const WineSetup& wine = wineSetup();
        if (wine.exe.empty()) {
            GTEST_SKIP() << "set STRATA_WINDOWS_EXE to a 64-bit strata.exe to run the Windows game under wine "
                            "(STRATA_WINE: wine's 64-bit loader, default /usr/lib/wine/wine64)";
        }
    }

    // Starts the game in a terminal of that size; wine's console takes the
    // terminal's size at its start and keeps it.
    void launch(int columns = platform::kConsoleColumns, int rows = platform::kConsoleRows) {
        const WineSetup& wine = wineSetup();
        PtyOptions options;
        options.command = {wine.loader, wine.exe};
        options.columns = columns;
        options.rows = rows;
        launched_ = secondsNow();
        game_ = std::make_unique<FixedWorldGame>(options, kWineConsoleRendering);
    }

    FixedWorldGame& game() { return *game_; }
    PtySession& session() { return game_->session(); }

    // Waits for the whole start-up text and finds the seconds whose plan prints it.
    ::testing::AssertionResult readProgress() {
        if (!session().waitFor([&] { return session().screen().contains(kLastProgressLine); }, kStartDeadline)) {
            const std::optional<ProgramEnd> end = session().waitForEnd(Millis{0});
            return ::testing::AssertionFailure() << "no progress lines" << (end ? "; the game " + describe(*end) : "")
                                                 << "; the terminal shows:\n"
                                                 << session().screen().text();
        }
        // The game read the clock after the launch and before it printed these.
        const unsigned first = launched_ - 1;
        const unsigned last = secondsNow() + 1;
        progress_ = progressShown(session().screen());
        seeds_ = seedsPrinting(progress_.lines, first, last);
        if (seeds_.empty()) {
            return ::testing::AssertionFailure() << "no second from " << first << " to " << last
                                                 << " has a plan that prints:\n"
                                                 << joined(progress_.lines) << "the terminal shows:\n"
                                                 << session().screen().text();
        }
        // wine's console host takes the terminal's keys one by one only once
        // the game first reads its input; a key typed before that goes through
        // the terminal's line editing, where Enter becomes a line feed, which
        // the host reads as Ctrl+J and no Enter.
        const auto readingKeys = [&] { return (session().modes().c_lflag & ICANON) == 0; };
        if (!session().waitFor(readingKeys, kStepDeadline, kRecheck)) {
            return ::testing::AssertionFailure() << "the terminal never left line editing: "
                                                 << describeModes(session().modes());
        }
        return ::testing::AssertionSuccess();
    }

    // Presses Enter and waits for the world of one of the seeds to show, the
    // player landed at its start column; it must be the world of just one.
    ::testing::AssertionResult enterTheWorld() {
        ::testing::AssertionResult started = game().passStartup(kStepDeadline);
        if (!started) {
            return started;
        }
        struct Candidate {
            unsigned seed;
            std::unique_ptr<World> world;
            int landedRow;
        };
        std::vector<Candidate> candidates;
        for (const unsigned seed : seeds_) {
            std::unique_ptr<World> world = seededWorld(seed);
            const int row = restingRow(*world, kPlayerStartColumn, kPlayerStartRow);
            candidates.push_back({seed, std::move(world), row});
        }
        const auto shows = [&](const Candidate& candidate) {
            return viewportShows(game().screen(), *candidate.world, kPlayerStartColumn, candidate.landedRow) &&
                   panelShows(game().screen(), PanelState{}, game().rendering());
        };
        const auto anyShown = [&] {
            for (const Candidate& candidate : candidates) {
                if (shows(candidate)) {
                    return true;
                }
            }
            return false;
        };
        if (!session().waitFor(anyShown, kStepDeadline)) {
            const Candidate& first = candidates.front();
            ::testing::AssertionResult viewport =
                viewportShows(game().screen(), *first.world, kPlayerStartColumn, first.landedRow);
            return ::testing::AssertionFailure()
                   << "the screen shows the world of none of the " << candidates.size()
                   << " seconds whose plan the game printed; for " << first.seed << ": "
                   << (viewport ? panelShows(game().screen(), PanelState{}, game().rendering()) : viewport)
                          .message()
                   << "\nthe terminal shows:\n"
                   << game().screen().text();
        }
        std::vector<Candidate*> shown;
        for (Candidate& candidate : candidates) {
            if (shows(candidate)) {
                shown.push_back(&candidate);
            }
        }
        if (shown.size() != 1) {
            return ::testing::AssertionFailure() << "the screen fits the worlds of " << shown.size()
                                                 << " seconds: the test cannot tell which world the game holds";
        }
        game().world = std::move(shown.front()->world);
        game().playerX = kPlayerStartColumn;
        game().playerY = shown.front()->landedRow;
        return ::testing::AssertionSuccess();
    }

    ShownProgress progress_;
    std::vector<unsigned> seeds_;

private:
    unsigned launched_ = 0;
    std::unique_ptr<FixedWorldGame> game_;
};

TEST_F(WineGame, PrintsOneProgressLinePerBiomeOfItsPlanThenWaitsForEnter) {
    launch();
    ASSERT_TRUE(readProgress());
    const VtermScreen& screen = game().screen();
    const int lastRow = progress_.firstRow + static_cast<int>(progress_.lines.size()) - 1;
    EXPECT_GE(progress_.lines.size(), 5u) << "at least three biomes fill the world's width";
    EXPECT_EQ(screen.rowText(lastRow + 1), "") << "nothing printed after the last progress line";
    // The cursor waits at the end of the last line, on the ordinary screen, and no game screen yet.
    EXPECT_EQ(screen.cursorRow(), lastRow);
    EXPECT_EQ(screen.cursorColumn(), static_cast<int>(kLastProgressLine.size()));
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_FALSE(game().gameScreenShown());

    session().write("\r");
    EXPECT_TRUE(session().waitFor([&] { return game().gameScreenShown(); }, kStepDeadline)) << screen.text();
}

TEST_F(WineGame, ShowsItsWorldAndThePanelThenDigsWithAnArrowAndSelectsWithADigit) {
    launch();
    ASSERT_TRUE(readProgress());
    ASSERT_TRUE(enterTheWorld());
    World& world = *game().world;
    const int x = game().playerX;
    int& y = game().playerY;
    PanelState& panel = game().panel;

    // The block under the player goes into the inventory; the player drops into its cell.
    const auto dug = static_cast<BlockType>(world.getBlock(x, y - 1));
    ASSERT_GE(dug, Stone) << "the player stands on a block";
    session().write(kDown);
    world.setBlock(x, y - 1, Air);
    panel.counts[dug] = 1;
    y = restingRow(world, x, y);
    ASSERT_TRUE(game().waitForScreen(kStepDeadline)) << "after digging " << blockName(dug);

    // A digit selects its kind (0 the tenth); the marker follows.
    ASSERT_LE(dug, 9) << "the dug kind has a digit of its own";
    const struct {
        char key;
        int selected;
    } selections[] = {{static_cast<char>('0' + dug), dug}, {'0', 10}, {'4', Snow}};
    for (const auto& selection : selections) {
        session().write(std::string(1, selection.key));
        panel.selected = selection.selected;
        ASSERT_TRUE(game().waitForScreen(kStepDeadline)) << "after pressing " << selection.key;
    }
}

TEST_F(WineGame, CtrlCEndsTheGameAndLeavesTheTerminalAsItWasFound) {
    launch();
    ASSERT_TRUE(readProgress());
    ASSERT_TRUE(enterTheWorld());
    EXPECT_FALSE(game().screen().cursorVisible()) << "the game's screen hides the cursor";

    session().write("\x03");
    const auto end = session().waitForEnd(kStepDeadline);
    ASSERT_TRUE(end.has_value()) << "the game did not end; the terminal shows:\n" << game().screen().text();
    EXPECT_EQ(*end, exitedWith(kControlExitStatus)) << describe(*end);
    EXPECT_TRUE(terminalPutBack(session(), kStepDeadline));
}

// A console of 80 x 24 shows the whole game: the window and the panel from
// its first row to its last, nothing shifted by the model's unused 25th row.
TEST_F(WineGame, AConsoleOfEightyByTwentyFourShowsTheWholeGame) {
    launch(platform::kMinimumColumns, platform::kMinimumRows);
    ASSERT_TRUE(readProgress());
    ASSERT_TRUE(enterTheWorld());
    const VtermScreen& screen = game().screen();
    EXPECT_EQ(screen.spanText(0, kPanelColumn, platform::kConsoleColumns - kPanelColumn), " Health: 100");
    EXPECT_EQ(screen.spanText(platform::kMinimumRows - 1, kPanelColumn, platform::kConsoleColumns - kPanelColumn),
              " Ctrl+C - Quit");
}

// A smaller console shows what size the game needs, and the size it has,
// instead of a game cut off at its edges.
TEST_F(WineGame, ASmallerConsoleShowsTheSizeTheGameNeeds) {
    launch(70, 20);
    ASSERT_TRUE(readProgress());
    session().write("\r");
    const auto message = [&] {
        return session().screen().contains("Strata needs a terminal of at least 80 x 24.") &&
               session().screen().contains("This one is 70 x 20.");
    };
    EXPECT_TRUE(session().waitFor(message, kStepDeadline)) << session().screen().text();
    EXPECT_FALSE(session().screen().contains("Health")) << "no part of the game is drawn";

    session().write("\x03");
    ASSERT_TRUE(session().waitForEnd(kStepDeadline).has_value()) << "Ctrl+C did not end the game at the message";
    EXPECT_TRUE(terminalPutBack(session(), kStepDeadline));
}

}  // namespace
