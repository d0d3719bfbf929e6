// The note shown in place of the game while the terminal is too small for it.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/screen_encoder.h"

namespace platform {

// The note of the size needed and the size the terminal has, word-wrapped
// to its width; each line is to be centred.
std::vector<std::string> sizeMessageLines(int columns, int rows);
// Appends a cleared screen with a centred note of the size needed and the
// size the terminal has, fitted to that size, and invalidates the screen.
void encodeSizeMessage(ScreenEncoder& encoder, int columns, int rows, std::string& out);

}  // namespace platform
