// The simulation phase: control, physics, the scheduled block action and healing, in that order.
#include "sim/update.h"

#include <cstddef>

#include "core/properties.h"
#include "core/world.h"
#include "sim/control.h"
#include "sim/inventory.h"
#include "sim/physics.h"

namespace {

// The target chosen in the previous frame: dig what is there, or fill Air.
// Cells outside the grid read -1, count as occupied and go to digging,
// which changes no cell there.
void blockAction(World& world, Entity& player) {
    const int x = player.properties[key::blockKeyBlockX];
    const int y = player.properties[key::blockKeyBlockY];
    if (isSolidBlock(world.getBlock(x, y))) {
        digBlock(x, y, world, player);
    } else {
        placeBlock(x, y, world, player);
    }
}

void heal(Entity& player) {
    if (player.health >= kFullHealth) {
        return;  // the countdown keeps whatever it had
    }
    std::int32_t& countdown = player.properties[key::healingCountdown];
    if (countdown != 0) {
        --countdown;
    } else {
        ++player.health;
        countdown = kHealingInterval;
    }
}

}  // namespace

void updateFrame(World& world) {
    controlPlayer(world);
    // The count is read again before every step: a step may erase its entity,
    // and the one that slides into its place is stepped next frame.
    for (int index = 0; static_cast<std::size_t>(index) < world.entities.size(); ++index) {
        stepEntity(index, world);
    }
    // Through world.player only now: an erase may have moved the player.
    Entity& player = *world.player;
    if (player.properties[key::blockKeyGraphicsTimeout] == kActionTimeout) {
        blockAction(world, player);
    }
    // After the steps: an impact to exactly 0 health can still be healed to 1.
    heal(player);
}
