// The changed spans of a frame, for consoles written cell by cell.
#include "platform/console_frame.h"

#include <algorithm>

namespace platform {

namespace {

bool sameCell(ConsoleCell a, ConsoleCell b) { return a.glyph == b.glyph && a.attribute == b.attribute; }

}  // namespace

void diffConsoleFrame(ConsoleFrame& frame, const ConsoleCells& cells, int rows) {
    frame.spanCount = 0;
    const int shownRows = std::clamp(rows, 0, kConsoleRows);
    for (int row = 0; row < shownRows; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * kConsoleColumns;
        int first = 0;
        int last = kConsoleColumns - 1;
        // With no valid picture of the console, the span stays 0..79 and the row is written whole.
        if (frame.shownValid) {
            while (first <= last && sameCell(cells[start + static_cast<std::size_t>(first)],
                                             frame.shown[start + static_cast<std::size_t>(first)])) {
                ++first;
            }
            // Changes at columns 3 and 10 alone give the span 3..10: the equal cells between are
            // written again, which keeps it to one span a row.
            while (last >= first && sameCell(cells[start + static_cast<std::size_t>(last)],
                                             frame.shown[start + static_cast<std::size_t>(last)])) {
                --last;
            }
            // An equal row leaves first at 80 and last at 79.
            if (first > last) {
                continue;
            }
        }
        frame.spans[static_cast<std::size_t>(frame.spanCount++)] = CellSpan{row, first, last};
        // Cells outside the span already match, so copying the span makes the whole row current.
        std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(start) + first, last - first + 1,
                    frame.shown.begin() + static_cast<std::ptrdiff_t>(start) + first);
    }
    // Rows from shownRows down were not copied, so shownValid must be cleared before a call with
    // more rows.
    frame.shownValid = true;
}

}  // namespace platform
