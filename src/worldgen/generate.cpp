// STUB: world generation lands with its issue.
#include "worldgen/generate.h"

#include "core/world.h"

std::vector<Biome> planBiomes() { return {}; }

void generateWorld(World& world) {
    world.entities.emplace_back(kPlayerType, 5, 70);
    world.player = &world.entities.back();
}
