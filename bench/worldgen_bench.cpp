// World generation speed: a whole world per seed, without the clock and the wait for input. Goal: median under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/world.h"
#include "platform/console.h"
#include "worldgen/generate.h"

namespace {

// One world per iteration, each from the next seed, on a grid cleared to Air
// as the World's construction leaves it. Only the generation is timed: the
// clearing belongs to the construction, not to generateWorld.
void BM_GenerateWorld(benchmark::State& state) {
    platform::useMemoryTerminal();  // the progress lines go to memory, not the screen
    const auto world = std::make_unique<World>(World::Empty{});
    std::vector<double> millis;
    unsigned seed = 1;
    for (auto _ : state) {
        world->blocks.fill(Air);
        world->entities.clear();
        std::srand(seed++);
        const auto begin = std::chrono::steady_clock::now();
        buildBiomes(*world);
        world->entities.push_back(Entity(kPlayerType, kPlayerStartColumn, kPlayerStartRow));
        world->player = &world->entities.back();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world->blocks.data());
        benchmark::ClobberMemory();
        const std::chrono::duration<double> elapsed = end - begin;
        state.SetIterationTime(elapsed.count());
        millis.push_back(elapsed.count() * 1000.0);
        platform::takeOutput();
    }
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["p90_ms"] = millis[millis.size() * 9 / 10];
        state.counters["max_ms"] = millis.back();
        state.counters["seeds"] = static_cast<double>(millis.size());
    }
}
BENCHMARK(BM_GenerateWorld)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
