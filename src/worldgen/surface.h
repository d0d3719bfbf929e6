// Surface features: soil, trees, mountain cover and snow, the sea.
#pragma once

struct World;

void laySoil(World& world, int x);
void plantTree(World& world, int x, int y);

void decoratePlains(World& world, int start, int width);
void decorateForest(World& world, int start, int width);
void decorateMountains(World& world, int start, int width);
void decorateSea(World& world, int start, int width);
