// Entity physics: one-cell steps paced by step timers, gravity, impacts.
#include "sim/physics.h"

#include <cmath>
#include <cstddef>

#include "core/timing.h"
#include "core/world.h"

namespace {

// Velocities are cells per second; a frame lasts 1/kFramesPerSecond seconds.
constexpr float kGravityPerFrame = 0.5F;                          // cells/s lost per unsupported frame
constexpr float kGravity = kGravityPerFrame * kFramesPerSecond;   // cells/s^2
// Impacts up to this speed (cells/s) are harmless.
constexpr float kSafeImpactSpeed = 12.0F;
// This much speed (cells/s) beyond the safe speed costs full health.
constexpr float kLethalExtraSpeed = 20.0F;

bool isHorizontal(StepDirection direction) {
    return direction == StepDirection::Right || direction == StepDirection::Left;
}

const char* impactMessage(StepDirection direction) {
    switch (direction) {
        case StepDirection::Right:
        case StepDirection::Left:
            return "You hit the wall too hard.";
        case StepDirection::Up:
            return "You hit the ceiling too hard.";
        case StepDirection::Down:
            return "You hit the ground too hard.";
    }
    return "You hit the ground too hard.";  // not reached: every direction is named above
}

// Frames to cover one cell from speed s (cells/s) under kGravity: the
// positive root of s*t + g/2*t^2 = 1, in frames, halves rounded away from zero.
// At 40 cells/s and more it is 0, which steps every frame like 1 does.
std::int32_t framesPerRow(float speed) {
    const float seconds = (std::sqrt(speed * speed + 2.0F * kGravity) - speed) / kGravity;
    return static_cast<std::int32_t>(std::lround(seconds * kFramesPerSecond));
}

}  // namespace

void stepEntity(int index, World& world) {
    Entity& entity = world.entities[static_cast<std::size_t>(index)];
    applyMotion(entity, world);
    applyGravity(entity, world);
    removeIfDead(index, world);
}

void applyMotion(Entity& entity, const World& world) {
    // Both timers run down before either step, so a step due now happens now.
    if (entity.stepTimerX > 0) {
        --entity.stepTimerX;
    }
    if (entity.stepTimerY > 0) {
        --entity.stepTimerY;
    }
    // Only the sign picks the direction; the horizontal step always comes first.
    if (entity.stepTimerX == 0 && entity.velocityX != 0.0F) {
        moveEntity(entity, world, entity.velocityX > 0.0F ? StepDirection::Right : StepDirection::Left);
    }
    if (entity.stepTimerY == 0 && entity.velocityY != 0.0F) {
        moveEntity(entity, world, entity.velocityY > 0.0F ? StepDirection::Up : StepDirection::Down);
    }
}

void applyGravity(Entity& entity, const World& world) {
    if (isSolidBlock(world.getBlock(entity.x, entity.y - 1))) {
        return;  // supported: a landed entity keeps its speed until the blocked step
    }
    if (entity.stepTimerY == 0) {
        // The speed's size, also while rising: the climb is timed as if falling.
        entity.stepTimerY = framesPerRow(std::fabs(entity.velocityY));
    }
    entity.velocityY -= kGravityPerFrame;
}

void moveEntity(Entity& entity, const World& world, StepDirection direction) {
    int x = entity.x;
    int y = entity.y;
    switch (direction) {
        case StepDirection::Right: ++x; break;
        case StepDirection::Left: --x; break;
        case StepDirection::Up: ++y; break;
        case StepDirection::Down: --y; break;
    }
    if (isSolidBlock(world.getBlock(x, y))) {
        handleImpact(entity, direction);
        return;
    }
    entity.x = x;
    entity.y = y;
}

void handleImpact(Entity& entity, StepDirection direction) {
    const bool wall = isHorizontal(direction);
    const float speed = std::fabs(wall ? entity.velocityX : entity.velocityY);
    if (speed > kSafeImpactSpeed) {
        // Float arithmetic, truncated: 5 health per cell/s above the safe speed.
        const float loss = (speed - kSafeImpactSpeed) / kLethalExtraSpeed * static_cast<float>(kFullHealth);
        if (entity.fallDamage) {
            entity.takeDamage(static_cast<std::int32_t>(loss));
        }
    }
    // Also when this impact did no damage: the message names the last blow.
    if (entity.health <= 0) {
        entity.damageMessage = impactMessage(direction);
    }
    if (wall) {
        entity.velocityX = 0.0F;
    } else {
        entity.velocityY = 0.0F;
    }
}

void removeIfDead(int index, World& world) {
    const auto position = static_cast<std::size_t>(index);
    Entity& entity = world.entities[position];
    if (entity.health > 0 || &entity == world.player) {
        return;
    }
    // Erasing moves every later entity down one place; the player may be among them.
    const bool playerMoves = world.player != nullptr && world.player > &entity;
    const std::size_t playerIndex =
        playerMoves ? static_cast<std::size_t>(world.player - world.entities.data()) : 0;
    world.entities.erase(world.entities.begin() + index);
    if (playerMoves) {
        world.player = &world.entities[playerIndex - 1];
    }
}
