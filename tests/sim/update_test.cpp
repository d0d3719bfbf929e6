// The frame update: the aiming timeline to the dig or place, and healing.
#include <gtest/gtest.h>

#include <vector>

#include "core/properties.h"
#include "core/world.h"
#include "input/keyboard.h"
#include "sim/fixtures.h"
#include "sim/inventory.h"
#include "sim/update.h"

namespace {

using fixture::frame;
using fixture::kNoKey;

// Copies the cells, so a comparison after more frames shows changes made in between.
std::vector<BlockType> gridOf(const World& world) { return {world.blocks.begin(), world.blocks.end()}; }

// The arrow opens a countdown that reads 2, 1 and 0 after frames N to N+2. At 0 the target cell is
// stored, the direction flag is cleared and the highlight timer is set to 2. The action belongs to
// the next frame, when that timer drops to 1. An Air target gets the selected kind, and a target
// holding a block is dug.
TEST(Update, UpArrowTimelineDigsOrPlacesInTheFrameAfterTheChoice) {
    const struct {
        const char* what;
        BlockType above;     // the cell above the player at the start
        int stoneCarried;
        BlockType after;     // what that cell holds from frame N+3 on
        int stoneAfter, dirtAfter;
    } cases[] = {
        {"dirt above is dug", Dirt, 0, Air, 0, 1},
        {"air above is filled", Air, 1, Stone, 0, 0},
        {"air above, nothing carried", Air, 0, Air, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto world = fixture::flatWorld(50, 9);
        // A distinct block under the player, so that a dig of the wrong neighbour would show at
        // the end.
        world->setBlock(50, 9, Grass);
        world->setBlock(50, 11, c.above);
        Entity& player = *world->player;
        PropertyBag& bag = player.properties;
        for (int i = 0; i < c.stoneCarried; ++i) {
            addItem(player, Stone);
        }

        frame(*world, keycode::prefix);  // the arrow's first code: only the one-frame flags
        EXPECT_EQ(bag[key::blockKeyUp], 0);
        EXPECT_EQ(bag[key::blockKeyCounter], 0);

        frame(*world, keycode::arrowUp);  // N
        EXPECT_EQ(bag[key::blockKeyUp], 1);
        EXPECT_EQ(bag[key::blockKeyCounter], 2);
        EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], 0);

        frame(*world);  // N+1
        EXPECT_EQ(bag[key::blockKeyCounter], 1);
        EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], 0);

        frame(*world);  // N+2: chosen, not yet acted on
        EXPECT_EQ(bag[key::blockKeyCounter], 0);
        EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], 2);
        EXPECT_EQ(bag[key::blockKeyBlockX], 50);
        EXPECT_EQ(bag[key::blockKeyBlockY], 11);
        EXPECT_EQ(bag[key::blockKeyUp], 0);
        EXPECT_EQ(world->getBlock(50, 11), c.above);

        frame(*world);  // N+3: the action
        EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], 1);
        EXPECT_EQ(world->getBlock(50, 11), c.after);
        EXPECT_EQ(itemCount(player, Stone), c.stoneAfter);
        EXPECT_EQ(itemCount(player, Dirt), c.dirtAfter);

        // The highlight timer reaches 0 without a second action. Otherwise the cell just dug would
        // be filled again, or the block just placed dug out.
        frame(*world);  // N+4: the highlight ends, nothing acts again
        EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], 0);
        EXPECT_EQ(world->getBlock(50, 11), c.after);
        EXPECT_EQ(itemCount(player, Stone), c.stoneAfter);
        EXPECT_EQ(world->getBlock(50, 9), Grass);
        EXPECT_EQ(player.y, 10);
    }
}

// The two arrows join into one diagonal aim, and the second doesn't restart the countdown: the
// cell is chosen in frame 3 from column 50, giving (51, 11). Frame 4 then walks to 49 and still
// digs that cell. Aiming anew from the player's position would miss it.
TEST(Update, TheActionUsesTheStoredCellAfterThePlayerMoved) {
    auto world = fixture::flatWorld(50, 9);
    world->setBlock(51, 11, Dirt);
    Entity& player = *world->player;
    for (const int code : {keycode::arrowUp, keycode::arrowRight, kNoKey, keycode::walkLeft}) {
        frame(*world, code);
    }
    EXPECT_EQ(player.x, 49);
    EXPECT_EQ(world->getBlock(51, 11), Air);
    EXPECT_EQ(itemCount(player, Dirt), 1);
}

TEST(Update, APlaceIntoTheCellThePlayerJustEnteredDoesNothing) {
    // Aim right while walking right: the player steps into the target in the
    // frame of the choice, before the action of the next frame.
    auto world = fixture::flatWorld(50, 9);
    Entity& player = *world->player;
    addItem(player, Stone);
    for (const int code : {keycode::arrowRight, kNoKey, keycode::walkRight, kNoKey}) {
        frame(*world, code);
    }
    EXPECT_EQ(player.x, 51);
    EXPECT_EQ(world->getBlock(51, 10), Air);
    // Also shows that the target is chosen before the player moves in that frame. Chosen after the
    // move it would be (52, 10), which is free, and the Stone would have been placed there.
    EXPECT_EQ(itemCount(player, Stone), 1);
}

// Anything but Air counts as a block to dig, so liquids are taken with the same four frames: the
// arrow, one frame of waiting, the choice and the action.
TEST(Update, WaterAndLavaTargetsAreDug) {
    for (const BlockType block : {Water, Lava}) {
        auto world = fixture::flatWorld(50, 9);
        world->setBlock(51, 10, block);
        Entity& player = *world->player;
        for (const int code : {keycode::arrowRight, kNoKey, kNoKey, kNoKey}) {
            frame(*world, code);
        }
        EXPECT_EQ(world->getBlock(51, 10), Air) << int{block};
        EXPECT_EQ(itemCount(player, block), 1) << int{block};
    }
}

// A cell beyond an edge reads as -1, which isn't Air, so the action is a dig and never a place.
// The dig leaves the grid as it is but still raises a counter, the one for kind -1.
TEST(Update, ATargetOutsideTheGridIsDugAndChangesNothing) {
    const struct {
        int x, y, code;
    } cases[] = {
        {0, 10, keycode::arrowLeft},
        {World::kWidth - 1, 10, keycode::arrowRight},
        {50, 0, keycode::arrowDown},
        {50, World::kHeight - 1, keycode::arrowUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "player at " << c.x << "," << c.y);
        auto world = fixture::emptyWorld();
        // Keeps the player from falling away from the edge under test. At row 0 the bottom of the
        // grid does that.
        world->setBlock(c.x, c.y - 1, Stone);
        Entity& player = fixture::addPlayer(*world, c.x, c.y);
        for (int i = 0; i < 5; ++i) {
            // Carrying Stone makes a place possible, so one tried by mistake would show as a count
            // below 5.
            addItem(player, Stone);
        }
        const std::vector<BlockType> before = gridOf(*world);
        // The action falls in the fourth frame; the fifth shows that nothing follows it.
        for (const int code : {c.code, kNoKey, kNoKey, kNoKey, kNoKey}) {
            frame(*world, code);
        }
        EXPECT_TRUE(gridOf(*world) == before);
        for (int kind = Air; kind < kBlockKinds; ++kind) {
            EXPECT_EQ(itemCount(player, kind), kind == Stone ? 5 : 0) << "kind " << kind;
        }
        // The wall's read of -1 counted under a key no panel line or place uses.
        EXPECT_EQ(itemCount(player, -1), 1);
    }
}

// Walking, jumping, selecting and bumping into the Dirt wall must never open the aiming countdown.
// The highlight timer is checked in each frame because a target chosen and then left unchanged
// would not show in the grid.
TEST(Update, WithoutArrowsNoCellEverChanges) {
    auto world = fixture::flatWorld(50, 9);
    fixture::fill(*world, 53, 10, 53, 12, Dirt);
    const std::vector<BlockType> before = gridOf(*world);
    const int codes[] = {keycode::walkRight, keycode::jump, keycode::walkLeft, kNoKey, 'e', '7', keycode::walkRight};
    for (int f = 0; f < 200; ++f) {
        frame(*world, codes[f % 7]);
        ASSERT_EQ(world->player->properties[key::blockKeyGraphicsTimeout], 0);
    }
    EXPECT_TRUE(gridOf(*world) == before);
}

// Below 100, a countdown above 0 loses one; at 0 it gives a point and goes back to 60, hence 61
// frames a point. At 100 or more both values stay put, so 150 isn't cut down and a countdown of 17
// waits for the next wound. A player below zero heals as well, from -3 to -2.
TEST(Healing, OnePointEverySixtyOneFramesBelowFullHealth) {
    const struct {
        int health, countdown;
        int healthAfter, countdownAfter;
    } cases[] = {
        {99, 0, 100, 60}, {99, 60, 99, 59}, {50, 5, 50, 4}, {-3, 0, -2, 60},
        {100, 17, 100, 17}, {100, 0, 100, 0}, {150, 0, 150, 0},
    };
    for (const auto& c : cases) {
        auto world = fixture::flatWorld(50, 9);
        Entity& player = *world->player;
        player.health = c.health;
        player.properties[key::healingCountdown] = c.countdown;
        frame(*world);
        EXPECT_EQ(player.health, c.healthAfter) << c.health << "/" << c.countdown;
        EXPECT_EQ(player.properties[key::healingCountdown], c.countdownAfter) << c.health << "/" << c.countdown;
    }

    auto world = fixture::flatWorld(50, 9);
    Entity& player = *world->player;
    player.health = 99;
    // A fresh player's countdown is 60, so sixty frames only bring it to 0 and the point comes in
    // the one after.
    for (int f = 1; f <= 60; ++f) {
        frame(*world);
        ASSERT_EQ(player.health, 99) << "frame " << f;
    }
    EXPECT_EQ(player.properties[key::healingCountdown], 0);
    frame(*world);
    EXPECT_EQ(player.health, 100) << "frame 61";
}

// Healing runs after the entity steps of a frame. The drop of 46 rows lands at 32.0 and costs all
// 100 points; the countdown is already 0, so the same frame raises health from 0 to 1. The message
// written by the impact stays.
TEST(Healing, AnImpactToExactlyZeroIsHealedInTheSameFrame) {
    auto world = fixture::flatWorld(50, 9);
    Entity& player = *world->player;
    player.y = 10 + 46;
    player.properties[key::healingCountdown] = 0;  // untouched while at full health
    // The message is the sign of the impact here, since health is no longer 0 by the time the
    // frame returns. The limit ends the loop if no impact comes.
    for (int f = 0; f < 200 && player.damageMessage.empty(); ++f) {
        frame(*world);
    }
    EXPECT_EQ(player.damageMessage, "You hit the ground too hard.");
    EXPECT_EQ(player.health, 1);
    EXPECT_EQ(player.properties[key::healingCountdown], 60);
}

}  // namespace
