// The viewport: window placement, block colours, highlight, entities and their flash.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "console/panel.h"
#include "console/viewport.h"
#include "core/properties.h"
#include "screen_fixture.h"

namespace {

// Renders small worlds into the memory console and checks the cells of the 60 x 24 viewport by
// glyph and attribute. The window is centred on the player, clamped to the grid, and drawn with y
// falling as rows go down, so a world cell appears at column x - left and row top - y. A block
// supplies the background in the high four bits, and an entity's foreground is ORed onto it.
// Rendering also counts hurt timers down, so the number of render() calls in a test matters.
constexpr int kAirColor = 0xB0;

using Viewport = ScreenTest;

// Every viewport cell that satisfies the test, as "column,row" texts.
template <typename Predicate>
std::string cellsWhere(Predicate predicate) {
    // Cells are listed row by row, each followed by a blank. Comparing with a single at() text
    // therefore also proves that no second cell matched.
    std::string found;
    for (int row = 0; row < kViewRows; ++row) {
        for (int column = 0; column < kViewColumns; ++column) {
            if (predicate(platform::cellAt(column, row))) {
                found += std::to_string(column) + "," + std::to_string(row) + " ";
            }
        }
    }
    return found;
}

// Must keep the same format as cellsWhere(), down to the final blank.
std::string at(int column, int row) { return std::to_string(column) + "," + std::to_string(row) + " "; }

// The origin is x - 30 and y + 12, held within 0 to 1988 and 23 to 255. For 2040,250 that gives
// 2010 and 262, clamped to 1988 and 255, so the player lands at column 2040 - 1988 = 52 and row
// 255 - 250 = 5.
TEST_F(Viewport, WindowFollowsThePlayerAndStopsAtTheEdges) {
    const struct {
        int x, y;
        int left, top;
        int column, row;  // where the player is drawn
    } cases[] = {
        {5, 70, 0, 82, 5, 12},        {2040, 250, 1988, 255, 52, 5}, {1000, 5, 970, 23, 30, 18},
        {500, 100, 470, 112, 30, 12}, {0, 0, 0, 23, 0, 23},          {2047, 255, 1988, 255, 59, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // A new world for each case, so corner blocks and players of earlier cases cannot show up
        // in this window.
        world = std::make_unique<World>(World::Empty{});
        platform::useMemoryTerminal();
        platform::startGameScreen();
        addPlayer(c.x, c.y);
        // Marks the window's corners, so a misplaced or flipped window shows.
        world->setBlock(c.left, c.top, Stone);
        // The bottom right corner lies 59 columns right of the origin and 23 blocks below it: for
        // the first case, Dirt goes to 59,59.
        world->setBlock(c.left + kViewColumns - 1, c.top - (kViewRows - 1), Dirt);

        const ViewOrigin origin = viewOrigin(c.x, c.y);
        EXPECT_EQ(origin.left, c.left);
        EXPECT_EQ(origin.top, c.top);
        render(*world);
        EXPECT_EQ(cellsWhere([](platform::ConsoleCell cell) { return cell.glyph == 2; }), at(c.column, c.row));
        // 0x80 is Stone at the top left and 0x60 is Dirt at the bottom right; a window flipped
        // either way would miss them.
        EXPECT_EQ(platform::cellAt(0, 0).attribute, 0x80);
        EXPECT_EQ(platform::cellAt(kViewColumns - 1, kViewRows - 1).attribute, 0x60);
    }
}

// Here x - 30 or y + 12 in plain int would overflow before any clamp could act, so the limits must
// hold for the extreme values too.
TEST_F(Viewport, OriginOfFarCoordinatesIsClampedWithoutOverflow) {
    EXPECT_EQ(viewOrigin(INT_MIN, INT_MIN).left, 0);
    EXPECT_EQ(viewOrigin(INT_MIN, INT_MIN).top, 23);
    EXPECT_EQ(viewOrigin(INT_MAX, INT_MAX).left, 1988);
    EXPECT_EQ(viewOrigin(INT_MAX, INT_MAX).top, 255);
}

TEST_F(Viewport, EachBlockKindShowsItsColourAsAnEmptyCell) {
    // Spelled out here rather than read from the game's table, so a wrong row shows.
    const int expected[kBlockKinds] = {0xB0, 0x80, 0x60, 0xA0, 0xF0, 0x40, 0x20, 0x90,
                                       0xC0, 0x00, 0x70, 0xE0, 0xD0, 0x10, 0x30, 0x50};
    addPlayer(500, 100);  // window: columns 470.., rows 112 down
    for (int id = 0; id < kBlockKinds; ++id) {
        // One row below the window's top and from its second column on: block id lands at column
        // 471 + id - 470 = 1 + id, row 112 - 111 = 1, well clear of the player at 30,12.
        world->setBlock(471 + id, 111, static_cast<BlockType>(id));
    }
    render(*world);
    for (int id = 0; id < kBlockKinds; ++id) {
        const platform::ConsoleCell cell = platform::cellAt(1 + id, 1);
        EXPECT_EQ(cell.attribute, expected[id]) << "block " << id;
        EXPECT_EQ(cell.glyph, 0) << "block " << id;
        EXPECT_EQ(blockColor(static_cast<BlockType>(id)), expected[id]) << "block " << id;
    }
    // Ids past the table share one fallback colour, which is also that of kind 12, so the colour
    // alone does not tell them apart.
    for (const int id : {16, 200, 255}) {
        EXPECT_EQ(blockColor(static_cast<BlockType>(id)), 0xD0) << "block " << id;
    }
}

// With the player at 500,100 the window spans x 470 to 529 and y 112 down to 89. The last four
// cases each step one cell over a different edge, where a missing bounds check could blacken a
// wrong cell.
TEST_F(Viewport, TargetIsBlackedOutOnlyWhileTheTimeoutRunsAndInsideTheWindow) {
    const struct {
        int timeout;
        int targetX, targetY;
        std::string black;  // the viewport cells drawn black
    } cases[] = {
        {2, 501, 100, at(31, 12)},  // Air beside the player
        {1, 500, 99, at(30, 13)},   // the Stone under the player: blacked out all the same
        {-3, 499, 100, at(29, 12)}, // any non-zero timeout
        {2, 529, 89, at(59, 23)},   // the window's last cell
        {0, 501, 100, ""},
        {2, 469, 100, ""},          // one column left of the window
        {2, 530, 100, ""},          // one column right of it
        {2, 500, 113, ""},          // one row above it
        {2, 500, 88, ""},           // one row below it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeout) + " " + std::to_string(c.targetX) + "," + std::to_string(c.targetY));
        world = std::make_unique<World>(World::Empty{});
        platform::useMemoryTerminal();
        platform::startGameScreen();
        Entity& p = addPlayer(500, 100);
        world->setBlock(500, 99, Stone);
        p.properties[key::blockKeyGraphicsTimeout] = c.timeout;
        p.properties[key::blockKeyBlockX] = c.targetX;
        p.properties[key::blockKeyBlockY] = c.targetY;
        render(*world);
        // Attribute 0 picks out the highlight only because this world holds just Air and Stone;
        // block kind 9 is drawn with 0x00 as well.
        EXPECT_EQ(cellsWhere([](platform::ConsoleCell cell) { return cell.attribute == 0; }), c.black);
        EXPECT_EQ(p.properties[key::blockKeyGraphicsTimeout], c.timeout);  // the renderer only reads it
    }
}

TEST_F(Viewport, WithoutATimeoutTheTargetIsNotRead) {
    Entity& p = addPlayer(500, 100);
    render(*world);
    // Indexing a missing property creates it, so the keys' absence afterwards shows that render()
    // did not index them.
    EXPECT_FALSE(p.properties.contains(key::blockKeyBlockX));
    EXPECT_FALSE(p.properties.contains(key::blockKeyBlockY));
}

TEST_F(Viewport, PlayerOnTheHighlightedCellIsDrawnOnBlack) {
    Entity& p = addPlayer(500, 100);
    p.properties[key::blockKeyGraphicsTimeout] = 2;
    p.properties[key::blockKeyBlockX] = 500;
    p.properties[key::blockKeyBlockY] = 100;
    render(*world);
    EXPECT_EQ(platform::cellAt(30, 12).glyph, 2);
    // The highlight replaces the block's background before the player is ORed on: 0x00 | 0x08, not
    // 0xB8.
    EXPECT_EQ(platform::cellAt(30, 12).attribute, 0x08);
}

// A frame picks its colour from the timer before lowering it. Starting at 10, frames 0 to 9 are
// red and leave 9 down to 0; later frames are grey and the timer stays at 0.
TEST_F(Viewport, HurtFlashLastsAsManyFramesAsTheTimerHeld) {
    Entity& p = addPlayer(500, 100);
    p.hurtTimer = 10;
    // At x 100 this one is far left of the window, which starts at 470.
    Entity& farAway = addEntity(2, 100, 100);
    farAway.hurtTimer = 5;
    for (int frame = 0; frame < 12; ++frame) {
        render(*world);
        const int foreground = frame < 10 ? 0x0C : 0x08;
        EXPECT_EQ(platform::cellAt(30, 12).attribute, kAirColor | foreground) << "frame " << frame;
        EXPECT_EQ(world->player->hurtTimer, frame < 10 ? 9 - frame : 0) << "frame " << frame;
    }
    EXPECT_EQ(world->entities[1].hurtTimer, 5);  // not drawn, so its flash waits
}

TEST_F(Viewport, EntityColourIsOredOntoTheBlockUnderIt) {
    Entity& p = addPlayer(500, 100);
    render(*world);
    EXPECT_EQ(platform::cellAt(30, 12).attribute, 0xB8);
    // A timer of 1 gives one red frame, 0xB0 | 0x0C = 0xBC, and is back at 0 before the Water
    // frame, hence 0x90 | 0x08 there.
    p.hurtTimer = 1;
    render(*world);
    EXPECT_EQ(platform::cellAt(30, 12).attribute, 0xBC);
    world->setBlock(500, 100, Water);
    render(*world);
    EXPECT_EQ(platform::cellAt(30, 12).attribute, 0x98);
}

TEST_F(Viewport, OtherKindsShowAsQuestionMarksInBlack) {
    addPlayer(500, 100);
    addEntity(2, 505, 100).hurtTimer = 1;
    render(*world);
    EXPECT_EQ(platform::cellAt(35, 12).glyph, '?');
    EXPECT_EQ(platform::cellAt(35, 12).attribute, 0xBC);
    render(*world);
    // With the flash over, this kind adds no foreground bits, so only the Air background remains.
    EXPECT_EQ(platform::cellAt(35, 12).attribute, kAirColor);
}

TEST_F(Viewport, SharedCellShowsTheLaterGlyphWithBothColours) {
    // The other entity first: were colours overwritten, the player's grey would remain.
    world->entities.emplace_back(2, 500, 100);
    world->entities.back().hurtTimer = 3;
    addPlayer(500, 100);
    render(*world);
    EXPECT_EQ(platform::cellAt(30, 12).glyph, 2);
    // 0x0C already contains 0x08, so the sum is 0xBC; had the player's colour replaced the red, it
    // would be 0xB8.
    EXPECT_EQ(platform::cellAt(30, 12).attribute, kAirColor | 0x0C | 0x08);
}

TEST_F(Viewport, RowsStayInTheirSixtyColumnsBesideThePanel) {
    addPlayer(500, 100);
    world->setBlock(500, 99, Stone);
    drawSidePanel();
    render(*world);
    // The second frame is drawn over the first, so a row that ran too far or moved the console
    // would disturb the panel texts checked next.
    render(*world);
    EXPECT_EQ(textAt(2, kPanelColumn, 80), " WASD - Move        ");
    EXPECT_EQ(textAt(4, kPanelColumn, 80), " QE - Inventory     ");
    EXPECT_EQ(textAt(23, kPanelColumn, 80), " Ctrl+C - Quit      ");
    EXPECT_EQ(platform::cellAt(0, 23).attribute, kAirColor);
    EXPECT_EQ(platform::rowText(platform::kConsoleRows - 1), std::string(80, ' '));  // nothing scrolled
}

}  // namespace
