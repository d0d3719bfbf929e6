// The baseline for the byte counts: a naive encoder that sends every cell of
// every frame, with a full SGR at every attribute change and no diff.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen/screen_encoder.h"
#include "platform/terminal_state.h"

namespace bench {

using platform::ConsoleCells;

// Appends the parameters alone, without the escape or the closing m, so that naiveEncode() can
// join two colours into one sequence.
inline void appendSgrColor(std::string& out, int color, bool background, platform::ColorMode mode) {
    if (mode == platform::ColorMode::TrueColor) {
        const platform::Rgb& rgb = platform::kConsolePalette[static_cast<std::size_t>(color)];
        out += (background ? "48;2;" : "38;2;") + std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
               std::to_string(rgb.blue);
        return;
    }
    const int ansi = platform::ansiColor(color);
    // The upper eight colours have code ranges of their own: ansi 12 gives 90 + 12 - 8 = 94 as
    // foreground and 104 as background.
    out += std::to_string(ansi < 8 ? (background ? 40 : 30) + ansi : (background ? 100 : 90) + ansi - 8);
}

// Appends to out without clearing it; a caller that wants the size of one frame clears it in
// between.
inline void naiveEncode(const ConsoleCells& cells, platform::ColorMode mode, std::string& out) {
    // No cell has attribute -1, so the first cell sends its colours whatever an earlier frame left
    // set.
    int attribute = -1;
    for (int row = 0; row < platform::kConsoleRows; ++row) {
        // Terminal rows count from 1. Moving at each row avoids relying on how the terminal wraps
        // at the right edge.
        out += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int column = 0; column < platform::kConsoleColumns; ++column) {
            const platform::ConsoleCell cell = cells[static_cast<std::size_t>(row * platform::kConsoleColumns + column)];
            if (cell.attribute != attribute) {
                attribute = cell.attribute;
                out += "\x1b[";
                appendSgrColor(out, attribute & 0x0F, false, mode);
                out += ';';
                appendSgrColor(out, attribute >> 4, true, mode);
                out += 'm';
            }
            const platform::Utf8Bytes bytes = platform::encodeUtf8(platform::glyphToUnicode(cell.glyph));
            out.append(bytes.bytes.data(), bytes.length);
        }
    }
}

// The frames pile up in one string, whose length is the total. There must be at least one frame,
// or the division is 0 by 0.
inline double naiveBytesPerFrame(const std::vector<ConsoleCells>& frames, platform::ColorMode mode) {
    std::string out;
    for (const ConsoleCells& frame : frames) {
        naiveEncode(frame, mode, out);
    }
    return static_cast<double>(out.size()) / static_cast<double>(frames.size());
}

}  // namespace bench
