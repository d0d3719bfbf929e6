// Bands of rows moved: the search for the move worth making, by samples and then by the bytes of each way, and the move itself.
#include "platform/screen/band_moves.h"

#include <algorithm>
#include <array>
#include <climits>

#include "platform/screen/row_shifts.h"

namespace platform::screen {

namespace {

// The background most of a row's blanks have in `looks`; -1 when it has none.
int commonBackground(const ScreenLooks& looks, int firstRow, int lastRow) {
    std::array<int, 16> blanks{};
    for (int row = firstRow; row <= lastRow; ++row) {
        for (const CellLook look : rowOf(looks, row)) {
            if (looksBlank(look)) {
                ++blanks[static_cast<std::size_t>(backgroundOf(look))];
            }
        }
    }
    const auto most = std::max_element(blanks.begin(), blanks.end());
    return *most > 0 ? static_cast<int>(most - blanks.begin()) : -1;
}

constexpr int kSampleStride = 2;
constexpr int kSamples = (kConsoleColumns - 4 + kSampleStride - 1) / kSampleStride;  // two columns clear of each edge

constexpr int kMostAside = 2;
constexpr int kStretch = 10;  // samples
constexpr int kAsides = 2 * kMostAside + 1;

// How many sampled cells (every other one) of a target row match a shown
// row, each stretch of the row as it is or sideways by up to two columns,
// whichever matches more: the view moved both ways, and parts of a row, such
// as a view and a panel beside it, may have moved apart.
int sampledMatches(const ScreenLooks& shown, const ScreenLooks& target, int shownRow, int targetRow) {
    const RowLooks& wanted = rowOf(target, targetRow);
    const RowLooks& there = rowOf(shown, shownRow);
    int total = 0;
    for (int stretch = 0; stretch < kSamples; stretch += kStretch) {
        std::array<int, kAsides> matched{};  // by how far aside, all in one pass over the stretch
        for (int sample = stretch; sample < std::min(kSamples, stretch + kStretch); ++sample) {
            const int column = kMostAside + sample * kSampleStride;
            const CellLook look = wanted[static_cast<std::size_t>(column)];
            for (int aside = 0; aside < kAsides; ++aside) {
                matched[static_cast<std::size_t>(aside)] +=
                    static_cast<int>(look == there[static_cast<std::size_t>(column + aside - kMostAside)]);
            }
        }
        total += *std::max_element(matched.begin(), matched.end());
    }
    return total;
}

struct BandPlanner {
    const ScreenEncoder& encoder;
    const ScreenLooks& target;
    int rows;
    RowLooks scratchRow{};
    Live scratchLive;

    // The bytes of the plain difference that brings `row` to its target from
    // `from`, the cursor on the row above: enough to weigh one band against
    // another, and far quicker than every shift.
    int rowCost(int row, const RowLooks& from, const Live& live) {
        if (from == rowOf(target, row)) {
            return 0;
        }
        // The send order goes to the nearest change in the pen's colours, so a
        // row's first change mostly costs a row down and no colour: priced
        // with a pen to set and a column to find, as it was, a row to move
        // weighed too much in 24-bit colour, and bands were cut short of the
        // view's scroll.
        const RowLooks& wanted = rowOf(target, row);
        const auto first = std::mismatch(from.begin(), from.end(), wanted.begin()).second;
        scratchRow = from;
        scratchLive = live;
        scratchLive.row = row - 1;
        scratchLive.column = static_cast<int>(first - wanted.begin());
        scratchLive.foreground = looksBlank(*first) ? live.foreground : foregroundOf(*first);
        scratchLive.background = backgroundOf(*first);
        ByteCounter bytes;
        RowWriter<ByteCounter>{encoder, row, scratchRow, scratchLive, bytes}.writeChanges(rowOf(target, row));
        return static_cast<int>(bytes.size());
    }

    Band choose(const ScreenLooks& shown, const Live& live);
};

Band BandPlanner::choose(const ScreenLooks& shown, const Live& live) {
    int bestGain = kConsoleColumns / 2;  // below this no move is likely to pay
    Band band;
    std::array<bool, kConsoleRows> same{};
    int changed = 0;
    for (int row = 0; row < rows; ++row) {
        same[static_cast<std::size_t>(row)] = sameRow(shown, target, row);
        changed += same[static_cast<std::size_t>(row)] ? 0 : 1;
    }
    if (changed < 3) {
        return band;  // a dig, the panel: no view moved
    }
    std::array<int, kConsoleRows> inPlace{};
    int mostGain = 0;  // were every row's samples matched by a move
    for (int row = 0; row < rows; ++row) {
        const auto at = static_cast<std::size_t>(row);
        inPlace[at] = same[at] ? INT_MAX : sampledMatches(shown, target, row, row);
        mostGain += same[at] ? 0 : kSamples - inPlace[at];
    }
    if (mostGain <= bestGain) {
        return band;  // the rows are much as they were, give or take a shift: the view moved sideways
    }
    for (int count = 1; count <= kMostShifted && count < rows; ++count) {
        for (const bool up : {true, false}) {
            int gain = 0;
            for (int row = 0; row < rows; ++row) {
                const int from = up ? row + count : row - count;
                if (from >= 0 && from < rows && inPlace[static_cast<std::size_t>(row)] != INT_MAX) {
                    gain += std::max(0, sampledMatches(shown, target, from, row) - inPlace[static_cast<std::size_t>(row)]);
                }
            }
            if (gain > bestGain) {
                bestGain = gain;
                band.count = count;
                band.up = up;
            }
        }
    }
    if (band.count == 0) {
        return band;
    }
    const int count = band.count;
    std::array<int, kConsoleRows + 1> kept{};  // prefix sums of each way's row costs
    std::array<int, kConsoleRows + 1> moved{};
    std::array<int, kConsoleRows + 1> fresh{};
    for (int row = 0; row < rows; ++row) {
        const auto at = static_cast<std::size_t>(row);
        const int from = band.up ? row + count : row - count;
        kept[at + 1] = kept[at] + rowCost(row, rowOf(shown, row), live);
        moved[at + 1] = moved[at] + (from >= 0 && from < rows ? rowCost(row, rowOf(shown, from), live) : 0);
        RowLooks filled;
        const int fill = encoder.options.colouredFills.movedLines ? commonBackground(target, row, row) : -1;
        filled.fill(fill >= 0 ? blankLook(fill) : kUnknownLook);
        fresh[at + 1] = fresh[at] + rowCost(row, filled, live) + (fill >= 0 ? 4 : 0);
    }
    const auto sum = [](const std::array<int, kConsoleRows + 1>& costs, int first, int last) {
        return costs[static_cast<std::size_t>(last + 1)] - costs[static_cast<std::size_t>(first)];
    };
    const int moves = 12 + 2 * countedCost(count);  // two moves to a row, a deletion, an insertion
    const int allInPlace = kept[static_cast<std::size_t>(rows)];
    int bestCost = allInPlace;
    Band chosen;
    for (int top = 0; top < rows; ++top) {
        for (int bottom = top + count; bottom < rows; ++bottom) {
            const int shifted = band.up ? sum(moved, top, bottom - count) : sum(moved, top + count, bottom);
            const int added = band.up ? sum(fresh, bottom - count + 1, bottom) : sum(fresh, top, top + count - 1);
            const int cost = allInPlace - sum(kept, top, bottom) + shifted + added + moves;
            if (cost < bestCost) {
                bestCost = cost;
                chosen = Band{count, band.up, top, bottom};
            }
        }
    }
    return chosen;
}

}  // namespace

Band chooseBand(const ScreenEncoder& encoder, const ScreenLooks& shown, const ScreenLooks& target, int rows,
                const Live& live) {
    return BandPlanner{encoder, target, rows, {}, {}}.choose(shown, live);
}

void moveBand(const ScreenEncoder& encoder, const ScreenLooks& target, const Band& band, ScreenLooks& shown, Live& live,
              std::string& out) {
    // Deleting lines at one end of the band and inserting as many at the
    // other leaves the rows below it where they were, whatever the
    // terminal's height: no scroll region, so nothing stays set if the
    // frame is cut short.
    const int removedAt = band.up ? band.top : band.bottom - band.count + 1;
    const int addedAt = band.up ? band.bottom - band.count + 1 : band.top;
    RowLooks unused{};
    RowWriter<std::string> remover{encoder, removedAt, unused, live, out};
    remover.moveToRow();
    appendCounted(out, band.count, 'M');
    live.column = -1;  // some terminals return to the first column
    RowWriter<std::string> adder{encoder, addedAt, unused, live, out};
    adder.moveToRow();
    const int fill =
        encoder.options.colouredFills.movedLines ? commonBackground(target, addedAt, addedAt + band.count - 1) : -1;
    if (fill >= 0) {
        adder.setColors(-1, fill);
    }
    const CellLook fillLook = adder.fillLook(encoder.options.colouredFills.movedLines);
    appendCounted(out, band.count, 'L');
    live.column = -1;
    if (band.up) {
        std::copy(shown.begin() + band.top + band.count, shown.begin() + band.bottom + 1, shown.begin() + band.top);
    } else {
        std::copy_backward(shown.begin() + band.top, shown.begin() + band.bottom - band.count + 1,
                           shown.begin() + band.bottom + 1);
    }
    for (int row = addedAt; row < addedAt + band.count; ++row) {
        rowOf(shown, row).fill(fillLook);
    }
}

}  // namespace platform::screen
