// Encoding frames: the cheapest cursor moves and colour changes that bring the terminal up to date.
#include "platform/screen/screen_encoder.h"

#include <algorithm>

#include "platform/screen/encoding.h"
#include "platform/screen/send_order.h"

namespace platform {

using screen::encodeChanges;
using screen::kClearScreen;
using screen::lookOf;
using screen::rowOf;

int ansiColor(int consoleColor) {
    const int blue = consoleColor & 1;
    const int green = consoleColor & 2;
    const int red = (consoleColor >> 2) & 1;
    const int bright = consoleColor & 8;
    return (blue << 2) | green | red | bright;
}

void configureEncoder(ScreenEncoder& encoder, const EncoderOptions& options) {
    encoder.options = options;
    for (int glyph = 0; glyph < 256; ++glyph) {
        const auto byte = static_cast<std::uint8_t>(glyph);
        Utf8Bytes& bytes = encoder.glyphBytes[byte];
        if (options.unicode && !(options.ambiguousWide && glyphHasAmbiguousWidth(byte))) {
            bytes = encodeUtf8(glyphToUnicode(byte));
        } else {
            bytes = Utf8Bytes{};
            bytes.bytes[0] = glyphToAscii(byte);
            bytes.length = 1;
        }
    }
    invalidateScreen(encoder);
}

void invalidateScreen(ScreenEncoder& encoder) {
    encoder.shownValid = false;
    encoder.cursorColumn = -1;
    encoder.cursorRow = -1;
    encoder.penForeground = -1;
    encoder.penBackground = -1;
}

void encodeFrame(ScreenEncoder& encoder, const ConsoleCells& cells, int rows, std::string& out) {
    rows = std::clamp(rows, 0, kConsoleRows);
    // Rows never sent hold stale cells in `shown`, so a frame that would show
    // them starts from a cleared screen.
    const bool full = !encoder.shownValid || rows != encoder.shownRows;
    ScreenLooks target;
    for (int row = 0; row < rows; ++row) {
        std::transform(cells.begin() + row * kConsoleColumns, cells.begin() + (row + 1) * kConsoleColumns,
                       rowOf(target, row).begin(), lookOf);
    }
    const std::size_t start = out.size();
    out += kBeginFrame;
    if (full) {
        out += kClearScreen;  // the default colours, which no cell of ours has
        for (RowLooks& row : encoder.shown) {
            row.fill(kUnknownLook);
        }
        encoder.penForeground = -1;
        encoder.penBackground = -1;
    }
    encodeChanges(encoder, target, rows, full, out);
    if (out.size() == start + kBeginFrame.size()) {
        out.resize(start);  // nothing changed: nothing is sent
    } else {
        out += kEndFrame;
    }
    encoder.shownValid = true;
    encoder.shownRows = rows;
}

}  // namespace platform
