// Player control: this frame's walk and jump flags, and the aim gathered over a short window.
#include "sim/control.h"

#include "core/properties.h"
#include "core/world.h"
#include "sim/physics.h"

void controlPlayer(World& world) {
    Entity& player = *world.player;
    PropertyBag& bag = player.properties;

    // Decided afresh every frame: nothing carries over, and left wins.
    if (bag[key::movingLeft] != 0) {
        player.velocityX = -kWalkSpeed;
    } else if (bag[key::movingRight] != 0) {
        player.velocityX = kWalkSpeed;
    } else {
        player.velocityX = 0.0F;
    }

    // Only from standing still on something: a pending vertical step means
    // the player is still settling, and a missed jump is not retried.
    if (bag[key::jumping] != 0 && isSolidBlock(world.getBlock(player.x, player.y - 1)) &&
        player.stepTimerY == 0) {
        player.velocityY = kJumpSpeed;
    }

    if (bag[key::blockKeyCounter] > 0) {
        bag[key::blockKeyCounter] -= 1;
    }
    if (bag[key::blockKeyGraphicsTimeout] > 0) {
        bag[key::blockKeyGraphicsTimeout] -= 1;
    }
    if (bag[key::blockKeyCounter] != 0) {
        return;  // the window is still open: more arrows may join the gesture
    }

    const bool up = bag[key::blockKeyUp] != 0;
    const bool right = bag[key::blockKeyRight] != 0;
    const bool left = bag[key::blockKeyLeft] != 0;
    const bool down = bag[key::blockKeyDown] != 0;
    if (!up && !right && !left && !down) {
        return;  // idle: the last target stays stored
    }
    // The keyboard never leaves both flags of a pair set; if it did, left and up win.
    const int targetX = left ? player.x - 1 : right ? player.x + 1 : player.x;
    const int targetY = up ? player.y + 1 : down ? player.y - 1 : player.y;

    bag[key::blockKeyGraphicsTimeout] = kHighlightFrames;
    bag[key::blockKeyBlockX] = targetX;
    bag[key::blockKeyBlockY] = targetY;
    bag[key::blockKeyUp] = 0;
    bag[key::blockKeyRight] = 0;
    bag[key::blockKeyLeft] = 0;
    bag[key::blockKeyDown] = 0;
}
