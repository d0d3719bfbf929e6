// The death screen and the respawn on column 5.
#pragma once

#include <string>

struct World;

void printCentered(const std::string& text);
void deathScreen(World& world);
