// The game where poll(2) cannot watch a terminal, as on macOS: a preloaded library answers POLLNVAL for every character device.
//
// Any world will do (no faketime, so these run in every build): what is
// checked is that the game waits for its terminal in a way that works there,
// notices a hang-up, and never spins.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "game_screen.h"
#include "key_echo_program.h"
#include "support/pty_session.h"

using namespace testing_support;

namespace {

PtyOptions underDarwinPoll(PtyOptions options) {
    options.preload = {STRATA_DARWIN_POLL};
    return options;
}

// The panel marks the selected block kind k at the end of its line, row k + 5.
bool panelMarks(const PtySession& session, int kind) {
    const std::string line = session.screen().rowText(kind + 5);
    return line.size() >= 2 && line.compare(line.size() - 2, 2, " <") == 0;
}

std::size_t redrawsIn(const PtySession& session) {
    std::size_t count = 0;
    for (std::size_t at = session.output().find("\x1b[2J"); at != std::string::npos;
         at = session.output().find("\x1b[2J", at + 1)) {
        ++count;
    }
    return count;
}

// The control: under the library poll gives up on a terminal at once, with
// no key typed and no time limit; without it, the same wait sees the key.
TEST(DarwinPoll, ImitationMakesPollFailOnATerminal) {
    const std::string invalid = "poll 1 revents " + std::to_string(POLLNVAL);
    {
        PtySession session(underDarwinPoll(keyEchoProgram("poll")));
        const auto end = session.waitForEnd();
        ASSERT_TRUE(end.has_value()) << "poll waited for the terminal under the library";
        EXPECT_NE(session.output().find(invalid), std::string::npos) << session.output();
    }
    PtySession session(keyEchoProgram("poll"));
    session.write("a\r");  // a whole line: the terminal's own modes are still line by line
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_NE(session.output().find("poll 1 revents " + std::to_string(POLLIN)), std::string::npos)
        << session.output();
}

// One game from its progress lines to Ctrl+C: Enter, a frame, keys, Ctrl+Z and fg.
TEST(DarwinPoll, TheGamePlaysSuspendsAndEnds) {
    PtySession session(underDarwinPoll(strataIn(80, 25)));
    ASSERT_TRUE(session.waitFor([&] {
        return session.screen().contains("GENERATING WORLD") &&
               session.screen().contains("Generating the underground...");
    })) << session.screen().text();
    ASSERT_TRUE(reachPlayer(session));
    ASSERT_TRUE(panelMarks(session, 1));

    session.write("4");
    ASSERT_TRUE(session.waitFor([&] { return panelMarks(session, 4) && !panelMarks(session, 1); }))
        << session.screen().text();
    session.write("q");  // the previous kind
    ASSERT_TRUE(session.waitFor([&] { return panelMarks(session, 3) && !panelMarks(session, 4); }))
        << session.screen().text();

    const std::size_t redraws = redrawsIn(session);
    session.write("\x1a");
    ASSERT_TRUE(session.waitForStop()) << "Ctrl+Z did not stop the game";
    EXPECT_TRUE(terminalRestored(session));
    session.foreground();
    ASSERT_TRUE(session.waitFor([&] {
        return redrawsIn(session) > redraws && session.screen().altScreen() && panelMarks(session, 3) &&
               session.screen().cell(79, 24).background.kind != TermColor::Kind::Default;
    })) << "no full redraw after fg";
    session.write("5");
    ASSERT_TRUE(session.waitFor([&] { return panelMarks(session, 5); })) << "no keys after fg";

    session.write("\x03");
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "Ctrl+C did not end the game";
    EXPECT_EQ(describe(*end), describe(killedBy(SIGINT)));
    EXPECT_TRUE(terminalRestored(session));
}

// Where the game waits for its terminal, under the library: a hang-up ends
// it (SIGHUP ignored, as under nohup: the end of input must do it), and
// waiting costs next to no processor time.
struct Wait {
    const char* name;
    PtyOptions (*program)();
    // Whether the program has come to the wait.
    bool (*waiting)(const PtySession&);
};
void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }

const Wait kWaits[] = {
    {"InPlay", [] { return strataIn(80, 25); },
     [](const PtySession& session) {
         return wholeFrames(session.output()) && session.screen().cell(kPlayerColumn, kPlayerRow).glyph == U'\u263B';
     }},
    {"ForAKey", [] { return keyEchoProgram("blocking"); },
     [](const PtySession& session) { return session.screen().altScreen() && wholeFrames(session.output()); }},
    {"ForALargerTerminal", [] { return strataIn(70, 20); },
     [](const PtySession& session) { return session.screen().contains("70 x 20"); }},
};

class DarwinPollWait : public ::testing::TestWithParam<Wait> {};

::testing::AssertionResult reachWait(PtySession& session, const Wait& wait) {
    session.write("\r");  // the game's Enter; the key-echo program takes it as a key, which it shows
    if (!session.waitFor([&] { return wait.waiting(session); })) {
        return ::testing::AssertionFailure() << "never came to the wait; the terminal shows:\n"
                                             << session.screen().text();
    }
    return ::testing::AssertionSuccess();
}

TEST_P(DarwinPollWait, EndsOnAHangUp) {
    PtyOptions options = underDarwinPoll(GetParam().program());
    options.ignoreHangup = true;
    PtySession session(options);
    ASSERT_TRUE(reachWait(session, GetParam()));
    session.hangUp();
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value()) << "the program went on after its terminal closed";
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
}

// Not a measure of speed: a program that spins uses the processor for as
// long as it is let run, one that waits uses a few percent at most, so the
// bound is generous and a loaded machine only makes a spinning program
// harder to catch, never a waiting one fail.
TEST_P(DarwinPollWait, UsesNextToNoProcessorTime) {
    PtySession session(underDarwinPoll(GetParam().program()));
    ASSERT_TRUE(reachWait(session, GetParam()));
    using Clock = std::chrono::steady_clock;
    const auto before = processorSeconds(session.pid());
    const Clock::time_point start = Clock::now();
    session.waitFor([] { return false; }, Millis(2000));  // the time measured over
    const auto after = processorSeconds(session.pid());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(before.has_value() && after.has_value()) << "the program ended";
    EXPECT_LT(*after - *before, 0.15 * elapsed) << "processor seconds in " << elapsed << " s";
    session.sendSignal(SIGTERM);
    ASSERT_TRUE(session.waitForEnd().has_value());
}

INSTANTIATE_TEST_SUITE_P(Waits, DarwinPollWait, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<Wait>& row) { return std::string(row.param.name); });

}  // namespace
