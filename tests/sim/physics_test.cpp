// Entity physics: step timers, gravity, falls, jumps, impacts and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/properties.h"
#include "core/world.h"
#include "input/keyboard.h"
#include "sim/fixtures.h"
#include "sim/physics.h"
#include "sim/update.h"

namespace {

using fixture::frame;

// Frames until the next one-row step, by |velocityY|, rising or falling.
int expectedTimer(float speed) {
    // The equality tests hold because speeds change in steps of 0.5, which a float stores exactly.
    // The table is meant for such multiples only: 0.25 would fall through to the 2.0 line and give
    // 6. Rows are tried from slow to fast, so 5.0 fails the 4.5 line and gets 3.
    if (speed == 0.0F) return 9;
    if (speed == 0.5F) return 8;
    if (speed == 1.0F) return 7;
    if (speed <= 2.0F) return 6;
    if (speed <= 3.0F) return 5;
    if (speed <= 4.5F) return 4;
    if (speed <= 7.0F) return 3;
    if (speed <= 12.5F) return 2;
    if (speed <= 39.5F) return 1;
    return 0;
}

// The half steps run from 0 to 50, past the last threshold: 39.5 still waits one frame and 40
// waits none. Both signs must give the same timer, while the speed loses 0.5 either way, so a rise
// slows and a fall quickens.
TEST(Gravity, TimesTheNextRowFromTheSpeedBothWays) {
    auto world = fixture::emptyWorld();
    for (int half = 0; half <= 100; ++half) {
        const float speed = 0.5F * static_cast<float>(half);
        for (const float sign : {1.0F, -1.0F}) {
            Entity entity(2, 100, 100);
            entity.velocityY = sign * speed;
            applyGravity(entity, *world);
            EXPECT_EQ(entity.stepTimerY, expectedTimer(speed)) << "velocityY " << sign * speed;
            // The timer comes from the speed before this loss. At velocityY 1.0 the timer is 7 and
            // the speed becomes 0.5; in the other order the timer would be 8.
            EXPECT_EQ(entity.velocityY, sign * speed - 0.5F) << "velocityY " << sign * speed;
        }
    }
}

// Gravity sets a timer only when none is running, but takes 0.5 from the speed in each unsupported
// call. Resetting a running timer would keep postponing the step, and the entity would never drop.
TEST(Gravity, KeepsARunningTimerAndLeavesSupportedEntitiesAlone) {
    auto world = fixture::emptyWorld();
    Entity airborne(2, 100, 100);
    airborne.velocityY = -3.0F;
    airborne.stepTimerY = 4;
    applyGravity(airborne, *world);
    EXPECT_EQ(airborne.stepTimerY, 4);
    EXPECT_EQ(airborne.velocityY, -3.5F);

    // Water below counts as support. The speed stays at -6.5 because applyGravity doesn't stop a
    // landed entity; that is left to the impact of its next step down.
    world->setBlock(100, 99, Water);
    Entity landed(2, 100, 100);
    landed.velocityY = -6.5F;
    applyGravity(landed, *world);
    EXPECT_EQ(landed.stepTimerY, 0);
    EXPECT_EQ(landed.velocityY, -6.5F);
}

// The horizontal step comes before gravity within a frame, so frame 1 already finds no ground and
// starts the timer at 9. It reads 8 after frame 2 and 1 after frame 9, then reaches 0 in frame 10,
// which takes the step.
TEST(Motion, WalkingOffAnEdgeHangsNineFramesBeforeTheFirstDrop) {
    // A ledge of columns 0..10 with its top on row 20; beyond it the floor is row 10.
    auto world = fixture::emptyWorld();
    fixture::fill(*world, 0, 0, 60, 10, Stone);
    fixture::fill(*world, 0, 11, 10, 20, Stone);
    Entity& player = fixture::addPlayer(*world, 10, 21);

    frame(*world, keycode::walkRight);
    EXPECT_EQ(player.x, 11);
    EXPECT_EQ(player.y, 21);
    EXPECT_EQ(player.stepTimerY, 9);
    EXPECT_EQ(player.velocityY, -0.5F);
    for (int f = 2; f <= 9; ++f) {
        frame(*world);
        EXPECT_EQ(player.y, 21) << "frame " << f;
    }
    frame(*world);
    EXPECT_EQ(player.y, 20) << "frame 10";
    EXPECT_EQ(player.x, 11);
}

// What fall() reports of one drop. If no impact comes within its frame limit, speed stays 0 and
// the other fields hold the state after the last frame.
struct Landing {
    float speed = 0.0F;     // |velocityY| just before the ground impact
    int health = 0;
    int hurtTimer = 0;
    int y = 0;
    std::string message;
};

// Drops an entity at rest from height rows above a floor of the given block
// (top row 9) and runs whole frames until the ground impact stops it.
Landing fall(int height, BlockType ground, int countdown = 60) {
    auto world = fixture::emptyWorld();
    fixture::fill(*world, 0, 0, 100, 9, ground);
    Entity& player = fixture::addPlayer(*world, 50, 10 + height);
    // With the default of 60, healing only counts down in the impact frame, so health shows the
    // exact damage. With 0 it would give a point back in that same frame.
    player.properties[key::healingCountdown] = countdown;
    Landing landing;
    for (int f = 0; f < 200; ++f) {
        // Read ahead of the frame because the impact sets the speed to 0.
        const float before = player.velocityY;
        frame(*world);
        // The start from rest doesn't end the loop, as gravity makes the speed -0.5 in the first
        // frame. After that only the impact brings it back to 0.
        if (player.velocityY == 0.0F) {
            landing.speed = -before;
            break;
        }
    }
    landing.health = player.health;
    landing.hurtTimer = player.hurtTimer;
    landing.y = player.y;
    landing.message = player.damageMessage;
    return landing;
}

// Speed grows by 0.5 a frame while each row takes the frames its timer gives. From height 1 the
// drop comes in frame 10 at 4.5. From height 2, gravity then sets a timer of 4 and four more
// frames bring 6.5. Damage is five points for each unit above 12: height 8 lands at 13.0 and costs
// 5, and height 46 lands at 32.0 and costs all 100.
TEST(Motion, FallHeightSetsImpactSpeedAndDamage) {
    const struct {
        int height;
        float speed;
        int damage;
    } cases[] = {{1, 4.5F, 0}, {2, 6.5F, 0},  {3, 8.0F, 0},   {7, 12.0F, 0},
                 {8, 13.0F, 5}, {10, 14.0F, 10}, {20, 19.0F, 35}, {46, 32.0F, 100}};
    for (const auto& c : cases) {
        const Landing landing = fall(c.height, Stone);
        EXPECT_EQ(landing.y, 10) << "height " << c.height;
        EXPECT_EQ(landing.speed, c.speed) << "height " << c.height;
        EXPECT_EQ(landing.health, 100 - c.damage) << "height " << c.height;
        EXPECT_EQ(landing.hurtTimer, c.damage > 0 ? 10 : 0) << "height " << c.height;
        EXPECT_EQ(landing.message, c.height == 46 ? "You hit the ground too hard." : "") << "height " << c.height;
    }
}

TEST(Motion, WaterAndLavaAreLandedOnLikeStone) {
    for (const BlockType ground : {Water, Lava}) {
        const Landing landing = fall(3, ground);
        EXPECT_EQ(landing.y, 10) << int{ground};
        EXPECT_EQ(landing.speed, 8.0F) << int{ground};
        EXPECT_EQ(landing.health, 100) << int{ground};
    }
}

// The jump starts at speed 5. Rows 11, 12 and 13 are reached in frames 1, 4 and 8; the way down
// passes 12 in frame 14, 11 in frame 20 and 10 in frame 24.
TEST(Motion, JumpPeaksThreeRowsUpAndLandsInFrameTwentyFive) {
    auto world = fixture::flatWorld(50, 9);
    Entity& player = *world->player;
    frame(*world, keycode::jump);
    EXPECT_EQ(player.y, 11) << "rises in the jump frame itself";
    int highest = player.y;
    for (int f = 2; f <= 23; ++f) {
        frame(*world);
        EXPECT_GT(player.y, 10) << "frame " << f;
        highest = std::max(highest, player.y);
    }
    EXPECT_EQ(highest, 13);
    frame(*world);
    EXPECT_EQ(player.y, 10) << "back on its row in frame 24";
    // 5 less 23 losses of 0.5. Frame 24 takes nothing more, because the step has put the player on
    // the floor before gravity runs.
    EXPECT_EQ(player.velocityY, -6.5F);
    // Reaching the row is not yet the landing: the speed is kept until the next step down is
    // blocked by the floor, one frame later.
    frame(*world);
    EXPECT_EQ(player.y, 10);
    EXPECT_EQ(player.velocityY, 0.0F) << "the landing impact in frame 25";
    EXPECT_EQ(player.stepTimerY, 0);
    EXPECT_EQ(player.health, 100);
    EXPECT_EQ(player.hurtTimer, 0);
}

// The blocked step sets the speed to 0 and the player still stands on the floor, so gravity starts
// no timer. Compare the hit in mid-air below.
TEST(Motion, JumpUnderABlockIsStoppedAtOnce) {
    auto world = fixture::flatWorld(50, 9);
    world->setBlock(50, 11, Dirt);
    Entity& player = *world->player;
    frame(*world, keycode::jump);
    EXPECT_EQ(player.y, 10);
    EXPECT_EQ(player.velocityY, 0.0F);
    EXPECT_EQ(player.stepTimerY, 0);
    EXPECT_EQ(player.health, 100);
    EXPECT_TRUE(player.damageMessage.empty());
}

// Row 11 is reached in frame 1 and the next step is due in frame 4. A timer of 9 set in that frame
// makes the drop come in frame 13.
TEST(Motion, MidAirCeilingHitHangsNineFrames) {
    auto world = fixture::flatWorld(50, 9);
    world->setBlock(50, 12, Stone);
    Entity& player = *world->player;
    frame(*world, keycode::jump);
    ASSERT_EQ(player.y, 11);
    for (int f = 2; f <= 4; ++f) {
        frame(*world);
    }
    // Frame 4 tried the step into row 12: stopped, then gravity timed a drop from rest.
    EXPECT_EQ(player.y, 11);
    EXPECT_EQ(player.velocityY, -0.5F);
    EXPECT_EQ(player.stepTimerY, 9);
    EXPECT_EQ(player.health, 100);
    for (int f = 5; f <= 12; ++f) {
        frame(*world);
        EXPECT_EQ(player.y, 11) << "frame " << f;
    }
    frame(*world);
    EXPECT_EQ(player.y, 10) << "frame 13";
}

// Each key press sets the player moving again and each blocked step sets velocityX back to 0.
// Repeating it shows that a stopped player can push again at no cost.
TEST(Motion, WalkingIntoAWallStopsWithoutDamage) {
    auto world = fixture::flatWorld(50, 9);
    world->setBlock(51, 10, Stone);
    Entity& player = *world->player;
    for (int f = 0; f < 3; ++f) {
        frame(*world, keycode::walkRight);
        EXPECT_EQ(player.x, 50);
        EXPECT_EQ(player.velocityX, 0.0F);
    }
    EXPECT_EQ(player.health, 100);
    EXPECT_EQ(player.hurtTimer, 0);
}

// Vertical speed and timer outlive the arrival on solid ground: gravity stops adding speed, but
// motion keeps counting the timer down 3, 2, 1, 0. Only the blocked step at 0 clears the speed.
TEST(Motion, ASideStepOntoALedgeStopsGravityButNotTheTimer) {
    auto world = fixture::emptyWorld();
    world->setBlock(51, 11, Stone);
    Entity& player = fixture::addPlayer(*world, 50, 12);
    player.velocityX = 2.0F;
    player.velocityY = -3.0F;
    player.stepTimerY = 3;
    stepEntity(0, *world);
    EXPECT_EQ(player.x, 51);
    EXPECT_EQ(player.y, 12);
    EXPECT_EQ(player.velocityY, -3.0F);
    EXPECT_EQ(player.stepTimerY, 2);
    // Without this the player would walk off the one-block ledge and fall instead of landing on
    // it.
    player.velocityX = 0.0F;
    stepEntity(0, *world);
    EXPECT_EQ(player.velocityY, -3.0F);
    stepEntity(0, *world);
    EXPECT_EQ(player.y, 12);
    EXPECT_EQ(player.velocityY, 0.0F) << "ground impact once the timer ran out";
}

// One entity for each edge, moving outward. A new entity has no timer running, so applyMotion
// tries the step in its first call. The step must be refused and its speed cleared, with the
// position unchanged.
TEST(Motion, TheGridEdgesAreWallsFloorAndCeiling) {
    const struct {
        int x, y;
        float vx, vy;
    } cases[] = {{0, 100, -2.0F, 0.0F}, {2047, 100, 2.0F, 0.0F}, {100, 0, 0.0F, -3.0F}, {100, 255, 0.0F, 3.0F}};
    auto world = fixture::emptyWorld();
    for (const auto& c : cases) {
        Entity entity(2, c.x, c.y);
        entity.velocityX = c.vx;
        entity.velocityY = c.vy;
        applyMotion(entity, *world);
        EXPECT_EQ(entity.x, c.x) << c.x << "," << c.y;
        EXPECT_EQ(entity.y, c.y) << c.x << "," << c.y;
        EXPECT_EQ(entity.velocityX, 0.0F) << c.x << "," << c.y;
        EXPECT_EQ(entity.velocityY, 0.0F) << c.x << "," << c.y;
    }
}

// Damage is (speed - 12) * 5, taken from the speed along the direction of the impact, as a whole
// number: 12.5 costs 2 and leaves 98. Health may go below zero, as 40.0 costs 140 and leaves -40.
// The message is written whenever health ends at zero or less, even if this impact cost nothing,
// while hurtTimer is set only by actual damage.
TEST(Impact, CostsFivePerCellPerSecondAboveTwelve) {
    const std::string earlier = "earlier";
    const std::string wall = "You hit the wall too hard.";
    const std::string ceiling = "You hit the ceiling too hard.";
    const std::string ground = "You hit the ground too hard.";
    const struct {
        StepDirection direction;
        float vx, vy;
        int health;
        bool fallDamage;
        int healthAfter;
        int hurtAfter;
        const std::string& message;
    } cases[] = {
        {StepDirection::Down, 0.0F, -12.0F, 100, true, 100, 0, earlier},
        {StepDirection::Down, 0.0F, -12.5F, 100, true, 98, 10, earlier},
        {StepDirection::Up, 0.0F, 13.0F, 100, true, 95, 10, earlier},
        {StepDirection::Left, -14.0F, -3.0F, 100, true, 90, 10, earlier},
        {StepDirection::Right, 2.0F, 0.0F, 100, true, 100, 0, earlier},
        {StepDirection::Down, 0.0F, -32.0F, 100, true, 0, 10, ground},
        {StepDirection::Up, 0.0F, 32.0F, 100, true, 0, 10, ceiling},
        {StepDirection::Right, 32.0F, 0.0F, 100, true, 0, 10, wall},
        {StepDirection::Left, -40.0F, 0.0F, 100, true, -40, 10, wall},
        {StepDirection::Down, 0.0F, -13.0F, 3, true, -2, 10, ground},
        {StepDirection::Down, 0.0F, -2.0F, 0, true, 0, 0, ground},       // no damage, already dead
        {StepDirection::Down, 0.0F, -20.0F, 100, false, 100, 0, earlier},  // fall damage off
        {StepDirection::Down, 0.0F, -13.0F, 50, true, 45, 10, earlier},
    };
    for (const auto& c : cases) {
        Entity entity(2, 7, 7);
        entity.velocityX = c.vx;
        entity.velocityY = c.vy;
        entity.stepTimerX = 0;
        entity.stepTimerY = 4;
        entity.health = c.health;
        entity.fallDamage = c.fallDamage;
        // A text already there shows which impacts leave the message alone: a survivor keeps the
        // old one.
        entity.damageMessage = earlier;
        handleImpact(entity, c.direction);
        const bool horizontal = c.direction == StepDirection::Left || c.direction == StepDirection::Right;
        const auto label = ::testing::Message() << "direction " << static_cast<int>(c.direction) << " speed "
                                                << (horizontal ? c.vx : c.vy) << " health " << c.health;
        EXPECT_EQ(entity.health, c.healthAfter) << label;
        EXPECT_EQ(entity.hurtTimer, c.hurtAfter) << label;
        EXPECT_EQ(entity.damageMessage, c.message) << label;
        // Only the speed along the impact is cleared. A wall hit leaves the fall going, and a
        // landing keeps the sideways speed.
        EXPECT_EQ(entity.velocityX, horizontal ? 0.0F : c.vx) << label;
        EXPECT_EQ(entity.velocityY, horizontal ? c.vy : 0.0F) << label;
        // The running timer and the position belong to the motion step, so the impact must leave
        // both as they were.
        EXPECT_EQ(entity.stepTimerY, 4) << label;
        EXPECT_EQ(entity.x, 7) << label;
    }
}

// The dead entity is at index 0 and the player at 1. Erasing moves the player to 0, and
// world->player has to be set to its new place, or it would point past the last entity.
TEST(Removal, ADeadEntityIsErasedInItsOwnStepAndThePlayerFollowed) {
    auto world = fixture::emptyWorld();
    Entity dead(2, 10, 100);
    dead.health = 0;
    fixture::addEntity(*world, dead);
    fixture::addPlayer(*world, 50, 100);  // in mid-air, so a step would show
    updateFrame(*world);
    ASSERT_EQ(world->entities.size(), 1U);
    ASSERT_EQ(world->player, &world->entities[0]);
    EXPECT_EQ(world->player->type, kPlayerType);
    // The player slid into the freed place after it was passed: stepped next frame.
    EXPECT_EQ(world->player->stepTimerY, 0);
    EXPECT_EQ(world->player->velocityY, 0.0F);
    updateFrame(*world);
    EXPECT_EQ(world->player->stepTimerY, 9);
}

// The entity stands on the floor with no timer running, so its first step is an impact at 40.0,
// which costs 140 points. It is gone before updateFrame returns.
TEST(Removal, AnEntityKilledByItsImpactGoesAtOnceButThePlayerNever) {
    auto world = fixture::flatWorld(50, 9);
    Entity falling(2, 20, 10);
    falling.velocityY = -40.0F;
    fixture::addEntity(*world, falling);
    // Set through world->player, after addEntity, because adding may have moved the entities.
    world->player->health = -5;
    updateFrame(*world);
    ASSERT_EQ(world->entities.size(), 1U);
    EXPECT_EQ(world->player, &world->entities[0]);
    // Not healed either: a fresh player's countdown starts at 60, so a single frame gives no point
    // back.
    EXPECT_EQ(world->player->health, -5);
}

// The player sits at index 3 between others. Erasing index 1 must shift world->player by one place
// to index 2, and the entity behind it from 4 to 3.
TEST(Removal, ErasingBeforeThePlayerRepointsIt) {
    auto world = fixture::emptyWorld();
    for (int i = 0; i < 3; ++i) {
        fixture::addEntity(*world, Entity(2, i, 0));
    }
    fixture::addPlayer(*world, 50, 0);
    fixture::addEntity(*world, Entity(2, 60, 0));
    world->entities[1].health = -1;
    removeIfDead(1, *world);
    ASSERT_EQ(world->entities.size(), 4U);
    EXPECT_EQ(world->player, &world->entities[2]);
    EXPECT_EQ(world->player->x, 50);
    EXPECT_EQ(world->entities[1].x, 2) << "the later entities keep their order";
    EXPECT_EQ(world->entities[3].x, 60);
    // Alive, or the player whatever its health: nothing happens.
    removeIfDead(0, *world);
    world->player->health = -100;
    removeIfDead(2, *world);
    EXPECT_EQ(world->entities.size(), 4U);
}

}  // namespace
