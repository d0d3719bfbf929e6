// A game in play as bytes: saved where the game may be cut off (a page that
// the browser discards), loaded to go on exactly where it stopped.
//
// The layout, every number little-endian, no pointers:
//   "STRATA" magic, u16 format version, u32 body length, body, u32 CRC-32
//   of everything before it. The body: the grid as runs (u8 block, LEB128
//   length) column by column; u32 entity count, u32 player index, each
//   entity with every field and its whole property bag; the key codes that
//   were waiting to be read.
//
// A snapshot is outside input once it has been stored: loading checks every
// length against what is left, every count against what could fit, and every
// value against what play can make, and refuses the whole snapshot with a
// reason rather than give a world that is half loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct World;

inline constexpr std::uint16_t kSnapshotVersion = 1;
// Far above any snapshot play makes (a grid of single cells is about 1 MiB);
// a larger one is refused before anything is read or allocated.
inline constexpr std::size_t kMaxSnapshotBytes = 4u << 20;

// The key codes waiting in the terminal layer ride along: the second code of
// an arrow read in the frame before the save must still reach the next frame.
std::string saveSnapshot(const World& world, const std::vector<int>& pendingKeys);

struct LoadedGame {
    std::unique_ptr<World> world;  // null when the snapshot was refused
    std::vector<int> pendingKeys;
    std::string error;             // one line saying why it was refused
};
LoadedGame loadSnapshot(std::string_view bytes);

// The standard CRC-32 (as zlib's), over `bytes`.
std::uint32_t crc32(std::string_view bytes);
