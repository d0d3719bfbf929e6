// Leaving the terminal as it was found, whatever ends the process; the POSIX backend's own.
#pragma once

#include <string_view>

namespace platform {

// A terminal that takes no byte of a frame for this long is taken to be gone
// (a frozen ssh session, a stalled emulator): the game ends instead of
// hanging in its write. A stop waits as long for its restore.
inline constexpr int kTerminalGoneMillis = 5000;
// How long a way out waits for the terminal to take the bytes that leave the
// game screen, its modes already back.
inline constexpr int kLeaveOnEndMillis = 1000;

// Once: opens the wake-up pipe and the terminal's own descriptors; false
// when select could not watch them all (every descriptor below FD_SETSIZE
// taken), and the game cannot be told of a resize or a resume in time.
bool openGuardDescriptors();
// Once: remembers the terminal's modes and installs the signal handlers, the
// exit hook and the wake-up pipe. Signals that end the process but were
// ignored when the game started (nohup) stay ignored.
void installTerminalGuard();
// Writes all of the bytes, waiting out interruptions and a full terminal;
// false once the terminal is gone or took nothing for `patienceMillis`.
// Async-signal-safe.
bool writeAll(int descriptor, std::string_view bytes, int patienceMillis);
// Raw input (signals kept, the suspend characters read as keys), then the
// game screen's modes; frames reach the terminal again. After a restore it
// first waits to be in the foreground and takes the terminal's modes afresh.
void enterGameModes();
// The start-up line is read in the player's modes but for how CR and case
// are taken in, so that Enter ends it however the player's terminal is set;
// installs the guard first, so every way out gives the player's modes back.
// A no-op while those modes hold.
void enterLineModes();
// The player's modes again, where enterLineModes changed them.
void leaveLineModes();
// The terminal's own suspend character (Ctrl+Z), which reaches the game as a
// byte; -1 when the terminal has none.
int suspendCharacter();
// What Ctrl+Z does: leaves the game screen and restores the terminal, then
// stops the whole job; returns once continued, with a resume noted.
void suspendJob();
// Where the terminal belongs to another process group (the shell took it
// back while the game ran on), restores it and stops the game's process
// group until continued in the foreground, with a resume noted; true then.
// One tcgetpgrp otherwise.
bool waitForForeground();
// Restores the terminal's own modes, then leaves the game screen, waiting
// about a second at most for the terminal to take that; the guarded signals
// are held until it is complete. Async-signal-safe; does its work once per
// enterGameModes().
void restoreTerminal();
// Where frames are written: the terminal, except between a stop and the next
// enterGameModes(), when they are dropped.
int frameDescriptor();
// True while frames are dropped: a frame's write that failed then was cut
// short by a stop, and the terminal is still there.
bool framesDropped();
// Readable when a signal needs the main path's attention (resize, resume).
int wakeDescriptor();
void drainWakeups();
// Each is true once after its signal arrived.
bool takeResized();
bool takeResumed();

}  // namespace platform
