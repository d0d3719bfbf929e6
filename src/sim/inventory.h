// The inventory: per-kind counters in the player's bag, digging and placing.
#pragma once

#include <cstdint>
#include <string>

struct Entity;
struct World;

std::string inventoryKey(std::int32_t id);
void addItem(Entity& player, std::int32_t id);
std::int32_t itemCount(Entity& player, std::int32_t id);
void removeItem(Entity& player, std::int32_t id);
void digBlock(int x, int y, World& world, Entity& player);
void placeBlock(int x, int y, World& world, Entity& player);
