// The World: the block grid, the entities, and the player among them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/entity.h"

using BlockType = std::uint8_t;

// Block ids; the name and colour tables are indexed by them.
enum Block : BlockType {
    Air = 0,
    Stone = 1,
    Dirt = 2,
    Grass = 3,
    Snow = 4,
    Wood = 5,
    Leaves = 6,
    Water = 7,
    Lava = 8,
    CoalOre = 9,
    IronOre = 10,
    GoldOre = 11,
    AmethystOre = 12,
    LapisLazuli = 13,
    DiamondOre = 14,
    MobSpawner = 15,
};
inline constexpr int kBlockKinds = 16;
// The kinds a player can carry, select and place: every one but Air.
inline constexpr int kFirstItemKind = Stone;
inline constexpr int kLastItemKind = MobSpawner;

// "Air" .. "Mob spawner"; any other id as "Unknown (%d)" of its signed byte.
std::string blockName(BlockType id);

struct World {
    static constexpr int kWidth = 2048;
    static constexpr int kHeight = 256;

    // Builds the world: no entities, all Air, then world generation.
    World();
    // Builds the empty world only (all Air, no entities): fixtures for tests.
    struct Empty {};
    explicit World(Empty);

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // -1 outside the grid; never equal to Air, so the edges act as walls.
    int getBlock(int x, int y) const {
        if (static_cast<unsigned>(x) >= kWidth || static_cast<unsigned>(y) >= kHeight) {
            return -1;
        }
        return blocks[cellIndex(x, y)];
    }
    // Writes outside the grid are dropped.
    void setBlock(int x, int y, BlockType block) {
        if (static_cast<unsigned>(x) >= kWidth || static_cast<unsigned>(y) >= kHeight) {
            return;
        }
        blocks[cellIndex(x, y)] = block;
    }

    // Column-major, bottom row first: a column is 256 consecutive bytes.
    static constexpr std::size_t cellIndex(int x, int y) {
        return static_cast<std::size_t>(x) * kHeight + static_cast<std::size_t>(y);
    }

    std::vector<Entity> entities;   // every creature, in creation order
    Entity* player = nullptr;       // points into entities; re-pointed if they move
    std::array<BlockType, static_cast<std::size_t>(kWidth) * kHeight> blocks;
};

static_assert(sizeof(World::blocks) == 512 * 1024, "the grid is 2048 x 256 bytes");
