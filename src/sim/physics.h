// Entity physics: steps through the grid, gravity, impacts and their damage.
#pragma once

#include <cstdint>

struct Entity;
struct World;

enum class StepDirection : std::int32_t { Right = 0, Left = 1, Up = 2, Down = 3 };

void stepEntity(int index, World& world);
void applyMotion(Entity& entity, const World& world);
void applyGravity(Entity& entity, const World& world);
void moveEntity(Entity& entity, const World& world, StepDirection direction);
void handleImpact(Entity& entity, StepDirection direction);
void removeIfDead(int index, World& world);
