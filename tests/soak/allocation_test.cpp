// Play allocates nothing frame after frame: every key text is short enough to
// live inside its string, and every buffer keeps its capacity.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "game/frame.h"
#include "platform/console.h"
#include "platform/terminal_state.h"
#include "support/seeded_world.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<bool> counting{false};
}  // namespace

// Every allocation of this test binary passes through here. (GCC cannot see
// that these replace the global pair and warns of a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Frames of play with their keys queued up front, so that only the frames
// themselves are counted: one key a frame, an idle frame after each.
long allocationsDuring(World& world, const std::string& keys) {
    platform::pushInput(keys);
    const std::size_t frames = 2 * keys.size() + 40;
    allocations = 0;
    counting = true;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        playFrame(world);
        platform::present();
        platform::memoryOutputBuffer().clear();  // keeps its capacity
    }
    counting = false;
    return allocations.load();
}

TEST(Allocation, NoFrameOfPlayAllocates) {
#ifdef __EMSCRIPTEN__
    // libc++ on a 32-bit target keeps at most 10 characters inside a string,
    // and the frame's texts reach 15: there every frame allocates a few.
    GTEST_SKIP() << "strings of 11 to 15 characters allocate under WebAssembly's libc++";
#endif
    platform::useMemoryTerminal();
    const std::unique_ptr<World> world = seededWorld(2026);
    platform::startGameScreen();
    // Warm-up: every key of the bag exists and every buffer has grown once.
    const std::string warmUp = "dddd \x1b[B\x1b[A\x1b[C\x1b[D3qe1aaaa";
    ASSERT_GT(allocationsDuring(*world, warmUp), 0) << "the count sees nothing: the test proves nothing";
    allocationsDuring(*world, warmUp);

    const struct {
        const char* name;
        std::string keys;
    } plays[] = {
        {"idle", ""},
        {"walking and jumping", "dddddddddd ddddd aaaaaaaaaa aaaaa"},
        {"digging and placing", "\x1b[B\x1b[C\x1b[D\x1b[A2\x1b[C\x1b[A"},
        {"selecting", "0123456789qqqqqeeeee"},
    };
    for (const auto& play : plays) {
        EXPECT_EQ(allocationsDuring(*world, play.keys), 0) << play.name;
    }
}

}  // namespace
