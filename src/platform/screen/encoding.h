// The pieces every part of the encoder writes with: how cells look, numbers, colours, cursor moves, and the dry runs' byte counter.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/screen/screen_encoder.h"

namespace platform::screen {

inline constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";  // in the terminal's own colours

inline int digitCount(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

// Where the dry runs that price a way write: only the count of bytes, and
// past a limit the run may stop, since it has lost.
struct ByteCounter {
    std::size_t bytes = 0;
    std::size_t limit = SIZE_MAX;

    ByteCounter& operator+=(char /*byte*/) {
        ++bytes;
        return *this;
    }
    ByteCounter& operator+=(std::string_view text) {
        bytes += text.size();
        return *this;
    }
    void append(const char* /*text*/, std::size_t length) { bytes += length; }
    void append(std::size_t count, char /*byte*/) { bytes += count; }
    std::size_t size() const { return bytes; }
};

inline bool pastLimit(const ByteCounter& out) { return out.bytes > out.limit; }
inline bool pastLimit(const std::string& /*out*/) { return false; }

template <typename Out>
void appendNumber(Out& out, int value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (length > 0) {
        out += digits[--length];
    }
}

// --- How cells look: what the terminal shows, compared as one number each.

inline bool isBlank(std::uint8_t glyph) { return glyph == 0 || glyph == ' '; }

inline CellLook blankLook(int background) { return CellLook{' '} << 8 | static_cast<CellLook>(background) << 4; }

inline CellLook lookOf(ConsoleCell cell) {
    if (isBlank(cell.glyph)) {
        return blankLook(cell.attribute >> 4);
    }
    return CellLook{cell.glyph} << 8 | cell.attribute;
}

inline bool looksBlank(CellLook look) { return (look >> 8) == ' '; }
inline std::uint8_t glyphOf(CellLook look) { return static_cast<std::uint8_t>(look >> 8); }
inline int foregroundOf(CellLook look) { return static_cast<int>(look & 0x0F); }
inline int backgroundOf(CellLook look) { return static_cast<int>((look >> 4) & 0x0F); }

// --- Colours.

template <typename Out>
void appendColor(const ScreenEncoder& encoder, Out& out, int consoleColor, bool background) {
    if (encoder.options.colorMode == ColorMode::TrueColor) {
        const Rgb& rgb = kConsolePalette[static_cast<std::size_t>(consoleColor)];
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, rgb.red);
        out += ';';
        appendNumber(out, rgb.green);
        out += ';';
        appendNumber(out, rgb.blue);
        return;
    }
    const int ansi = ansiColor(consoleColor);
    const int normalBase = background ? 40 : 30;
    const int brightBase = background ? 100 : 90;
    appendNumber(out, ansi < 8 ? normalBase + ansi : brightBase + ansi - 8);
}

// One SGR that sets the colours given; -1: that one is left as it is.
template <typename Out>
void appendColors(const ScreenEncoder& encoder, Out& out, int foreground, int background) {
    out += "\x1b[";
    if (foreground >= 0) {
        appendColor(encoder, out, foreground, false);
    }
    if (foreground >= 0 && background >= 0) {
        out += ';';
    }
    if (background >= 0) {
        appendColor(encoder, out, background, true);
    }
    out += 'm';
}

// --- Cursor moves: each candidate's length in bytes, then the cheapest is sent.

inline int absoluteCost(int column, int row) {
    if (column == 0) {
        return row == 0 ? 3 : 3 + digitCount(row + 1);  // CSI H, CSI r H
    }
    return 4 + digitCount(row + 1) + digitCount(column + 1);  // CSI r ; c H
}

template <typename Out>
void appendAbsolute(Out& out, int column, int row) {
    out += "\x1b[";
    if (row > 0 || column > 0) {
        appendNumber(out, row + 1);
    }
    if (column > 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}

// CSI n <final>, the count 1 implied: the relative moves, the column, the
// insertions, deletions and erasures.
inline int countedCost(int count) { return count == 0 ? 0 : count == 1 ? 3 : 3 + digitCount(count); }

template <typename Out>
void appendCounted(Out& out, int count, char final) {
    if (count == 0) {
        return;
    }
    out += "\x1b[";
    if (count > 1) {
        appendNumber(out, count);
    }
    out += final;
}


// --- Rows of looks.

inline bool sameRow(const ScreenLooks& a, const ScreenLooks& b, int row) {
    const auto at = static_cast<std::size_t>(row);
    return std::memcmp(a[at].data(), b[at].data(), sizeof(RowLooks)) == 0;
}

inline RowLooks& rowOf(ScreenLooks& looks, int row) { return looks[static_cast<std::size_t>(row)]; }
inline const RowLooks& rowOf(const ScreenLooks& looks, int row) { return looks[static_cast<std::size_t>(row)]; }


}  // namespace platform::screen
