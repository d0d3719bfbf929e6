// wine for the end-to-end tests of the Windows game: where things are, and a prefix of the run's own.
//
// STRATA_WINDOWS_EXE names the strata.exe to test (64-bit: a 32-bit wine
// needs a kernel that runs 32-bit code); unset, the wine tests skip.
// STRATA_WINE is wine's loader (default /usr/lib/wine/wine64), STRATA_WINESERVER
// its server (default: the loader's neighbour). WINEPREFIX and WINEDEBUG pass
// through; unset, the prefix is a folder of the build's and WINEDEBUG -all.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace testing_support {

struct WineSetup {
    std::string exe;  // absolute; empty when not given
    std::string loader;
    std::string server;
    std::string prefix;
};
// Read from the environment once.
const WineSetup& wineSetup();

// wine gives a Windows exit code's lowest byte as the exit status: this one
// is STATUS_CONTROL_C_EXIT (0xC000013A), what a control event ends a program with.
constexpr int kControlExitStatus = 0x3A;

// A command run to its end with no terminal, its output kept for messages.
struct QuietRun {
    bool finished = false;  // false: killed at the deadline
    int status = -1;        // exit status, or 128 + signal
    std::string output;
};
QuietRun runQuietly(const std::vector<std::string>& command, std::chrono::milliseconds timeout);

// The Windows program's ending left the terminal as the test found it: its
// modes, the cursor shown, the main screen. wine does not bring back what the
// terminal showed before, so the old contents are not looked for.
::testing::AssertionResult terminalAsFound(const PtySession& session);
// The same, once the console host, which puts the terminal back as it ends
// after the program's process, has had up to `deadline` to do so.
::testing::AssertionResult terminalPutBack(PtySession& session, Millis deadline);

}  // namespace testing_support
