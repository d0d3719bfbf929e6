// Bytes sent to the terminal per frame: ours against a naive full redraw and
// against ncurses reaching the same sequence of screens. Beside them, the
// console writes the Windows backend makes for the same screens (one
// WriteConsoleOutputW a span).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "support/seeded_world.h"
#include "bench/curses_replay.h"
#include "bench/naive_encoder.h"
#include "game/frame.h"
#include "core/world.h"
#include "platform/console.h"
#include "platform/console_frame.h"
#include "platform/cp437.h"
#include "platform/screen/screen_encoder.h"

namespace {

using Screen = platform::ConsoleCells;

Screen snapshot() {
    Screen screen;
    for (int row = 0; row < platform::kConsoleRows; ++row) {
        for (int column = 0; column < platform::kConsoleColumns; ++column) {
            screen[static_cast<std::size_t>(row * platform::kConsoleColumns + column)] = platform::cellAt(column, row);
        }
    }
    return screen;
}

// Keys of one frame of "walking and jumping": right most of the time, a jump
// every so often, now and then a dig below.
std::string walkJumpKeys(int frame) {
    // The order of the tests decides when two match: frame 253 is 11 * 23 and also 6 * 41 + 7, and
    // it jumps.
    if (frame % 23 == 0) return " ";
    if (frame % 41 == 7) return "\x1b[B";
    // Of every 60 frames the first 45 press right and the last 15 left, so the walk drifts to the
    // right.
    return frame % 60 < 45 ? "d" : "a";
}

// Both vectors have one entry a frame, and the same index means the same frame.
struct Recording {
    std::vector<Screen> screens;
    std::vector<std::size_t> ourBytes;
};

// Each call starts again from a world of the same seed. The memory terminal comes first, so that
// nothing printed from then on reaches the real one.
Recording record(int frames, bool walking) {
    platform::useMemoryTerminal();
    const std::unique_ptr<World> world = seededWorld(2026);
    platform::startGameScreen();
    Recording recording;
    for (int frame = 0; frame < frames; ++frame) {
        if (walking) platform::pushInput(walkJumpKeys(frame));
        playFrame(*world);
        platform::present();
        // Taken every frame to get that frame's bytes alone. Anything the start of the game screen
        // left in the buffer counts towards frame 0, which reportBytes() leaves out as warm-up.
        recording.ourBytes.push_back(platform::takeOutput().size());
        recording.screens.push_back(snapshot());
    }
    return recording;
}

// The timed loop only plays and records. The encoders are compared afterwards, outside the timing,
// on the screens of the last recording.
void reportBytes(benchmark::State& state, bool walking) {
    constexpr int kFrames = 400;
    constexpr int kWarmUp = 20;  // the first frames draw the whole screen
    Recording recording;
    for (auto _ : state) {
        recording = record(kFrames, walking);
    }
    double ours = 0;
    double naive = 0;
    double curses = 0;
    double consoleWrites = 0;
    int mostConsoleWrites = 0;
    platform::ConsoleFrame consoleFrame;
    bench::CursesReplay replay(platform::ColorMode::Ansi16);
    std::string naiveOutput;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto index = static_cast<std::size_t>(frame);
        // ncurses and the console diff work from the screen before, so they are given the warm-up
        // frames too; only the adding up skips those.
        const std::size_t cursesBytes = replay.draw(recording.screens[index]);
        platform::diffConsoleFrame(consoleFrame, recording.screens[index], platform::kConsoleRows);
        if (frame < kWarmUp) continue;
        consoleWrites += consoleFrame.spanCount;
        mostConsoleWrites = std::max(mostConsoleWrites, consoleFrame.spanCount);
        ours += static_cast<double>(recording.ourBytes[index]);
        naiveOutput.clear();
        bench::naiveEncode(recording.screens[index], platform::ColorMode::Ansi16, naiveOutput);
        naive += static_cast<double>(naiveOutput.size());
        curses += static_cast<double>(cursesBytes);
    }
    // The sums cover 400 - 20 = 380 frames.
    const double frames = kFrames - kWarmUp;
    state.counters["ours_B_per_frame"] = ours / frames;
    state.counters["naive_B_per_frame"] = naive / frames;
    state.counters["ncurses_B_per_frame"] = curses / frames;
    // Below 1 means fewer bytes than the other encoder. A total of 0, possible for ncurses when
    // nothing changes, reports 0 instead of dividing by it.
    state.counters["ours_vs_naive"] = naive > 0 ? ours / naive : 0;
    state.counters["ours_vs_ncurses"] = curses > 0 ? ours / curses : 0;
    state.counters["console_writes_per_frame"] = consoleWrites / frames;
    state.counters["console_writes_most"] = mostConsoleWrites;
}

void BM_BytesPerFrameIdle(benchmark::State& state) { reportBytes(state, false); }
void BM_BytesPerFrameWalkingAndJumping(benchmark::State& state) { reportBytes(state, true); }

// One iteration is enough: a further one would only replace the recording that the counters are
// worked out from.
BENCHMARK(BM_BytesPerFrameIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesPerFrameWalkingAndJumping)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
