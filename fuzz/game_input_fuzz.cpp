// Arbitrary bytes as keystrokes into a fixed world, checking after every frame
// that play keeps every invariant.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "game/frame.h"
#include "core/world.h"
#include "platform/console.h"
#include "support/game_invariants.h"

namespace {

constexpr int kMaxFrames = 2000;

// Hills of soil on stone, a pond, a pillar to climb on and a wall at each edge
// of the play area, so that every kind of cell is near the start.
std::unique_ptr<World> makeWorld() {
    auto world = std::make_unique<World>(World::Empty{});
    for (int x = 0; x < World::kWidth; ++x) {
        const int ground = 60 + (x / 7) % 4;
        for (int y = 0; y < ground; ++y) {
            world->setBlock(x, y, Stone);
        }
        world->setBlock(x, ground, Dirt);
        world->setBlock(x, ground + 1, Grass);
    }
    for (int x = 12; x < 18; ++x) {
        for (int y = 58; y < 64; ++y) {
            world->setBlock(x, y, Water);
        }
    }
    for (int y = 60; y < 75; ++y) {
        world->setBlock(25, y, Wood);
        world->setBlock(26, y + 3, Leaves);
        world->setBlock(30, y, Snow);
    }
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<World> pristine = makeWorld();
    static const std::unique_ptr<World> world = std::make_unique<World>(World::Empty{});
    if (size == 0) {
        return 0;
    }
    world->blocks = pristine->blocks;
    world->entities.clear();
    // The first byte chooses the start column and height, so the fuzzer can
    // reach walls, deep falls and death.
    world->entities.emplace_back(kPlayerType, data[0] % 40, 64 + data[0] % 191);
    world->player = &world->entities.back();

    platform::useMemoryTerminal();
    platform::startGameScreen();
    GameInvariants invariants(*world);

    // The rest arrives in bursts: a length byte, then that many key bytes.
    std::size_t at = 1;
    for (int frame = 0; frame < kMaxFrames && at < size; ++frame) {
        const std::size_t burst = data[at++] % 8;
        const std::size_t take = burst < size - at ? burst : size - at;
        platform::pushInput(std::string_view(reinterpret_cast<const char*>(data + at), take));
        at += take;
        playFrame(*world);
        platform::present();
        std::string broken = invariants.check(*world);
        if (broken.empty()) {
            broken = bottomRowWritten();
        }
        if (!broken.empty()) {
            std::fprintf(stderr, "frame %d: %s\n", frame, broken.c_str());
            __builtin_trap();
        }
        const std::string output = platform::takeOutput();
        const long stray = strayControlByte(output);
        if (stray >= 0) {
            std::fprintf(stderr, "frame %d: raw byte %d sent to the terminal\n", frame,
                         static_cast<unsigned char>(output[static_cast<std::size_t>(stray)]));
            __builtin_trap();
        }
    }
    return 0;
}
