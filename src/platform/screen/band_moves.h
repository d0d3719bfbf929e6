// Bands of rows moved up or down by deleting and inserting lines, where the view moved a few rows.
#pragma once

#include <string>

#include "platform/screen/row_writer.h"

namespace platform::screen {

// The rows [top, bottom] moved by `count`; the rows that come in take the fill.
struct Band {
    int count = 0;  // 0: no move
    bool up = false;
    int top = 0;
    int bottom = 0;
};

// The band whose move, with the repainting it needs, costs least in
// bringing the terminal's first `rows` rows from `shown` to `target`; none
// (count 0) when no move is cheaper than the rows' own differences.
Band chooseBand(const ScreenEncoder& encoder, const ScreenLooks& shown, const ScreenLooks& target, int rows,
                const Live& live);

// Line deletions and insertions that move the band, then the shown rows as the terminal has them.
void moveBand(const ScreenEncoder& encoder, const ScreenLooks& target, const Band& band, ScreenLooks& shown, Live& live,
              std::string& out);

}  // namespace platform::screen
