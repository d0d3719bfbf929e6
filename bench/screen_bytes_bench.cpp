// Bytes sent to the terminal per frame: ours against a naive full redraw and
// against ncurses reaching the same sequence of screens. Beside them, the
// console writes the Windows backend makes for the same screens (one
// WriteConsoleOutputW a span).
#include <benchmark/benchmark.h>
#include <ncursesw/curses.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "support/seeded_world.h"
#include "bench/naive_encoder.h"
#include "game/frame.h"
#include "core/world.h"
#include "platform/console.h"
#include "platform/console_frame.h"
#include "platform/cp437.h"
#include "platform/screen_encoder.h"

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
    if (frame % 23 == 0) return " ";
    if (frame % 41 == 7) return "\x1b[B";
    return frame % 60 < 45 ? "d" : "a";
}

struct Recording {
    std::vector<Screen> screens;
    std::vector<std::size_t> ourBytes;
};

Recording record(int frames, bool walking) {
    platform::useMemoryTerminal();
    const std::unique_ptr<World> world = seededWorld(2026);
    platform::startGameScreen();
    Recording recording;
    for (int frame = 0; frame < frames; ++frame) {
        if (walking) platform::pushInput(walkJumpKeys(frame));
        playFrame(*world);
        platform::present();
        recording.ourBytes.push_back(platform::takeOutput().size());
        recording.screens.push_back(snapshot());
    }
    return recording;
}

// ncurses drawing the same screens into a memory stream.
class CursesReplay {
public:
    CursesReplay() {
        std::setlocale(LC_ALL, "C.UTF-8");
        // A real file: ncurses writes through the stream's descriptor.
        output_ = std::tmpfile();
        input_ = std::fopen("/dev/null", "r");
        terminal_ = newterm("xterm-256color", output_, input_);
        start_color();
        for (int background = 0; background < 16; ++background) {
            for (int foreground = 0; foreground < 16; ++foreground) {
                init_pair(static_cast<short>(pairOf(foreground, background)), static_cast<short>(platform::ansiColor(foreground)),
                          static_cast<short>(platform::ansiColor(background)));
            }
        }
        std::fflush(output_);
        start_ = std::ftell(output_);
    }
    ~CursesReplay() {
        endwin();
        delscreen(terminal_);
        std::fclose(output_);
        std::fclose(input_);
    }

    // Bytes ncurses writes to bring the terminal to this screen.
    std::size_t draw(const Screen& screen) {
        for (int row = 0; row < platform::kConsoleRows; ++row) {
            for (int column = 0; column < platform::kConsoleColumns; ++column) {
                const auto& cell = screen[static_cast<std::size_t>(row * platform::kConsoleColumns + column)];
                wchar_t text[2] = {static_cast<wchar_t>(platform::glyphToUnicode(cell.glyph)), L'\0'};
                cchar_t character;
                setcchar(&character, text, A_NORMAL, static_cast<short>(pairOf(cell.attribute & 15, cell.attribute >> 4)), nullptr);
                mvadd_wch(row, column, &character);
            }
        }
        refresh();
        std::fflush(output_);
        const long end = std::ftell(output_);
        const auto written = static_cast<std::size_t>(end - start_);
        start_ = end;
        return written;
    }

private:
    static int pairOf(int foreground, int background) { return background * 16 + foreground + 1; }

    long start_ = 0;
    std::FILE* output_ = nullptr;
    std::FILE* input_ = nullptr;
    SCREEN* terminal_ = nullptr;
};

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
    CursesReplay replay;
    std::string naiveOutput;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto index = static_cast<std::size_t>(frame);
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
    const double frames = kFrames - kWarmUp;
    state.counters["ours_B_per_frame"] = ours / frames;
    state.counters["naive_B_per_frame"] = naive / frames;
    state.counters["ncurses_B_per_frame"] = curses / frames;
    state.counters["ours_vs_naive"] = naive > 0 ? ours / naive : 0;
    state.counters["ours_vs_ncurses"] = curses > 0 ? ours / curses : 0;
    state.counters["console_writes_per_frame"] = consoleWrites / frames;
    state.counters["console_writes_most"] = mostConsoleWrites;
}

void BM_BytesPerFrameIdle(benchmark::State& state) { reportBytes(state, false); }
void BM_BytesPerFrameWalkingAndJumping(benchmark::State& state) { reportBytes(state, true); }

BENCHMARK(BM_BytesPerFrameIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesPerFrameWalkingAndJumping)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
