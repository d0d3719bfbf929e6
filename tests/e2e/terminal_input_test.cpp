// Keys typed into a real pseudo-terminal reach a program as console codes, through keyWaiting and readKey.
//
// The game does not read keys yet, so the program here is this test binary
// itself, started again with STRATA_E2E_KEY_ECHO set: it shows every code it
// reads on its first rows, and ends on 'q'. "frames" reads as the game's
// keyboard phase does (keyWaiting, then readKey, 20 frames a second);
// "blocking" waits in readKey as the death screen does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "support/pty_session.h"

using namespace testing_support;

namespace {

constexpr const char* kEchoVariable = "STRATA_E2E_KEY_ECHO";

[[noreturn]] void runKeyEcho(bool frames) {
    platform::requireTerminal();
    platform::startGameScreen();
    for (;;) {
        int code = -1;
        if (!frames) {
            code = platform::readKey();
        } else if (platform::keyWaiting()) {
            code = platform::readKey();
        }
        if (code >= 0) {
            platform::print("%d ", code);
        }
        if (code == 'q') {
            std::exit(0);
        }
        if (frames) {
            platform::present();
            platform::sleepMillis(50);
        }
    }
}

// Runs before main: as the child program this binary never reaches gtest.
const bool kIsKeyEcho = [] {
    const char* mode = std::getenv(kEchoVariable);
    if (mode != nullptr) {
        runKeyEcho(std::strcmp(mode, "frames") == 0);
    }
    return false;
}();

struct Typing {
    const char* typed;
    const char* shown;  // the codes the program shows after it, in order
};

class TypedKeys : public ::testing::TestWithParam<const char*> {
protected:
    PtyOptions echoProgram() const {
        PtyOptions options;
        options.command = {"/proc/self/exe"};
        options.environment = {{kEchoVariable, std::string(GetParam())}};
        return options;
    }
};

TEST_P(TypedKeys, ArriveAsConsoleCodes) {
    static_cast<void>(kIsKeyEcho);
    PtySession session(echoProgram());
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

    // A sequence cut into two writes is joined.
    session.write("\x1b[");
    session.write("B");
    ASSERT_TRUE(session.waitFor(
        [&] { return session.screen().rowText(0) == std::string(typing[6].shown) + " 224 80"; }))
        << session.screen().rowText(0);

    session.write("q");
    const auto end = session.waitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(describe(*end), describe(exitedWith(0)));
    EXPECT_TRUE(sameModes(session.modes(), session.modesAtStart()));
}

INSTANTIATE_TEST_SUITE_P(Reading, TypedKeys, ::testing::Values("frames", "blocking"),
                         [](const ::testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

}  // namespace
