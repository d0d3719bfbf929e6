// A stand-in for the game that shows the key codes it reads: this test binary, started again in a pseudo-terminal.
#pragma once

#include <string>

#include "support/pty_session.h"

// The program shows every code it reads on its first row and ends on 'q'
// through exit, as the game ends. "frames" reads as the game's keyboard phase
// does (keyWaiting, then readKey, 20 frames a second); "blocking" waits in
// readKey as the death screen does. "poll" only waits for its terminal with
// poll and prints what poll answered ("poll 1 revents 1"), then ends.
testing_support::PtyOptions keyEchoProgram(const std::string& mode);
