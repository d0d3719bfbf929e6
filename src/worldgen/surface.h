// Surface features: soil, trees, mountain cover and snow, the sea.
#pragma once

struct World;

// Sea level: every Air cell of a sea column from this row down to the bed is flooded.
inline constexpr int kSeaLevel = 62;

// The lowest Air cell of column x walking up from row 0, or -1 if it has none.
int lowestAirRow(const World& world, int x);

// Three Dirt and one Grass from the column's lowest Air cell up.
void laySoil(World& world, int x);
// A tree whose trunk stands in column x from row y up: crown, side leaves, then the trunk.
void plantTree(World& world, int x, int y);

void decoratePlains(World& world, int start, int width);
void decorateForest(World& world, int start, int width);
void decorateMountains(World& world, int start, int width);
void decorateSea(World& world, int start, int width);
