// A packaged game (the release tarball's static program, say) in a pseudo-terminal: no terminal, the start-up, the world.
//
// Runs when STRATA_PACKAGED_BINARY names the program to try, and skips
// otherwise. faketime cannot reach a statically linked program, so the test
// learns the world from the progress lines: of the seconds between the
// launch and their showing, it takes those whose biome plan prints exactly
// these lines, and the screen must then show the world of one of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/fixed_world_game.h"
#include "support/pty_session.h"
#include "support/seeded_world.h"
#include "worldgen/generate.h"

using namespace testing_support;

namespace {

constexpr const char* kLastProgressLine = "Generating the underground...";

unsigned secondsNow() { return static_cast<unsigned>(std::time(nullptr)); }

class PackagedGame : public ::testing::Test {
protected:
    void SetUp() override {
        const char* binary = std::getenv("STRATA_PACKAGED_BINARY");
        if (binary == nullptr || *binary == '\0') {
            GTEST_SKIP() << "set STRATA_PACKAGED_BINARY to a packaged strata program to try it";
        }
        binary_ = binary;
    }

    std::string binary_;
};

TEST_F(PackagedGame, WithoutATerminalSaysSoOnStandardErrorAndExitsWith2) {
    const CapturedRun run = runWithoutTerminal({binary_});
    EXPECT_EQ(describe(run.end), describe(exitedWith(2)));
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError.rfind("strata: ", 0), 0u) << run.standardError;
    EXPECT_NE(run.standardError.find("terminal"), std::string::npos) << run.standardError;
}

TEST_F(PackagedGame, PrintsTheProgressOfItsWorldThenPlaysItAfterEnter) {
    PtyOptions options;
    options.command = {binary_};
    const unsigned launched = secondsNow();
    FixedWorldGame game(options, ConsoleRendering{});
    PtySession& session = game.session();
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains(kLastProgressLine); }))
        << "no progress lines; the terminal shows:\n" << session.screen().text();

    // The rows from "GENERATING WORLD" down to the last progress line.
    std::vector<std::string> shown;
    for (int row = 0; row < session.screen().rows(); ++row) {
        const std::string text = session.screen().rowText(row);
        if (shown.empty() && text != "GENERATING WORLD") {
            continue;
        }
        shown.push_back(text);
        if (text == kLastProgressLine) {
            break;
        }
    }
    // The game read the clock after the launch and before it printed them.
    std::vector<unsigned> seeds;
    for (unsigned seed = launched - 1; seed <= secondsNow() + 1; ++seed) {
        std::srand(seed);
        if (progressLines(planBiomes()) == shown) {
            seeds.push_back(seed);
        }
    }
    ASSERT_FALSE(seeds.empty()) << "no second around the launch has a plan that prints what the terminal shows:\n"
                                << session.screen().text();
    EXPECT_FALSE(session.screen().altScreen()) << "the progress belongs on the ordinary screen";

    ASSERT_TRUE(game.passStartup());
    std::vector<std::unique_ptr<World>> worlds;
    for (const unsigned seed : seeds) {
        worlds.push_back(seededWorld(seed));
    }
    const auto showsOne = [&] {
        return std::any_of(worlds.begin(), worlds.end(), [&](const std::unique_ptr<World>& world) {
            const int landed = restingRow(*world, kPlayerStartColumn, kPlayerStartRow);
            return viewportShows(session.screen(), *world, kPlayerStartColumn, landed) &&
                   panelShows(session.screen(), PanelState{});
        });
    };
    ASSERT_TRUE(session.waitFor(showsOne))
        << "the screen shows none of the worlds its progress lines name; the terminal shows:\n"
        << session.screen().text();

    session.sendSignal(SIGTERM);
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not end";
    EXPECT_EQ(describe(*end), describe(killedBy(SIGTERM)));
    EXPECT_TRUE(terminalRestored(session));
}

}  // namespace
