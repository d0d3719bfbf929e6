// What the wine tests of the console's ways out reach inside the Windows backend; the game itself uses none of it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform::backend::testing {

// The console control handler the backend registers once the game's screen
// is up: a test hands it the events it cannot send (closing the window,
// logoff and shutdown have no sender, and wine may send no Ctrl+Break).
PHANDLER_ROUTINE controlHandler();

// Where a way out stands in the console's restore.
enum class RestorePoint {
    Begun,    // this thread restores; the console is not set back yet
    Waiting,  // another thread is restoring; this one waits until it has finished
};
// Called at each point on the thread that reaches it, so a test can hold one
// way out there while another comes. Set before the screen starts; none by default.
void setRestoreHook(void (*hook)(RestorePoint));

}  // namespace platform::backend::testing
