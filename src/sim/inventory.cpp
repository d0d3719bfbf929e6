// The inventory: one counter per block kind in the player's bag.
#include "sim/inventory.h"

#include "core/properties.h"
#include "core/world.h"

std::string inventoryKey(std::int32_t id) { return "inventory" + std::to_string(id); }

void addItem(Entity& player, std::int32_t id) { player.properties[inventoryKey(id)] += 1; }

std::int32_t itemCount(Entity& player, std::int32_t id) { return player.properties[inventoryKey(id)]; }

// No lower limit here: callers check the count first.
void removeItem(Entity& player, std::int32_t id) { player.properties[inventoryKey(id)] -= 1; }

void digBlock(int x, int y, World& world, Entity& player) {
    // Outside the grid the read is -1 and the write is dropped: the dig of
    // a wall counts as kind -1, which no panel line shows and no place uses.
    const auto id = static_cast<std::int8_t>(world.getBlock(x, y));
    addItem(player, id);
    world.setBlock(x, y, Air);
}

void placeBlock(int x, int y, World& world, Entity& player) {
    const std::int32_t kind = player.properties[key::selectedItem];
    const std::int32_t count = itemCount(player, kind);
    for (const Entity& entity : world.entities) {
        if (entity.x == x && entity.y == y) {
            return;  // never wall an entity in, the player's own cell included
        }
    }
    if (count > 0) {
        removeItem(player, kind);
        world.setBlock(x, y, static_cast<BlockType>(kind));
    }
}
