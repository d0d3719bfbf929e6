// One whole frame (keyboard, update, render, present) while idle and while walking.
#include <benchmark/benchmark.h>

#include <memory>

#include "support/seeded_world.h"
#include "game/frame.h"
#include "platform/console.h"
#include "platform/terminal_state.h"

namespace {

void runFrames(benchmark::State& state, bool walking) {
    platform::useMemoryTerminal();
    const std::unique_ptr<World> world = seededWorld(2026);
    platform::startGameScreen();
    long frame = 0;
    for (auto _ : state) {
        if (walking) {
            // Back and forth over 200 columns, so the view scrolls every frame.
            platform::pushInput(frame % 400 < 200 ? "d" : "a");
        }
        playFrame(*world);
        platform::present();
        // What a terminal write would take; clearing keeps the buffer's capacity.
        benchmark::DoNotOptimize(platform::memoryOutputBuffer().data());
        platform::memoryOutputBuffer().clear();
        ++frame;
    }
}

void BM_FrameIdle(benchmark::State& state) { runFrames(state, false); }
void BM_FrameWalking(benchmark::State& state) { runFrames(state, true); }

BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWalking)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
