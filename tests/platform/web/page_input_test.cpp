// The page's line discipline: what reaches the game's keys, the start-up line and its echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/page_input.h"

namespace {

using platform::web::PageInput;
using platform::web::takeGameBytes;
using platform::web::takeLineBytes;
using platform::web::takeLineChar;

std::string finishedLine(PageInput& input) {
    std::string line;
    for (int c = takeLineChar(input); c >= 0; c = takeLineChar(input)) {
        line += static_cast<char>(c);
    }
    return line;
}

TEST(PageGameBytes, PassKeysAndSequencesButNotTheSignalKeys) {
    const struct {
        std::string typed;
        std::string keys;
        bool interrupted;
    } cases[] = {
        {"wasd \x1b[A\x1b[B", "wasd \x1b[A\x1b[B", false},
        {"a\x1a" "d\x1c" "e", "ade", false},      // Ctrl+Z and Ctrl+\ stop or quit nothing here
        {"\r\x7f\t\x01\x17", "\r\x7f\t\x01\x17", false},  // other control keys are the game's to ignore
        {"ad\x03" "dd", "ad", true},                // Ctrl+C ends the game: nothing after it is played
        {"\x03", "", true},
    };
    for (const auto& c : cases) {
        PageInput input;
        EXPECT_EQ(takeGameBytes(input, c.typed), c.keys) << c.typed;
        EXPECT_EQ(input.interrupted, c.interrupted) << c.typed;
    }
}

TEST(PageGameBytes, NothingPassesOnceInterrupted) {
    PageInput input;
    takeGameBytes(input, "\x03");
    EXPECT_EQ(takeGameBytes(input, "dddd"), "");
    EXPECT_TRUE(input.interrupted);
}

TEST(PageStartupLine, IsEditedAndEchoedAsATerminalDoes) {
    const struct {
        std::string typed;
        std::string echo;
        std::string line;  // what the game reads, once Enter finished it
    } cases[] = {
        {"\r", "\n", "\n"},
        {"\n", "\n", "\n"},
        {"ok\r", "ok\n", "ok\n"},
        {"ab\x7f" "c\r", "ab\b \bc\n", "ac\n"},
        {"x\b\b\r", "x\b \b\n", "\n"},                    // Backspace on an empty line shows nothing
        {"\xc3\xa9t\x7f\x7f\r", "\xc3\xa9t\b \b\b \b\n", "\n"},  // one Backspace takes a whole character
        {"abc\x15z\r", "abc\b \b\b \b\b \bz\n", "z\n"},     // Ctrl+U takes the line back
        {"a\x1b\x1a\x01" "b\r", "ab\n", "ab\n"},           // other control bytes neither show nor count
    };
    for (const auto& c : cases) {
        PageInput input;
        EXPECT_EQ(takeLineBytes(input, c.typed), c.echo) << c.typed;
        EXPECT_EQ(finishedLine(input), c.line) << c.typed;
        EXPECT_FALSE(input.interrupted);
    }
}

TEST(PageStartupLine, HasNothingToReadUntilEnter) {
    PageInput input;
    takeLineBytes(input, "abc");
    EXPECT_EQ(takeLineChar(input), -1);
    takeLineBytes(input, "\r");
    EXPECT_EQ(takeLineChar(input), 'a');
}

TEST(PageStartupLine, StopsAtTheFinishedLineUntilItIsRead) {
    PageInput input;
    EXPECT_EQ(takeLineBytes(input, "a\rb"), "a\n");  // "b" belongs to no line of this pause
    EXPECT_EQ(finishedLine(input), "a\n");
}

TEST(PageStartupLine, CtrlCInterruptsAndShowsIt) {
    PageInput input;
    EXPECT_EQ(takeLineBytes(input, "ab\x03" "cd\r"), "ab^C\n");
    EXPECT_TRUE(input.interrupted);
    EXPECT_EQ(takeLineChar(input), -1);
}

}  // namespace
