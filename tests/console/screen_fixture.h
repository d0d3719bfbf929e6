// A small world with a player, drawn into the memory console.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "core/entity.h"
#include "core/world.h"
#include "platform/console.h"
#include "sim/fixtures.h"

// Columns [from, to) of a console row.
inline std::string textAt(int row, int from, int to) {
    return platform::rowText(row).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useMemoryTerminal();
        platform::startGameScreen();
    }

    // The player first; other entities after it, as in the game.
    Entity& addPlayer(int x, int y) { return fixture::addPlayer(*world, x, y); }

    Entity& addEntity(EntityType type, int x, int y) { return fixture::addEntity(*world, Entity(type, x, y)); }

    Entity& player() { return *world->player; }

    std::unique_ptr<World> world = fixture::emptyWorld();
};
