// The viewport: a 60 x 24 window onto the world around the player.
#pragma once

#include <cstdint>

#include "core/world.h"

inline constexpr int kViewColumns = 60;   // screen columns 0..59; the side panel starts right of them
inline constexpr int kViewRows = 24;      // screen rows 0..23, row 0 at the top

struct Cell {
    std::uint8_t glyph;       // 0 for a cell that only shows its block
    std::int32_t attribute;   // low four bits foreground, next four background
};

// The world cell shown in the window's top-left corner.
struct ViewOrigin {
    int left;  // world column of screen column 0
    int top;   // world row of screen row 0; screen row r shows world row top - r
};

// Centres the window on (x, y) where the world's edges allow: it never leaves the grid.
ViewOrigin viewOrigin(int x, int y);

// Console attribute of a block kind: a background colour with foreground 0.
int blockColor(BlockType id);
int entityGlyph(const Entity& entity);
// Runs the red flash down: the only place hurtTimer decreases.
int entityColor(Entity& entity);

// Draws the window with the target highlight and the entities, refreshes the
// side panel's figures, and runs the death screen when the player has no health.
void render(World& world);
