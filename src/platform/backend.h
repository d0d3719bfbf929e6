// The real terminal or console behind console.h: one implementation for each
// operating system (posix/, windows/), chosen by the build. The shared front
// (terminal.cpp) calls these only outside memory mode.
#pragma once

#include <string_view>

#include "platform/terminal_state.h"

namespace platform::backend {

// Exits with one line on standard error and status 2 unless the game can draw here.
void requireTerminal();
// Enters the game screen. A byte terminal's options are chosen here.
void start(ByteTerminal& bytes);
// Leaves it, restoring everything as it was found; safe to call more than once.
void stop();
// Brings the screen up to date with the model; waits while it is too small.
void present(ByteTerminal& bytes);
bool keyWaiting(ByteTerminal& bytes);
// Blocks until a key code comes, presenting whatever changes meanwhile.
int readKey(ByteTerminal& bytes);
// Never negative; 0 is a frame that took its whole time or more.
void sleepMillis(int milliseconds);
// The text printed before the game screen, shown at once.
void writeOrdinary(std::string_view text);
// One character of the line typed before the game screen; -1 at end of input.
int readStartupChar();

}  // namespace platform::backend
