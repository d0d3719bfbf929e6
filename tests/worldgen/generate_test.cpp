// The generation driver: progress text, the wait for input, the player, and whole generated worlds.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/console.h"
#include "worldgen/draw_replay.h"
#include "worldgen/generate.h"
#include "worldgen/surface.h"

namespace {

using worldgen_test::emptyWorld;

constexpr const char* kHeader = "GENERATING WORLD\n\n";
constexpr const char* kUnderground = "Generating the underground...";

std::string progressLines(const std::vector<Biome>& plan) {
    static const char* const kNames[] = {"", "plains", "forest", "mountains", "sea"};
    std::string text;
    int number = 1;
    for (const Biome& biome : plan) {
        text += "Generating biome " + std::to_string(number++) + ": " + kNames[static_cast<int>(biome.kind)] + "...\n";
    }
    return text;
}

std::vector<Biome> planFor(unsigned seed) {
    std::srand(seed);
    return planBiomes();
}

// Builds the world of a seed on an all-Air grid, its progress text discarded.
void buildWorld(World& world, unsigned seed) {
    world.blocks.fill(Air);
    std::srand(seed);
    buildBiomes(world);
    platform::takeOutput();
}

TEST(BuildBiomes, PrintsOneNumberedLinePerBiome) {
    platform::useMemoryTerminal();
    for (const unsigned seed : {1U, 2U, 3U, 99U}) {
        auto world = emptyWorld();
        const std::vector<Biome> plan = planFor(seed);
        std::srand(seed);
        buildBiomes(*world);
        EXPECT_EQ(platform::takeOutput(), progressLines(plan)) << "seed " << seed;
    }
}

TEST(GenerateWorld, PrintsProgressWaitsForOneCharacterAndCreatesThePlayer) {
    platform::useMemoryTerminal();
    platform::pushInput("\nx");
    auto world = emptyWorld();
    const std::time_t before = std::time(nullptr);
    generateWorld(*world);
    const std::time_t after = std::time(nullptr);
    const std::string output = platform::takeOutput();

    if (before == after) {
        // The seed is the calendar time: the same second gives the same plan.
        const std::vector<Biome> plan = planFor(static_cast<unsigned>(before));
        EXPECT_EQ(output, kHeader + progressLines(plan) + kUnderground);
    } else {
        EXPECT_EQ(output.rfind(kHeader, 0), 0U) << output;
        EXPECT_EQ(output.substr(output.size() - std::string(kUnderground).size() - 1), std::string("\n") + kUnderground);
    }
    // Exactly the one character was read: the rest of the input is still waiting.
    EXPECT_EQ(platform::readKey(), 'x');

    ASSERT_EQ(world->entities.size(), 1U);
    const Entity& player = world->entities.front();
    EXPECT_EQ(world->player, &player);
    EXPECT_EQ(player.type, kPlayerType);
    EXPECT_EQ(player.x, 5);
    EXPECT_EQ(player.y, 70);
    EXPECT_EQ(player.health, 100);
}

TEST(GenerateWorld, EndOfInputDoesNotStopTheStartUp) {
    platform::useMemoryTerminal();  // no input at all
    auto world = emptyWorld();
    generateWorld(*world);
    const std::string output = platform::takeOutput();
    EXPECT_NE(output.find(kUnderground), std::string::npos);
    ASSERT_EQ(world->entities.size(), 1U);
    EXPECT_EQ(world->player, &world->entities.front());
    EXPECT_EQ(world->player->x, kPlayerStartColumn);
    EXPECT_EQ(world->player->y, kPlayerStartRow);
}

// Checks a generated world against what every world holds, for any seed.
void checkWorld(const World& world) {
    for (int x = 0; x < World::kWidth; ++x) {
        // Solid Stone from row 0 up to the ground: the sea floor (38) is the lowest profile
        // row, the mountain peak (140) the highest.
        int ground = 0;
        while (world.getBlock(x, ground) == Stone) {
            ++ground;
        }
        ASSERT_GE(ground, 39) << "column " << x;
        ASSERT_LE(ground, 141) << "column " << x;

        // Plain tests before any assertion macro: this runs over every cell of hundreds of worlds.
        for (int y = 0; y < World::kHeight; ++y) {
            const int block = world.getBlock(x, y);
            // Only Air, Stone, Dirt, Grass, Snow, Wood, Leaves and Water: no Lava, ore,
            // Lapis lazuli or Mob spawner is ever generated.
            if (block > Water) {
                FAIL() << "block " << block << " at (" << x << ", " << y << ")";
            }
            if (block == Water && (y > kSeaLevel || world.getBlock(x, y - 1) == Air)) {
                FAIL() << "Water above sea level or over Air at (" << x << ", " << y << ")";
            }
        }
    }

    // The player's column: soil ends at row 67 or lower, and the start cell is
    // Air unless a tree near column 5 reaches it.
    int soilTop = -1;
    for (int y = 0; y < World::kHeight; ++y) {
        const int block = world.getBlock(kPlayerStartColumn, y);
        if (block == Dirt || block == Grass) {
            soilTop = y;
        }
    }
    EXPECT_GE(soilTop, 65);
    EXPECT_LE(soilTop, 67);
    const int start = world.getBlock(kPlayerStartColumn, kPlayerStartRow);
    if (start != Air) {
        EXPECT_TRUE(start == Wood || start == Leaves) << start;
        // A trunk stands on the soil (its foot at row 66 to 70) within 3 columns.
        bool treeNear = false;
        for (int x = kPlayerStartColumn - 3; x <= kPlayerStartColumn + 3; ++x) {
            for (int y = 66; y <= 70; ++y) {
                treeNear = treeNear || world.getBlock(x, y) == Wood;
            }
        }
        EXPECT_TRUE(treeNear);
    }
}

TEST(GeneratedWorlds, HoldOnlySurfaceBlocksOverSolidStone) {
    platform::useMemoryTerminal();
    auto world = emptyWorld();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        buildWorld(*world, seed);
        checkWorld(*world);
        if (HasFatalFailure()) {
            return;
        }
    }
}

std::uint64_t fnv1a(const World& world) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const BlockType block : world.blocks) {
        hash = (hash ^ block) * 1099511628211ULL;
    }
    return hash;
}

// Locks the generator: any change to a formula or to the order of draws changes these.
// rand() is the C runtime's, and Windows' runtime and musl (the page's) draw
// other numbers than glibc's, so each system has digests of its own; a change
// to generation renews all three (the Windows ones come from `make
// test-windows`, under wine; musl's from `make test-web`).
#ifdef _WIN32
constexpr const char* kDigestSystem = "Windows";
#elif defined(__EMSCRIPTEN__)
constexpr const char* kDigestSystem = "musl (WebAssembly)";
#else
constexpr const char* kDigestSystem = "glibc";
#endif

TEST(GeneratedWorlds, MatchTheirGoldenDigests) {
    const struct {
        unsigned seed;
        std::uint64_t digest;
    } golden[] = {
#ifdef _WIN32
        {1U, 0x2d70c90a9a3e6953ULL},
        {42U, 0x43cdc067a1525581ULL},
        {1767323045U, 0xf327fb22d15e9722ULL},
#elif defined(__EMSCRIPTEN__)
        {1U, 0xebbecaede74780f8ULL},
        {42U, 0x06831f05cb25d18aULL},
        {1767323045U, 0x0d3975ff174d0e22ULL},
#else
        {1U, 0x7321d47674721d0bULL},
        {42U, 0xa4e8cda605d89c70ULL},
        {1767323045U, 0x7d4d0cc9bbee959aULL},
#endif
    };
    platform::useMemoryTerminal();
    auto world = emptyWorld();
    for (const auto& g : golden) {
        buildWorld(*world, g.seed);
        const std::uint64_t digest = fnv1a(*world);
        char shown[32];
        std::snprintf(shown, sizeof shown, "0x%016" PRIx64 "ULL", digest);
        EXPECT_EQ(digest, g.digest)
            << "The world of seed " << g.seed << " changed: its digest is now " << shown
            << ". If the change to generation is intended, renew the digests: replace this seed's "
               "entry in the " << kDigestSystem << " list in tests/worldgen/generate_test.cpp with "
               "the value shown, and the other systems' entries with what their runs show.";
    }
}

}  // namespace
