// What a launcher leaves the game with (signals blocked, the terminal's signal keys off, a non-blocking terminal, output post-processing), and a job whose parent alone was stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "game_screen.h"
#include "platform/terminal_state.h"
#include "support/pty_session.h"

using namespace testing_support;

namespace {

constexpr char kCtrlC = '\x03';
constexpr char kCtrlBackslash = '\x1c';

struct Inherited {
    const char* name;
    void (*set)(PtyOptions&);
    char wayOut;  // the key typed to end the game
    int signal;    // what it ends the game with
};

void PrintTo(const Inherited& row, std::ostream* out) { *out << row.name; }

const Inherited kInherited[] = {
    // A launcher's thread left them blocked.
    {"SignalsBlocked",
     [](PtyOptions& o) { o.blockedSignals = {SIGINT, SIGQUIT, SIGTERM, SIGWINCH, SIGTSTP, SIGCONT}; }, kCtrlC,
     SIGINT},
    // stty -isig, or a terminal left raw by a program that crashed.
    {"SignalKeysOffCtrlC", [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_lflag &= ~tcflag_t{ISIG}; }; },
     kCtrlC, SIGINT},
    {"SignalKeysOffCtrlBackslash",
     [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_lflag &= ~tcflag_t{ISIG}; }; }, kCtrlBackslash,
     SIGQUIT},
    {"NoInterruptKey", [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_cc[VINTR] = _POSIX_VDISABLE; }; },
     kCtrlC, SIGINT},
    {"NoQuitKey", [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_cc[VQUIT] = _POSIX_VDISABLE; }; },
     kCtrlBackslash, SIGQUIT},
    // Shared with the parent through the open file.
    {"NonBlocking", [](PtyOptions& o) { o.nonBlocking = true; }, kCtrlC, SIGINT},
    // Carriage return as line feed, line feed as a return, lower case shown upper.
    {"OutputPostProcessing",
     [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_oflag |= OPOST | OCRNL | ONLRET | OLCUC; }; }, kCtrlC,
     SIGINT},
    // How the terminal takes CR and case in: Enter must still end the start-up
    // line, and the arrows' sequences and H, K, M, P must reach the game whole.
    {"IgnoreCarriageReturn", [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_iflag |= IGNCR; }; }, kCtrlC,
     SIGINT},
    {"LineFeedAsCarriageReturn",
     [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_iflag |= INLCR; }; }, kCtrlC, SIGINT},
    {"NoCarriageReturnAsLineFeed",
     [](PtyOptions& o) { o.adjustModes = [](termios& m) { m.c_iflag &= ~tcflag_t{ICRNL}; }; }, kCtrlC, SIGINT},
    {"UpperCaseAsLower",
     [](PtyOptions& o) {
         o.adjustModes = [](termios& m) {
             m.c_iflag |= IUCLC;
             m.c_lflag |= XCASE;
         };
     },
     kCtrlC, SIGINT},
};

class InheritedSetting : public ::testing::TestWithParam<Inherited> {};

// Each setting as the game finds it at start: the start-up waits for Enter,
// the frames are right, a resize is seen, the key ends the game, and the
// setting is back as found.
TEST_P(InheritedSetting, PlaysResizesEndsAndIsLeftAsFound) {
    const Inherited& row = GetParam();
    PtyOptions options = strataIn(80, 25);
    row.set(options);
    PtySession session(options);

    ASSERT_TRUE(session.waitForOutput("...")) << session.screen().text();
    ASSERT_TRUE(session.waitUntilBlocked()) << "the start-up never came to wait for Enter";
    ASSERT_TRUE(reachPlayer(session));
    // Before the game screen, the Enter the player typed was echoed: the
    // start-up waited for it.
    const std::size_t entered = session.output().find(platform::kEnterGameScreen);
    const std::size_t echoed = session.output().rfind('\n', entered);
    EXPECT_TRUE(echoed != std::string::npos && echoed > session.output().rfind("...", entered))
        << "the game screen came before Enter";
    EXPECT_TRUE(session.waitFor([&] { return session.screen().contains("Health: 100"); }))
        << session.screen().text();
    // Nothing of how the player's terminal takes input in changes the keys
    // the game reads (Linux folds case only with IEXTEN, which the game's
    // modes clear; elsewhere IUCLC alone does).
    EXPECT_EQ(session.modes().c_iflag & (IGNCR | INLCR | ICRNL | IUCLC), 0u) << "the game's input modes";
    EXPECT_TRUE(digsDown(session));
    const auto flags = session.terminalFileFlags();
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ((*flags & O_NONBLOCK) != 0, options.nonBlocking) << "the terminal's O_NONBLOCK was changed";

    session.resize(60, 20);
    EXPECT_TRUE(session.waitFor([&] { return session.screen().contains("60 x 20"); })) << session.screen().text();
    session.resize(80, 25);
    EXPECT_TRUE(session.waitFor([&] {
        return session.screen().contains("Health: 100") && wholeFrames(session.output()) &&
               session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
    })) << session.screen().text();

    session.write(std::string(1, row.wayOut));
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the key did not end the game";
    EXPECT_EQ(describe(*end), describe(killedBy(row.signal)));
    EXPECT_TRUE(terminalRestored(session));
}

INSTANTIATE_TEST_SUITE_P(Settings, InheritedSetting, ::testing::ValuesIn(kInherited),
                         [](const ::testing::TestParamInfo<Inherited>& row) { return std::string(row.param.name); });

// The start-up line is read in modes of the game's own where the player's
// would swallow Enter; a way out while it waits gives the player's back.
TEST(StartUpLine, WayOutWhileWaitingGivesThePlayersModesBack) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        PtyOptions options = strataIn(80, 25);
        options.adjustModes = [](termios& m) { m.c_iflag |= IGNCR | IUCLC; };
        PtySession session(options);
        ASSERT_TRUE(session.waitForOutput("...")) << session.screen().text();
        ASSERT_TRUE(session.waitUntilBlocked()) << "the start-up never came to wait for Enter";
        ASSERT_TRUE(session.waitFor([&] { return (session.modes().c_iflag & IGNCR) == 0; }))
            << "the start-up line is read with CR ignored";
        session.sendSignal(signal);
        const auto end = session.waitForEnd();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(describe(*end), describe(killedBy(signal)));
        // Never on the game screen, so only the modes are to come back.
        EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart()))
            << "before: " << describeModes(session.modesAtStart()) << "\nafter:  " << describeModes(session.modes());
    }
}

// The system call `pid` is blocked in, by number; -1 when it runs or is gone.
long blockedInSystemCall(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return file >> number ? number : -1;
}

// An Enter pressed while the world is being built is kept for the start-up
// line: a terminal set to ignore CR drops it as it arrives, not as it is read,
// so the line's modes must be in force before the first progress line. The
// player's own flow control (Ctrl+S) holds the game in that first write, the
// one moment Enter could be lost.
TEST(StartUpLine, EnterPressedWhileTheWorldIsBuiltIsKept) {
    PtyOptions options = strataIn(80, 25);
    options.adjustModes = [](termios& m) { m.c_iflag |= IGNCR | IXON; };
    PtySession session(options);
    session.write("\x13");  // Ctrl+S: the terminal stops taking output
    ASSERT_TRUE(session.waitFor([&] { return blockedInSystemCall(session.pid()) == SYS_write; }, Millis(10000),
                                Millis(1)))
        << "the game never came to write its first line";
    EXPECT_EQ(session.output(), "");
    session.write("\r");
    session.write("\x11");  // Ctrl+Q: output flows again
    ASSERT_TRUE(session.waitFor([&] { return session.screen().contains("Health: 100"); }))
        << "Enter was lost; the terminal shows:\n"
        << session.screen().text();
    session.write(std::string(1, kCtrlC));
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(terminalRestored(session));
}

bool jobHas(const PtySession& session, char state) {
    const std::vector<char> states = session.jobStates();
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool allStopped(const PtySession& session) {
    const std::vector<char> states = session.jobStates();
    return !states.empty() && std::all_of(states.begin(), states.end(), [](char state) { return state == 'T'; });
}

// Only the game's parent stopped (`kill -TSTP` to make's pid): the shell has
// the terminal back, and the game, left in the background, must give the
// terminal back and stop too, not draw over the shell. With SIGTTOU ignored
// at start the kernel would let a background game draw: `bg` must not.
class OnlyTheParentStopped : public ::testing::TestWithParam<bool> {};

TEST_P(OnlyTheParentStopped, TheGameRestoresStopsAndComesBackWithFg) {
    const bool ttouIgnored = GetParam();
    PtyOptions options = strataIn(80, 25);
    options.command = {"sh", "-c", "\"$0\"; exit $?", STRATA_BINARY};  // a parent, as make is
    if (ttouIgnored) {
        options.ignoredSignals = {SIGTTOU};
    }
    PtySession session(options);
    ASSERT_TRUE(reachPlayer(session));

    session.sendSignal(SIGTSTP);  // to the parent alone
    ASSERT_TRUE(session.waitForStop()) << "the parent did not stop";
    ASSERT_TRUE(session.waitFor([&] { return allStopped(session) && terminalRestored(session); }, Millis(10000),
                                Millis(5)))
        << "the game went on in the background: " << terminalRestored(session).message();

    if (ttouIgnored) {
        session.signalJob(SIGCONT);  // bg
        // The parent runs on, waiting for the game; the game stops again.
        ASSERT_TRUE(session.waitFor([&] { return jobHas(session, 'S') && jobHas(session, 'T'); }, Millis(10000),
                                    Millis(5)))
            << "the game did not stop again in the background";
        EXPECT_TRUE(terminalRestored(session)) << "the game drew in the background";
    }

    const std::size_t atStop = session.output().size();
    session.foreground();
    ASSERT_TRUE(session.waitFor([&] {
        const char32_t glyph = session.screen().cell(kPlayerColumn, kPlayerRow).glyph;
        return session.output().find(platform::kEnterGameScreen, atStop) != std::string::npos &&
               wholeFrames(session.output()) && (glyph == U'\u263B' || glyph == U'@') &&
               session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
    })) << "no full redraw after fg: " << session.screen().text();

    session.write(std::string(1, kCtrlC));
    ASSERT_TRUE(session.waitForEnd().has_value());
    EXPECT_TRUE(terminalRestored(session));
}

INSTANTIATE_TEST_SUITE_P(Ttou, OnlyTheParentStopped, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "IgnoredAndBg" : "Default");
                         });

}  // namespace
