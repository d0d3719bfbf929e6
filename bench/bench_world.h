// The generated world the benchmarks play in, for a fixed seed.
#pragma once

#include <cstdlib>
#include <memory>

#include "core/world.h"

// TODO(lead): use the seeded world builder once generation lands.
inline std::unique_ptr<World> benchWorld(unsigned seed) {
    auto world = std::make_unique<World>(World::Empty{});
    std::srand(seed);
    for (int x = 0; x < World::kWidth; ++x) {
        for (int y = 0; y < 62 + (x / 9) % 3; ++y) world->setBlock(x, y, y < 58 ? Stone : Dirt);
    }
    world->entities.emplace_back(kPlayerType, 5, 70);
    world->player = &world->entities.back();
    return world;
}
