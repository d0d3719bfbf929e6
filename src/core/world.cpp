// World construction and the block catalogue.
#include "core/world.h"

#include <cstdio>

#include "worldgen/generate.h"

namespace {
// Names the block kinds and builds worlds, either empty or generated.
constexpr const char* kBlockNames[] = {
    "Air",           // 0
    "Stone",         // 1
    "Dirt",          // 2
    "Grass",         // 3
    "Snow",          // 4
    "Wood",          // 5
    "Leaves",        // 6
    "Water",         // 7
    "Lava",          // 8
    "Coal ore",      // 9
    "Iron ore",      // 10
    "Gold ore",      // 11
    "Amethyst ore",  // 12
    "Lapis lazuli",  // 13
    "Diamond ore",   // 14
    "Mob spawner",   // 15
};
static_assert(std::size(kBlockNames) == kBlockKinds, "one name per block id");
}  // namespace

std::string blockName(BlockType id) {
    if (id < kBlockKinds) {
        return kBlockNames[id];
    }
    char text[32];
    // The id is shown as a signed byte: 16 gives "Unknown (16)", 255 gives "Unknown (-1)".
    std::snprintf(text, sizeof text, "Unknown (%d)", static_cast<int>(static_cast<std::int8_t>(id)));
    return text;
}

World::World(Empty) { blocks.fill(Air); }

// Delegating first fills the grid with Air, so generateWorld never meets unset cells; blocks has
// no initializer of its own.
World::World() : World(Empty{}) { generateWorld(*this); }
