// The Windows console's ways out under wine: a crash, Ctrl+Break, closing the window, logoff, shutdown, two at once.
//
// strata_ways_out.exe (ways_out.cpp, built beside strata.exe) enters the
// game's screen through the real console backend and, on a key, takes the
// way out it was given. Each must leave the terminal as the Ctrl+C test
// wants it: its modes as at start, the cursor shown, the main screen, the
// process gone. wine's console host sets the terminal's modes back itself as
// it ends, and draws no alternate screen, so under wine the hidden cursor is
// what shows a console nobody set back: a process that ends without any way
// out shows that these checks see it.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_windows/wine.h"
#include "support/pty_session.h"

using namespace testing_support;

namespace {

// The first start of a fresh prefix takes seconds; later steps take well
// under one, but a loaded machine may take far longer.
constexpr Millis kStartDeadline{60000};
constexpr Millis kStepDeadline{20000};
constexpr Millis kRecheck{10};

class WaysOutProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const WineSetup& wine = wineSetup();
        if (wine.exe.empty()) {
            GTEST_SKIP() << "set STRATA_WINDOWS_EXE to a 64-bit strata.exe, built with the tests, to run the "
                            "Windows ways out under wine";
        }
        program_ = (std::filesystem::path(wine.exe).parent_path() / "strata_ways_out.exe").string();
        ASSERT_TRUE(std::filesystem::is_regular_file(program_))
            << "no " << program_ << " beside strata.exe: build the Windows tests (STRATA_TESTS=ON)";
        char path[] = "/tmp/strata-ways-out-XXXXXX";
        const int file = mkstemp(path);
        ASSERT_GE(file, 0);
        close(file);
        notesPath_ = path;
    }

    void TearDown() override {
        if (!notesPath_.empty()) {
            std::remove(notesPath_.c_str());
        }
    }

    // Starts the program, waits for the game's screen and its reading of
    // keys, then presses the key that sends it on its way out; the end, if
    // the process ended.
    std::optional<ProgramEnd> takeWayOut(const std::string& way) {
        PtyOptions options;
        // wine takes a path from the root of drive Z:, which is the Unix root, as it is.
        options.command = {wineSetup().loader, program_, way, "Z:" + notesPath_};
        session_ = std::make_unique<PtySession>(options);
        PtySession& session = *session_;
        const auto screenUp = [&] {
            return session.screen().contains("ways out: " + way) && !session.screen().cursorVisible() &&
                   (session.modes().c_lflag & ICANON) == 0;
        };
        if (!session.waitFor(screenUp, kStartDeadline, kRecheck)) {
            ADD_FAILURE() << "the game's screen never came up; the terminal shows:\n"
                          << session.screen().text() << "\nmodes: " << describeModes(session.modes());
            return std::nullopt;
        }
        session.write("g");
        std::optional<ProgramEnd> end = session.waitForEnd(kStepDeadline);
        if (!end) {
            ADD_FAILURE() << "the process did not end; the terminal shows:\n" << session.screen().text();
        }
        return end;
    }

    PtySession& session() { return *session_; }

    // What the program noted of the way out, for the report.
    std::string notes() const {
        std::ifstream file(notesPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    void report(const std::string& way, const ProgramEnd& end) const {
        std::cout << "[ wine     ] " << way << ": " << describe(end);
        const std::string noted = notes();
        if (!noted.empty()) {
            std::cout << "; " << noted;
        }
        std::cout << (noted.empty() || noted.back() != '\n' ? "\n" : "");
    }

private:
    std::string program_;
    std::string notesPath_;
    std::unique_ptr<PtySession> session_;
};

// wine gives a Windows exit code's lowest byte as the exit status.
constexpr int kAccessViolation = 0x05;  // STATUS_ACCESS_VIOLATION, 0xC0000005
constexpr const char* kSecondWaited = "the second way out waited for the restore";

struct WayOut {
    const char* name;  // the test's
    const char* way;   // the program's
    // How the process may end; the program itself ends with 3 when a way out fails to come.
    std::vector<int> statuses;
    // What the program must have noted: that the case it stages came about.
    const char* noted = "";
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class WineWaysOut : public WaysOutProgram, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WineWaysOut, LeaveTheTerminalAsItWasFound) {
    const WayOut& way = GetParam();
    const std::optional<ProgramEnd> end = takeWayOut(way.way);
    ASSERT_TRUE(end.has_value());
    report(way.way, *end);
    EXPECT_TRUE(!end->signaled && std::find(way.statuses.begin(), way.statuses.end(), end->value) !=
                                      way.statuses.end())
        << describe(*end);
    EXPECT_NE(notes().find(way.noted), std::string::npos) << "the program noted: " << notes();
    EXPECT_TRUE(terminalPutBack(session(), kStepDeadline)) << "the terminal shows:\n" << session().screen().text();
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, WineWaysOut,
    ::testing::Values(
        // An access violation on the game's thread: the unhandled-exception
        // filter. wine then starts its debugger, which prints its report on
        // the terminal and sometimes ends the process itself, with status 0.
        WayOut{"Crash", "crash", {kAccessViolation, 0}},
        // Sent to the console where wine can; handed to the handler where it
        // cannot. Either way the handler ends the process, with the status
        // Windows' default handler would give.
        WayOut{"CtrlBreak", "ctrl-break", {kControlExitStatus}, "GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)"},
        // Windows alone sends these: handed to the handler on a thread of its own.
        WayOut{"CloseWindow", "close", {kControlExitStatus}}, WayOut{"Logoff", "logoff", {kControlExitStatus}},
        WayOut{"Shutdown", "shutdown", {kControlExitStatus}},
        // Closing the window while the game exits, each first in turn: the
        // second way out must not end the process before the first has
        // restored. Whichever ends it, the exit or the handler.
        WayOut{"ExitWhileTheCloseRestores", "close-then-exit", {0, kControlExitStatus}, kSecondWaited},
        WayOut{"CloseWhileTheExitRestores", "exit-then-close", {0, kControlExitStatus}, kSecondWaited}),
    [](const ::testing::TestParamInfo<WayOut>& test) { return std::string(test.param.name); });

TEST_F(WaysOutProgram, AProcessEndedWithNoWayOutLeavesTheConsoleAsTheGameHadIt) {
    const std::optional<ProgramEnd> end = takeWayOut("vanish");
    ASSERT_TRUE(end.has_value());
    report("vanish", *end);
    const ::testing::AssertionResult found = terminalAsFound(session());
    EXPECT_FALSE(found) << "the terminal shows:\n" << session().screen().text();
    std::cout << "[ wine     ] vanish: " << found.message() << "\n";
}

}  // namespace
