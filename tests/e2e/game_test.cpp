// The real game in a pseudo-terminal under a fixed clock: the start-up, the world on screen, a scripted game, resizes, 80 x 24 to a fatal fall and back.
//
// faketime starts the game at a fixed instant, so the game makes the world
// that seededWorld() makes for that instant's seconds: the test knows every
// block the screen must show. faketime cannot run binaries built with
// AddressSanitizer (it deadlocks), so these run on the plain build only.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/death.h"
#include "console/viewport.h"
#include "platform/screen/screen_encoder.h"
#include "support/fixed_world_game.h"
#include "support/pty_session.h"
#include "support/vterm_screen.h"
#include "worldgen/generate.h"

using namespace testing_support;

namespace {

// Arrow keys as an xterm sends them.
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";
constexpr char kIdleKey = 'x';  // no game key: used up in its frame and ignored

class FixedWorld : public ::testing::Test {
protected:
    void SetUp() override {
        if (STRATA_SANITIZED) {
            GTEST_SKIP() << "faketime deadlocks binaries built with AddressSanitizer";
        }
        ASSERT_TRUE(faketimeAvailable()) << "faketime is needed (scripts/install-test-deps.sh installs it)";
        game_ = std::make_unique<FixedWorldGame>(STRATA_BINARY, platform::kConsoleColumns, terminalRows(),
                                                 sizeSaid());
    }

    virtual int terminalRows() const { return platform::kConsoleRows; }
    // False: the terminal answers 0 x 0 when asked its size.
    virtual bool sizeSaid() const { return true; }

    FixedWorldGame& game() { return *game_; }

    // Past the start-up and onto the ground: the player falls from its start and lands.
    ::testing::AssertionResult land() {
        ::testing::AssertionResult started = game().passStartup();
        if (!started) {
            return started;
        }
        game().playerY = restingRow(*game().world, game().playerX, game().playerY);
        return game().waitForScreen();
    }

    // Digs the cell (dx, dy) from the player with `arrows`: the block goes into
    // the inventory, and the player drops into whatever opened below it.
    ::testing::AssertionResult dig(std::string_view arrows, int dx, int dy) {
        World& world = *game().world;
        const int x = game().playerX + dx;
        const int y = game().playerY + dy;
        const auto kind = static_cast<BlockType>(world.getBlock(x, y));
        if (kind == Air) {
            return ::testing::AssertionFailure() << "nothing to dig at (" << x << ", " << y << ")";
        }
        game().session().write(arrows);
        world.setBlock(x, y, Air);
        ++game().panel.counts[kind];
        game().playerY = restingRow(world, game().playerX, game().playerY);
        return game().waitForScreen() << "after digging (" << x << ", " << y << ")";
    }

    ::testing::AssertionResult select(int kind) {
        game().session().write(std::to_string(kind % 10));  // 0 selects the tenth kind
        game().panel.selected = kind;
        return game().waitForScreen() << "after selecting " << blockName(static_cast<BlockType>(kind));
    }

    // One step up a pillar of the selected kind: a jump, and at its top the
    // cell two rows above the start filled, which the player lands on. Idle
    // codes pace it a frame each: first the last landing settles (a jump
    // needs it), then the aim waits for the top of the jump.
    ::testing::AssertionResult climbOneStep() {
        World& world = *game().world;
        const int x = game().playerX;
        const int y = game().playerY;
        const int kind = game().panel.selected;
        for (int above = 1; above <= 3; ++above) {
            if (world.getBlock(x, y + above) != Air) {
                return ::testing::AssertionFailure() << "no room to jump at (" << x << ", " << y + above << ")";
            }
        }
        if (game().panel.counts[static_cast<std::size_t>(kind)] == 0) {
            return ::testing::AssertionFailure() << "no " << blockName(static_cast<BlockType>(kind)) << " left";
        }
        game().session().write(std::string(5, kIdleKey) + " " + std::string(5, kIdleKey) + std::string(kDown));
        world.setBlock(x, y + 2, static_cast<BlockType>(kind));
        --game().panel.counts[static_cast<std::size_t>(kind)];
        game().playerY = y + 3;
        return game().waitForScreen() << "after climbing from row " << y;
    }

private:
    std::unique_ptr<FixedWorldGame> game_;
};

// The size most terminals, tmux and ssh logins open at: one row fewer than
// the console. Also the size a terminal that does not say its own (a serial
// console) is taken to have, and nearly always has.
class FixedWorldIn80x24 : public FixedWorld, public ::testing::WithParamInterface<bool> {
protected:
    int terminalRows() const override { return platform::kMinimumRows; }
    bool sizeSaid() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Sizes, FixedWorldIn80x24, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "Said" : "NotSaid");
                         });

// The rows of the world the screen showed the player on, frame after frame:
// the output replayed into a fresh emulator, looked at after each whole frame.
std::vector<int> playerRowsFrameByFrame(const std::string& output, const World& world, int x,
                                        const std::vector<int>& candidates) {
    VtermScreen replay(platform::kConsoleColumns, platform::kConsoleRows);
    std::vector<int> rows;
    std::size_t from = 0;
    for (std::size_t end = output.find(platform::kEndFrame); end != std::string::npos;
         end = output.find(platform::kEndFrame, from)) {
        const std::size_t next = end + platform::kEndFrame.size();
        replay.feed(std::string_view(output).substr(from, next - from));
        from = next;
        for (const int y : candidates) {
            if (viewportShows(replay, world, x, y) && (rows.empty() || rows.back() != y)) {
                rows.push_back(y);
            }
        }
    }
    return rows;
}

TEST_F(FixedWorld, PrintsOneProgressLinePerBiomeOfThePlanThenWaitsForEnter) {
    std::srand(fixedStartSeed());
    const std::vector<std::string> expected = progressLines(planBiomes());

    PtySession& session = game().session();
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains(expected.back()); }))
        << session.screen().text();
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(session.screen().rowText(static_cast<int>(row)), expected[row]) << "row " << row;
    }
    EXPECT_EQ(session.screen().rowText(static_cast<int>(expected.size())), "");
    // The cursor waits at the end of the last line, on the ordinary screen.
    EXPECT_EQ(session.screen().cursorRow(), static_cast<int>(expected.size()) - 1);
    EXPECT_EQ(session.screen().cursorColumn(), static_cast<int>(expected.back().size()));
    EXPECT_FALSE(session.screen().altScreen());

    session.write("\r");
    EXPECT_TRUE(session.waitFor([&] { return session.screen().altScreen(); })) << session.screen().text();
}

TEST_F(FixedWorld, ThePlayerFallsOntoTheGroundTheWorldHasBelowItsStart) {
    const World& world = *game().world;
    ASSERT_EQ(world.getBlock(kPlayerStartColumn, kPlayerStartRow), Air) << "the start cell must be open";
    const int ground = restingRow(world, kPlayerStartColumn, kPlayerStartRow);
    ASSERT_LT(ground, kPlayerStartRow) << "this world must give a fall to watch";

    ASSERT_TRUE(land());
    // On Air at the window's left part: the face in dark grey at screen column 5.
    const ViewOrigin origin = viewOrigin(kPlayerStartColumn, ground);
    const TermCell face = game().screen().cell(kPlayerStartColumn - origin.left, origin.top - ground);
    EXPECT_EQ(face.glyph, U'\u263B');
    EXPECT_EQ(describe(face.foreground), describe(ansiOf(8)));
    EXPECT_EQ(kPlayerStartColumn - origin.left, 5);

    // Every row from the start down to the ground was shown, in order.
    std::vector<int> fall;
    for (int y = kPlayerStartRow; y >= ground; --y) {
        fall.push_back(y);
    }
    EXPECT_EQ(playerRowsFrameByFrame(game().session().output(), world, kPlayerStartColumn, fall), fall);
}

TEST_F(FixedWorld, AScriptedGameShowsEveryStepInTheViewportAndThePanel) {
    World& world = *game().world;
    int& x = game().playerX;
    int& y = game().playerY;
    PanelState& panel = game().panel;
    ASSERT_TRUE(land());

    // Walk three columns right along flat ground.
    for (int step = 1; step <= 3; ++step) {
        ASSERT_EQ(world.getBlock(x + step, y), Air) << "the script walks into open cells";
        ASSERT_NE(world.getBlock(x + step, y - 1), Air) << "the script walks on flat ground";
    }
    game().session().write("ddd");
    x += 3;
    ASSERT_TRUE(game().waitForScreen()) << "after walking";

    // Dig the block below: it goes into the inventory and the player drops into its cell.
    const auto dug = static_cast<BlockType>(world.getBlock(x, y - 1));
    ASSERT_GE(dug, Stone);
    ASSERT_LE(dug, 9) << "the script selects the dug kind with its digit";
    game().session().write(kDown);
    world.setBlock(x, y - 1, Air);
    panel.counts[dug] = 1;
    y = restingRow(world, x, y);
    ASSERT_TRUE(game().waitForScreen()) << "after digging " << blockName(dug);
    EXPECT_TRUE(game().screen().contains(" " + blockName(dug) + " x1"));

    game().session().write(std::to_string(dug));
    panel.selected = dug;
    ASSERT_TRUE(game().waitForScreen()) << "after selecting " << blockName(dug);

    // Place it back up and to the right: up then right within one aiming window.
    ASSERT_EQ(world.getBlock(x + 1, y + 1), Air) << "the script places into an open cell";
    game().session().write(std::string(kUp) + std::string(kRight));
    world.setBlock(x + 1, y + 1, dug);
    panel.counts[dug] = 0;
    ASSERT_TRUE(game().waitForScreen()) << "after placing " << blockName(dug);

    // Cycle the selection forward once and back twice.
    const struct {
        const char* key;
        int selected;
    } cycles[] = {{"e", dug + 1}, {"q", dug}, {"q", dug - 1}};
    for (const auto& cycle : cycles) {
        game().session().write(cycle.key);
        panel.selected = cycle.selected;
        ASSERT_TRUE(game().waitForScreen()) << "after " << cycle.key;
    }

    game().session().signalJob(SIGTERM);
    const auto end = game().session().waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not end";
    EXPECT_EQ(describe(*end), describe(killedBy(SIGTERM)));
    EXPECT_TRUE(terminalRestored(game().session()));
}

TEST_F(FixedWorld, AResizeToTooSmallShowsTheSizesThenBackRedrawsTheWholeGame) {
    ASSERT_TRUE(land());
    PtySession& session = game().session();

    session.resize(70, 20);
    ASSERT_TRUE(session.waitFor([&] {
        return session.screen().contains("at least 80 x 24") && session.screen().contains("70 x 20");
    })) << session.screen().text();

    session.resize(80, 25);
    EXPECT_TRUE(game().waitForScreen()) << "after growing back";
    EXPECT_FALSE(session.screen().contains("80 x 24"));
}

TEST_F(FixedWorld, ShrinkingToEightyByTwentyFourKeepsTheGameAndGrowingBackShowsTheLastRowBlank) {
    ASSERT_TRUE(land());
    PtySession& session = game().session();

    // The emulator keeps its picture through a resize: only what the whole
    // redraw after it leaves counts.
    const auto redrawnAfter = [&](std::size_t from) {
        return session.waitFor([&] {
            const std::size_t clear = session.output().find("\x1b[2J", from);
            return clear != std::string::npos && session.output().find(platform::kEndFrame, clear) != std::string::npos;
        });
    };
    std::size_t before = session.output().size();
    session.resize(platform::kMinimumColumns, platform::kMinimumRows);
    ASSERT_TRUE(redrawnAfter(before)) << "no redraw at 80 x 24";
    EXPECT_TRUE(game().waitForScreen()) << "at 80 x 24";
    EXPECT_FALSE(session.screen().contains("Strata needs")) << session.screen().text();

    before = session.output().size();
    session.resize(platform::kConsoleColumns, platform::kConsoleRows);
    ASSERT_TRUE(redrawnAfter(before)) << "no redraw back at 80 x 25";
    EXPECT_TRUE(game().waitForScreen()) << "back at 80 x 25";
}

TEST_P(FixedWorldIn80x24, TheGameShowsWholeAndPlaysOnTwentyFourRows) {
    ASSERT_EQ(game().screen().rows(), platform::kMinimumRows);
    ASSERT_TRUE(land());
    EXPECT_FALSE(game().screen().contains("Strata needs")) << game().screen().text();

    World& world = *game().world;
    ASSERT_EQ(restingRow(world, game().playerX + 3, game().playerY), game().playerY) << "the script walks on flat ground";
    game().session().write("ddd");
    game().playerX += 3;
    ASSERT_TRUE(game().waitForScreen()) << "after walking";
    ASSERT_TRUE(dig(kDown, 0, -1));
}

// Down a shaft, up a pillar built from what it gave, and off the top: a fall
// of 48 rows, which kills (46 is the shortest that does).
TEST_P(FixedWorldIn80x24, AFatalFallShowsTheDeathScreenOnItsRowsThenTheRespawn) {
    World& world = *game().world;
    int& x = game().playerX;
    int& y = game().playerY;
    ASSERT_EQ(game().screen().rows(), platform::kMinimumRows);
    ASSERT_TRUE(land());
    const int surface = y;

    // Away from the respawn column, so that column keeps its ground.
    constexpr int kShaftColumn = kRespawnColumn + 5;
    for (int column = x; column <= kShaftColumn + 1; ++column) {
        ASSERT_EQ(restingRow(world, column, y), y) << "the script walks on flat ground at column " << column;
    }
    game().session().write(std::string(static_cast<std::size_t>(kShaftColumn - x), 'd'));
    x = kShaftColumn;
    ASSERT_TRUE(game().waitForScreen()) << "after walking to the shaft";

    // Six rows down, three blocks a row: the shaft and a cell on each side.
    constexpr int kShaftRows = 6;
    for (int row = 0; row < kShaftRows; ++row) {
        ASSERT_TRUE(dig(kDown, 0, -1));
        ASSERT_TRUE(dig(kLeft, -1, 0));
        ASSERT_TRUE(dig(kRight, 1, 0));
    }
    const int shaftBottom = y;

    // Sixteen steps of three rows; the fall beside the pillar ends on the
    // floor of the right-hand cells, as low as the pillar starts.
    constexpr int kClimbSteps = 16;
    for (int step = 0; step < kClimbSteps; ++step) {
        if (game().panel.counts[static_cast<std::size_t>(game().panel.selected)] == 0) {
            int kind = Stone;
            while (kind <= 10 && game().panel.counts[static_cast<std::size_t>(kind)] == 0) {
                ++kind;
            }
            ASSERT_LE(kind, 10) << "the shaft gave too few blocks a digit selects, after " << step << " steps";
            ASSERT_TRUE(select(kind));
        }
        ASSERT_TRUE(climbOneStep()) << "step " << step;
    }
    ASSERT_EQ(restingRow(world, x + 1, y), shaftBottom);
    ASSERT_GE(y - shaftBottom, 46);

    PtySession& session = game().session();
    session.write("d");
    const auto centred = [](const std::string& text) {
        return std::string((static_cast<std::size_t>(kViewColumns) - text.size()) / 2, ' ') + text;
    };
    std::vector<std::string> deathRows(static_cast<std::size_t>(platform::kMinimumRows));
    deathRows[10] = centred("YOU DIED");
    deathRows[12] = centred("You hit the ground too hard.");
    deathRows[14] = centred("Press any key to respawn");
    const auto showsDeathScreen = [&] {
        for (int row = 0; row < session.screen().rows(); ++row) {
            if (session.screen().rowText(row) != deathRows[static_cast<std::size_t>(row)]) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(session.waitFor(showsDeathScreen)) << session.screen().text();
    // Cleared in the panel's light grey on black: the whole screen, nothing
    // scrolled in from anywhere.
    for (int row = 0; row < session.screen().rows(); ++row) {
        for (int column = 0; column < session.screen().columns(); ++column) {
            ASSERT_EQ(describe(session.screen().cell(column, row).background), describe(ansiOf(0)))
                << "cell (" << column << ", " << row << ")";
        }
    }

    // Any key: the player stands on the surface of the respawn column again, full of health.
    session.write(std::string(1, kIdleKey));
    x = kRespawnColumn;
    y = restingRow(world, x, World::kHeight - 1);
    ASSERT_EQ(y, surface) << "the script left the respawn column as it was";
    game().panel.health = kFullHealth;
    EXPECT_TRUE(game().waitForScreen()) << "after the respawn";
}

}  // namespace
