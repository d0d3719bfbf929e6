// The simulation phase of a frame.
#pragma once

struct World;

void updateFrame(World& world);
