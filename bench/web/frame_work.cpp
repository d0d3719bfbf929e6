// One whole frame's work (keyboard, update, render, present into memory),
// idle and walking, for comparing the WebAssembly build with the native one:
// scripts/bench-web.sh runs both. Both draw their worlds from musl's rand, so
// they play the same world and must send the same bytes.
//
// Prints, for idle and walking: the median over 7 runs of the time per frame
// in microseconds, and the bytes a frame sends on average.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/frame.h"
#include "platform/console.h"
#include "platform/terminal_state.h"
#include "support/seeded_world.h"

namespace {

constexpr int kFramesPerRun = 2000;
constexpr int kRuns = 7;
constexpr int kWalkStartColumn = 280;
constexpr int kWalkGroundRow = 63;

struct Figures {
    double microsPerFrame;
    double bytesPerFrame;
};

Figures measure(bool walking) {
    platform::useMemoryTerminal();
    platform::setColorMode(platform::ColorMode::TrueColor);  // as the page's terminal is driven
    const std::unique_ptr<World> world = seededWorld(2026);
    // Flat open ground in this world (musl's draws) from column 271 to 486:
    // a walk there scrolls the view without running into anything.
    world->player->x = kWalkStartColumn;
    world->player->y = kWalkGroundRow;
    platform::startGameScreen();
    long frame = 0;
    std::size_t bytes = 0;
    auto play = [&] {
        if (walking) {
            // Back and forth over 200 columns, so the view scrolls every frame.
            platform::pushInput(frame % 400 < 200 ? "d" : "a");
        }
        playFrame(*world);
        platform::present();
        bytes += platform::memoryOutputBuffer().size();
        platform::memoryOutputBuffer().clear();
        ++frame;
    };
    for (int i = 0; i < 50; ++i) {
        play();  // the first frame draws everything; the player lands
    }
    std::vector<double> runs;
    bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) {
            play();
        }
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        runs.push_back(spent.count() / kFramesPerRun);
    }
    std::sort(runs.begin(), runs.end());
    return {runs[kRuns / 2], static_cast<double>(bytes) / (kRuns * kFramesPerRun)};
}

}  // namespace

int main() {
    const Figures idle = measure(false);
    const Figures walking = measure(true);
    std::printf("idle %.2f us/frame %.1f bytes/frame\n", idle.microsPerFrame, idle.bytesPerFrame);
    std::printf("walking %.2f us/frame %.1f bytes/frame\n", walking.microsPerFrame, walking.bytesPerFrame);
    return 0;
}
