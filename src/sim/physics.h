// Entity physics: steps through the grid, gravity, impacts and their damage.
#pragma once

#include <cstdint>

struct Entity;
struct World;

// A one-cell step; right and left are the horizontal axis, up and down the vertical.
enum class StepDirection : std::int32_t { Right = 0, Left = 1, Up = 2, Down = 3 };

// A getBlock result is solid when its low byte is not Air: every block kind,
// Water and Lava included, and the -1 of every cell outside the grid.
inline constexpr bool isSolidBlock(int block) { return (block & 0xFF) != 0; }

// One frame of motion for entities[index], then its removal if it died.
void stepEntity(int index, World& world);
// Counts the step timers down, then at most one horizontal and one vertical step.
void applyMotion(Entity& entity, const World& world);
// Accelerates an unsupported entity downward and times its next vertical step.
void applyGravity(Entity& entity, const World& world);
// One step to the neighbouring cell, or an impact when that cell is solid.
void moveEntity(Entity& entity, const World& world, StepDirection direction);
// Damage from a blocked step and the stop on its axis.
void handleImpact(Entity& entity, StepDirection direction);
// Erases entities[index] if it is dead and not the player; world.player stays valid.
void removeIfDead(int index, World& world);
