// Rows shifted in place: finding the shifts worth a trial, and the trials that choose a row's way.
#include "platform/screen/row_shifts.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace platform::screen {

int findShifts(const RowLooks& shown, const RowLooks& target, std::array<Shift, 2>& found) {
    int firstChange = 0;
    while (firstChange < kConsoleColumns && shown[static_cast<std::size_t>(firstChange)] == target[static_cast<std::size_t>(firstChange)]) {
        ++firstChange;
    }
    int lastChange = kConsoleColumns - 1;
    while (lastChange > firstChange && shown[static_cast<std::size_t>(lastChange)] == target[static_cast<std::size_t>(lastChange)]) {
        --lastChange;
    }
    // The cell at `column` is wrong where it is and right from `offset` columns away.
    // Without branches, so that the compiler compares many cells at once.
    const auto gains = [&](int offset, int column) {
        const auto at = static_cast<std::size_t>(column);
        return static_cast<int>(shown[static_cast<std::size_t>(column + offset)] == target[at]) &
               static_cast<int>(shown[at] != target[at]);
    };
    int kept = 0;
    std::array<int, 2> keptGain{};
    for (const bool left : {true, false}) {
        int bestCount = 0;
        int bestGain = 2;  // fewer matches than this are not worth an insertion and a deletion
        for (int count = 1; count <= kMostShifted; ++count) {
            const int low = std::max(firstChange, left ? 0 : count);
            const int high = std::min(lastChange + 1, left ? kConsoleColumns - count : kConsoleColumns);
            const int offset = left ? count : -count;
            int gain = 0;
            for (int column = low; column < high; ++column) {
                gain += gains(offset, column);
            }
            if (gain > bestGain) {
                bestGain = gain;
                bestCount = count;
            }
        }
        if (bestCount == 0) {
            continue;
        }
        const int offset = left ? bestCount : -bestCount;
        int first = std::max(firstChange, left ? 0 : bestCount);
        while (gains(offset, first) == 0) {
            ++first;
        }
        int last = std::min(lastChange, left ? kConsoleColumns - bestCount - 1 : kConsoleColumns - 1);
        while (gains(offset, last) == 0) {
            --last;
        }
        keptGain[static_cast<std::size_t>(kept)] = bestGain;
        Shift& shift = found[static_cast<std::size_t>(kept++)];
        shift = Shift{};
        shift.count = bestCount;
        shift.left = left;
        shift.start = left ? first : first - bestCount;
        shift.end = std::min(kConsoleColumns, left ? last + bestCount + 1 : last + 1);
    }
    // A direction that gains less than half of what the other does is
    // seldom the cheaper, and not worth the trial.
    if (kept == 2 && std::min(keptGain[0], keptGain[1]) * 2 < std::max(keptGain[0], keptGain[1])) {
        if (keptGain[0] < keptGain[1]) {
            found[0] = found[1];
        }
        kept = 1;
    }
    return kept;
}

// The cheapest of the plain difference and the shifts found, from `shown`
// and `live`. The shifts go first: a trial is given up as soon as it
// costs more than the best so far, and the plain difference, slow to
// price where the view moved, then mostly stops early. It wins a tie.
void RowPlanner::plan(int row, const RowLooks& shown, const Live& live, const RowLooks& target) {
    haveBest = false;
    if (encoder.options.moveCells) {
        tryShifts(row, shown, live, target);
    }
    trial.shown = shown;
    trial.live = live;
    trial.out = ByteCounter{0, haveBest ? best.out.size() : SIZE_MAX};
    RowWriter<ByteCounter>{encoder, row, trial.shown, trial.live, trial.out}.writeChanges(target);
    if (!haveBest || (!pastLimit(trial.out) && trial.out.size() <= best.out.size())) {
        std::swap(best, trial);
        chosen = Shift{};
    }
}

void RowPlanner::tryShifts(int row, const RowLooks& shown, const Live& live, const RowLooks& target) {
    std::array<Shift, 2> shifts;
    const int found = findShifts(shown, target, shifts);
    for (int at = 0; at < found; ++at) {
        Shift shift = shifts[static_cast<std::size_t>(at)];
        tryShift(row, shown, live, target, shift);
        // Where the step that brings cells in fills them in colour, they may already be right.
        const int incoming = shift.left ? shift.end - shift.count : shift.start;
        const CellLook look = target[static_cast<std::size_t>(incoming)];
        const Fills& fills = encoder.options.colouredFills;
        const bool coloured = shift.left && !takesTwoSteps(shift) ? fills.deletedCells : fills.insertedCells;
        if (coloured && looksBlank(look) && backgroundOf(look) != live.background) {
            shift.fill = backgroundOf(look);
            tryShift(row, shown, live, target, shift);
        }
    }
}

void RowPlanner::tryShift(int row, const RowLooks& shown, const Live& live, const RowLooks& target, const Shift& shift) {
    if (haveBest && best.out.size() == 0) {
        return;  // nothing is shorter
    }
    trial.shown = shown;
    trial.live = live;
    trial.out = ByteCounter{0, haveBest ? best.out.size() - 1 : SIZE_MAX};  // only a shorter way wins
    RowWriter<ByteCounter> writer{encoder, row, trial.shown, trial.live, trial.out};
    applyShift(writer, shift);
    writer.writeChanges(target);
    if (!pastLimit(trial.out)) {
        std::swap(best, trial);
        chosen = shift;
        haveBest = true;
    }
}

}  // namespace platform::screen
