// The death screen's text and the respawn on column 5.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/death.h"
#include "console/panel.h"
#include "console/viewport.h"
#include "core/properties.h"
#include "screen_fixture.h"
#include "sim/inventory.h"

namespace {

using DeathScreen = ScreenTest;

// Runs the death screen against an in-memory terminal and checks both what it prints and what it
// changes in the player. The tests build up from one centred line to the whole message, then to a
// death met inside render, the health limit and the respawn row. Where a respawn is expected, a
// key code is queued before the call that takes it. Expected text is padded to the full console
// width, so a stray character further right fails too.
std::string blankRow() { return std::string(platform::kConsoleColumns, ' '); }

// Text at the start of a console row, blanks after it.
std::string row(const std::string& text) { return text + std::string(platform::kConsoleColumns - text.size(), ' '); }

// The indents follow (60 - length) / 2, rounded down and never below 0: "YOU DIED" has 8
// characters, leaving 52 spare columns and an indent of 26.
TEST_F(DeathScreen, PrintCenteredIndentsByHalfTheSpareColumns) {
    const struct {
        std::string text;
        std::size_t indent;
    } cases[] = {
        {"YOU DIED", 26},
        {"Press any key to respawn", 18},
        {"You hit the ground too hard.", 16},
        {"", 30},
        {"seven c", 26},                  // the odd spare column is dropped
        {std::string(59, 'a'), 0},
        {std::string(60, 'b'), 0},
        {std::string(61, 'c'), 0},
        {std::string(70, 'd'), 0},        // too wide to centre: starts at the cursor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " characters");
        platform::clearScreen();
        printCentered(c.text);
        EXPECT_EQ(platform::rowText(0), row(std::string(c.indent, ' ') + c.text));
        EXPECT_EQ(platform::cursorRow(), 1);
        EXPECT_EQ(platform::cursorColumn(), 0);
    }
}

TEST_F(DeathScreen, MessageRowsAndSpacing) {
    platform::clearScreen();
    drawDeathMessage("You hit the ground too hard.");
    for (int r = 0; r < platform::kConsoleRows; ++r) {
        std::string expected = blankRow();
        if (r == 10) {
            expected = row(std::string(26, ' ') + "YOU DIED");
        } else if (r == 12) {
            expected = row(std::string(16, ' ') + "You hit the ground too hard.");
        } else if (r == 14) {
            expected = row(std::string(18, ' ') + "Press any key to respawn");
        }
        EXPECT_EQ(platform::rowText(r), expected) << "row " << r;
    }
    // The prompt stands on row 14, so the cursor must come to rest ten rows below it, at the left
    // edge.
    EXPECT_EQ(platform::cursorRow(), 24);
    EXPECT_EQ(platform::cursorColumn(), 0);
}

TEST_F(DeathScreen, DeathInRenderRespawnsWithOneKeyAndKeepsEverythingElse) {
    // Filling rows 0 to 63 makes the expected respawn row 64, which differs from the 65 that an
    // empty column gives.
    for (int y = 0; y < 63; ++y) {
        world->setBlock(kRespawnColumn, y, Stone);
    }
    world->setBlock(kRespawnColumn, 63, Grass);
    Entity& p = addPlayer(40, 90);
    // Below zero, so a reset to 100 can be told from 100 being added. The fields set after it get
    // distinct values, so an unwanted reset would show.
    p.health = -20;
    p.hurtTimer = 7;
    p.damageMessage = "You hit the ground too hard.";
    p.velocityX = 3.5F;
    p.velocityY = -12.0F;
    p.stepTimerX = 2;
    p.stepTimerY = 4;
    for (int dug = 0; dug < 5; ++dug) {
        addItem(p, Dirt);
    }
    addItem(p, Stone);
    p.properties[key::selectedItem] = Snow;
    p.properties[key::healingCountdown] = 17;
    // Two codes; the death screen may take only the first.
    platform::pushInput("xy");
    drawSidePanel();

    render(*world);

    EXPECT_EQ(p.x, kRespawnColumn);
    EXPECT_EQ(p.y, 64);
    EXPECT_EQ(p.health, 100);
    EXPECT_EQ(p.hurtTimer, 0);
    EXPECT_EQ(p.damageMessage, "You hit the ground too hard.");
    EXPECT_EQ(p.velocityX, 3.5F);
    EXPECT_EQ(p.velocityY, -12.0F);
    EXPECT_EQ(p.stepTimerX, 2);
    EXPECT_EQ(p.stepTimerY, 4);
    EXPECT_EQ(itemCount(p, Dirt), 5);
    EXPECT_EQ(itemCount(p, Stone), 1);
    EXPECT_EQ(p.properties[key::selectedItem], Snow);
    EXPECT_EQ(p.properties[key::healingCountdown], 17);

    // ASSERT ends the test here if both codes were taken, so readKey is not called with no input
    // waiting.
    ASSERT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 'y');
    EXPECT_FALSE(platform::keyWaiting());

    // Cleared in the panel's grey, then only the static panel: the viewport
    // waits for the next frame.
    for (int r = 0; r < platform::kConsoleRows; ++r) {
        EXPECT_EQ(textAt(r, 0, kPanelColumn), std::string(kPanelColumn, ' ')) << "row " << r;
    }
    EXPECT_EQ(platform::cellAt(0, 0).attribute, kPanelAttribute);
    EXPECT_EQ(textAt(0, kPanelColumn, 80), " Health: 100        ");
    // The static panel ignores the inventory: it shows x0 and marks Stone, though the player holds
    // one Stone and has Snow selected.
    EXPECT_EQ(textAt(6, kPanelColumn, 80), " Stone x0 <         ");
    EXPECT_EQ(textAt(7, kPanelColumn, 80), " Dirt x0            ");

    // The next frame draws the respawned player and the real figures.
    render(*world);
    EXPECT_EQ(platform::cellAt(5, 12).glyph, 2);
    EXPECT_EQ(platform::cellAt(5, 12).attribute, 0xB8);
    EXPECT_EQ(textAt(6, kPanelColumn, 80), " Stone x1           ");
    EXPECT_EQ(textAt(7, kPanelColumn, 80), " Dirt x5            ");
    // The marker follows the selected item even when its count is 0.
    EXPECT_EQ(textAt(9, kPanelColumn, 80), " Snow x0 <          ");
}

// Pins the limit between 1 and 0: one queued key outlasts the first render and is taken by the
// second.
TEST_F(DeathScreen, AliveAtZeroIsNotEnough) {
    Entity& p = addPlayer(40, 90);
    p.health = 1;
    platform::pushInput("x");
    render(*world);
    EXPECT_EQ(p.x, 40);
    EXPECT_TRUE(platform::keyWaiting());  // no death screen took it
    p.health = 0;
    render(*world);
    EXPECT_EQ(p.x, kRespawnColumn);
    EXPECT_FALSE(platform::keyWaiting());
}

// The expected row is one above the highest block in rows 0 to 254, Water and Leaves included, or
// 65 if there is none. Row 255 is passed over: with blocks at 255 and 10 the result is 11.
TEST_F(DeathScreen, RespawnStandsOnTheHighestBlockOfColumnFive) {
    struct Span {
        int column, from, to;  // rows from..to inclusive
        BlockType block;
    };
    const struct {
        const char* name;
        std::vector<Span> spans;
        int y;
    } cases[] = {
        {"grass top at 63", {{5, 0, 62, Stone}, {5, 63, 63, Grass}}, 64},
        {"water on top", {{5, 0, 40, Stone}, {5, 41, 61, Water}}, 62},
        {"leaves above the ground", {{5, 0, 63, Grass}, {5, 70, 70, Leaves}}, 71},
        {"all air, neighbours full", {{4, 0, 255, Stone}, {6, 0, 255, Stone}}, 65},
        {"only row 255", {{5, 255, 255, Stone}}, 65},
        {"row 255 and row 10", {{5, 255, 255, Stone}, {5, 10, 10, Dirt}}, 11},
        {"row 254", {{5, 254, 254, Snow}}, 255},
        {"row 0 only", {{5, 0, 0, Stone}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case keeps earlier spans out of the search for the highest block.
        world = std::make_unique<World>(World::Empty{});
        platform::useMemoryTerminal();
        platform::startGameScreen();
        for (const Span& span : c.spans) {
            for (int y = span.from; y <= span.to; ++y) {
                world->setBlock(span.column, y, span.block);
            }
        }
        // Added after the world is replaced, and far from the target, so both coordinates have to
        // change.
        Entity& p = addPlayer(700, 150);
        p.health = 0;
        platform::pushInput(" ");
        deathScreen(*world);
        EXPECT_EQ(p.x, kRespawnColumn);
        EXPECT_EQ(p.y, c.y);
    }
}

}  // namespace
