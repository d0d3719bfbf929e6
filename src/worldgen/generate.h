// World generation: the biome plan and the driver that makes each biome.
#pragma once

#include <cstdint>
#include <vector>

struct World;

enum class BiomeKind : std::int32_t { Plains = 1, Forest = 2, Mountains = 3, Sea = 4 };

struct Biome {
    BiomeKind kind;
    std::int32_t width;  // columns; the plan's widths add up to the grid's width
};

// The row of biomes from the left edge to the right, all draws made here.
std::vector<Biome> planBiomes();

// Seeds the generator from the clock, makes every biome with its progress
// printed, waits for Enter, and creates the player.
void generateWorld(World& world);
