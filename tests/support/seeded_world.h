// A generated world for a chosen seed, without the clock or the wait for Enter:
// the world the game makes when it starts in the second `seed`.
#pragma once

#include <cstdlib>
#include <memory>

#include "core/world.h"
#include "worldgen/generate.h"

// Generation's progress lines go wherever the terminal layer's ordinary
// screen is: call this in memory mode.
inline std::unique_ptr<World> seededWorld(unsigned seed) {
    auto world = std::make_unique<World>(World::Empty{});
    std::srand(seed);
    buildBiomes(*world);
    world->entities.emplace_back(kPlayerType, kPlayerStartColumn, kPlayerStartRow);
    world->player = &world->entities.back();
    return world;
}
