// Arbitrary bytes as a kept world: the loader refuses or loads, never more.
// Whatever it loads must be a world the game can play: saved again it loads
// to the same bytes once more, and a few frames of it keep every invariant.
//
// Random bytes almost never carry a right checksum, which would leave every
// check behind it unexercised: an odd first byte has the target append the
// checksum the rest needs (as a forged snapshot would), an even one passes
// the rest as it is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "game/frame.h"
#include "game/snapshot.h"
#include "core/world.h"
#include "platform/console.h"
#include "support/game_invariants.h"

namespace {

constexpr int kFramesPlayed = 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) != 0) {
        const std::uint32_t sum = crc32(bytes);
        for (int n = 0; n < 4; ++n) {
            bytes += static_cast<char>((sum >> (8 * n)) & 0xFF);
        }
    }
    LoadedGame loaded = loadSnapshot(bytes);
    if (!loaded.world) {
        if (loaded.error.empty() || loaded.error.find('\n') != std::string::npos) {
            fail("refused without one line of reason");
        }
        return 0;
    }
    const std::string saved = saveSnapshot(*loaded.world, loaded.pendingKeys);
    const LoadedGame again = loadSnapshot(saved);
    if (!again.world || saveSnapshot(*again.world, again.pendingKeys) != saved) {
        fail("a loaded world, saved again, does not load to the same");
    }
    platform::useMemoryTerminal();
    platform::startGameScreen();
    platform::queueKeyCodes(loaded.pendingKeys);
    World& world = *loaded.world;
    GameInvariants invariants(world);
    resumePlay(world);
    for (int frame = 0; frame < kFramesPlayed; ++frame) {
        playFrame(world);
        const std::string broken = invariants.check(world);
        if (!broken.empty()) {
            std::fprintf(stderr, "frame %d: %s\n", frame, broken.c_str());
            __builtin_trap();
        }
        platform::takeOutput();
    }
    return 0;
}
