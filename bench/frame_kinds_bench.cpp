// Bytes a frame by what moved on screen (the view a column, a row, both; a
// few cells; the panel only; nothing), over scripted play on several worlds:
// ours in each terminal mode, ncurses and a naive redraw for the same screens.
// Goals for our mean bytes against the encoder that sent every changed cell
// on its own (16 colours, bce, outside tmux): a column scroll at most 0.5 of
// it, a row scroll 0.65, a diagonal 0.8, the other kinds no more; a column
// scroll in 24-bit colour 0.4. One frame's encoding under 30 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/curses_replay.h"
#include "bench/naive_encoder.h"
#include "platform/cp437.h"
#include "platform/screen/screen_encoder.h"
#include "support/scripted_play.h"

namespace {

using bench::CursesReplay;
using platform::ColorMode;
using platform::ConsoleCells;
using testing_support::FrameKind;
using testing_support::kFrameKinds;
using testing_support::PlayedFrame;

constexpr int kFramesPerWorld = 1400;

using Plays = std::vector<std::vector<PlayedFrame>>;

Plays record(std::string (*keys)(int frame)) {
    Plays recorded;
    for (const unsigned seed : testing_support::kScriptSeeds) {
        recorded.push_back(testing_support::playScript(seed, kFramesPerWorld, keys));
    }
    return recorded;
}

// Walking with a jump now and then, digging, the panel, resting.
const Plays& plays() {
    static const Plays all = record(testing_support::scriptedKeys);
    return all;
}

// Jumps on the spot and while walking, and falls: the view moves up and down.
const Plays& jumpingPlays() {
    static const Plays all = record(testing_support::jumpingKeys);
    return all;
}

const Plays& playsOf(const benchmark::State& state) { return state.range(1) == 1 ? jumpingPlays() : plays(); }

// Bytes of every frame, sorted by kind; the first frame of a world (drawn from nothing) is left out.
using BytesByKind = std::array<std::vector<double>, kFrameKinds>;

template <typename Encode>
BytesByKind measure(const Plays& plays, Encode encode) {
    BytesByKind bytes;
    for (const std::vector<PlayedFrame>& play : plays) {
        for (std::size_t frame = 0; frame < play.size(); ++frame) {
            const double sent = encode(play, frame);
            if (frame > 0) {
                bytes[static_cast<std::size_t>(play[frame].kind)].push_back(sent);
            }
        }
    }
    return bytes;
}

void report(benchmark::State& state, BytesByKind bytes) {
    for (int kind = 0; kind < kFrameKinds; ++kind) {
        std::vector<double>& sent = bytes[static_cast<std::size_t>(kind)];
        const std::string name = testing_support::frameKindName(static_cast<FrameKind>(kind));
        if (sent.empty()) {
            continue;
        }
        std::sort(sent.begin(), sent.end());
        double sum = 0;
        for (const double value : sent) {
            sum += value;
        }
        state.counters[name + "_mean"] = sum / static_cast<double>(sent.size());
        state.counters[name + "_median"] = sent[sent.size() / 2];
        state.counters[name + "_p90"] = sent[sent.size() * 9 / 10];
        state.counters[name + "_frames"] = static_cast<double>(sent.size());
    }
}

struct Mode {
    const char* name;
    ColorMode colorMode;
    platform::Fills colouredFills;
    bool moveCells;
    bool lineFeedMoves;
};

constexpr platform::Fills kAllButMovedLines{true, true, true, false};    // kitty
constexpr platform::Fills kAllButInsertedCells{true, false, true, true};  // Konsole

// 16 colours and 24-bit on a terminal with background colour erase, then
// one without, then under tmux, each with the line feeds the game in a
// terminal moves down by; the page, whose terminal turns a line feed into a
// new line; last the terminals that colour some fills and not others.
const std::array<Mode, 8> kModes{{
    {"16 colours, bce", ColorMode::Ansi16, platform::kEveryFill, true, true},
    {"24-bit, bce", ColorMode::TrueColor, platform::kEveryFill, true, true},
    {"16 colours, no bce", ColorMode::Ansi16, platform::kNoFill, true, true},
    {"24-bit, no bce", ColorMode::TrueColor, platform::kNoFill, true, true},
    {"16 colours, tmux", ColorMode::Ansi16, platform::kEveryFill, false, true},
    {"the page", ColorMode::TrueColor, platform::kEveryFill, true, false},
    {"16 colours, kitty", ColorMode::Ansi16, kAllButMovedLines, true, true},
    {"24-bit, Konsole", ColorMode::TrueColor, kAllButInsertedCells, true, true},
}};

platform::EncoderOptions optionsOf(const Mode& mode) {
    platform::EncoderOptions options;
    options.colorMode = mode.colorMode;
    options.colouredFills = mode.colouredFills;
    options.moveCells = mode.moveCells;
    options.lineFeedMoves = mode.lineFeedMoves;
    return options;
}

void BM_OurBytes(benchmark::State& state) {
    const Mode& mode = kModes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(mode.name) + (state.range(1) == 1 ? ", jumping" : ""));
    BytesByKind bytes;
    for (auto _ : state) {
        platform::ScreenEncoder encoder;
        std::string out;
        bytes = measure(playsOf(state), [&](const std::vector<PlayedFrame>& play, std::size_t frame) {
            if (frame == 0) {
                platform::configureEncoder(encoder, optionsOf(mode));
            }
            out.clear();
            platform::encodeFrame(encoder, play[frame].screen, platform::kConsoleRows, out);
            return static_cast<double>(out.size());
        });
    }
    report(state, bytes);
}

void BM_NaiveBytes(benchmark::State& state) {
    const ColorMode mode = state.range(0) == 1 ? ColorMode::TrueColor : ColorMode::Ansi16;
    BytesByKind bytes;
    for (auto _ : state) {
        std::string out;
        bytes = measure(playsOf(state), [&](const std::vector<PlayedFrame>& play, std::size_t frame) {
            out.clear();
            bench::naiveEncode(play[frame].screen, mode, out);
            return static_cast<double>(out.size());
        });
    }
    report(state, bytes);
}

void BM_NcursesBytes(benchmark::State& state) {
    const ColorMode mode = state.range(0) == 1 ? ColorMode::TrueColor : ColorMode::Ansi16;
    BytesByKind bytes;
    try {
        for (auto _ : state) {
            std::vector<std::unique_ptr<CursesReplay>> replays;
            bytes = measure(playsOf(state), [&](const std::vector<PlayedFrame>& play, std::size_t frame) {
                if (frame == 0) {
                    replays.clear();  // one terminal at a time
                    replays.push_back(std::make_unique<CursesReplay>(mode));
                }
                return static_cast<double>(replays.back()->draw(play[frame].screen));
            });
        }
    } catch (const std::runtime_error& error) {
        state.SkipWithError(error.what());
        return;
    }
    report(state, bytes);
}

// The time of encoding a frame in which the view moved, from the frame before it.
void BM_EncodeMovingFrame(benchmark::State& state) {
    const Mode& mode = kModes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(mode.name) + (state.range(1) == 1 ? ", jumping" : ""));
    const std::vector<PlayedFrame>& play = playsOf(state).front();
    std::vector<platform::ScreenEncoder> before;  // the encoder as each moving frame finds it
    std::vector<std::size_t> moving;
    platform::ScreenEncoder encoder;
    platform::configureEncoder(encoder, optionsOf(mode));
    std::string out;
    for (std::size_t frame = 0; frame < play.size(); ++frame) {
        const FrameKind kind = play[frame].kind;
        if (frame > 0 && (kind == FrameKind::Column || kind == FrameKind::Row || kind == FrameKind::Diagonal)) {
            before.push_back(encoder);
            moving.push_back(frame);
        }
        out.clear();
        platform::encodeFrame(encoder, play[frame].screen, platform::kConsoleRows, out);
    }
    out.reserve(1 << 16);
    std::size_t next = 0;
    // No pause around the restoring of the encoder, which would cost more
    // than the copy it leaves out: the copy is timed with the frame.
    for (auto _ : state) {
        encoder = before[next];
        out.clear();
        platform::encodeFrame(encoder, play[moving[next]].screen, platform::kConsoleRows, out);
        benchmark::DoNotOptimize(out.data());
        next = next + 1 < moving.size() ? next + 1 : 0;
    }
}

}  // namespace

// The second argument: 0 the walking play, 1 the jumping play.
BENCHMARK(BM_OurBytes)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(kModes.size()) - 1, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcursesBytes)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveBytes)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMovingFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(kModes.size()) - 1, 1), {0, 1}});
