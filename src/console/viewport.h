// The viewport: a 60 x 24 window onto the world around the player.
#pragma once

#include <cstdint>

#include "core/world.h"

inline constexpr int kViewColumns = 60;
inline constexpr int kViewRows = 24;

struct Cell {
    std::uint8_t glyph;       // 0 for a cell that only shows its block
    std::int32_t attribute;   // low four bits foreground, next four background
};

int blockColor(BlockType id);
int entityGlyph(const Entity& entity);
// Runs the red flash down: the only place hurtTimer decreases.
int entityColor(Entity& entity);

void render(World& world);
