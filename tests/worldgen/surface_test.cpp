// Surface features: soil, trees and their spacing, the mountain cover table, the sea bed and its water.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "worldgen/draw_replay.h"
#include "worldgen/surface.h"

namespace {

using worldgen_test::countDraws;
using worldgen_test::emptyWorld;
using worldgen_test::stoneUpTo;

// What a column holds from `from` upward, one block per row.
std::vector<int> columnFrom(const World& world, int x, int from, int rows) {
    std::vector<int> blocks;
    for (int y = from; y < from + rows; ++y) {
        blocks.push_back(world.getBlock(x, y));
    }
    return blocks;
}

// A flat ground of Stone up to `top` across columns [first, last].
void flatGround(World& world, int first, int last, int top) {
    for (int x = first; x <= last; ++x) {
        stoneUpTo(world, x, top);
    }
}

TEST(LaySoil, ThreeDirtUnderOneGrassOnTheLowestAir) {
    auto world = emptyWorld();
    stoneUpTo(*world, 20, 63);
    laySoil(*world, 20);
    EXPECT_EQ(columnFrom(*world, 20, 63, 6), (std::vector<int>{Stone, Dirt, Dirt, Dirt, Grass, Air}));
    EXPECT_EQ(lowestAirRow(*world, 20), 68);  // where a tree in this column starts

    // A column without Air is left as it is.
    stoneUpTo(*world, 21, World::kHeight - 1);
    laySoil(*world, 21);
    EXPECT_EQ(lowestAirRow(*world, 21), -1);
    EXPECT_EQ(world->getBlock(21, World::kHeight - 1), Stone);
}

// A seed whose first draw gives a tree top 4 rows above its foot.
unsigned seedForShortTree() {
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        if (std::rand() % 3 == 0) {
            return seed;
        }
    }
}

TEST(PlantTree, CrownSideLeavesThenTrunkOverwritingWhatWasThere) {
    // Everything around the tree is Snow beforehand: the tree writes over it
    // and leaves every cell it does not own untouched.
    auto world = emptyWorld();
    const int x = 100;
    for (int column = x - 5; column <= x + 5; ++column) {
        for (int y = 60; y < 80; ++y) {
            world->setBlock(column, y, Snow);
        }
    }
    const unsigned seed = seedForShortTree();
    const int draws = countDraws(seed, [&] { plantTree(*world, x, 68); });
    EXPECT_EQ(draws, 1);

    // Top 72: the expected block of each cell of columns x - 5 .. x + 5, rows 60 .. 79.
    auto expected = [&](int column, int y) -> int {
        const int dx = column - x;
        if (dx == 0 && y >= 68 && y <= 71) return Wood;
        if (dx == 0 && (y == 72 || y == 73)) return Leaves;
        if (dx >= -2 && dx <= 2 && dx != 0 && y >= 70 && y <= 73) return Leaves;
        if ((dx == -3 || dx == 3) && (y == 71 || y == 72)) return Leaves;
        return Snow;
    };
    for (int column = x - 5; column <= x + 5; ++column) {
        for (int y = 60; y < 80; ++y) {
            ASSERT_EQ(world->getBlock(column, y), expected(column, y)) << "(" << column << ", " << y << ")";
        }
    }
}

TEST(PlantTree, TrunkIsFourToSixHigh) {
    std::vector<bool> seen(7, false);
    for (unsigned seed = 1; seed <= 30; ++seed) {
        auto world = emptyWorld();
        std::srand(seed);
        plantTree(*world, 50, 10);
        int height = 0;
        while (world->getBlock(50, 10 + height) == Wood) {
            ++height;
        }
        ASSERT_GE(height, 4);
        ASSERT_LE(height, 6);
        seen[static_cast<std::size_t>(height)] = true;
        // Two rows of crown over the trunk, nothing above them.
        EXPECT_EQ(world->getBlock(50, 10 + height), Leaves);
        EXPECT_EQ(world->getBlock(50, 11 + height), Leaves);
        EXPECT_EQ(world->getBlock(50, 12 + height), Air);
    }
    EXPECT_TRUE(seen[4] && seen[5] && seen[6]);
}

TEST(PlantTree, CellsBeyondTheGridAreDropped) {
    auto world = emptyWorld();
    std::srand(3);
    plantTree(*world, 0, 250);
    plantTree(*world, World::kWidth - 1, 250);
    EXPECT_EQ(world->getBlock(0, 250), Wood);
    EXPECT_EQ(world->getBlock(2, 255), Leaves);
    EXPECT_EQ(world->getBlock(World::kWidth - 1, 250), Wood);
    // The side leaf beside the trunk's top, wherever this C library's rand put it.
    int top = 250;
    while (top < World::kHeight && world->getBlock(World::kWidth - 1, top) == Wood) {
        ++top;
    }
    EXPECT_EQ(world->getBlock(World::kWidth - 4, top - 1), Leaves);
}

struct TreeCase {
    const char* name;
    void (*decorate)(World&, int, int);
    int firstMin, firstMax;  // columns right of the biome's first column
    int gapMin, gapMax;
};

TEST(DecorateHills, TreesStandAtTheirSpacingAndEachDrawsTwoNumbers) {
    const TreeCase cases[] = {
        {"plains", decoratePlains, 1, 60, 40, 60},
        {"forest", decorateForest, 1, 2, 2, 9},
    };
    const int start = 500;
    const int width = 250;
    for (const TreeCase& c : cases) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            auto world = emptyWorld();
            flatGround(*world, start, start + width - 1, 63);
            const int draws = countDraws(seed, [&] { c.decorate(*world, start, width); });

            // Soil on every column; a trunk's foot at row 68 is never overwritten by a later crown.
            std::vector<int> trunks;
            for (int x = start; x < start + width; ++x) {
                ASSERT_EQ(columnFrom(*world, x, 64, 4), (std::vector<int>{Dirt, Dirt, Dirt, Grass})) << x;
                if (world->getBlock(x, 68) == Wood) {
                    trunks.push_back(x);
                }
            }
            ASSERT_FALSE(trunks.empty());
            EXPECT_GE(trunks.front() - start, c.firstMin);
            EXPECT_LE(trunks.front() - start, c.firstMax);
            for (std::size_t i = 1; i < trunks.size(); ++i) {
                EXPECT_GE(trunks[i] - trunks[i - 1], c.gapMin);
                EXPECT_LE(trunks[i] - trunks[i - 1], c.gapMax);
            }
            // The first column, then a height and a step per tree.
            EXPECT_EQ(draws, 1 + 2 * static_cast<int>(trunks.size()));
            // The last tree's step carried it past the biome.
            EXPECT_GE(trunks.back() + c.gapMax, start + width);
        }
    }
}

bool hasLeaves(const World& world, int x) {
    for (int y = 0; y < World::kHeight; ++y) {
        if (world.getBlock(x, y) == Leaves) {
            return true;
        }
    }
    return false;
}

TEST(DecorateHills, CrownsReachIntoBothNeighbours) {
    // A forest's first tree stands 1 or 2 columns in, so its crown always
    // reaches the finished left neighbour; the last tree's crown reaches the
    // right neighbour's columns when it stands within 3 columns of the edge.
    const int start = 500;
    const int width = 150;
    int rightReached = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        auto world = emptyWorld();
        flatGround(*world, start - 10, start + width + 9, 63);
        std::srand(seed);
        decorateForest(*world, start, width);
        EXPECT_TRUE(hasLeaves(*world, start - 1)) << "seed " << seed;
        EXPECT_FALSE(hasLeaves(*world, start - 4)) << "seed " << seed;
        EXPECT_FALSE(hasLeaves(*world, start + width + 3)) << "seed " << seed;
        if (hasLeaves(*world, start + width)) {
            ++rightReached;
        }
        // The neighbours' soil is not laid by this biome.
        EXPECT_EQ(world->getBlock(start - 1, 64), Air);
        EXPECT_EQ(world->getBlock(start + width, 64), Air);
    }
    EXPECT_GT(rightReached, 0);
}

TEST(DecorateMountains, CoverThinsWithHeightUpToASnowCap) {
    const struct {
        int stoneTop;               // the column's highest Stone
        std::vector<int> above;     // rows stoneTop + 1 .. stoneTop + 5 afterwards
    } cases[] = {
        {63, {Dirt, Dirt, Dirt, Grass, Air}},
        {64, {Dirt, Dirt, Grass, Air, Air}},
        {66, {Dirt, Dirt, Grass, Air, Air}},
        {67, {Dirt, Grass, Air, Air, Air}},
        {69, {Dirt, Grass, Air, Air, Air}},
        {70, {Grass, Air, Air, Air, Air}},
        {72, {Grass, Air, Air, Air, Air}},
        {73, {Air, Air, Air, Air, Air}},
        {91, {Air, Air, Air, Air, Air}},
        {92, {Snow, Air, Air, Air, Air}},
        {139, {Snow, Air, Air, Air, Air}},
        {40, {Dirt, Dirt, Dirt, Grass, Air}},
    };
    auto world = emptyWorld();
    const int first = 300;
    int x = first;
    for (const auto& c : cases) {
        stoneUpTo(*world, x++, c.stoneTop);
    }
    const int draws = countDraws(21U, [&] { decorateMountains(*world, first, x - first); });
    EXPECT_EQ(draws, 0);
    x = first;
    for (const auto& c : cases) {
        EXPECT_EQ(columnFrom(*world, x++, c.stoneTop + 1, 5), c.above) << "stone up to " << c.stoneTop;
    }
}

TEST(DecorateMountains, LooksForStoneFrom140DownPastOtherBlocks) {
    auto world = emptyWorld();
    stoneUpTo(*world, 10, 70);
    for (int y = 75; y < 78; ++y) {
        world->setBlock(10, y, Leaves);  // a neighbour's crown hanging over
    }
    stoneUpTo(*world, 11, 150);  // Stone above 140 is not looked at
    // Column 12 holds no Stone at all and stays as it is.
    world->setBlock(12, 80, Leaves);
    decorateMountains(*world, 10, 3);
    EXPECT_EQ(columnFrom(*world, 10, 70, 9),
              (std::vector<int>{Stone, Grass, Air, Air, Air, Leaves, Leaves, Leaves, Air}));
    EXPECT_EQ(world->getBlock(11, 141), Snow);
    EXPECT_EQ(columnFrom(*world, 12, 79, 3), (std::vector<int>{Air, Leaves, Air}));
    EXPECT_EQ(lowestAirRow(*world, 12), 0);
}

TEST(DecorateSea, BedThenWaterUpToRow62) {
    const struct {
        int lowestAir;
        std::vector<int> from;  // rows lowestAir .. 65 afterwards
    } cases[] = {
        {42, {Dirt, Dirt, Dirt, Dirt, Water, Water, Water, Water, Water, Water, Water, Water, Water,
              Water, Water, Water, Water, Water, Water, Water, Water, Air, Air, Air}},
        {58, {Dirt, Dirt, Dirt, Dirt, Water, Air, Air, Air}},
        {59, {Dirt, Dirt, Dirt, Grass, Air, Air, Air}},
        {62, {Dirt, Dirt, Dirt, Grass}},  // the biome's edge, where the profile is at row 61
    };
    auto world = emptyWorld();
    const int first = 900;
    int x = first;
    for (const auto& c : cases) {
        stoneUpTo(*world, x++, c.lowestAir - 1);
    }
    const int draws = countDraws(8U, [&] { decorateSea(*world, first, x - first); });
    EXPECT_EQ(draws, 0);
    x = first;
    for (const auto& c : cases) {
        const int rows = static_cast<int>(c.from.size());
        EXPECT_EQ(columnFrom(*world, x, c.lowestAir, rows), c.from) << "lowest Air " << c.lowestAir;
        EXPECT_EQ(world->getBlock(x, c.lowestAir + rows), Air) << "lowest Air " << c.lowestAir;
        ++x;
    }
}

TEST(DecorateSea, FloodsOnlyAirFromRow62DownAndAfterTheWholeBed) {
    auto world = emptyWorld();
    stoneUpTo(*world, 40, 45);
    world->setBlock(40, 55, Leaves);  // the flood stops at the first block that is not Air
    stoneUpTo(*world, 41, World::kHeight - 1);  // no Air: no bed, no water
    decorateSea(*world, 40, 2);
    EXPECT_EQ(columnFrom(*world, 40, 46, 4), (std::vector<int>{Dirt, Dirt, Dirt, Dirt}));
    EXPECT_EQ(columnFrom(*world, 40, 50, 14),
              (std::vector<int>{Air, Air, Air, Air, Air, Leaves, Water, Water, Water, Water, Water, Water, Water, Air}));
    EXPECT_EQ(lowestAirRow(*world, 41), -1);
    EXPECT_EQ(world->getBlock(41, 62), Stone);
}

}  // namespace
