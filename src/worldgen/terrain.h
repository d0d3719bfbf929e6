// Terrain shaping: each biome's stone body, one profile block per column.
#pragma once

#include <cstdint>

struct World;

struct ControlPoint {
    std::int32_t column;
    std::int32_t row;
};

// One stretch of a midpoint-displacement line, heights in rows.
struct Piece {
    float start;
    float end;
};

// Every profile starts and ends near this row, so neighbouring biomes meet.
inline constexpr int kBiomeEdgeRow = 61;

// Half a cosine wave from (x1, y1) to (x2, y2), one Stone per column; nothing if x2 < x1.
void cosineCurve(World& world, int x1, int y1, int x2, int y2);
// A randomly bent line, one Stone per column from the smaller column; it starts
// one row above y1. Draws p - 1 numbers, p the smallest power of two >= the columns.
void displacedCurve(World& world, int x1, int y1, int x2, int y2);
// Stone from row 0 up to the first cell that is not Air, in every column of the stretch.
void fillStone(World& world, int start, int width);

void shapeHills(World& world, int start, int width);
void shapeSeaBed(World& world, int start, int width);
void shapeMountains(World& world, int start, int width);
