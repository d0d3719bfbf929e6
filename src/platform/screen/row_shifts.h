// Rows shifted in place: a row's cells moved sideways by inserting and deleting characters, where that beats rewriting them.
#pragma once

#include <array>

#include "platform/screen/row_writer.h"

namespace platform::screen {

constexpr int kMostShifted = 5;  // the widest shift looked for, in columns or rows

// Part of a row moved sideways: the cells [start, end) shift by `count`, the
// cells that come in take the fill, the rest of the row stays.
struct Shift {
    int count = 0;  // 0: no shift
    bool left = false;
    int start = 0;
    int end = 0;
    int fill = -1;  // the background set before the shift; -1: the current one
};

// A shift within the row is a deletion at one end of its span and an
// insertion at the other, which leaves the cells right of the span where
// they were; a span to the row's end needs only one of them.
inline bool takesTwoSteps(const Shift& shift) { return shift.count > 0 && shift.end < kConsoleColumns; }

// The deletion of a shift in two steps; its fill drops off the row's end with the insertion.
template <typename Out>
void applyFirstStep(RowWriter<Out>& writer, const Shift& shift) {
    writer.deleteCells(shift.left ? shift.start : shift.end - shift.count, shift.count);
}

// Where the rest of the shift acts.
inline int lastStepColumn(const Shift& shift) { return shift.left && takesTwoSteps(shift) ? shift.end - shift.count : shift.start; }

// The rest of the shift: its one step, or the insertion of two; the fill that stays comes in here.
template <typename Out>
void applyLastStep(RowWriter<Out>& writer, const Shift& shift) {
    if (shift.fill >= 0) {
        writer.setColors(-1, shift.fill);
    }
    if (shift.left && !takesTwoSteps(shift)) {
        writer.deleteCells(lastStepColumn(shift), shift.count);
    } else {
        writer.insertCells(lastStepColumn(shift), shift.count);
    }
}

template <typename Out>
void applyShift(RowWriter<Out>& writer, const Shift& shift) {
    if (takesTwoSteps(shift)) {
        applyFirstStep(writer, shift);
    }
    applyLastStep(writer, shift);
}

// For each direction, the shift whose moved cells match the most targets
// they did not match in place; none where it would gain little. Returns how
// many were found, at the front of `found`.
int findShifts(const RowLooks& shown, const RowLooks& target, std::array<Shift, 2>& found);

// One way of bringing a row up to date, tried on copies of its state.
struct Trial {
    RowLooks shown;
    Live live;
    ByteCounter out;
};

struct RowPlanner {
    const ScreenEncoder& encoder;
    Trial best;
    Trial trial;
    Shift chosen;  // the shift of the best way; count 0: the plain difference

    bool haveBest = false;

    // The cheapest of the plain difference and the shifts found, from `shown`
    // and `live`; the way is left in `best` and `chosen`.
    void plan(int row, const RowLooks& shown, const Live& live, const RowLooks& target);

  private:
    void tryShifts(int row, const RowLooks& shown, const Live& live, const RowLooks& target);
    void tryShift(int row, const RowLooks& shown, const Live& live, const RowLooks& target, const Shift& shift);
};

}  // namespace platform::screen
