// The simulation phase of a frame.
#pragma once

#include <cstdint>

struct World;

// Below full health the player gains one point every kHealingInterval + 1
// frames: the countdown sits at 0 in the frame that gives the point.
inline constexpr std::int32_t kHealingInterval = 60;

// Player control, every entity's step, the scheduled dig or place, healing.
void updateFrame(World& world);
