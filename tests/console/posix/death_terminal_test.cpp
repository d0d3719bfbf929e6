// The death screen as an 80 x 24 terminal shows it, read back through a terminal emulator.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/death.h"
#include "console/panel.h"
#include "console/viewport.h"
#include "platform/screen/screen_encoder.h"
#include "console/screen_fixture.h"
#include "support/vterm_screen.h"

namespace {

using DeathScreen = ScreenTest;

// What a terminal of 80 x 24 shows through it all: the message on its rows
// with nothing shifted, then the whole game again.
TEST_F(DeathScreen, OnAnEightyByTwentyFourTerminalNothingShiftsAndTheGameComesBackWhole) {
    testing_support::VtermScreen terminal(platform::kMinimumColumns, platform::kMinimumRows);
    terminal.feed(platform::takeOutput());
    platform::setTerminalSize(platform::kMinimumColumns, platform::kMinimumRows);
    for (int y = 0; y < 64; ++y) {
        world->setBlock(kRespawnColumn, y, Stone);
    }
    Entity& p = addPlayer(40, 90);
    drawSidePanel();
    render(*world);
    platform::present();
    terminal.feed(platform::takeOutput());
    ASSERT_EQ(terminal.spanText(23, kPanelColumn, platform::kConsoleColumns - kPanelColumn), " Ctrl+C - Quit");

    p.health = 0;
    p.damageMessage = "You hit the ground too hard.";
    platform::pushInput("x");
    render(*world);  // the death screen is presented while it waits for the key
    const std::string output = platform::takeOutput();
    const std::size_t deathFrameEnd = output.find(platform::kEndFrame);
    ASSERT_NE(deathFrameEnd, std::string::npos);
    terminal.feed(std::string_view(output).substr(0, deathFrameEnd + platform::kEndFrame.size()));
    for (int r = 0; r < platform::kMinimumRows; ++r) {
        std::string expected;
        if (r == 10) {
            expected = std::string(26, ' ') + "YOU DIED";
        } else if (r == 12) {
            expected = std::string(16, ' ') + "You hit the ground too hard.";
        } else if (r == 14) {
            expected = std::string(18, ' ') + "Press any key to respawn";
        }
        EXPECT_EQ(terminal.rowText(r), expected) << "row " << r;
    }

    terminal.feed(std::string_view(output).substr(deathFrameEnd + platform::kEndFrame.size()));
    render(*world);
    platform::present();
    terminal.feed(platform::takeOutput());
    EXPECT_EQ(terminal.spanText(0, kPanelColumn, platform::kConsoleColumns - kPanelColumn), " Health: 100");
    EXPECT_EQ(terminal.spanText(23, kPanelColumn, platform::kConsoleColumns - kPanelColumn), " Ctrl+C - Quit");
    EXPECT_EQ(terminal.cell(5, 12).glyph, U'\u263B') << "the player, back on its column";
}

}  // namespace
