// Player control: walking, jumping and the arrow-key aim.
#pragma once

struct World;

void controlPlayer(World& world);
