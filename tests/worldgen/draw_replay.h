// Test helpers for world generation: counting rand() draws by replay, reading profiles.
#pragma once

#include <cstdlib>
#include <memory>

#include "core/world.h"

namespace worldgen_test {

// How many rand() draws were made since srand(seed): the generator's next two
// values are looked up in a fresh replay of the same seed. -1 if not found.
inline int drawsMadeSince(unsigned seed) {
    const int next = std::rand();
    const int afterNext = std::rand();
    std::srand(seed);
    int previous = std::rand();
    constexpr int kSearchLimit = 1 << 20;
    for (int count = 0; count < kSearchLimit; ++count) {
        const int current = std::rand();
        if (previous == next && current == afterNext) {
            return count;
        }
        previous = current;
    }
    return -1;
}

// Seeds the generator, runs `action`, and returns how many draws it made.
template <typename Action>
int countDraws(unsigned seed, Action&& action) {
    std::srand(seed);
    action();
    return drawsMadeSince(seed);
}

inline std::unique_ptr<World> emptyWorld() { return std::make_unique<World>(World::Empty{}); }

// Stone in rows 0..top of column x (nothing if top < 0), the rest as it was.
inline void stoneUpTo(World& world, int x, int top) {
    for (int y = 0; y <= top; ++y) {
        world.setBlock(x, y, Stone);
    }
}

// The row of the column's profile block when the column is Stone from row 0
// up to it and Air above; -1 when the column has any other shape.
inline int profileRow(const World& world, int x) {
    int y = 0;
    while (y < World::kHeight && world.getBlock(x, y) == Stone) {
        ++y;
    }
    for (int above = y; above < World::kHeight; ++above) {
        if (world.getBlock(x, above) != Air) {
            return -1;
        }
    }
    return y - 1;
}

}  // namespace worldgen_test
