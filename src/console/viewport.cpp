// The viewport renderer: block colours, the target highlight, entities, output.
#include "console/viewport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "console/death.h"
#include "console/panel.h"
#include "core/properties.h"
#include "platform/console.h"

namespace {

// Background colour per block id, foreground 0: a block is a coloured square.
constexpr int kBlockColors[] = {
    0xB0,  // Air: bright cyan
    0x80,  // Stone: dark grey
    0x60,  // Dirt: dark yellow
    0xA0,  // Grass: bright green
    0xF0,  // Snow: bright white
    0x40,  // Wood: dark red
    0x20,  // Leaves: dark green
    0x90,  // Water: bright blue
    0xC0,  // Lava: bright red
    0x00,  // Coal ore: black, like a highlighted cell
    0x70,  // Iron ore: light grey
    0xE0,  // Gold ore: bright yellow
    0xD0,  // Amethyst ore: bright magenta
    0x10,  // Lapis lazuli: dark blue
    0x30,  // Diamond ore: dark cyan
    0x50,  // Mob spawner: dark magenta
};
static_assert(std::size(kBlockColors) == kBlockKinds, "one colour per block id");
constexpr int kUnknownBlockColor = 0xD0;  // bright magenta for an id outside the catalogue

constexpr int kHighlightAttribute = 0x00;  // the target cell is blacked out

constexpr std::uint8_t kPlayerGlyph = 2;   // a face in the console's OEM code page
constexpr std::uint8_t kOtherGlyph = '?';
constexpr int kHurtColor = 0x0C;           // bright red foreground
constexpr int kPlayerColor = 0x08;         // dark grey foreground
constexpr int kOtherColor = 0x00;

// Window placement: the player sits at this screen cell away from the edges.
constexpr int kCentreColumn = kViewColumns / 2;
constexpr int kCentreRow = kViewRows / 2;
constexpr int kMaxLeft = World::kWidth - kViewColumns;  // the last window still inside the grid
constexpr int kMinTop = kViewRows - 1;                  // screen row 23 then shows world row 0
constexpr int kMaxTop = World::kHeight - 1;

// Column-major like the world grid: all rows of screen column 0 come first.
using CellBuffer = std::array<std::array<Cell, kViewRows>, kViewColumns>;

// The screen cell of world cell (x, y), if the window shows it. Compares
// instead of subtracting, so no coordinate can overflow.
bool toScreen(const ViewOrigin& origin, std::int32_t x, std::int32_t y, int& column, int& row) {
    if (x < origin.left || x >= origin.left + kViewColumns || y > origin.top || y <= origin.top - kViewRows) {
        return false;
    }
    column = x - origin.left;
    row = origin.top - y;
    return true;
}

void writeCells(const CellBuffer& cells) {
    platform::setCursorPosition(0, 0);
    // Skips the attribute call between neighbours that share one, as runs of
    // sky or stone do.
    int remembered = 0;
    for (int row = 0; row < kViewRows; ++row) {
        for (int column = 0; column < kViewColumns; ++column) {
            const Cell& cell = cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
            if (cell.attribute != remembered) {
                platform::setTextAttribute(cell.attribute);
                remembered = cell.attribute;
            }
            platform::print("%c", cell.glyph);
        }
        platform::print("\n");
    }
}

}  // namespace

ViewOrigin viewOrigin(int x, int y) {
    // In 64 bits: a coordinate near the int limits must not overflow before the clamp.
    const auto left = std::clamp<std::int64_t>(std::int64_t{x} - kCentreColumn, 0, kMaxLeft);
    const auto top = std::clamp<std::int64_t>(std::int64_t{y} + kCentreRow, kMinTop, kMaxTop);
    return ViewOrigin{static_cast<int>(left), static_cast<int>(top)};
}

int blockColor(BlockType id) {
    if (id < kBlockKinds) {
        return kBlockColors[id];
    }
    return kUnknownBlockColor;
}

int entityGlyph(const Entity& entity) { return entity.type == kPlayerType ? kPlayerGlyph : kOtherGlyph; }

int entityColor(Entity& entity) {
    // The flash lasts as many drawn frames as hurtTimer held.
    if (entity.hurtTimer > 0) {
        --entity.hurtTimer;
        return kHurtColor;
    }
    return entity.type == kPlayerType ? kPlayerColor : kOtherColor;
}

void render(World& world) {
    Entity& player = *world.player;
    const ViewOrigin origin = viewOrigin(player.x, player.y);

    CellBuffer cells{};
    for (int column = 0; column < kViewColumns; ++column) {
        for (int row = 0; row < kViewRows; ++row) {
            // The window lies inside the grid, so every read is a real block id.
            const auto id = static_cast<BlockType>(world.getBlock(origin.left + column, origin.top - row));
            cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] = Cell{0, blockColor(id)};
        }
    }

    // The target coordinates mean something only while the highlight lasts.
    if (player.properties[key::blockKeyGraphicsTimeout] != 0) {
        const std::int32_t targetX = player.properties[key::blockKeyBlockX];
        const std::int32_t targetY = player.properties[key::blockKeyBlockY];
        int column = 0;
        int row = 0;
        if (toScreen(origin, targetX, targetY, column, row)) {
            cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)].attribute = kHighlightAttribute;
        }
    }

    // OR-ed in, so the block's background stays under the entity; an entity
    // off the window is not drawn and keeps its flash for later.
    for (Entity& entity : world.entities) {
        int column = 0;
        int row = 0;
        if (toScreen(origin, entity.x, entity.y, column, row)) {
            Cell& cell = cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
            cell.glyph = static_cast<std::uint8_t>(entityGlyph(entity));
            cell.attribute |= entityColor(entity);
        }
    }

    writeCells(cells);
    drawInventory(world);
    // The respawned player is first drawn by the next frame.
    if (player.health <= 0) {
        deathScreen(world);
    }
}
