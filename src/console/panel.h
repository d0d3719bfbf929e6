// The side panel: health, key legend and inventory right of the viewport.
#pragma once

struct World;

inline constexpr int kPanelColumn = 60;     // first console column of the panel
inline constexpr int kPanelAttribute = 7;   // light grey on black

// The static text: at start-up and after a respawn.
void drawSidePanel();
// The figures that change, every frame: health, counts, selection marker.
void drawInventory(World& world);
