// The simulation phase of a frame.
#pragma once

#include <cstdint>

struct World;

// Player control, every entity's step, the scheduled dig or place, healing.
void updateFrame(World& world);
