// Keys typed into a real pseudo-terminal reach a program as console codes, through keyWaiting and readKey.
//
// The program is the key-echo stand-in for the game, read both ways the game reads keys.
#include <gtest/gtest.h>

#include <string>

#include "key_echo_program.h"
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

    // A sequence cut into two writes is joined, unless the escape delay ran
    // out between them: a loaded machine may deschedule either side that
    // long, so both readings pass here (the byte terminal's own test joins
    // and settles at times it chooses).
    session.write("\x1b[");
    session.write("B");
    const std::string before = typing[6].shown;
    ASSERT_TRUE(session.waitFor([&] {
        const std::string shown = session.screen().rowText(0);
        return shown == before + " 224 80" || shown == before + " 66";
    })) << session.screen().rowText(0);

    session.write("q");
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart()));
}

INSTANTIATE_TEST_SUITE_P(Reading, TypedKeys, ::testing::Values("frames", "blocking"),
                         [](const ::testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

}  // namespace
