// One row of the terminal brought to its target: the cursor moves, colours, erasures and shifted cells it takes.
#pragma once

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/screen/encoding.h"

namespace platform::screen {

constexpr int kGapRewriteLimit = 8;  // longest run of unchanged cells worth resending instead of a move

// The terminal's state a row's bytes start from and leave behind.
struct Live {
    int column = -1;  // -1: not known
    int row = -1;
    int foreground = -1;
    int background = -1;
};

// Brings one row of the terminal to its target, writing to `out`; run on
// copies of the row and the live state, it is the dry run that prices a way.
template <typename Out>
struct RowWriter {
    const ScreenEncoder& encoder;
    int row;
    RowLooks& shown;
    Live& live;
    Out& out;

    // What the cells a fill brings in look like, where that fill is `trusted`.
    CellLook fillLook(bool trusted) const {
        return trusted && live.background >= 0 ? blankLook(live.background) : kUnknownLook;
    }

    void appendGlyph(std::uint8_t glyph) const {
        const Utf8Bytes& bytes = encoder.glyphBytes[glyph];
        out.append(bytes.bytes.data(), bytes.length);
    }

    // Resending the unchanged cells up to `column` moves the cursor too:
    // worth it for a short gap already in the current colours.
    int gapRewriteCost(int column) const {
        int cost = 0;
        for (int c = live.column; c < column; ++c) {
            const CellLook look = shown[static_cast<std::size_t>(c)];
            const bool inPen = looksBlank(look) ? backgroundOf(look) == live.background
                                                : look != kUnknownLook && foregroundOf(look) == live.foreground &&
                                                      backgroundOf(look) == live.background;
            if (!inPen) {
                return INT_MAX;
            }
            cost += encoder.glyphBytes[glyphOf(look)].length;
        }
        return cost;
    }

    enum class Horizontal { None, Right, Left, Backspaces, Return, Column, Rewrite };

    // The cheapest way along this row from where the cursor is (its column
    // maybe unknown) to `column`.
    Horizontal horizontal(int column, int& cost) const {
        Horizontal best = Horizontal::Column;  // CSI n G
        cost = countedCost(column + 1);
        const auto consider = [&](Horizontal way, int wayCost) {
            if (wayCost < cost) {
                best = way;
                cost = wayCost;
            }
        };
        consider(Horizontal::Return, 1 + countedCost(column));
        if (live.column < 0) {
            return best;
        }
        if (column == live.column) {
            cost = 0;
            return Horizontal::None;
        }
        if (column > live.column) {
            consider(Horizontal::Right, countedCost(column - live.column));
            if (column - live.column <= kGapRewriteLimit) {
                consider(Horizontal::Rewrite, gapRewriteCost(column));
            }
        } else {
            consider(Horizontal::Left, countedCost(live.column - column));
            consider(Horizontal::Backspaces, live.column - column);
        }
        return best;
    }

    void appendHorizontal(Horizontal way, int column) {
        switch (way) {
            case Horizontal::None:
                break;
            case Horizontal::Right:
                appendCounted(out, column - live.column, 'C');
                break;
            case Horizontal::Left:
                appendCounted(out, live.column - column, 'D');
                break;
            case Horizontal::Backspaces:
                out.append(static_cast<std::size_t>(live.column - column), '\b');
                break;
            case Horizontal::Return:
                out += '\r';
                appendCounted(out, column, 'C');
                break;
            case Horizontal::Column:
                appendCounted(out, column + 1, 'G');
                break;
            case Horizontal::Rewrite:
                for (int c = live.column; c < column; ++c) {
                    appendGlyph(glyphOf(shown[static_cast<std::size_t>(c)]));
                }
                break;
        }
        live.column = column;
    }

    // One row up or down is also an index (ESC D) or a reverse index (ESC
    // M), a byte shorter than CSI B or CSI A; neither scrolls here, since
    // the cursor never moves past the rows the frame has.
    int verticalCost(int rows) const {
        if (rows > 0 && encoder.options.lineFeedMoves) {
            return std::min(rows, countedCost(rows));
        }
        return rows == 1 || rows == -1 ? 2 : countedCost(rows < 0 ? -rows : rows);
    }

    void appendVertical(int rows) {
        if (rows > 0 && encoder.options.lineFeedMoves && rows <= countedCost(rows)) {
            out.append(static_cast<std::size_t>(rows), '\n');
        } else if (rows == 1 || rows == -1) {
            out += rows < 0 ? "\x1b" "M" : "\x1b" "D";
        } else {
            appendCounted(out, rows < 0 ? -rows : rows, rows < 0 ? 'A' : 'B');
        }
        live.row = row;
    }

    // To this row, in any column: for the line insertions and deletions.
    void moveToRow() {
        if (live.row == row) {
            return;
        }
        if (live.row < 0 || verticalCost(row - live.row) > absoluteCost(0, row)) {
            appendAbsolute(out, 0, row);
            live.row = row;
            live.column = 0;
            return;
        }
        appendVertical(row - live.row);
    }

    // A move down or up keeps the column, so the horizontal part is the same from any row.
    void moveTo(int column) {
        int cost = 0;
        const Horizontal way = horizontal(column, cost);
        if (live.row == row) {
            appendHorizontal(way, column);
            return;
        }
        if (live.row >= 0 && verticalCost(row - live.row) + cost <= absoluteCost(column, row)) {
            appendVertical(row - live.row);
            appendHorizontal(way, column);
            return;
        }
        appendAbsolute(out, column, row);
        live.row = row;
        live.column = column;
    }

    // The bytes moveTo(column) would send.
    int moveCost(int column) const {
        int cost = 0;
        horizontal(column, cost);
        if (live.row == row) {
            return cost;
        }
        const int absolute = absoluteCost(column, row);
        return live.row >= 0 ? std::min(verticalCost(row - live.row) + cost, absolute) : absolute;
    }

    // Of the colours wanted (-1: any), those that differ from the terminal's; -1: none.
    std::pair<int, int> colorChange(int foreground, int background) const {
        return {foreground >= 0 && foreground != live.foreground ? foreground : -1,
                background >= 0 && background != live.background ? background : -1};
    }

    // The bytes setColors(foreground, background) would send.
    int colorsCost(int foreground, int background) const {
        const auto [changedForeground, changedBackground] = colorChange(foreground, background);
        if (changedForeground < 0 && changedBackground < 0) {
            return 0;
        }
        ByteCounter bytes;
        appendColors(encoder, bytes, changedForeground, changedBackground);
        return static_cast<int>(bytes.size());
    }

    // Only the colours that differ from the terminal's are sent; -1: any.
    void setColors(int foreground, int background) {
        const auto [changedForeground, changedBackground] = colorChange(foreground, background);
        if (changedForeground < 0 && changedBackground < 0) {
            return;
        }
        appendColors(encoder, out, changedForeground, changedBackground);
        live.foreground = changedForeground >= 0 ? changedForeground : live.foreground;
        live.background = changedBackground >= 0 ? changedBackground : live.background;
    }

    void write(int column, CellLook look) {
        moveTo(column);
        if (looksBlank(look)) {
            setColors(-1, backgroundOf(look));
        } else {
            setColors(foregroundOf(look), backgroundOf(look));
        }
        appendGlyph(glyphOf(look));
        shown[static_cast<std::size_t>(column)] = look;
        // Past the last column the cursor stays put on some terminals and
        // moves on others (a pending wrap): it is no longer known.
        live.column = column + 1 < kConsoleColumns ? column + 1 : -1;
    }

    // CSI n X, or CSI K to the row's end: blanks in the current background.
    void erase(int column, int count, int background) {
        moveTo(column);
        setColors(-1, background);
        if (column + count == kConsoleColumns) {
            out += "\x1b[K";
        } else {
            appendCounted(out, count, 'X');
        }
        std::fill_n(shown.begin() + column, count, blankLook(background));
    }

    // CSI n P: the cells right of `column` move left, the row's end is filled.
    void deleteCells(int column, int count) {
        moveTo(column);
        appendCounted(out, count, 'P');
        std::copy(shown.begin() + column + count, shown.end(), shown.begin() + column);
        std::fill(shown.end() - count, shown.end(), fillLook(encoder.options.colouredFills.deletedCells));
    }

    // CSI n @: the cells from `column` on move right, the last ones drop off.
    void insertCells(int column, int count) {
        moveTo(column);
        appendCounted(out, count, '@');
        std::copy_backward(shown.begin() + column, shown.end() - count, shown.end());
        std::fill_n(shown.begin() + column, count, fillLook(encoder.options.colouredFills.insertedCells));
    }

    // The row's differing cells in [first, end), a run of blanks erased where that is shorter.
    void writeChanges(const RowLooks& target, int first = 0, int end = kConsoleColumns) {
        for (int column = first; column < end; ++column) {
            // Most cells are unchanged: the next change is looked for many cells at a time.
            column = static_cast<int>(std::mismatch(shown.begin() + column, shown.begin() + end, target.begin() + column).first -
                                      shown.begin());
            if (column == end || pastLimit(out)) {
                break;
            }
            const CellLook look = target[static_cast<std::size_t>(column)];
            if (encoder.options.colouredFills.erased && looksBlank(look)) {
                const int run = eraseRun(target, column);
                if (run > 0) {
                    erase(column, run, backgroundOf(look));
                    column += run - 1;
                    continue;
                }
            }
            write(column, look);
        }
    }

    // How many cells from `column` (a changed blank) to erase at once; 0
    // where writing them is as short.
    int eraseRun(const RowLooks& target, int column) const {
        const CellLook blank = target[static_cast<std::size_t>(column)];
        int end = column;
        int lastChange = column;
        while (end < kConsoleColumns && target[static_cast<std::size_t>(end)] == blank) {
            if (shown[static_cast<std::size_t>(end)] != blank) {
                lastChange = end;
            }
            ++end;
        }
        int next = end;  // the next change after the run: erasing leaves the cursor further from it
        while (next < kConsoleColumns && shown[static_cast<std::size_t>(next)] == target[static_cast<std::size_t>(next)]) {
            ++next;
        }
        const int written = (lastChange - column + 1) * encoder.glyphBytes[' '].length;
        if (end == kConsoleColumns) {
            return written > 3 ? end - column : 0;
        }
        const int count = lastChange - column + 1;
        const int detour = next < kConsoleColumns ? countedCost(next - column) - countedCost(next - lastChange - 1) : 0;
        return countedCost(count) + detour < written ? count : 0;
    }
};

}  // namespace platform::screen
