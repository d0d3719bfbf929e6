// World generation: the biome plan and the driver that makes each biome.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/world.h"

enum class BiomeKind : std::int32_t { Plains = 1, Forest = 2, Mountains = 3, Sea = 4 };

struct Biome {
    BiomeKind kind;
    std::int32_t width;  // columns; the plan's widths add up to the grid's width
};

// A biome that is not the last is 200 to 300 columns wide.
inline constexpr int kBiomeMinWidth = 200;
inline constexpr int kBiomeWidthSpread = 101;  // draws modulo this: 0..100 added to the minimum
// A remainder narrower than this widens the last biome instead of making its own.
inline constexpr int kSmallestBiome = 150;

// Where the player is created: a column of the first biome, which is always
// Plains, and a row above its soil (which ends at row 67 or lower there).
inline constexpr int kPlayerStartColumn = 5;
inline constexpr int kPlayerStartRow = 70;

// The three kinds other than `current`, in increasing order of their numbers.
inline std::array<BiomeKind, 3> otherBiomeKinds(BiomeKind current) {
    std::array<BiomeKind, 3> others{};
    std::size_t count = 0;
    for (const BiomeKind kind : {BiomeKind::Plains, BiomeKind::Forest, BiomeKind::Mountains, BiomeKind::Sea}) {
        if (kind != current) {
            others[count++] = kind;
        }
    }
    return others;
}

// The plan with its draws taken from `draw` (a callable giving non-negative
// ints, as rand() does). Every pass draws the kind first and the width second,
// the pass that merges a narrow remainder into the last biome included, so the
// draws that follow the plan stay in step. The game passes rand(); tests pass
// chosen values.
template <typename Draw>
std::vector<Biome> planBiomesFrom(Draw&& draw) {
    std::vector<Biome> plan;
    int total = kBiomeMinWidth + draw() % kBiomeWidthSpread;
    plan.push_back({BiomeKind::Plains, total});
    BiomeKind current = BiomeKind::Plains;
    for (;;) {
        const auto others = otherBiomeKinds(current);
        const BiomeKind kind = others[static_cast<std::size_t>(draw() % static_cast<int>(others.size()))];
        int width = kBiomeMinWidth + draw() % kBiomeWidthSpread;
        if (width > World::kWidth - total) {
            width = World::kWidth - total;
        }
        if (width < kSmallestBiome) {
            plan.back().width += width;  // the kind drawn in this pass is dropped
            return plan;
        }
        plan.push_back({kind, width});
        total += width;
        current = kind;
        if (total == World::kWidth) {
            return plan;
        }
    }
}

// The row of biomes from the left edge to the right, drawn from rand().
std::vector<Biome> planBiomes();

// Plans the biomes and makes each one, left to right, with its progress line
// printed, drawing every number from rand() as already seeded. No clock and no
// wait for input: tests and benchmarks call it after srand(seed) on an all-Air grid.
void buildBiomes(World& world);

// Seeds the generator from the clock, makes every biome with its progress
// printed, waits for Enter, and creates the player.
void generateWorld(World& world);
