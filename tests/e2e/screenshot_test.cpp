// The README's picture: the real game under a fixed clock, played a little, written from the emulator's screen as SVG.
//
// Writes only when asked: STRATA_SCREENSHOT=<path> (`make screenshot` sets it
// to docs/screenshot.svg). Otherwise the game case is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "support/fixed_world_game.h"
#include "support/svg_screen.h"
#include "support/vterm_screen.h"

using namespace testing_support;

namespace {

constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kRight = "\x1b[C";

TEST(SvgScreen, DrawsCellsInTheConsolePaletteWithTheirGlyphsEscaped) {
    VtermScreen screen(3, 1);
    // ANSI red background (the console's dark red), bright cyan text (its
    // cyan), then a 24-bit cell that keeps its own colours.
    screen.feed("\x1b[41;96mA<\x1b[38;2;1;2;3;48;2;250;128;114m\xE2\x98\xBB");
    const std::string svg = screenSvg(screen);
    EXPECT_NE(svg.find("width=\"30\" height=\"20\" viewBox=\"0 0 30 20\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#800000\"/>"), std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<rect x=\"20\" y=\"0\" width=\"10\" height=\"20\" fill=\"#FA8072\"/>"), std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<text x=\"0 10\" y=\"15\" fill=\"#00FFFF\">A&lt;</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<text x=\"20\" y=\"15\" fill=\"#010203\">\xE2\x98\xBB</text>"), std::string::npos) << svg;
}

TEST(Screenshot, WritesTheGameScreenAsSvgWhenAsked) {
    const char* path = std::getenv("STRATA_SCREENSHOT");
    if (path == nullptr || *path == '\0') {
        GTEST_SKIP() << "set STRATA_SCREENSHOT to the SVG's path to write it (make screenshot)";
    }
    if (STRATA_SANITIZED) {
        GTEST_SKIP() << "faketime deadlocks binaries built with AddressSanitizer";
    }
    ASSERT_TRUE(faketimeAvailable()) << "faketime is needed (scripts/install-test-deps.sh installs it)";

    FixedWorldGame game(STRATA_BINARY);
    World& world = *game.world;
    int& x = game.playerX;
    int& y = game.playerY;
    ASSERT_TRUE(game.passStartup());
    y = restingRow(world, x, y);
    ASSERT_TRUE(game.waitForScreen()) << "after landing";

    // A few columns right along the flat ground, towards the middle of the plain.
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        ASSERT_EQ(world.getBlock(x + step, y), Air) << "the script walks into open cells";
        ASSERT_NE(world.getBlock(x + step, y - 1), Air) << "the script walks on flat ground";
    }
    game.session().write(std::string(kSteps, 'd'));
    x += kSteps;
    ASSERT_TRUE(game.waitForScreen()) << "after walking";

    // Digging and placing beside the player, so the panel shows some counts.
    const auto act = [&](std::string_view keys, int dx, int dy) {
        const int targetX = x + dx;
        const int targetY = y + dy;
        const auto block = static_cast<BlockType>(world.getBlock(targetX, targetY));
        if (block != Air) {
            world.setBlock(targetX, targetY, Air);
            ++game.panel.counts[block];
        } else {
            const auto selected = static_cast<std::size_t>(game.panel.selected);
            ASSERT_GT(game.panel.counts[selected], 0) << "the script places a kind it carries";
            world.setBlock(targetX, targetY, static_cast<BlockType>(selected));
            --game.panel.counts[selected];
        }
        game.session().write(keys);
        y = restingRow(world, x, y);  // a block dug from under the player drops it
        ASSERT_TRUE(game.waitForScreen()) << "after aiming at (" << dx << ", " << dy << ")";
    };
    ASSERT_NO_FATAL_FAILURE(act(kDown, 0, -1));
    game.session().write("3");
    game.panel.selected = Grass;
    ASSERT_TRUE(game.waitForScreen()) << "after selecting Grass";
    ASSERT_NO_FATAL_FAILURE(act(kLeft, -1, 0));
    ASSERT_NO_FATAL_FAILURE(act(std::string(kUp) + std::string(kRight), 1, 1));
    ASSERT_NO_FATAL_FAILURE(act(kDown, 0, -1));

    std::ofstream out(path, std::ios::binary);
    out << screenSvg(game.screen());
    out.close();
    ASSERT_TRUE(out.good()) << "could not write " << path;
}

}  // namespace
