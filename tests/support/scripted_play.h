// Screens of scripted play on generated worlds, each frame sorted by what
// moved: the byte benchmarks measure them, the encoder tests replay them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/viewport.h"
#include "core/world.h"
#include "game/frame.h"
#include "platform/console.h"
#include "platform/screen/screen_encoder.h"
#include "support/seeded_world.h"

namespace testing_support {

enum class FrameKind { Column, Row, Diagonal, Cells, Panel, Idle };
inline constexpr int kFrameKinds = 6;

inline const char* frameKindName(FrameKind kind) {
    static constexpr std::array<const char*, kFrameKinds> names{"column", "row", "diagonal", "cells", "panel", "idle"};
    return names[static_cast<std::size_t>(kind)];
}

struct PlayedFrame {
    platform::ConsoleCells screen;
    FrameKind kind;
};

inline platform::ConsoleCells modelSnapshot() {
    platform::ConsoleCells screen;
    for (int row = 0; row < platform::kConsoleRows; ++row) {
        for (int column = 0; column < platform::kConsoleColumns; ++column) {
            screen[static_cast<std::size_t>(row * platform::kConsoleColumns + column)] =
                platform::cellAt(column, row);
        }
    }
    return screen;
}

// The keys of one frame: long walks right and left with a jump now and then
// (over hills, so the view climbs and falls), jumps on the spot, digs and
// places around the player, the panel's keys, and rests.
inline std::string scriptedKeys(int frame) {
    const int phase = frame % 200;
    if (phase < 70) return phase % 14 == 13 ? " " : "d";
    if (phase < 80) return "";
    if (phase < 90) return phase % 5 == 0 ? " " : "";
    if (phase < 110) {
        static const char* const blockKeys[] = {"\x1b[B", "\x1b[C", "\x1b[A", "\x1b[D"};
        return phase % 2 == 0 ? blockKeys[(phase / 2) % 4] : "";
    }
    if (phase < 120) return phase % 2 == 0 ? (phase % 4 == 0 ? "e" : "q") : "";
    if (phase < 180) return phase % 11 == 10 ? " " : "a";
    return "";
}

// The keys of one frame of play that moves the view up and down: jumps on
// the spot, walks right and left jumping every few steps, and digs straight
// down, each dug block a fall of a row.
inline std::string jumpingKeys(int frame) {
    const int phase = frame % 200;
    if (phase < 60) return phase % 12 == 0 ? " " : "";
    if (phase < 110) return phase % 8 == 0 ? " " : "d";
    if (phase < 150) return phase % 6 == 0 ? "\x1b[B" : "";
    return phase % 8 == 0 ? " " : "a";
}

// What moved between two frames: the view's origin, else its cells, else the panel's.
inline FrameKind classify(const platform::ConsoleCells& before, const platform::ConsoleCells& after,
                          const ViewOrigin& from, const ViewOrigin& to) {
    const bool columns = from.left != to.left;
    const bool rows = from.top != to.top;
    if (columns || rows) {
        return columns && rows ? FrameKind::Diagonal : columns ? FrameKind::Column : FrameKind::Row;
    }
    bool view = false;
    bool panel = false;
    for (std::size_t at = 0; at < before.size(); ++at) {
        const bool differs = before[at].glyph != after[at].glyph || before[at].attribute != after[at].attribute;
        (static_cast<int>(at % platform::kConsoleColumns) < kViewColumns ? view : panel) |= differs;
    }
    return view ? FrameKind::Cells : panel ? FrameKind::Panel : FrameKind::Idle;
}

// `frames` frames of a script (scriptedKeys unless another is given) on the
// world of `seed`, in memory mode; the first frame, drawn from nothing, is
// kept but counts as none of the kinds' moves.
inline std::vector<PlayedFrame> playScript(unsigned seed, int frames, std::string (*keys)(int frame) = scriptedKeys) {
    platform::useMemoryTerminal();
    const std::unique_ptr<World> world = seededWorld(seed);
    platform::startGameScreen();
    std::vector<PlayedFrame> played;
    ViewOrigin origin = viewOrigin(world->player->x, world->player->y);
    for (int frame = 0; frame < frames; ++frame) {
        platform::pushInput(keys(frame));
        playFrame(*world);
        const ViewOrigin next = viewOrigin(world->player->x, world->player->y);
        platform::ConsoleCells screen = modelSnapshot();
        const FrameKind kind =
            played.empty() ? FrameKind::Cells : classify(played.back().screen, screen, origin, next);
        played.push_back(PlayedFrame{screen, kind});
        origin = next;
    }
    platform::takeOutput();
    return played;
}

inline constexpr std::array<unsigned, 6> kScriptSeeds{42, 7, 31337, 424242, 9001, 123456789};

}  // namespace testing_support
