// What a launcher leaves the game with (signals blocked, the terminal's signal keys off, a non-blocking terminal, output post-processing).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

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

}  // namespace
