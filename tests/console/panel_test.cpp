// The side panel: static legend, and the figures refreshed every frame.
#include <gtest/gtest.h>

#include <string>

#include "console/panel.h"
#include "console/viewport.h"
#include "core/properties.h"
#include "screen_fixture.h"
#include "sim/inventory.h"

namespace {

using Panel = ScreenTest;

// Checks what the console holds in its right-hand columns after the static legend and after the
// figures are refreshed. The legend is drawn once, then a test changes counts, selection or health
// and refreshes over the old text, so a shorter figure has to wipe what the longer one left. Rows
// are read back whole and compared with blank-padded text, which makes a single leftover digit or
// marker fail.
constexpr int kPanelEnd = platform::kConsoleColumns;

// A panel row as the console shows it: the text, then blanks to the edge.
std::string line(const std::string& text) { return text + std::string(20 - text.size(), ' '); }

// Covers 20 columns, the width line() pads to, so the two compare equal only when the rest of the
// row is blank. Text given to line() must not exceed 20 characters, or its unsigned subtraction
// wraps.
std::string panelRow(int row) { return textAt(row, kPanelColumn, kPanelEnd); }

TEST_F(Panel, StaticLayoutIsDrawnFromColumnSixtyInLightGrey) {
    // The index is the console row, and block kind k sits on row k + 5: Stone, kind 1, on row 6
    // and Mob spawner, kind 15, on row 20.
    const std::string expected[] = {
        " Health: 100",       "",
        " WASD - Move",       " \x18\x19\x1b\x1a - Blocks",
        " QE - Inventory",    "",
        " Stone x0 <",        " Dirt x0",
        " Grass x0",          " Snow x0",
        " Wood x0",           " Leaves x0",
        " Water x0",          " Lava x0",
        " Coal ore x0",       " Iron ore x0",
        " Gold ore x0",       " Amethyst ore x0",
        " Lapis lazuli x0",   " Diamond ore x0",
        " Mob spawner x0",    "",
        " Strata " STRATA_VERSION, " Ctrl+C - Quit",
    };
    // A different colour is set first, so the attribute checks below pass only if drawSidePanel()
    // chooses its own.
    platform::setTextAttribute(0x1F);
    drawSidePanel();
    for (int row = 0; row < kViewRows; ++row) {
        EXPECT_EQ(panelRow(row), line(expected[row])) << "row " << row;
        EXPECT_EQ(textAt(row, 0, kPanelColumn), std::string(kPanelColumn, ' ')) << "row " << row;
    }
    // One column in, because each text begins with a blank: these are the H of Health and the C of
    // Ctrl+C.
    EXPECT_EQ(platform::cellAt(kPanelColumn + 1, 0).attribute, kPanelAttribute);
    EXPECT_EQ(platform::cellAt(kPanelColumn + 1, 23).attribute, kPanelAttribute);
    EXPECT_EQ(platform::rowText(24), std::string(80, ' '));
}

TEST_F(Panel, FirstFrameShowsNothingCarriedAndTheMarkerOnStone) {
    addPlayer(5, 70);
    drawSidePanel();
    render(*world);
    EXPECT_EQ(panelRow(0), line(" Health: 100  "));
    EXPECT_EQ(panelRow(6), line(" Stone x0 <  "));
    EXPECT_EQ(panelRow(7), line(" Dirt x0"));
    EXPECT_EQ(panelRow(20), line(" Mob spawner x0"));
}

TEST_F(Panel, CountsAndMarkerFollowTheInventory) {
    Entity& p = addPlayer(5, 70);
    drawSidePanel();
    for (int dug = 0; dug < 12; ++dug) {
        addItem(p, Dirt);
    }
    p.properties[key::selectedItem] = Grass;
    // Only the figures are redrawn, so the marker the legend put on Stone must be overwritten
    // here.
    drawInventory(*world);
    EXPECT_EQ(panelRow(6), line(" Stone x0"));  // the static marker is wiped
    EXPECT_EQ(panelRow(7), line(" Dirt x12"));
    EXPECT_EQ(panelRow(8), line(" Grass x0 <  "));

    // Placing: 12 -> 11 -> 10 -> 9, one a frame; the lost digit is wiped.
    for (int placed = 0; placed < 3; ++placed) {
        removeItem(p, Dirt);
        drawInventory(*world);
    }
    EXPECT_EQ(panelRow(7), line(" Dirt x9"));
}

// The worst case: " Dirt x100 <" has 12 characters and " Dirt x1" has 8, so the second frame must
// blank the four left over, "00 <".
TEST_F(Panel, FourTrailingCharactersCoverAMarkerAfterTwoLostDigits) {
    Entity& p = addPlayer(5, 70);
    drawSidePanel();
    p.properties[inventoryKey(Dirt)] = 100;
    p.properties[key::selectedItem] = Dirt;
    drawInventory(*world);
    EXPECT_EQ(panelRow(7), line(" Dirt x100 <  "));
    p.properties[inventoryKey(Dirt)] = 1;
    p.properties[key::selectedItem] = Grass;
    drawInventory(*world);
    EXPECT_EQ(panelRow(7), line(" Dirt x1"));
}

TEST_F(Panel, HealthLeavesNoStaleDigits) {
    Entity& p = addPlayer(5, 70);
    drawSidePanel();
    // The order matters: 100 to 95 and 95 to 5 each lose a digit, and the minus sign then takes a
    // column back.
    const struct {
        int health;
        const char* shown;
    } frames[] = {{100, " Health: 100"}, {95, " Health: 95"}, {5, " Health: 5"}, {-7, " Health: -7"}, {100, " Health: 100"}};
    for (const auto& frame : frames) {
        p.health = frame.health;
        drawInventory(*world);
        EXPECT_EQ(panelRow(0), line(frame.shown)) << frame.health;
    }
}

TEST_F(Panel, SelectionOutsideTheKindsMarksNoLine) {
    // Kinds with a line run from 1 to 15, so 0 and 16 are the nearest misses on either side.
    for (const int selected : {0, 16, -1, 1000}) {
        platform::useMemoryTerminal();
        platform::startGameScreen();
        world->entities.clear();
        addPlayer(5, 70).properties[key::selectedItem] = selected;
        // This puts a marker on Stone, so its absence below shows that drawInventory() wiped it.
        drawSidePanel();
        drawInventory(*world);
        for (int row = 6; row <= 20; ++row) {
            EXPECT_EQ(panelRow(row).find('<'), std::string::npos) << "selected " << selected << ", row " << row;
        }
    }
}

}  // namespace
