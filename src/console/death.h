// The death screen and the respawn on column 5.
#pragma once

#include <string>

struct World;

inline constexpr int kRespawnColumn = 5;
inline constexpr int kFallbackRespawnRow = 65;  // when column 5 holds no block at all

// Centres text in a 60-column line, then ends the line. A longer text starts at the cursor.
void printCentered(const std::string& text);
// The message itself, from the cursor down: what the screen shows while it waits for a key.
void drawDeathMessage(const std::string& damageMessage);
// Shows the message, waits for one key, restores the panel and respawns the player.
void deathScreen(World& world);
