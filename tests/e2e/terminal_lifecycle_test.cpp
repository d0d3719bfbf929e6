// The game's terminal lifecycle in a real pseudo-terminal: the game screen comes up, and whatever ends it leaves the terminal as found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_screen.h"
#include "key_echo_program.h"
#include "platform/terminal_state.h"
#include "support/pty_session.h"

using namespace testing_support;

namespace {

// Past the start-up's wait for Enter and onto the game screen.
::testing::AssertionResult reachGameScreen(PtySession& session) {
    session.write("\r");
    // Up to the first whole frame: the game asks the terminal how wide it
    // draws an arrow as its screen opens, and a game ended before the answer
    // came would leave the answer to the restored terminal's echo.
    if (!session.waitFor([&] { return session.screen().altScreen() && wholeFrames(session.output()); })) {
        return ::testing::AssertionFailure() << "no game screen; the terminal shows:\n" << session.screen().text();
    }
    return ::testing::AssertionSuccess();
}

std::size_t countOf(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Full redraws the game has sent so far: one at the start and one after each resume.
std::size_t redrawsIn(const PtySession& session) { return countOf(session.output(), "\x1b[2J"); }

struct Ending {
    const char* name;
    int signal;
    const char* typed;  // the keys that raise it, or nullptr to send it with kill
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class TerminalEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalEnding, LeavesTheTerminalAsItWasFound) {
    const Ending& ending = GetParam();
    PtySession session(strataIn(80, 25));
    ASSERT_TRUE(reachGameScreen(session));
    const termios playing = session.modes();
    EXPECT_EQ(playing.c_lflag & (ICANON | ECHO), 0u) << "raw input while playing";
    EXPECT_NE(playing.c_lflag & ISIG, 0u) << "Ctrl+C must still end the game";
    EXPECT_FALSE(session.screen().cursorVisible());

    if (ending.typed != nullptr) {
        session.write(ending.typed);
    } else {
        session.sendSignal(ending.signal);
    }
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not end";
    EXPECT_EQ(describe(*end), describe(killedBy(ending.signal)));
    EXPECT_TRUE(terminalRestored(session));
}

// Every signal whose default action ends the process, as this system defines them.
const Ending kEndings[] = {
    {"CtrlC", SIGINT, "\x03"},
    {"CtrlBackslash", SIGQUIT, "\x1c"},
    {"Term", SIGTERM, nullptr},
    {"Hup", SIGHUP, nullptr},
    {"Segv", SIGSEGV, nullptr},
    {"Abrt", SIGABRT, nullptr},
    {"Bus", SIGBUS, nullptr},
    {"Fpe", SIGFPE, nullptr},
    {"Ill", SIGILL, nullptr},
    {"Trap", SIGTRAP, nullptr},
    {"Sys", SIGSYS, nullptr},
    {"Xcpu", SIGXCPU, nullptr},
    {"Xfsz", SIGXFSZ, nullptr},
    {"Usr1", SIGUSR1, nullptr},
    {"Usr2", SIGUSR2, nullptr},
    {"Pipe", SIGPIPE, nullptr},
    {"Alrm", SIGALRM, nullptr},
    {"Vtalrm", SIGVTALRM, nullptr},
    {"Prof", SIGPROF, nullptr},
#ifdef __linux__
    {"Io", SIGIO, nullptr},
    {"Pwr", SIGPWR, nullptr},
    {"Stkflt", SIGSTKFLT, nullptr},
#endif
#ifdef SIGEMT
    {"Emt", SIGEMT, nullptr},
#endif
#ifdef SIGLOST
    {"Lost", SIGLOST, nullptr},
#endif
#ifdef SIGRTMIN
    {"RtMin", SIGRTMIN, nullptr},
    {"RtMax", SIGRTMAX, nullptr},
#endif
};

INSTANTIATE_TEST_SUITE_P(Signals, TerminalEnding, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& row) { return std::string(row.param.name); });

// Whoever started the game ignoring a signal keeps it ignored. SIGUSR1 is
// sent first and has the lower number, so it is acted on before SIGTERM.
TEST(TerminalLifecycle, ASignalIgnoredAtStartStaysIgnored) {
    PtyOptions options = strataIn(80, 25);
    options.command = {"sh", "-c", "trap '' USR1; exec \"$0\"", STRATA_BINARY};
    PtySession session(options);
    ASSERT_TRUE(reachGameScreen(session));
    session.sendSignal(SIGUSR1);
    session.sendSignal(SIGTERM);
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(describe(*end), describe(killedBy(SIGTERM)));
    EXPECT_TRUE(terminalRestored(session));
}

TEST(TerminalLifecycle, CtrlZSuspendsRestoredAndResumesWithAFullRedraw) {
    PtySession session(strataIn(80, 25));
    ASSERT_TRUE(reachGameScreen(session));
    ASSERT_TRUE(session.waitForOutput("\x1b[2J"));  // the first frame

    session.write("\x1a");
    ASSERT_TRUE(session.waitForStop()) << "Ctrl+Z did not stop the game";
    EXPECT_TRUE(terminalRestored(session));

    const std::size_t redrawsBefore = countOf(session.output(), "\x1b[2J");
    session.foreground();
    // The redraw is one write, but the pty may hand it over in pieces: wait
    // for its last cell. Every cell of the game's 80 x 25 is painted again,
    // in the console's colours.
    ASSERT_TRUE(session.waitFor([&] {
        return session.screen().altScreen() && countOf(session.output(), "\x1b[2J") > redrawsBefore &&
               session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
    })) << "no full redraw after resuming";
    EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO), 0u);
    EXPECT_FALSE(session.screen().cursorVisible());

    session.sendSignal(SIGTERM);
    ASSERT_TRUE(session.waitForEnd().has_value());
    EXPECT_TRUE(terminalRestored(session));
}

// Ctrl+Z suspends wherever keys are read: between frames (the keyboard
// phase), in a blocking wait for a key (the death screen), and while the
// game waits for a larger terminal. It never becomes a key itself.
struct KeyReader {
    const char* name;
    PtyOptions (*program)();
    const char* before;  // what shows once the reader is waiting
};
void PrintTo(const KeyReader& reader, std::ostream* out) { *out << reader.name; }

const KeyReader kKeyReaders[] = {
    {"BetweenFrames", [] { return keyEchoProgram("frames"); }, "97"},
    {"WaitingForAKey", [] { return keyEchoProgram("blocking"); }, "97"},
    {"WaitingForALargerTerminal", [] { return strataIn(70, 20); }, "70 x 20"},
};

class CtrlZWhereKeysAreRead : public ::testing::TestWithParam<KeyReader> {};

TEST_P(CtrlZWhereKeysAreRead, SuspendsAndIsNoKey) {
    const KeyReader& reader = GetParam();
    const bool echo = std::string(reader.before) == "97";
    PtySession session(reader.program());
    session.write(echo ? "a" : "\r");
    const auto showsBefore = [&] {
        return session.screen().altScreen() &&
               (echo ? session.screen().rowText(0) == reader.before : session.screen().contains(reader.before));
    };
    ASSERT_TRUE(session.waitFor(showsBefore)) << session.screen().text();

    const std::size_t redraws = redrawsIn(session);
    session.write("\x1a");
    ASSERT_TRUE(session.waitForStop()) << "Ctrl+Z did not stop the program";
    EXPECT_TRUE(terminalRestored(session));
    session.foreground();
    ASSERT_TRUE(session.waitFor([&] { return redrawsIn(session) > redraws && showsBefore(); }))
        << "no redraw after fg: " << session.screen().text();

    if (echo) {
        session.write("b");
        ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(0) == "97 98"; }))
            << session.screen().rowText(0);
        session.write("q");
    } else {
        session.resize(80, 25);
        ASSERT_TRUE(session.waitFor([&] {
            return !session.screen().contains(reader.before) &&
                   session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
        })) << session.screen().text();
        session.write("\x03");
    }
    ASSERT_TRUE(session.waitForEnd().has_value());
    EXPECT_TRUE(terminalRestored(session));
}

INSTANTIATE_TEST_SUITE_P(Readers, CtrlZWhereKeysAreRead, ::testing::ValuesIn(kKeyReaders),
                         [](const ::testing::TestParamInfo<KeyReader>& row) { return std::string(row.param.name); });

// Back on the game screen after fg: redrawn in full, and reading raw keys.
::testing::AssertionResult backOnTheGameScreen(PtySession& session, std::size_t redrawsBefore) {
    if (!session.waitFor([&] {
            return redrawsIn(session) > redrawsBefore && session.screen().altScreen() &&
                   session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
        })) {
        return ::testing::AssertionFailure() << "the game stayed stopped after fg";
    }
    if (!session.waitFor([&] { return (session.modes().c_lflag & (ICANON | ECHO)) == 0u; }, Millis(10000),
                         Millis(5))) {
        return ::testing::AssertionFailure() << "back on screen without raw input";
    }
    return ::testing::AssertionSuccess();
}

// SIGSTOP and SIGCONT reach no handler: the game goes on with its screen
// still up, redraws it, and must not enter it a second time. A terminal with
// one saved-cursor slot (libvterm, Vim's and Neovim's :terminal) would keep
// the game's cursor in it, and the player's prompt would come back there.
TEST(TerminalLifecycle, StopAndContinueFromOutsideKeepTheCursorOfTheMainScreen) {
    PtySession session(strataIn(80, 25));
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains("Generating the underground..."); }))
        << session.screen().text();
    ASSERT_TRUE(reachGameScreen(session));
    ASSERT_TRUE(session.waitForOutput("\x1b[2J"));

    const std::size_t redraws = redrawsIn(session);
    session.sendSignal(SIGSTOP);
    ASSERT_TRUE(session.waitForStop());
    session.foreground();
    ASSERT_TRUE(backOnTheGameScreen(session, redraws));

    session.sendSignal(SIGTERM);
    ASSERT_TRUE(session.waitForEnd().has_value());
    EXPECT_TRUE(terminalRestored(session));
    EXPECT_EQ(countOf(session.output(), "\x1b[?1049h"), 1u);
    // Enter, echoed before the game screen came up, left the cursor at the
    // start of the line below the last progress line.
    int lastLine = -1;
    for (int row = 0; row < session.screen().rows(); ++row) {
        if (session.screen().rowText(row) == "Generating the underground...") {
            lastLine = row;
        }
    }
    ASSERT_GE(lastLine, 0) << session.screen().text();
    EXPECT_EQ(session.screen().cursorRow(), lastLine + 1);
    EXPECT_EQ(session.screen().cursorColumn(), 0);
}

// Under make, the terminal's own Ctrl+Z would stop make at once, and the
// shell would take the terminal back while the game was still restoring it.
// Typed, Ctrl+Z reaches the game as a key, so the terminal is back before
// anything of the job stops. A SIGTSTP sent to the job from outside still
// goes through the signal path, where the parent does stop at once: then
// the game's restore is held until the shell has the terminal, or until
// after `fg`. Between rounds the shell sets modes of its own, which the
// game must give back at its next stop, not those it found first.
enum class Suspend { Typed, SignalRestoreInTheBackground, SignalFgDuringTheRestore };

struct StopSpeed {
    const char* name;
    bool slow;  // every stop the game sends leaves 400 ms late
};
void PrintTo(const StopSpeed& speed, std::ostream* out) { *out << speed.name; }

class CtrlZUnderAParentThatStopsAtOnce : public ::testing::TestWithParam<StopSpeed> {};

TEST_P(CtrlZUnderAParentThatStopsAtOnce, RestoresFirstAndFgBringsTheGameBack) {
    PtyOptions options = strataIn(80, 25);
    options.command = {"sh", "-c", "\"$0\"; exit $?", STRATA_BINARY};  // sh stops at once, as make does
    if (GetParam().slow) {
        options.preload = {STRATA_SLOW_STOP};
    }
    PtySession session(options);
    ASSERT_TRUE(reachGameScreen(session));
    ASSERT_TRUE(session.waitForOutput("\x1b[2J"));

    termios shellModes = session.modesAtStart();
    termios otherShellModes = shellModes;
    otherShellModes.c_cc[VERASE] = shellModes.c_cc[VERASE] == 0x08 ? 0x7f : 0x08;  // stty erase ^H
    otherShellModes.c_lflag ^= ECHOCTL;

    const Suspend rounds[] = {Suspend::Typed,
                              Suspend::Typed,
                              Suspend::SignalRestoreInTheBackground,
                              Suspend::Typed,
                              Suspend::SignalFgDuringTheRestore,
                              Suspend::Typed,
                              Suspend::SignalRestoreInTheBackground,
                              Suspend::SignalFgDuringTheRestore,
                              Suspend::Typed};
    for (std::size_t round = 0; round < std::size(rounds); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Suspend suspend = rounds[round];
        const std::size_t redraws = redrawsIn(session);
        if (suspend == Suspend::Typed) {
            session.write("\x1a");
            ASSERT_TRUE(session.waitForStop()) << "Ctrl+Z did not stop the parent";
            // Everything the game wrote before the parent stopped has been read.
            ASSERT_TRUE(terminalRestored(session, shellModes)) << "the parent stopped before the restore";
        } else {
            session.holdOutput(true);    // the game's restore waits in its write
            session.signalJob(SIGTSTP);  // as `kill -TSTP %1` does
            ASSERT_TRUE(session.waitForStop()) << "SIGTSTP did not stop the parent";
            ASSERT_TRUE(session.waitUntilBlocked()) << "the game never came to its restore";
            if (suspend == Suspend::SignalRestoreInTheBackground) {
                session.holdOutput(false);
                ASSERT_TRUE(session.waitFor([&] { return terminalRestored(session, shellModes); }, Millis(10000),
                                            Millis(5)))
                    << terminalRestored(session, shellModes).message();
            }
        }
        if (suspend != Suspend::SignalFgDuringTheRestore) {
            // The shell's own modes, set while the game is stopped.
            std::swap(shellModes, otherShellModes);
            session.setModes(shellModes);
        }
        session.foreground();
        if (suspend == Suspend::SignalFgDuringTheRestore) {
            session.holdOutput(false);
        }
        ASSERT_TRUE(backOnTheGameScreen(session, redraws));
    }

    session.write("\x03");
    ASSERT_TRUE(session.waitForEnd().has_value());
    EXPECT_TRUE(terminalRestored(session, shellModes));
}

INSTANTIATE_TEST_SUITE_P(Stops, CtrlZUnderAParentThatStopsAtOnce,
                         ::testing::Values(StopSpeed{"AtOnce", false}, StopSpeed{"Slowed", true}),
                         [](const ::testing::TestParamInfo<StopSpeed>& row) { return std::string(row.param.name); });

// An interactive bash with nothing of the user's, its prompt "shell$ ".
PtyOptions interactiveShell() {
    PtyOptions options;
    options.command = {"bash", "--norc", "--noprofile", "-i"};
    options.environment = {{"PS1", "shell$ "}, {"HISTFILE", "/dev/null"}, {"INPUTRC", "/dev/null"},
                           {"PROMPT_COMMAND", std::nullopt}};
    return options;
}

// The shell waits for a command line, on the main screen.
bool shellPromptShown(const PtySession& session) {
    const int row = session.screen().cursorRow();
    return !session.screen().altScreen() && session.screen().rowText(row) == "shell$";
}

// Ctrl+C ends the game, then the shell ends with status 0.
::testing::AssertionResult quitToTheShellAndExit(PtySession& session) {
    session.write("\x03");
    if (!session.waitFor([&] { return shellPromptShown(session); })) {
        return ::testing::AssertionFailure() << "no prompt after Ctrl+C:\n" << session.screen().text();
    }
    session.write("exit 0\r");
    const auto end = session.waitForEnd();
    if (!end || !(*end == exitedWith(0))) {
        return ::testing::AssertionFailure() << "the shell " << (end ? describe(*end) : "did not end");
    }
    return ::testing::AssertionSuccess();
}

// As a person meets it: an interactive bash starts the game under a parent
// that stops at once (sh -c, as make), and round after round the player
// types Ctrl+Z, a command line corrected with the arrow keys, and fg. The
// shell's report of the stop comes only once the game has left its screen,
// and the shell's line editing works in modes the game never touches.
TEST(TerminalLifecycle, CtrlZInAnInteractiveShellUnderAParentThatStopsAtOnce) {
    PtySession session(interactiveShell());
    const auto atPrompt = [&] { return shellPromptShown(session); };
    ASSERT_TRUE(session.waitFor(atPrompt)) << session.screen().text();
    session.write(std::string("sh -c '\"$0\"; exit $?' ") + STRATA_BINARY + "\r");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains("Generating the underground..."); }))
        << session.screen().text();
    ASSERT_TRUE(reachGameScreen(session));
    ASSERT_TRUE(session.waitForOutput("\x1b[2J"));

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t mark = session.output().size();
        session.write("\x1a");
        ASSERT_TRUE(session.waitFor([&] {
            return session.output().find("Stopped", mark) != std::string::npos && atPrompt();
        })) << session.screen().text();
        const std::size_t left = session.output().find(platform::kLeaveGameScreen, mark);
        const std::size_t stopped = session.output().find("Stopped", mark);
        ASSERT_NE(left, std::string::npos) << "the game never left its screen";
        EXPECT_LT(left, stopped) << "the shell reported the stop on the game's screen";
        EXPECT_TRUE(session.screen().contains("Stopped")) << session.screen().text();

        const std::string word = "round" + std::to_string(round) + "-abc";
        session.write("echo round" + std::to_string(round) + "-ac");
        session.write("\x1b[D");  // left, past the c
        session.write("b\r");
        ASSERT_TRUE(session.waitFor([&] {
            for (int row = 0; row < session.screen().rows(); ++row) {
                if (session.screen().rowText(row) == word) {
                    return atPrompt();
                }
            }
            return false;
        })) << session.screen().text();
        EXPECT_EQ(session.screen().text().find("^["), std::string::npos) << session.screen().text();

        const std::size_t redraws = redrawsIn(session);
        session.write("fg\r");
        ASSERT_TRUE(backOnTheGameScreen(session, redraws));
    }

    EXPECT_TRUE(quitToTheShellAndExit(session));
}

// The key-echo program on its screen, once it has shown the code of an "a".
::testing::AssertionResult echoedAKey(PtySession& session) {
    if (!session.waitFor([&] { return session.screen().altScreen(); })) {
        return ::testing::AssertionFailure() << "no game screen";
    }
    session.write("a");
    if (!session.waitFor([&] { return session.screen().rowText(0) == "97"; })) {
        return ::testing::AssertionFailure() << "no 97 for the a: " << session.screen().rowText(0);
    }
    return ::testing::AssertionSuccess();
}

// The normal end restores the terminal in the exit path; a signal that lands
// while it writes (the output held there) must not end the process before
// the modes are back. The modes come back at once; the bytes that leave the
// game screen get about a second: a terminal that reads again within it gets
// all of them, one that never reads again gets none, and the game ends anyway.
struct EndWhileHeld {
    const char* name;
    int signal;
    bool readsAgain;  // the output is released right after the signal
};
void PrintTo(const EndWhileHeld& row, std::ostream* out) { *out << row.name; }

class SignalDuringTheEnd : public ::testing::TestWithParam<EndWhileHeld> {};

TEST_P(SignalDuringTheEnd, StillLeavesTheTerminalAsFound) {
    const EndWhileHeld& row = GetParam();
    PtySession session(keyEchoProgram("blocking"));
    ASSERT_TRUE(echoedAKey(session));

    session.holdOutput(true);
    session.write("q");
    ASSERT_TRUE(session.waitUntilBlocked()) << "the end's restore never came to write";
    session.sendSignal(row.signal);
    if (row.readsAgain) {
        session.holdOutput(false);
    }

    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game waited on a terminal that does not read";
    EXPECT_TRUE(*end == killedBy(row.signal) || *end == exitedWith(0)) << describe(*end);
    if (row.readsAgain) {
        EXPECT_TRUE(terminalRestored(session));
    } else {
        EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart())) << describeModes(session.modes());
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheEnd,
                         ::testing::Values(EndWhileHeld{"Int", SIGINT, true}, EndWhileHeld{"Term", SIGTERM, true},
                                           EndWhileHeld{"IntNeverReadsAgain", SIGINT, false},
                                           EndWhileHeld{"TermNeverReadsAgain", SIGTERM, false}),
                         [](const ::testing::TestParamInfo<EndWhileHeld>& row) { return std::string(row.param.name); });

// A terminal that stops taking frames for good (a frozen ssh session, a
// stalled emulator): the frame's write gives up after some seconds and the
// game ends with the terminal's modes back, and a signal meanwhile ends it
// at once instead of waiting behind the write.
class FrameNeverTaken : public ::testing::TestWithParam<int> {};

TEST_P(FrameNeverTaken, TheGameStillEnds) {
    const int signal = GetParam();
    PtySession session(keyEchoProgram("blocking"));
    ASSERT_TRUE(echoedAKey(session));

    session.holdOutput(true);
    session.write("b");
    ASSERT_TRUE(session.waitUntilBlocked()) << "the frame showing b never came to write";
    if (signal != 0) {
        session.sendSignal(signal);
    }

    const auto end = session.waitForEnd(Millis(30000));
    ASSERT_TRUE(end.has_value()) << "the game hangs in the write of a frame";
    EXPECT_EQ(describe(*end), describe(signal != 0 ? killedBy(signal) : exitedWith(0)));
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart())) << describeModes(session.modes());
}

INSTANTIATE_TEST_SUITE_P(Ways, FrameNeverTaken, ::testing::Values(0, SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(row.param == 0 ? "Alone" : row.param == SIGINT ? "Int" : "Term");
                         });

// Ctrl+Z while a frame is on its way (the output held, so the frame waits in
// its write): once the game is stopped nothing more of that frame may come,
// or it lands on the player's own screen after the restore. So too in a bare
// root without /dev/null.
class AFrameCutShortByCtrlZ : public ::testing::TestWithParam<bool> {};

TEST_P(AFrameCutShortByCtrlZ, IsDropped) {
    PtyOptions options = keyEchoProgram("blocking");
    if (GetParam()) {
        options.preload = {STRATA_NO_DEV_NULL};
    }
    PtySession session(options);
    ASSERT_TRUE(echoedAKey(session));

    session.holdOutput(true);
    session.write("b");
    ASSERT_TRUE(session.waitUntilBlocked()) << "the frame showing b never came to write";
    session.sendSignal(SIGTSTP);
    session.holdOutput(false);
    ASSERT_TRUE(session.waitForStop());
    ASSERT_TRUE(session.waitFor([&] { return terminalRestored(session); }, Millis(10000), Millis(5)))
        << terminalRestored(session).message();
    const std::size_t atStop = session.output().size();

    session.foreground();
    ASSERT_TRUE(session.waitFor(
        [&] { return session.screen().altScreen() && session.screen().rowText(0) == "97 98"; }))
        << session.screen().rowText(0);
    const std::string afterStop = session.output().substr(atStop);
    EXPECT_EQ(afterStop.rfind(platform::kEnterGameScreen, 0), 0u)
        << "after the stop came " << ::testing::PrintToString(afterStop.substr(0, 40));

    session.write("q");
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
    EXPECT_TRUE(terminalRestored(session));
    EXPECT_EQ(session.screen().text().find("98"), std::string::npos) << session.screen().text();
}

INSTANTIATE_TEST_SUITE_P(Roots, AFrameCutShortByCtrlZ, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "WithoutDevNull" : "WithDevNull");
                         });

TEST(TerminalLifecycle, ATooSmallTerminalShowsTheSizeNeededUntilResized) {
    PtySession session(strataIn(80, 25));
    ASSERT_TRUE(reachGameScreen(session));

    session.resize(60, 20);
    ASSERT_TRUE(session.waitFor([&] {
        return session.screen().contains("at least 80 x 24") && session.screen().contains("60 x 20");
    })) << session.screen().text();

    session.resize(100, 30);
    ASSERT_TRUE(session.waitFor([&] {
        return !session.screen().contains("80 x 24") &&
               session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
    })) << session.screen().text();
    // Beyond the game's 80 x 25 the redraw leaves the terminal's own blank.
    EXPECT_EQ(session.screen().cell(90, 27).background.kind, TermColor::Kind::Default);

    session.sendSignal(SIGTERM);
    ASSERT_TRUE(session.waitForEnd().has_value());
    EXPECT_TRUE(terminalRestored(session));
}

TEST(TerminalLifecycle, StartingTooSmallWaitsForTheResize) {
    PtySession session(strataIn(70, 20));
    session.write("\r");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains("70 x 20"); })) << session.screen().text();
    EXPECT_TRUE(session.screen().altScreen());

    session.resize(80, 25);
    ASSERT_TRUE(session.waitFor([&] {
        return !session.screen().contains("70 x 20") &&
               session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
    })) << session.screen().text();
}

TEST(TerminalLifecycle, AHangUpWithSighupIgnoredEndsTheGameCleanly) {
    PtyOptions options = strataIn(80, 25);
    options.ignoreHangup = true;  // as under nohup: the end of input itself must end the game
    PtySession session(options);
    ASSERT_TRUE(reachGameScreen(session));
    session.hangUp();
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game went on after its terminal closed";
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
}

TEST(TerminalLifecycle, AHangUpEndsTheGame) {
    PtySession session(strataIn(80, 25));
    ASSERT_TRUE(reachGameScreen(session));
    session.hangUp();
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game outlived its terminal";
    // Whichever the game sees first ends it: the SIGHUP, or its input closing.
    EXPECT_TRUE(*end == killedBy(SIGHUP) || *end == exitedWith(0)) << describe(*end);
}

// A second pseudo-terminal, for a game given one terminal on standard input
// and another on standard output.
class OtherTerminal {
public:
    OtherTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            path_ = ptsname(master_);
        }
    }
    ~OtherTerminal() {
        if (master_ >= 0) {
            close(master_);
        }
    }
    OtherTerminal(const OtherTerminal&) = delete;
    OtherTerminal& operator=(const OtherTerminal&) = delete;
    const std::string& path() const { return path_; }

private:
    int master_;
    std::string path_;
};

constexpr std::string_view kNotControlling =
    "strata: the terminal is not this process's controlling terminal; start it from a shell in that terminal";
constexpr std::string_view kTwoTerminals =
    "strata: standard input and output are two different terminals; start it with both on one terminal";

// The game only plays on its own controlling terminal: in another session
// (setsid) the shell reads the same terminal and Ctrl+C never reaches the
// game. Each is refused with one line and status 2, the terminal untouched.
struct ForeignTerminal {
    const char* name;
    std::vector<std::string> (*command)(const std::string& other);
    std::string_view message;
};
void PrintTo(const ForeignTerminal& row, std::ostream* out) { *out << row.name; }

const ForeignTerminal kForeignTerminals[] = {
    {"NewSession", [](const std::string&) { return std::vector<std::string>{"setsid", "-w", STRATA_BINARY}; },
     kNotControlling},
    {"InputFromAnotherTerminal",
     [](const std::string& other) {
         return std::vector<std::string>{"sh", "-c", "exec \"$0\" <\"$1\"", STRATA_BINARY, other};
     },
     kNotControlling},
    {"OutputToAnotherTerminal",
     [](const std::string& other) {
         return std::vector<std::string>{"sh", "-c", "exec \"$0\" >\"$1\"", STRATA_BINARY, other};
     },
     kTwoTerminals},
};

class ForeignTerminalRefused : public ::testing::TestWithParam<ForeignTerminal> {};

TEST_P(ForeignTerminalRefused, OneLineAndStatus2) {
    const ForeignTerminal& row = GetParam();
    const OtherTerminal other;
    ASSERT_FALSE(other.path().empty());
    PtyOptions options = strataIn(80, 25);
    options.command = row.command(other.path());
    PtySession session(options);

    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not refuse: " << session.screen().text();
    EXPECT_EQ(describe(*end), describe(exitedWith(2)));
    EXPECT_EQ(session.output(), std::string(row.message) + "\r\n");
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart())) << describeModes(session.modes());
}

INSTANTIATE_TEST_SUITE_P(Terminals, ForeignTerminalRefused, ::testing::ValuesIn(kForeignTerminals),
                         [](const ::testing::TestParamInfo<ForeignTerminal>& row) {
                             return std::string(row.param.name);
                         });

// select, which every wait of the game uses, cannot watch a descriptor of
// FD_SETSIZE or more: with every one below taken (a launcher that leaks
// descriptors), the game refuses at once rather than miss its wake-ups.
TEST(TerminalLifecycle, EveryLowDescriptorTakenIsRefused) {
    PtyOptions options = strataIn(80, 25);
    options.command = {"bash", "-c",
                       "ulimit -n $((FD_SETSIZE * 2)) || exit 99; "
                       "for ((i = 3; i < FD_SETSIZE; ++i)); do eval \"exec $i</dev/null\"; done; exec \"$0\"",
                       STRATA_BINARY};
    options.environment = {{"FD_SETSIZE", std::to_string(FD_SETSIZE)}};
    PtySession session(options);

    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the game did not refuse: " << session.screen().text();
    EXPECT_EQ(describe(*end), describe(exitedWith(2)));
    EXPECT_EQ(session.output(),
              "strata: too many files are open to watch the terminal; start it from a shell that leaves fewer "
              "open\r\n");
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart())) << describeModes(session.modes());
}

// Started in the background, the game is still on its controlling terminal:
// it stops when it reads the start-up line, and fg brings it on to play.
TEST(TerminalLifecycle, StartedInTheBackgroundPlaysAfterFg) {
    PtySession session(interactiveShell());
    const auto atPrompt = [&] { return shellPromptShown(session); };
    ASSERT_TRUE(session.waitFor(atPrompt)) << session.screen().text();
    session.write(std::string(STRATA_BINARY) + " &\r");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains("Generating the underground..."); }))
        << session.screen().text();
    const std::size_t mark = session.output().size();  // the shell's prompt came before the game's lines
    session.write("fg\r");
    // fg names the job before it gives it the terminal; from then on the
    // shell reads nothing until the job stops or ends.
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(STRATA_BINARY, mark) != std::string::npos; }))
        << session.screen().text();
    ASSERT_TRUE(reachGameScreen(session));
    ASSERT_TRUE(session.waitForOutput("\x1b[2J"));
    EXPECT_TRUE(quitToTheShellAndExit(session));
}

TEST(TerminalLifecycle, WithoutATerminalOneLineOnStandardErrorAndStatus2) {
    const CapturedRun run = runWithoutTerminal({STRATA_BINARY});
    EXPECT_EQ(describe(run.end), describe(exitedWith(2)));
    EXPECT_EQ(run.standardOutput, "");
    ASSERT_FALSE(run.standardError.empty());
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1);
    EXPECT_EQ(run.standardError.back(), '\n');
    EXPECT_NE(run.standardError.find("terminal"), std::string::npos) << run.standardError;
}

}  // namespace
