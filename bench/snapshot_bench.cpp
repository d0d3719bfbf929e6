// A snapshot's cost: the bytes and the time to save and to load one, for a
// fresh world and for one after a few hundred frames of digging and walking.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/frame.h"
#include "game/snapshot.h"
#include "platform/console.h"
#include "support/scripted_play.h"
#include "support/seeded_world.h"

namespace {

std::unique_ptr<World> worldAfter(int frames) {
    platform::useMemoryTerminal();
    std::unique_ptr<World> world = seededWorld(2026);
    platform::startGameScreen();
    for (int frame = 0; frame < frames; ++frame) {
        platform::pushInput(testing_support::scriptedKeys(frame));
        playFrame(*world);
    }
    platform::takeOutput();
    return world;
}

void BM_SnapshotSave(benchmark::State& state) {
    const std::unique_ptr<World> world = worldAfter(static_cast<int>(state.range(0)));
    std::string bytes;
    for (auto _ : state) {
        bytes = saveSnapshot(*world, {});
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_SnapshotLoad(benchmark::State& state) {
    const std::unique_ptr<World> world = worldAfter(static_cast<int>(state.range(0)));
    const std::string bytes = saveSnapshot(*world, {});
    for (auto _ : state) {
        LoadedGame loaded = loadSnapshot(bytes);
        benchmark::DoNotOptimize(loaded.world.get());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// 0: the world as made; 2000: ten rounds of the script's digs and places.
BENCHMARK(BM_SnapshotSave)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotLoad)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
