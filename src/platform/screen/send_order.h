// The send order: every row's way chosen, then the shifts' steps and the changed cells sent nearest first.
#pragma once

#include <string>

#include "platform/screen/encoding.h"

namespace platform::screen {

// The bytes that bring the terminal's rows 0 .. rows - 1 from what `encoder`
// says they show to `target`; `full`: they show nothing known, so no cells
// are moved. Leaves `encoder` knowing the rows, the cursor and the pen.
void encodeChanges(ScreenEncoder& encoder, const ScreenLooks& target, int rows, bool full, std::string& out);

}  // namespace platform::screen
