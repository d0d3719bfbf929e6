// Leaving the terminal as it was found, whatever ends the process; the POSIX backend's own.
#pragma once

#include <string_view>

namespace platform {

// Once: remembers the terminal's modes and installs the signal handlers, the
// exit hook and the wake-up pipe. Termination signals that were ignored when
// the game started (nohup) stay ignored.
void installTerminalGuard();
// Writes all of the bytes, waiting out interruptions and a non-blocking
// terminal's full buffer; false once the terminal is gone. Async-signal-safe.
bool writeAll(int descriptor, std::string_view bytes);
// Raw input (signals kept, the suspend characters read as keys), then the
// game screen's modes; frames reach the terminal again. After a restore it
// first waits to be in the foreground and takes the terminal's modes afresh.
void enterGameModes();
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
// Leaves the game screen's modes and restores the terminal's own, with the
// guarded signals held until it is complete. Async-signal-safe; does its work
// once per enterGameModes().
void restoreTerminal();
// Where frames are written: the terminal, except between a stop and the next
// enterGameModes(), when they are dropped.
int frameDescriptor();
// Readable when a signal needs the main path's attention (resize, resume).
int wakeDescriptor();
void drainWakeups();
// Each is true once after its signal arrived.
bool takeResized();
bool takeResumed();

}  // namespace platform
