// The keyboard phase: at most one key code per frame into the player's bag.
#pragma once

#include <cstdint>

struct World;

enum class BlockKeyDirection : std::int32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

void readKeyboard(World& world);
void cycleSelectedItem(World& world, bool forward);
void pressBlockKey(World& world, BlockKeyDirection direction);
