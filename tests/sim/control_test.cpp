// Player control: walking, jumping, and the arrow-key aim through whole frames.
#include <gtest/gtest.h>

#include <vector>

#include "core/properties.h"
#include "core/world.h"
#include "input/keyboard.h"
#include "sim/control.h"
#include "sim/fixtures.h"

namespace {

using fixture::frame;
using fixture::kNoKey;

// Checks how the player's flags turn into velocity and into a chosen target cell. Some tests set
// the property bag by hand and call controlPlayer once, which isolates that phase; others send key
// codes through whole frames, where the keys set the flags that control then reads. The aim is
// spread over several frames by a counter and a highlight timeout kept in the bag, so those tests
// depend on exact frame numbers. A fresh world is built for each case, so nothing carries over.
TEST(Control, WalkingIsDecidedAfreshAndLeftWins) {
    const struct {
        int left, right;
        float velocityX;
    } cases[] = {{0, 0, 0.0F}, {1, 0, -2.0F}, {0, 1, 2.0F}, {1, 1, -2.0F}};
    for (const auto& c : cases) {
        auto world = fixture::flatWorld(50, 9);
        Entity& player = *world->player;
        // A speed that no row expects, so a velocity that was kept or added to would show: with
        // neither flag set the result must be 0, not 7.
        player.velocityX = 7.0F;
        player.properties[key::movingLeft] = c.left;
        player.properties[key::movingRight] = c.right;
        controlPlayer(*world);
        EXPECT_EQ(player.velocityX, c.velocityX) << "left " << c.left << " right " << c.right;
    }
}

// A refused jump must leave the velocity at -1.5 rather than clear it. Water and lava carry a jump
// just as stone does. In the bottom row the cell below is at y -1, outside the grid, and the
// player still counts as standing.
TEST(Control, JumpsOnlyWhenStandingWithNoStepPending) {
    const struct {
        const char* what;
        int y;            // the player's row; the cell below holds `below`
        BlockType below;
        int stepTimerY;
        int jumping;
        float velocityY;  // after control
    } cases[] = {
        {"on stone", 10, Stone, 0, 1, 5.0F},
        {"on water", 10, Water, 0, 1, 5.0F},
        {"on lava", 10, Lava, 0, 1, 5.0F},
        {"on the bottom row", 0, Air, 0, 1, 5.0F},
        {"over air", 10, Air, 0, 1, -1.5F},
        {"step pending", 10, Stone, 2, 1, -1.5F},
        {"not asked", 10, Stone, 0, 0, -1.5F},
    };
    for (const auto& c : cases) {
        auto world = fixture::emptyWorld();
        world->setBlock(50, c.y - 1, c.below);
        Entity& player = fixture::addPlayer(*world, 50, c.y);
        player.velocityY = -1.5F;
        player.stepTimerY = c.stepTimerY;
        player.properties[key::jumping] = c.jumping;
        controlPlayer(*world);
        EXPECT_EQ(player.velocityY, c.velocityY) << c.what;
    }
}

TEST(Control, AJumpCanPreemptTheLandingImpact) {
    // Back on its row in frame 24, the player stands with stepTimerY 0 and
    // may jump again before the impact of frame 25.
    auto world = fixture::flatWorld(50, 9);
    Entity& player = *world->player;
    frame(*world, keycode::jump);
    for (int f = 2; f <= 24; ++f) {
        frame(*world);
    }
    // These two are assertions because the second jump only tests the landing if the player is
    // back on its row and still holds its falling speed.
    ASSERT_EQ(player.y, 10);
    ASSERT_EQ(player.velocityY, -6.5F);
    // The jump replaces the falling speed instead of adding to it: -6.5 becomes 5.0, and the rest
    // of the frame takes off 0.5, leaving 4.5.
    frame(*world, keycode::jump);
    EXPECT_EQ(player.y, 11);
    EXPECT_EQ(player.velocityY, 4.5F);
}

// Runs one key code per frame (kNoKey for none) and reports the frame
// (counted from 0) in which a target was chosen, with the cell chosen.
struct Aim {
    // Stays -1 when no target was chosen.
    int frame = -1;
    // An offset from the player's cell, not a grid position: target (51, 11) seen from (50, 10) is
    // 1, 1.
    int x = 0;
    int y = 0;
};

Aim aimWith(const std::vector<int>& codes) {
    auto world = fixture::flatWorld(50, 9);
    Entity& player = *world->player;
    Aim aim;
    // The three extra frames without a key let the window opened by the last arrow run out; a
    // target comes two frames after the arrow that opened it.
    for (std::size_t f = 0; f < codes.size() + 3; ++f) {
        frame(*world, f < codes.size() ? codes[f] : kNoKey);
        // The timeout holds this value only in the frame that chose the target and counts down
        // afterwards, so equality finds that frame.
        if (player.properties[key::blockKeyGraphicsTimeout] == kHighlightFrames) {
            aim.frame = static_cast<int>(f);
            aim.x = player.properties[key::blockKeyBlockX] - player.x;
            aim.y = player.properties[key::blockKeyBlockY] - player.y;
            return aim;
        }
    }
    return aim;
}

TEST(Control, ArrowsWithinOneWindowCombineIntoOneTarget) {
    using namespace keycode;
    // The window runs from the first arrow, not from a prefix, which costs a frame of its own:
    // {arrowDown} is chosen in frame 2, {prefix, arrowUp} in frame 3. Later arrows do not extend
    // it, and one arriving in the choosing frame still counts. Of two opposite arrows the later
    // wins.
    const struct {
        const char* what;
        std::vector<int> codes;
        int frame, dx, dy;
    } cases[] = {
        {"up typed as two codes", {prefix, arrowUp}, 3, 0, 1},
        {"down", {arrowDown}, 2, 0, -1},
        {"left", {arrowLeft}, 2, -1, 0},
        {"right, keypad prefix", {keypadPrefix, arrowRight}, 3, 1, 0},
        {"up then right", {arrowUp, arrowRight}, 2, 1, 1},
        {"up and right pressed together", {prefix, arrowUp, prefix, arrowRight}, 3, 1, 1},
        {"up then left", {arrowUp, kNoKey, arrowLeft}, 2, -1, 1},
        {"down then left", {arrowDown, arrowLeft}, 2, -1, -1},
        {"right then down", {arrowRight, arrowDown}, 2, 1, -1},
        {"up then down", {arrowUp, arrowDown}, 2, 0, -1},
        {"left then right", {arrowLeft, arrowRight}, 2, 1, 0},
        {"capital letters", {'P', 'K'}, 2, -1, -1},
    };
    for (const auto& c : cases) {
        const Aim aim = aimWith(c.codes);
        EXPECT_EQ(aim.frame, c.frame) << c.what;
        EXPECT_EQ(aim.x, c.dx) << c.what;
        EXPECT_EQ(aim.y, c.dy) << c.what;
    }
}

TEST(Control, AnArrowAfterTheWindowStartsASecondGesture) {
    auto world = fixture::flatWorld(50, 9);
    PropertyBag& bag = world->player->properties;
    const int codes[] = {keycode::arrowUp, kNoKey, kNoKey, keycode::arrowRight, kNoKey, kNoKey};
    // Up in frame 0 chooses in frame 2, then the highlight falls to 1 and 0; right in frame 3
    // opens a new window that chooses in frame 5.
    const int timeouts[] = {0, 0, 2, 1, 0, 2};
    for (int f = 0; f < 6; ++f) {
        frame(*world, codes[f]);
        EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], timeouts[f]) << "frame " << f;
        if (f == 2) {
            EXPECT_EQ(bag[key::blockKeyBlockX], 50);
            EXPECT_EQ(bag[key::blockKeyBlockY], 11);
        }
    }
    EXPECT_EQ(bag[key::blockKeyBlockX], 51) << "right only: the up of the first gesture was cleared";
    EXPECT_EQ(bag[key::blockKeyBlockY], 10);
}

// Keys replace the opposite flag, so both flags of a pair are set here by hand to pin down the
// order in which control tests them. From (50, 10), left and up give (49, 11).
TEST(Control, BothFlagsOfAPairSetLeftAndUpWin) {
    auto world = fixture::flatWorld(50, 9);
    PropertyBag& bag = world->player->properties;
    bag[key::blockKeyUp] = 1;
    bag[key::blockKeyDown] = 1;
    bag[key::blockKeyLeft] = 1;
    bag[key::blockKeyRight] = 1;
    // A counter of 1 is the window's last frame, so a single call chooses the target.
    bag[key::blockKeyCounter] = 1;
    controlPlayer(*world);
    EXPECT_EQ(bag[key::blockKeyBlockX], 49);
    EXPECT_EQ(bag[key::blockKeyBlockY], 11);
    EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], 2);
    for (const auto flag : {key::blockKeyUp, key::blockKeyDown, key::blockKeyLeft, key::blockKeyRight}) {
        EXPECT_EQ(bag[flag], 0) << flag;
    }
}

TEST(Control, AnIdleFrameKeepsTheLastTarget) {
    auto world = fixture::flatWorld(50, 9);
    PropertyBag& bag = world->player->properties;
    // A cell far from the player at (50, 10), so a target recomputed without any aim would be
    // noticed. The counter and timeout must also stop at 0 rather than run below it.
    bag[key::blockKeyBlockX] = 7;
    bag[key::blockKeyBlockY] = 8;
    for (int f = 0; f < 5; ++f) {
        controlPlayer(*world);
    }
    EXPECT_EQ(bag[key::blockKeyBlockX], 7);
    EXPECT_EQ(bag[key::blockKeyBlockY], 8);
    EXPECT_EQ(bag[key::blockKeyGraphicsTimeout], 0);
    EXPECT_EQ(bag[key::blockKeyCounter], 0);
}

}  // namespace
