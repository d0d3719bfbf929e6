// The generated world the benchmarks play in, for a fixed seed.
#pragma once

#include <cstdlib>
#include <memory>

#include "core/world.h"
#include "worldgen/generate.h"

// Generation's progress lines go wherever the terminal layer's ordinary
// screen is; benchmarks call this in memory mode.
inline std::unique_ptr<World> benchWorld(unsigned seed) {
    auto world = std::make_unique<World>(World::Empty{});
    std::srand(seed);
    buildBiomes(*world);
    world->entities.emplace_back(kPlayerType, kPlayerStartColumn, kPlayerStartRow);
    world->player = &world->entities.back();
    return world;
}
