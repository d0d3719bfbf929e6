// The side panel: health, key legend and inventory right of the viewport.
#pragma once

struct World;

void drawSidePanel();
void drawInventory(World& world);
