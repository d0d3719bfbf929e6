// The send order: the band move first, then each row's way, the shifts' first steps down the screen, and the rest nearest first.
#include "platform/screen/send_order.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "platform/screen/band_moves.h"
#include "platform/screen/row_shifts.h"
#include "platform/screen/row_writer.h"

namespace platform::screen {

namespace {

// Something left to send: the last step of a row's shift, or a run of a
// row's changed cells that one pen writes.
struct Pending {
    int row = 0;
    int start = 0;
    int end = 0;
    int foreground = -1;  // -1: any, as for blanks, whose foreground shows nowhere
    int background = -1;  // -1: any
    bool shift = false;
};

// Beyond this many, the rows go one after another: a redraw has little to
// gain from the order and much to weigh.
constexpr std::size_t kMostOrdered = 40;

struct PendingList {
    std::array<Pending, kMostOrdered> items;
    std::size_t size = 0;

    bool full() const { return size == kMostOrdered; }
    void push(const Pending& item) { items[size++] = item; }
    Pending take(std::size_t at) {
        const Pending item = items[at];
        std::copy(items.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                  items.begin() + static_cast<std::ptrdiff_t>(size), items.begin() + static_cast<std::ptrdiff_t>(at));
        --size;
        return item;
    }
};

// Adds the runs of changed cells of `row`, each of one pen; false when they do not all fit.
bool addRuns(const RowLooks& shown, const RowLooks& target, int row, PendingList& pending) {
    for (int column = 0; column < kConsoleColumns; ++column) {
        if (shown[static_cast<std::size_t>(column)] == target[static_cast<std::size_t>(column)]) {
            continue;
        }
        if (pending.full()) {
            return false;
        }
        Pending run;
        run.row = row;
        run.start = column;
        run.background = backgroundOf(target[static_cast<std::size_t>(column)]);
        for (; column < kConsoleColumns; ++column) {
            const CellLook look = target[static_cast<std::size_t>(column)];
            if (look == shown[static_cast<std::size_t>(column)] || backgroundOf(look) != run.background) {
                break;
            }
            if (!looksBlank(look)) {
                if (run.foreground >= 0 && foregroundOf(look) != run.foreground) {
                    break;
                }
                run.foreground = foregroundOf(look);
            }
        }
        run.end = column--;
        pending.push(run);
    }
    return true;
}

}  // namespace

void encodeChanges(ScreenEncoder& encoder, const ScreenLooks& target, int rows, bool full, std::string& out) {
    Live live{encoder.cursorColumn, encoder.cursorRow, encoder.penForeground, encoder.penBackground};
    if (!full && encoder.options.moveCells) {
        const Band band = chooseBand(encoder, encoder.shown, target, rows, live);
        if (band.count > 0) {
            moveBand(encoder, target, band, encoder.shown, live, out);
        }
    }
    // Each row's way, chosen as if the rows were sent one after another.
    std::array<Shift, kConsoleRows> shifts{};
    std::array<bool, kConsoleRows> changed{};
    Live planned = live;
    RowPlanner rowPlanner{encoder, {}, {}, {}};
    for (int row = 0; row < rows; ++row) {
        const auto at = static_cast<std::size_t>(row);
        changed[at] = !sameRow(target, encoder.shown, row);
        if (changed[at]) {
            rowPlanner.plan(row, rowOf(encoder.shown, row), planned, rowOf(target, row));
            shifts[at] = rowPlanner.chosen;
            planned = rowPlanner.best.live;
        }
    }
    // The rows whose view moved alike shift over one span, so that their
    // steps line up in two columns.
    std::array<int, 2 * kMostShifted + 1> alike{};
    for (const Shift& shift : shifts) {
        if (takesTwoSteps(shift)) {
            ++alike[static_cast<std::size_t>(shift.left ? kMostShifted + shift.count : kMostShifted - shift.count)];
        }
    }
    const auto common = static_cast<int>(std::max_element(alike.begin(), alike.end()) - alike.begin()) - kMostShifted;
    if (alike[static_cast<std::size_t>(common + kMostShifted)] > 1) {
        const auto isCommon = [&](const Shift& shift) {
            return takesTwoSteps(shift) && shift.count == std::abs(common) && shift.left == (common > 0);
        };
        int start = kConsoleColumns;
        int end = 0;
        for (const Shift& shift : shifts) {
            if (isCommon(shift)) {
                start = std::min(start, shift.start);
                end = std::max(end, shift.end);
            }
        }
        for (Shift& shift : shifts) {
            if (isCommon(shift)) {
                shift.start = start;
                shift.end = end;
            }
        }
    }
    // The first steps of every row's shift in one pass down the screen: the
    // deletions of a view that moved sideways line up in one column, which
    // costs a short move a row instead of two.
    for (int row = 0; row < rows; ++row) {
        const Shift& shift = shifts[static_cast<std::size_t>(row)];
        if (takesTwoSteps(shift)) {
            RowWriter<std::string> writer{encoder, row, rowOf(encoder.shown, row), live, out};
            applyFirstStep(writer, shift);
        }
    }
    // Then the rest, nearest first: where the next thing to send is weighed
    // by the move and the colours it needs from here, the cells of one colour
    // go together, which saves most where a colour is long to say (24-bit).
    PendingList pending;
    bool ordered = true;
    for (int row = 0; row < rows && ordered; ++row) {
        const auto at = static_cast<std::size_t>(row);
        if (shifts[at].count > 0) {
            Pending step;
            step.row = row;
            step.start = lastStepColumn(shifts[at]);
            step.background = shifts[at].fill;
            step.shift = true;
            ordered = !pending.full();
            if (ordered) {
                pending.push(step);
            }
        } else if (changed[at]) {
            ordered = addRuns(rowOf(encoder.shown, row), rowOf(target, row), row, pending);
        }
    }
    if (ordered) {
        ByteCounter unused;
        while (pending.size > 0) {
            std::size_t nearest = 0;
            int nearestCost = INT_MAX;
            for (std::size_t at = 0; at < pending.size; ++at) {
                const Pending& next = pending.items[at];
                const RowWriter<ByteCounter> writer{encoder, next.row, rowOf(encoder.shown, next.row), live, unused};
                const int colors = writer.colorsCost(next.foreground, next.background);
                const bool there = next.row == live.row && next.start == live.column;
                if (colors + (there ? 0 : 1) >= nearestCost) {
                    continue;  // no move is shorter than a byte: this one cannot be nearer
                }
                const int cost = writer.moveCost(next.start) + colors;
                if (cost < nearestCost) {
                    nearestCost = cost;
                    nearest = at;
                }
            }
            const Pending next = pending.take(nearest);
            RowWriter<std::string> writer{encoder, next.row, rowOf(encoder.shown, next.row), live, out};
            if (!next.shift) {
                writer.writeChanges(rowOf(target, next.row), next.start, next.end);
                continue;
            }
            applyLastStep(writer, shifts[static_cast<std::size_t>(next.row)]);
            if (!addRuns(rowOf(encoder.shown, next.row), rowOf(target, next.row), next.row, pending)) {
                writer.writeChanges(rowOf(target, next.row));  // no room: this row at once
            }
        }
    } else {
        for (int row = 0; row < rows; ++row) {
            const auto at = static_cast<std::size_t>(row);
            if (!changed[at]) {
                continue;  // the common case: most rows of a frame are unchanged
            }
            RowWriter<std::string> writer{encoder, row, rowOf(encoder.shown, row), live, out};
            if (shifts[at].count > 0) {
                applyLastStep(writer, shifts[at]);
            }
            writer.writeChanges(rowOf(target, row));
        }
    }
    encoder.cursorColumn = live.column;
    encoder.cursorRow = live.row;
    encoder.penForeground = live.foreground;
    encoder.penBackground = live.background;
}

}  // namespace platform::screen
