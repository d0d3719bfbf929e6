// STUB: the presentation lands with its issue.
#include "console/death.h"
#include "console/panel.h"
#include "console/viewport.h"

// Does no drawing: colours and glyphs are fixed numbers, and the calls that would print or respawn
// return at once.
int blockColor(BlockType) { return 0; }
int entityGlyph(const Entity&) { return 2; }
int entityColor(Entity&) { return 8; }
void render(World&) {}
void drawSidePanel() {}
void drawInventory(World&) {}
void printCentered(const std::string&) {}
void deathScreen(World&) {}
