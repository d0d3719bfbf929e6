// Surface features: soil and trees on hills, mountain cover by altitude, the sea bed and its water.
#include "worldgen/surface.h"

#include <climits>
#include <cstdlib>

#include "core/world.h"

namespace {

constexpr int kSoilDirtRows = 3;  // under one Grass

// Trees: a trunk of 4 to 6 Wood; a crown of Leaves 5 columns wide from the row
// above the top down to two rows below it, widened to 7 columns in rows top and top - 1.
constexpr int kTrunkMinHeight = 4;
constexpr int kTrunkHeightSpread = 3;
constexpr int kCrownHalfWidth = 2;
constexpr int kCrownAbove = 1;
constexpr int kCrownBelow = 2;
constexpr int kSideLeafColumn = kCrownHalfWidth + 1;

// Where the trees of a biome stand: the first 1 + (0..firstSpread - 1) columns
// right of the biome's first column, then stepMin + (0..stepSpread - 1) apart.
struct TreeSpacing {
    int firstSpread;
    int stepMin;
    int stepSpread;
};
constexpr TreeSpacing kPlainsTrees{60, 40, 21};
constexpr TreeSpacing kForestTrees{2, 2, 8};

// Mountain cover by n, the row just above the column's highest Stone at or
// below kMountainTopRow: Dirt rows from n up, then the top block (Air: none).
struct Cover {
    int highestN;  // the row applies while n is at most this
    int dirtRows;
    BlockType top;
};
constexpr int kMountainTopRow = 140;  // the highest a mountain profile reaches
constexpr Cover kMountainCover[] = {
    {64, 3, Grass},
    {67, 2, Grass},
    {70, 1, Grass},
    {73, 0, Grass},
    {92, 0, Air},  // bare Stone
    {INT_MAX, 0, Snow},
};

// Where the sea bed's top row (j + 3) reaches 62, above the water, it is Grass.
constexpr int kSeaBedRows = 4;
constexpr int kHighestSubmergedBed = kSeaLevel - kSeaBedRows;  // 58: the bed is all Dirt

void decorateHills(World& world, int start, int width, const TreeSpacing& spacing) {
    for (int x = start; x < start + width; ++x) {
        laySoil(world, x);
    }
    int x = start + 1 + std::rand() % spacing.firstSpread;
    while (x < start + width) {
        const int ground = lowestAirRow(world, x);
        if (ground >= 0) {
            plantTree(world, x, ground);
        }
        // Drawn whether or not a tree was planted, so later draws stay in step.
        x += spacing.stepMin + std::rand() % spacing.stepSpread;
    }
}

}  // namespace

int lowestAirRow(const World& world, int x) {
    for (int y = 0; y < World::kHeight; ++y) {
        if (world.getBlock(x, y) == Air) {
            return y;
        }
    }
    return -1;
}

void laySoil(World& world, int x) {
    const int j = lowestAirRow(world, x);
    if (j < 0) {
        return;
    }
    for (int y = j; y < j + kSoilDirtRows; ++y) {
        world.setBlock(x, y, Dirt);
    }
    world.setBlock(x, j + kSoilDirtRows, Grass);
}

void plantTree(World& world, int x, int y) {
    const int top = y + kTrunkMinHeight + std::rand() % kTrunkHeightSpread;
    // Every write is unconditional: the tree overwrites earlier trees and neighbours alike.
    for (int row = top + kCrownAbove; row >= top - kCrownBelow; --row) {
        for (int column = x - kCrownHalfWidth; column <= x + kCrownHalfWidth; ++column) {
            world.setBlock(column, row, Leaves);
        }
    }
    world.setBlock(x - kSideLeafColumn, top, Leaves);
    world.setBlock(x - kSideLeafColumn, top - 1, Leaves);
    world.setBlock(x + kSideLeafColumn, top, Leaves);
    world.setBlock(x + kSideLeafColumn, top - 1, Leaves);
    // The trunk last: it replaces the crown's two lowest cells in its column.
    for (int row = y; row < top; ++row) {
        world.setBlock(x, row, Wood);
    }
}

void decoratePlains(World& world, int start, int width) { decorateHills(world, start, width, kPlainsTrees); }

void decorateForest(World& world, int start, int width) { decorateHills(world, start, width, kForestTrees); }

void decorateMountains(World& world, int start, int width) {
    for (int x = start; x < start + width; ++x) {
        // Only Stone counts: leaves reaching over from a neighbour's tree are passed over.
        int stone = kMountainTopRow;
        while (stone >= 0 && world.getBlock(x, stone) != Stone) {
            --stone;
        }
        if (stone < 0) {
            continue;
        }
        const int n = stone + 1;
        const Cover* cover = kMountainCover;
        while (n > cover->highestN) {
            ++cover;
        }
        for (int y = n; y < n + cover->dirtRows; ++y) {
            world.setBlock(x, y, Dirt);
        }
        if (cover->top != Air) {
            world.setBlock(x, n + cover->dirtRows, cover->top);
        }
    }
}

void decorateSea(World& world, int start, int width) {
    for (int x = start; x < start + width; ++x) {
        const int j = lowestAirRow(world, x);
        if (j < 0) {
            continue;
        }
        for (int y = j; y < j + kSeaBedRows - 1; ++y) {
            world.setBlock(x, y, Dirt);
        }
        world.setBlock(x, j + kSeaBedRows - 1, j <= kHighestSubmergedBed ? Dirt : Grass);
    }
    // Flooded only after the whole bed is laid.
    for (int x = start; x < start + width; ++x) {
        for (int y = kSeaLevel; y >= 0 && world.getBlock(x, y) == Air; --y) {
            world.setBlock(x, y, Water);
        }
    }
}
