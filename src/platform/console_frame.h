// Which cells a frame writes to a console that takes cells, not bytes (the Windows console).
#pragma once

#include <array>

#include "platform/screen/screen_encoder.h"

namespace platform {

// Changed cells on one row: columns first..last, both included.
struct CellSpan {
    int row;
    int first;
    int last;
};

// What the console shows, so a frame writes only what changed: at most one
// span a row, from its first to its last changed cell.
struct ConsoleFrame {
    ConsoleCells shown{};
    bool shownValid = false;  // false: the next frame writes every row
    std::array<CellSpan, kConsoleRows> spans{};
    int spanCount = 0;
};

// Fills `frame.spans` with what brings the console's first `rows` rows (at
// most the model's) from what it shows to `cells`, and remembers `cells` as
// shown. Rows past `rows` are not on the console: never written, and
// rewritten in full once the console is known to have them again (a resize
// forgets the screen). An unchanged frame gives no span.
void diffConsoleFrame(ConsoleFrame& frame, const ConsoleCells& cells, int rows);

}  // namespace platform
