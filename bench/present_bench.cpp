// Bytes and time per present(), against a naive encoder that sends every cell of every frame.
//
// Scenes: (a) a frame with nothing changed, (b) the 60 x 24 viewport of
// generated-looking terrain scrolled by one column (the player walking),
// (c) a full redraw. Each present() benchmark reports its bytes per frame,
// the naive encoder's bytes for the same frames, and the percentage. The
// argument picks the colours: 0 the 16 ANSI colours, 1 24-bit colour.
// Goals: (a) 0 bytes; (b) at most 60 % of naive and under 20 us; (c) at most 100 %.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/naive_encoder.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen/screen_encoder.h"
#include "platform/terminal_state.h"

namespace {

using platform::ConsoleCells;
using bench::naiveBytesPerFrame;
using bench::naiveEncode;

constexpr int kViewColumns = 60;
constexpr int kViewRows = 24;
constexpr int kScrollFrames = 64;  // frames scrolled back and forth, one column at a time

// --- Generated-looking terrain, in screen rows of the viewport.

int surfaceRow(int column) {
    const double hills = 3.0 * std::sin(column * 0.11) + 1.5 * std::sin(column * 0.37 + 1.0);
    const double mountains = column % 512 > 300 ? 7.0 * std::sin((column % 512 - 300) * 3.14159 / 212.0) : 0.0;
    return 13 + static_cast<int>(std::lround(hills - mountains));
}

bool isSea(int column) { return column % 700 > 560; }

int terrainAttribute(int column, int row) {
    constexpr int kAir = 0xB0, kStone = 0x80, kDirt = 0x60, kGrass = 0xA0, kSnow = 0xF0, kWood = 0x40,
                  kLeaves = 0x20, kWater = 0x90;
    const int surface = isSea(column) ? 17 : surfaceRow(column);
    const int seaLevel = 14;
    if (row > surface + 3) {
        return kStone;
    }
    if (row > surface) {
        return kDirt;
    }
    if (row == surface) {
        return isSea(column) ? kDirt : surface < 8 ? kSnow : kGrass;
    }
    if (isSea(column) && row >= seaLevel) {
        return kWater;
    }
    // A tree every 13 columns: a trunk of 3 and a crown of leaves.
    const int treeColumn = column - column % 13 + 6;
    const int treeBase = surfaceRow(treeColumn);
    if (!isSea(treeColumn) && treeBase >= 8) {
        if (column == treeColumn && row < treeBase && row >= treeBase - 3) {
            return kWood;
        }
        if (std::abs(column - treeColumn) <= 2 && row < treeBase - 3 && row >= treeBase - 6) {
            return kLeaves;
        }
    }
    return kAir;
}

// The side panel as the game draws it, printed through the console calls.
ConsoleCells panelTemplate() {
    platform::useMemoryTerminal();
    platform::startGameScreen();
    const char* names[] = {"Stone", "Dirt", "Grass", "Snow", "Wood", "Leaves", "Water", "Lava",
                           "Coal ore", "Iron ore", "Gold ore", "Amethyst ore", "Lapis lazuli", "Diamond ore",
                           "Mob spawner"};
    platform::setTextAttribute(7);
    platform::setCursorPosition(60, 0);
    platform::print(" Health: 100");
    platform::setCursorPosition(60, 2);
    platform::print(" WASD - Move");
    platform::setCursorPosition(60, 3);
    platform::print(" %c%c%c%c - Blocks", 24, 25, 27, 26);
    platform::setCursorPosition(60, 4);
    platform::print(" QE - Inventory");
    for (int kind = 1; kind <= 15; ++kind) {
        platform::setCursorPosition(60, kind + 5);
        platform::print(" %s x%d%s", names[kind - 1], kind == 3 ? 12 : 0, kind == 1 ? " <" : "");
    }
    platform::setCursorPosition(60, 22);
    platform::print(" A block sandbox");
    platform::setCursorPosition(60, 23);
    platform::print(" for the terminal");
    return platform::model().cells;
}

ConsoleCells terrainFrame(const ConsoleCells& panel, int scroll) {
    ConsoleCells cells = panel;
    for (int row = 0; row < kViewRows; ++row) {
        for (int column = 0; column < kViewColumns; ++column) {
            platform::ConsoleCell& cell = cells[static_cast<std::size_t>(row * platform::kConsoleColumns + column)];
            cell.glyph = 0;
            cell.attribute = static_cast<std::uint8_t>(terrainAttribute(scroll + column, row));
        }
    }
    platform::ConsoleCell& player = cells[static_cast<std::size_t>(12 * platform::kConsoleColumns + 30)];
    player.glyph = 2;
    player.attribute = static_cast<std::uint8_t>(player.attribute | 0x08);
    return cells;
}

// Scroll positions 0, 1, ..., 63, 62, ..., 1: every step is one column.
std::vector<ConsoleCells> scrollingFrames() {
    const ConsoleCells panel = panelTemplate();
    std::vector<ConsoleCells> frames;
    for (int step = 0; step < 2 * (kScrollFrames - 1); ++step) {
        const int scroll = step < kScrollFrames ? step : 2 * (kScrollFrames - 1) - step;
        frames.push_back(terrainFrame(panel, 1000 + scroll));
    }
    return frames;
}

platform::ColorMode modeOf(const benchmark::State& state) {
    return state.range(0) == 1 ? platform::ColorMode::TrueColor : platform::ColorMode::Ansi16;
}

// A memory terminal on the game screen, the first frame already presented.
void startScreen(platform::ColorMode mode, const ConsoleCells& first) {
    platform::useMemoryTerminal();
    platform::setColorMode(mode);
    platform::startGameScreen();
    platform::model().cells = first;
    platform::present();
    platform::memoryOutputBuffer().clear();
}

void reportBytes(benchmark::State& state, std::size_t bytes, double naive) {
    const double perFrame = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["bytes"] = perFrame;
    state.counters["naive_bytes"] = naive;
    state.counters["percent_of_naive"] = 100.0 * perFrame / naive;
}

// (a) Nothing changed since the last frame.
void BM_PresentUnchanged(benchmark::State& state) {
    const std::vector<ConsoleCells> frames = scrollingFrames();
    startScreen(modeOf(state), frames[0]);
    std::string& output = platform::memoryOutputBuffer();
    std::size_t bytes = 0;
    for (auto _ : state) {
        platform::present();
        bytes += output.size();
        output.clear();
    }
    reportBytes(state, bytes, naiveBytesPerFrame({frames[0]}, modeOf(state)));
}

// (b) The terrain scrolled by one column, as when the player walks.
void BM_PresentScrolledByOneColumn(benchmark::State& state) {
    const std::vector<ConsoleCells> frames = scrollingFrames();
    startScreen(modeOf(state), frames[0]);
    std::string& output = platform::memoryOutputBuffer();
    std::size_t bytes = 0;
    std::size_t next = 1;
    for (auto _ : state) {
        platform::model().cells = frames[next];
        platform::present();
        bytes += output.size();
        output.clear();
        next = (next + 1) % frames.size();
    }
    reportBytes(state, bytes, naiveBytesPerFrame(frames, modeOf(state)));
}

// (c) Everything redrawn, as after a resize or a resume.
void BM_PresentFullRedraw(benchmark::State& state) {
    const std::vector<ConsoleCells> frames = scrollingFrames();
    startScreen(modeOf(state), frames[0]);
    std::string& output = platform::memoryOutputBuffer();
    std::size_t bytes = 0;
    for (auto _ : state) {
        platform::setTerminalSize(platform::kConsoleColumns, platform::kConsoleRows);
        platform::present();
        bytes += output.size();
        output.clear();
    }
    reportBytes(state, bytes, naiveBytesPerFrame({frames[0]}, modeOf(state)));
}

// The baseline itself, timed on the scrolling frames.
void BM_NaiveEncoder(benchmark::State& state) {
    const std::vector<ConsoleCells> frames = scrollingFrames();
    std::string output;
    output.reserve(1 << 16);
    std::size_t bytes = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        naiveEncode(frames[next], modeOf(state), output);
        bytes += output.size();
        output.clear();
        next = (next + 1) % frames.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_PresentUnchanged)->Arg(0)->Arg(1);
BENCHMARK(BM_PresentScrolledByOneColumn)->Arg(0)->Arg(1);
BENCHMARK(BM_PresentFullRedraw)->Arg(0)->Arg(1);
BENCHMARK(BM_NaiveEncoder)->Arg(0)->Arg(1);
