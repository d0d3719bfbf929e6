// The generation driver: seeding, the biome plan, each biome's ground and surface, the player.
#include "worldgen/generate.h"

#include <cstdlib>
#include <ctime>
#include <iterator>

#include "core/world.h"
#include "platform/console.h"
#include "worldgen/surface.h"
#include "worldgen/terrain.h"

namespace {

// What makes a biome of each kind: the ground first, then the surface on it.
struct BiomeMaker {
    BiomeKind kind;
    const char* progress;  // printed after "Generating biome %d: "
    void (*ground)(World&, int start, int width);
    void (*surface)(World&, int start, int width);
};

constexpr BiomeMaker kBiomeMakers[] = {
    {BiomeKind::Plains, "plains...\n", shapeHills, decoratePlains},
    {BiomeKind::Forest, "forest...\n", shapeHills, decorateForest},
    {BiomeKind::Mountains, "mountains...\n", shapeMountains, decorateMountains},
    {BiomeKind::Sea, "sea...\n", shapeSeaBed, decorateSea},
};
constexpr bool makersInKindOrder() {
    for (std::size_t i = 0; i < std::size(kBiomeMakers); ++i) {
        if (static_cast<std::size_t>(kBiomeMakers[i].kind) != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(std::size(kBiomeMakers) == 4 && makersInKindOrder(), "one maker per biome kind, numbered from 1");

const BiomeMaker& makerOf(BiomeKind kind) {
    // Kinds are numbered from 1 in the table's order.
    return kBiomeMakers[static_cast<std::size_t>(kind) - 1];
}

}  // namespace

std::vector<Biome> planBiomes() {
    return planBiomesFrom([] { return std::rand(); });
}

void buildBiomes(World& world) {
    // Every draw of the plan is made before any biome: the biomes' draws follow.
    const std::vector<Biome> plan = planBiomes();
    int start = 0;
    int number = 1;
    for (const Biome& biome : plan) {
        const BiomeMaker& maker = makerOf(biome.kind);
        platform::print("Generating biome %d: ", number);
        platform::print("%s", maker.progress);
        // A biome is finished before the next begins: where trees reach over
        // the border, the later write stands.
        maker.ground(world, start, biome.width);
        maker.surface(world, start, biome.width);
        start += biome.width;
        ++number;
    }
}

void generateWorld(World& world) {
    platform::print("GENERATING WORLD\n\n");
    // Runs started within the same second make the same world.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    buildBiomes(world);
    // No underground features are made: a new world holds no Lava, ore,
    // Lapis lazuli or Mob spawner.
    platform::print("Generating the underground...");
    // The one pause of the start-up: the buffered read returns once Enter ends
    // a line; at the end of input it returns at once and the game goes on.
    static_cast<void>(platform::readStartupChar());
    world.entities.push_back(Entity(kPlayerType, kPlayerStartColumn, kPlayerStartRow));
    world.player = &world.entities.back();
}
