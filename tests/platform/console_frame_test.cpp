// Which cells a frame writes to a console written cell by cell: only what changed, a span a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/console_frame.h"

namespace platform {
// Found by argument-dependent lookup, for comparing and printing spans in assertions.
bool operator==(const CellSpan& a, const CellSpan& b) {
    return a.row == b.row && a.first == b.first && a.last == b.last;
}
// Both ends belong to the span, so a single changed cell in column 7 prints as 7..7.
void PrintTo(const CellSpan& span, std::ostream* out) {
    *out << "row " << span.row << " columns " << span.first << ".." << span.last;
}
}  // namespace platform

namespace {

using platform::CellSpan;
using platform::ConsoleCells;
using platform::ConsoleFrame;
using platform::kConsoleColumns;
using platform::kConsoleRows;

// Cells are stored row by row: with 80 columns, column 3 of row 4 is index 4 * 80 + 3 = 323. The
// reference lets a test change the cell in place. Column and row must lie on the screen, because
// nothing is checked here.
platform::ConsoleCell& at(ConsoleCells& cells, int column, int row) {
    return cells[static_cast<std::size_t>(row) * kConsoleColumns + static_cast<std::size_t>(column)];
}

// Only the first spanCount entries belong to the latest frame, so the rest of the array is left
// out of the comparison.
std::vector<CellSpan> spans(const ConsoleFrame& frame) {
    return {frame.spans.begin(), frame.spans.begin() + frame.spanCount};
}

std::vector<CellSpan> wholeRows(int rows) {
    std::vector<CellSpan> all;
    for (int row = 0; row < rows; ++row) {
        all.push_back({row, 0, kConsoleColumns - 1});
    }
    return all;
}

TEST(ConsoleFrame, TheFirstFrameWritesEveryRowTheConsoleHasAndNoOther) {
    // The counts are the full height, one row fewer and more rows than the model has. With 30 the
    // expected rows stop at kConsoleRows, since there are no cells to write below that.
    for (const int rows : {kConsoleRows, kConsoleRows - 1, 30}) {
        ConsoleFrame frame;
        // The cells are all value-initialised, yet every row is expected, because a new frame
        // knows nothing about what the console shows.
        diffConsoleFrame(frame, ConsoleCells{}, rows);
        EXPECT_EQ(spans(frame), wholeRows(std::min(rows, kConsoleRows))) << rows << " rows";
    }
}

TEST(ConsoleFrame, AnUnchangedFrameWritesNothing) {
    ConsoleFrame frame;
    ConsoleCells cells{};
    at(cells, 3, 4).glyph = 2;
    // The first call writes the whole screen and remembers it. Only the second has something to
    // compare with, so only its count is checked.
    diffConsoleFrame(frame, cells, kConsoleRows);
    diffConsoleFrame(frame, cells, kConsoleRows);
    EXPECT_EQ(frame.spanCount, 0);
}

TEST(ConsoleFrame, EachChangedRowIsOneSpanFromItsFirstToItsLastChangedCell) {
    struct Change {
        int column;
        int row;
        bool attributeOnly;
    };
    const struct {
        const char* name;
        // A change gives its column first, while a span gives its row first: the change {7, 3} is
        // expected as the span {3, 7, 7}.
        std::vector<Change> changes;
        std::vector<CellSpan> expected;
    } cases[] = {
        {"one cell", {{7, 3, false}}, {{3, 7, 7}}},
        {"a colour alone", {{0, 0, true}}, {{0, 0, 0}}},
        {"the last cell of the last row", {{79, 24, false}}, {{24, 79, 79}}},
        {"two cells far apart on one row", {{2, 5, false}, {70, 5, true}}, {{5, 2, 70}}},
        {"three rows, in row order", {{9, 20, false}, {1, 2, false}, {60, 11, true}},
         {{2, 1, 1}, {11, 60, 60}, {20, 9, 9}}},
    };
    for (const auto& c : cases) {
        ConsoleFrame frame;
        ConsoleCells cells{};
        // Takes the blank screen as shown, so the next diff reports just the changes and not a
        // whole first frame.
        diffConsoleFrame(frame, cells, kConsoleRows);
        for (const Change& change : c.changes) {
            platform::ConsoleCell& cell = at(cells, change.column, change.row);
            // A cell counts as changed when either half differs, so a new colour under the same
            // glyph must be written too.
            if (change.attributeOnly) {
                cell.attribute = 0x1E;
            } else {
                cell.glyph = 'x';
            }
        }
        diffConsoleFrame(frame, cells, kConsoleRows);
        EXPECT_EQ(spans(frame), c.expected) << c.name;
        // The diff must also remember what it has just reported, or the same spans would be
        // written again on each frame.
        diffConsoleFrame(frame, cells, kConsoleRows);
        EXPECT_EQ(frame.spanCount, 0) << c.name << ": the frame after it";
    }
}

TEST(ConsoleFrame, ARowTheConsoleLacksIsNeverWrittenAndAForgottenScreenIsWrittenWhole) {
    ConsoleFrame frame;
    ConsoleCells cells{};
    diffConsoleFrame(frame, cells, kConsoleRows - 1);
    // With one row fewer on the console, the model's last row lies below its edge. The change
    // there must give no span.
    at(cells, 0, kConsoleRows - 1).glyph = 'x';
    diffConsoleFrame(frame, cells, kConsoleRows - 1);
    EXPECT_EQ(frame.spanCount, 0);

    // Clearing this flag makes the next diff ignore the remembered cells. Every row is written,
    // including the last one, which the console now has.
    frame.shownValid = false;  // what a resize does
    diffConsoleFrame(frame, cells, kConsoleRows);
    EXPECT_EQ(spans(frame), wholeRows(kConsoleRows));
}

}  // namespace
