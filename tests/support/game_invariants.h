// What must hold after every frame of any play: shared by the soak and the fuzzer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/properties.h"
#include "core/world.h"
#include "platform/console.h"
#include "sim/inventory.h"

// The offset of the first control byte in a frame's output that is none of
// ESC (sequences), CR and backspace (cursor moves), or -1: any other would
// reach the terminal as a glyph it misreads.
inline long strayControlByte(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte < 0x20 && byte != 0x1b && byte != '\r' && byte != '\b') || byte == 0x7f) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Empty when the model's last row is blank (spaces or glyph 0, in any
// attribute), else where it is not. Nothing the game draws may land there: an
// 80 x 24 terminal never shows that row.
inline std::string bottomRowWritten() {
    const int row = platform::kConsoleRows - 1;
    for (int column = 0; column < platform::kConsoleColumns; ++column) {
        const std::uint8_t glyph = platform::cellAt(column, row).glyph;
        if (glyph != ' ' && glyph != 0) {
            return "glyph " + std::to_string(glyph) + " at column " + std::to_string(column) + " of the last row";
        }
    }
    return {};
}

// Tracks the world against a shadow copy of its grid, so that a frame costs a
// memcmp unless blocks changed, and reports the first broken rule as text
// (empty when all hold).
class GameInvariants {
public:
    explicit GameInvariants(World& world) : shadow_(world.blocks.begin(), world.blocks.end()) {
        for (const BlockType block : world.blocks) {
            ++inWorld_[block < kBlockKinds ? block : 0];
        }
        for (int kind = 1; kind < kBlockKinds; ++kind) {
            total_[static_cast<std::size_t>(kind)] =
                inWorld_[static_cast<std::size_t>(kind)] + itemCount(*world.player, kind);
        }
    }

    std::string check(World& world) {
        if (std::memcmp(shadow_.data(), world.blocks.data(), shadow_.size()) != 0) {
            for (std::size_t i = 0; i < shadow_.size(); ++i) {
                const BlockType now = world.blocks[i];
                if (now == shadow_[i]) {
                    continue;
                }
                if (now >= kBlockKinds) {
                    return "grid byte " + std::to_string(i) + " holds " + std::to_string(now);
                }
                --inWorld_[shadow_[i]];
                ++inWorld_[now];
                shadow_[i] = now;
            }
        }
        if (world.entities.empty() || world.player < world.entities.data() ||
            world.player >= world.entities.data() + world.entities.size()) {
            return "player does not point into entities";
        }
        Entity& player = *world.player;
        if (player.type != kPlayerType) {
            return "player points at an entity of type " + std::to_string(player.type);
        }
        if (world.getBlock(player.x, player.y) < 0) {
            return "player outside the grid at " + std::to_string(player.x) + "," + std::to_string(player.y);
        }
        const std::int32_t selected = player.properties[key::selectedItem];
        if (selected < 1 || selected > 15) {
            return "selectedItem " + std::to_string(selected);
        }
        for (int kind = 1; kind < kBlockKinds; ++kind) {
            const std::int32_t carried = itemCount(player, kind);
            if (carried < 0) {
                return "count of kind " + std::to_string(kind) + " is " + std::to_string(carried);
            }
            const auto k = static_cast<std::size_t>(kind);
            if (inWorld_[k] + carried != total_[k]) {
                return "kind " + std::to_string(kind) + ": " + std::to_string(inWorld_[k]) + " in the world + " +
                       std::to_string(carried) + " carried != " + std::to_string(total_[k]);
            }
        }
        return {};
    }

private:
    std::vector<BlockType> shadow_;
    std::array<std::int64_t, kBlockKinds> inWorld_{};
    std::array<std::int64_t, kBlockKinds> total_{};
};
