// The death screen: the cause of death, a key press, then the respawn.
#include "console/death.h"

#include "console/panel.h"
#include "console/viewport.h"
#include "core/world.h"
#include "platform/console.h"

namespace {

constexpr int kLinesAboveMessage = 10;
constexpr int kLinesBelowMessage = 9;  // the cursor ends on the console's last row

void printNewLines(int count) {
    for (int line = 0; line < count; ++line) {
        platform::print("\n");
    }
}

// Stands the player on the highest block of the respawn column. Row 255 is
// not examined, so the player always lands inside the grid.
void respawn(const World& world, Entity& player) {
    player.x = kRespawnColumn;
    for (int y = World::kHeight - 2; y >= 0; --y) {
        if (world.getBlock(kRespawnColumn, y) != Air) {
            player.y = y + 1;
            return;
        }
    }
    player.y = kFallbackRespawnRow;
}

}  // namespace

void printCentered(const std::string& text) {
    // A text wider than the window starts at the cursor: no negative indent.
    if (text.size() < static_cast<std::size_t>(kViewColumns)) {
        const std::size_t indent = (static_cast<std::size_t>(kViewColumns) - text.size()) / 2;
        for (std::size_t space = 0; space < indent; ++space) {
            platform::print(" ");
        }
    }
    platform::printText(text);
    platform::print("\n");
}

void drawDeathMessage(const std::string& damageMessage) {
    printNewLines(kLinesAboveMessage);
    printCentered("YOU DIED");
    platform::print("\n");
    printCentered(damageMessage);
    platform::print("\n");
    printCentered("Press any key to respawn");
    printNewLines(kLinesBelowMessage);
}

void deathScreen(World& world) {
    Entity& player = *world.player;
    // Drawn in the attribute drawInventory left: the screen has no colour of its own.
    platform::clearScreen();
    drawDeathMessage(player.damageMessage);
    // One code only: a two-code key leaves its second code for the next keyboard phase.
    static_cast<void>(platform::readKey());
    platform::clearScreen();
    drawSidePanel();

    // Everything else carries over: motion, properties, inventory and selection.
    player.health = kFullHealth;
    player.hurtTimer = 0;
    respawn(world, player);
}
