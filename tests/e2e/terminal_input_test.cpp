// Keys typed into a real pseudo-terminal reach a program as console codes, through keyWaiting and readKey.
//
// The program is the key-echo stand-in for the game, read both ways the game reads keys.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "key_echo_program.h"
#include "platform/key_decoder.h"
#include "support/pty_session.h"

using namespace testing_support;

namespace {

struct Typing {
    const char* typed;
    const char* shown;  // the codes the program shows after it, in order
};

class TypedKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TypedKeys, ArriveAsConsoleCodes) {
    PtySession session(keyEchoProgram(GetParam()));
    ASSERT_TRUE(session.waitFor([&] { return session.screen().altScreen(); }));

    // One key at a time, each typed once the one before it shows, so two keys
    // never arrive as one read by accident; the sequences inside one write do.
    const Typing typing[] = {
        {"a", "97"},
        {"\x1b[A", "97 224 72"},
        {"\x1bOD", "97 224 72 224 75"},
        {"\x1b", "97 224 72 224 75 27"},                  // Escape alone: after the delay
        {"\x1b[1;5A\x1b[<0;3;4M\x1b]0;x\x07" "5", "97 224 72 224 75 27 53"},  // swallowed whole
        {"\x1b[21~", "97 224 72 224 75 27 53 0 68"},
        {"\xc3\xa9\r\x7f", "97 224 72 224 75 27 53 0 68 130 13 8"},
    };
    for (const Typing& step : typing) {
        session.write(step.typed);
        ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(0) == step.shown; }))
            << "typed " << ::testing::PrintToString(std::string(step.typed)) << "; shown: " << session.screen().rowText(0);
    }

    session.write("q");
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart()));
}

// A sequence cut into two reads is joined when its second part comes well
// within the escape delay. The test cannot choose when the program reads, so
// it times what it can see: the first part waiting unread, then taken, then
// the second part typed. A try where the test itself was not let run for a
// while in between may be read either way, and is made again with a new
// program; every try that was prompt must be joined.
TEST_P(TypedKeys, ASequenceSplitAcrossReadsIsJoined) {
    using Clock = std::chrono::steady_clock;
    const auto promptGap = Millis(platform::kEscapeDelayMillis / 5);
    int promptTries = 0;
    for (int attempt = 0; attempt < 30 && promptTries < 3; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        PtySession session(keyEchoProgram(GetParam()));
        ASSERT_TRUE(session.waitFor([&] { return session.screen().altScreen(); }));
        Clock::time_point lastSeenUnread = Clock::now();
        bool seenUnread = false;
        session.write("\x1b[");
        const bool taken = session.waitFor(
            [&] {
                if (session.unreadInput() != 0) {
                    seenUnread = true;
                    lastSeenUnread = Clock::now();
                    return false;
                }
                return seenUnread;
            },
            Millis(200), Millis(1));
        session.write("B");
        const bool prompt = taken && Clock::now() - lastSeenUnread < promptGap;
        ASSERT_TRUE(session.waitFor([&] {
            const std::string shown = session.screen().rowText(0);
            return shown == "224 80" || shown == "66";
        })) << session.screen().rowText(0);
        if (prompt) {
            ++promptTries;
            EXPECT_EQ(session.screen().rowText(0), "224 80") << "the second part came well within the delay";
        }
        session.write("q");
        ASSERT_TRUE(session.waitForEnd().has_value());
    }
    EXPECT_EQ(promptTries, 3) << "the test was never let run promptly enough to time the two parts";
}

INSTANTIATE_TEST_SUITE_P(Reading, TypedKeys, ::testing::Values("frames", "blocking"),
                         [](const ::testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

}  // namespace
