// The side panel: static legend once, health and inventory figures every frame.
#include "console/panel.h"

#include <string>

#include "console/viewport.h"
#include "core/properties.h"
#include "core/world.h"
#include "platform/console.h"
#include "sim/inventory.h"

namespace {

constexpr int kPanelRows = kViewRows;
constexpr int kPanelWidth = platform::kConsoleColumns - kPanelColumn;  // 20 columns

constexpr const char* kHealthLabel = " Health: ";
constexpr int kHealthColumn = kPanelColumn + static_cast<int>(std::char_traits<char>::length(kHealthLabel));

// Block kind k (1..15) has its line on row k + 5: " <name> x<count>".
constexpr int kInventoryFirstRow = 6;
constexpr int kCountPrefixLength = 3;  // the leading space and " x" around the name

// Console code page 437 arrows, in the legend's order: up, down, left, right.
constexpr int kArrowUp = 24;
constexpr int kArrowDown = 25;
constexpr int kArrowLeft = 27;
constexpr int kArrowRight = 26;

// Enough of the version to keep the credit line inside the panel: " Strata " is 8 columns.
constexpr int kVersionWidth = kPanelWidth - 8;

int inventoryRow(int kind) { return kInventoryFirstRow + kind - kFirstItemKind; }

void drawPanelRow(int row) {
    if (row == 0) {
        platform::print("%s100", kHealthLabel);
    } else if (row == 2) {
        platform::print(" WASD - Move");
    } else if (row == 3) {
        platform::print(" %c%c%c%c - Blocks", kArrowUp, kArrowDown, kArrowLeft, kArrowRight);
    } else if (row == 4) {
        platform::print(" QE - Inventory");
    } else if (row == inventoryRow(kFirstItemKind)) {
        // A new player's state: nothing carried, the first kind selected.
        platform::print(" %s x0 <", blockName(kFirstItemKind).c_str());
    } else if (row > inventoryRow(kFirstItemKind) && row <= inventoryRow(kLastItemKind)) {
        const int kind = row - kInventoryFirstRow + kFirstItemKind;
        platform::print(" %s x0", blockName(static_cast<BlockType>(kind)).c_str());
    } else if (row == 22) {
        platform::print(" Strata %.*s", kVersionWidth, STRATA_VERSION);
    } else if (row == 23) {
        // The game has no quit key; the terminal's interrupt ends it cleanly.
        platform::print(" Ctrl+C - Quit");
    }
}

}  // namespace

void drawSidePanel() {
    platform::setTextAttribute(kPanelAttribute);
    for (int row = 0; row < kPanelRows; ++row) {
        platform::setCursorPosition(kPanelColumn, row);
        drawPanelRow(row);
    }
}

void drawInventory(World& world) {
    Entity& player = *world.player;
    platform::setTextAttribute(kPanelAttribute);
    // Two spaces erase the digits of a longer earlier value.
    platform::setCursorPosition(kHealthColumn, 0);
    platform::print("%d  ", player.health);

    for (int kind = kFirstItemKind; kind <= kLastItemKind; ++kind) {
        const std::int32_t count = itemCount(player, kind);
        const auto nameLength = static_cast<int>(blockName(static_cast<BlockType>(kind)).size());
        platform::setCursorPosition(kPanelColumn + nameLength + kCountPrefixLength, inventoryRow(kind));
        platform::print("%d", count);
        // Four characters either way: they wipe an old marker, and the digit a
        // count loses when it shrinks (counts change by at most one a frame).
        platform::print(player.properties[key::selectedItem] == kind ? " <  " : "    ");
    }
}
