// Long random play: blocks are only ever moved between the world and the inventory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/properties.h"
#include "core/world.h"
#include "input/keyboard.h"
#include "sim/fixtures.h"
#include "sim/inventory.h"
#include "sim/update.h"

namespace {

using Census = std::array<long, kBlockKinds>;

// Blocks of each kind in the world plus those the player carries.
Census census(const World& world, Entity& player) {
    Census total{};
    for (const BlockType block : world.blocks) {
        total[block] += 1;
    }
    for (int kind = Stone; kind < kBlockKinds; ++kind) {
        total[static_cast<std::size_t>(kind)] += itemCount(player, kind);
    }
    total[Air] = 0;  // Air is neither carried nor placed: the cells it fills just move
    return total;
}

// Every kind 1..15 in a repeating pattern with a few Air pockets, over the
// rectangle x0..x1, y0..y1.
void mixedGround(World& world, int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            const int kind = (x * 7 + y * 3) % (kBlockKinds + 2);  // 16 and 17 leave Air
            world.setBlock(x, y, kind < kBlockKinds ? static_cast<BlockType>(kind) : BlockType{Air});
        }
    }
}

// The keyboard phase's promises about the bag, checked after the phase.
void checkKeyboardInvariants(PropertyBag& bag) {
    const int left = bag[key::movingLeft];
    const int right = bag[key::movingRight];
    const int jump = bag[key::jumping];
    ASSERT_LE(left + right + jump, 1);
    ASSERT_FALSE(bag[key::blockKeyUp] == 1 && bag[key::blockKeyDown] == 1);
    ASSERT_FALSE(bag[key::blockKeyLeft] == 1 && bag[key::blockKeyRight] == 1);
    const int counter = bag[key::blockKeyCounter];
    ASSERT_GE(counter, 0);
    ASSERT_LE(counter, kAimWindowFrames);
    const bool anyAim = bag[key::blockKeyUp] != 0 || bag[key::blockKeyDown] != 0 || bag[key::blockKeyLeft] != 0 ||
                        bag[key::blockKeyRight] != 0;
    ASSERT_FALSE(anyAim && counter == 0);
}

// Plays random key codes and checks the books every frame; adds the digs
// that hit the wall around the grid to wallDigs.
void playRandomly(World& world, std::uint32_t seed, int frames, int& wallDigs) {
    using namespace keycode;
    // Walking and aiming weighted up so the player gets around and digs a lot.
    const std::vector<int> codes = {
        walkLeft, walkLeft, walkLeft, walkRight, walkRight, walkRight, jump, jump,
        arrowUp, arrowUp, arrowDown, arrowDown, arrowLeft, arrowLeft, arrowRight, arrowRight,
        prefix, keypadPrefix, nextKind, previousKind, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
        'w', 's', 'A', 'h', 27, 13,
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, codes.size() - 1);
    std::bernoulli_distribution keyThisFrame(0.6);

    Entity* const player = world.player;
    const Census start = census(world, *player);
    int carried = 0;
    int digs = 0;
    int places = 0;
    for (int f = 0; f < frames; ++f) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " frame " << f);
        clearFrameFlags(world);
        if (keyThisFrame(random)) {
            applyKeyCode(world, codes[pick(random)]);
        }
        ASSERT_NO_FATAL_FAILURE(checkKeyboardInvariants(player->properties));
        updateFrame(world);

        ASSERT_EQ(world.player, player);
        const int selected = player->properties[key::selectedItem];
        ASSERT_GE(selected, Stone);
        ASSERT_LE(selected, MobSpawner);
        int nowCarried = 0;
        for (int kind = Stone; kind < kBlockKinds; ++kind) {
            ASSERT_GE(itemCount(*player, kind), 0) << "kind " << kind;
            nowCarried += itemCount(*player, kind);
        }
        digs += nowCarried > carried ? 1 : 0;
        places += nowCarried < carried ? 1 : 0;
        carried = nowCarried;
        if (f % 50 == 49 || f == frames - 1) {
            ASSERT_EQ(census(world, *player), start);
        }
    }
    // Guards the test itself: the play must have dug and placed plenty.
    EXPECT_GT(digs, 20);
    EXPECT_GT(places, 20);
    wallDigs += itemCount(*player, -1);
}

TEST(Conservation, RandomPlayNearTheBottomLeftCorner) {
    int wallDigs = 0;
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        auto world = fixture::emptyWorld();
        mixedGround(*world, 0, 0, 40, 20);
        fixture::fill(*world, 41, 0, 44, 40, Stone);
        fixture::addPlayer(*world, 2, 21);
        playRandomly(*world, seed, 3000, wallDigs);
    }
    EXPECT_GT(wallDigs, 0) << "the play never reached the edge of the grid";
}

TEST(Conservation, RandomPlayUnderTheTopRightCorner) {
    int wallDigs = 0;
    for (const std::uint32_t seed : {4U, 5U, 6U}) {
        auto world = fixture::emptyWorld();
        const int right = World::kWidth - 1;
        const int top = World::kHeight - 1;
        fixture::fill(*world, right - 30, top - 60, right, top - 21, Stone);
        mixedGround(*world, right - 30, top - 20, right, top - 3);
        mixedGround(*world, right - 30, top, right, top);
        fixture::addPlayer(*world, right - 1, top - 2);
        playRandomly(*world, seed, 3000, wallDigs);
    }
    EXPECT_GT(wallDigs, 0) << "the play never reached the edge of the grid";
}

}  // namespace
