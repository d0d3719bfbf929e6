// Generated worlds for tests: the generator seeded by the test, not the clock.
#include "support/seeded_world.h"

#include <cstdlib>

#include "worldgen/generate.h"

std::unique_ptr<World> seededWorld(unsigned seed) {
    auto world = std::make_unique<World>(World::Empty{});
    std::srand(seed);
    buildBiomes(*world);
    world->entities.emplace_back(kPlayerType, kPlayerStartColumn, kPlayerStartRow);
    world->player = &world->entities.back();
    return world;
}
