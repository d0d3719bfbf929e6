// Terrain shaping: each biome's stone body, one profile block per column.
#pragma once

#include <cstdint>

struct World;

struct ControlPoint {
    std::int32_t column;
    std::int32_t row;
};

void cosineCurve(World& world, int x1, int y1, int x2, int y2);
void displacedCurve(World& world, int x1, int y1, int x2, int y2);
void fillStone(World& world, int start, int width);

void shapeHills(World& world, int start, int width);
void shapeSeaBed(World& world, int start, int width);
void shapeMountains(World& world, int start, int width);
