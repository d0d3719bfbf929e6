// Small hand-built worlds and a frame driver for the simulation and keyboard tests.
#pragma once

#include <cstddef>
#include <memory>

#include "core/world.h"
#include "input/keyboard.h"
#include "sim/update.h"

namespace fixture {

// No key waiting this frame.
inline constexpr int kNoKey = -1;

inline std::unique_ptr<World> emptyWorld() { return std::make_unique<World>(World::Empty{}); }

// Fills the rectangle of columns x0..x1 and rows y0..y1, both ends included.
inline void fill(World& world, int x0, int y0, int x1, int y1, BlockType block) {
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            world.setBlock(x, y, block);
        }
    }
}

// Appends an entity, keeping world.player on the player if the vector moves.
inline Entity& addEntity(World& world, const Entity& entity) {
    const bool hasPlayer = world.player != nullptr;
    const auto playerIndex = hasPlayer ? static_cast<std::size_t>(world.player - world.entities.data()) : 0;
    world.entities.push_back(entity);
    if (hasPlayer) {
        world.player = &world.entities[playerIndex];
    }
    return world.entities.back();
}

inline Entity& addPlayer(World& world, int x, int y) {
    addEntity(world, Entity(kPlayerType, x, y));
    world.player = &world.entities.back();
    return *world.player;
}

// The player standing at (x, floorTop + 1) on a Stone floor of rows 0..floorTop.
inline std::unique_ptr<World> flatWorld(int x, int floorTop) {
    auto world = emptyWorld();
    fill(*world, 0, 0, World::kWidth - 1, floorTop, Stone);
    addPlayer(*world, x, floorTop + 1);
    return world;
}

// One frame's keyboard phase given the code it takes (or none), then the
// update: the calls readKeyboard makes, without the terminal's decoder.
inline void frame(World& world, int code = kNoKey) {
    clearFrameFlags(world);
    if (code != kNoKey) {
        applyKeyCode(world, code);
    }
    updateFrame(world);
}

}  // namespace fixture
