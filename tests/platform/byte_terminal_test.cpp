// A byte terminal's keys against the clock: sequences joined across reads, a lone Escape settled by its delay, at times the test chooses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal_state.h"

namespace {

using platform::kEscapeDelayMillis;
using Codes = std::vector<int>;

constexpr std::int64_t kArrived = 1'000'000;  // when the first bytes came, on the monotonic clock

struct SplitCase {
    const char* name;
    const char* first;
    std::int64_t nextAfter;  // milliseconds after the first bytes that the rest comes
    const char* rest;
    Codes codes;
};

void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

Codes takeAll(platform::ByteTerminal& t) {
    Codes codes;
    while (platform::hasKeyCode(t.keys)) {
        codes.push_back(platform::takeKeyCode(t.keys));
    }
    return codes;
}

class SplitSequence : public ::testing::TestWithParam<SplitCase> {};

// Each read is followed by the backend's settling at the time the next read
// comes, as readKey and keyWaiting do.
TEST_P(SplitSequence, IsJoinedWithinTheDelayAndSettledAfterIt) {
    const SplitCase& row = GetParam();
    platform::ByteTerminal t;
    platform::feedKeyBytes(t.keys, row.first);
    t.lastInputMillis = kArrived;
    t.settleEscapeAt(kArrived + row.nextAfter);
    platform::feedKeyBytes(t.keys, row.rest);
    t.lastInputMillis = kArrived + row.nextAfter;
    EXPECT_EQ(takeAll(t), row.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SplitSequence,
    ::testing::Values(SplitCase{"ArrowJustInTime", "\x1b[", kEscapeDelayMillis - 1, "B", {224, 80}},
                      SplitCase{"ArrowTooLate", "\x1b[", kEscapeDelayMillis, "B", {'B'}},
                      SplitCase{"EscapeThenLetterInTime", "\x1b", kEscapeDelayMillis - 1, "x", {}},
                      SplitCase{"EscapeThenLetterLate", "\x1b", kEscapeDelayMillis, "x", {27, 'x'}},
                      SplitCase{"FunctionKeyInTime", "\x1b[2", 10, "1~", {0, 68}},
                      SplitCase{"CharacterLongAfter", "\xc3", 10 * kEscapeDelayMillis, "\xa9", {}}),
    [](const ::testing::TestParamInfo<SplitCase>& row) { return std::string(row.param.name); });

// Alt+] (or Escape, then ] within the delay) opens a terminal string. The
// game asks the terminal nothing, so keys typed after it are keys: the string
// ends the delay after it began, however fast the bytes behind it come.
struct TimedRead {
    std::int64_t after;  // milliseconds after kArrived
    const char* bytes;
};

struct StringCase {
    const char* name;
    std::vector<TimedRead> reads;
    Codes codes;
};

void PrintTo(const StringCase& row, std::ostream* out) { *out << row.name; }

class TerminalString : public ::testing::TestWithParam<StringCase> {};

// Each read is taken in, then settled at its own time, as keyWaiting does.
TEST_P(TerminalString, EndsTheDelayAfterItBegan) {
    platform::ByteTerminal t;
    for (const TimedRead& read : GetParam().reads) {
        t.takeInput(read.bytes, kArrived + read.after);
        t.settleEscapeAt(kArrived + read.after);
    }
    EXPECT_EQ(takeAll(t), GetParam().codes);
}

constexpr std::int64_t kRepeat = 30;  // a held key's repeat interval, shorter than the delay

INSTANTIATE_TEST_SUITE_P(
    Reads, TerminalString,
    ::testing::Values(
        StringCase{"HeldKeyAfterAltBracket",
                   {{0, "\x1b]"}, {kRepeat, "d"}, {2 * kRepeat, "d"}, {3 * kRepeat, "d"}, {4 * kRepeat, "d"}},
                   {'d', 'd', 'd'}},
        StringCase{"HeldKeyAfterEscapeThenBracket",
                   {{0, "\x1b"}, {20, "]"}, {20 + kRepeat, "d"}, {20 + 2 * kRepeat, "d"}, {20 + 3 * kRepeat, "d"}},
                   {'d', 'd'}},
        StringCase{"EachOfTheStringIntroducers",
                   {{0, "\x1bP"}, {kEscapeDelayMillis, "1"}, {kEscapeDelayMillis, "\x1bX"},
                    {2 * kEscapeDelayMillis, "2"}, {2 * kEscapeDelayMillis, "\x1b^"}, {3 * kEscapeDelayMillis, "3"},
                    {3 * kEscapeDelayMillis, "\x1b_"}, {4 * kEscapeDelayMillis, "4"}},
                   {'1', '2', '3', '4'}},
        StringCase{"AStringInTwoQuickReadsIsSwallowedWhole",
                   {{0, "\x1b]0;ti"}, {10, "tle 5\x07"}, {20, "d"}},
                   {'d'}}),
    [](const ::testing::TestParamInfo<StringCase>& row) { return std::string(row.param.name); });

TEST(EscapeWait, InsideAStringIsWhatIsLeftOfTheDelaySinceItBegan) {
    platform::ByteTerminal t;
    t.takeInput("\x1b]", kArrived);
    t.takeInput("d", kArrived + kRepeat);
    EXPECT_EQ(t.escapeWaitMillis(kArrived + kRepeat), kEscapeDelayMillis - kRepeat)
        << "a key waiting to read must not hold the string open";
}

TEST(EscapeWait, IsWhatIsLeftOfTheDelayAndNeverNegative) {
    platform::ByteTerminal t;
    EXPECT_EQ(t.escapeWaitMillis(kArrived), -1) << "nothing pending: no limit";

    platform::feedKeyBytes(t.keys, "\x1b");
    t.lastInputMillis = kArrived;
    const struct {
        std::int64_t after;
        int wait;
    } rows[] = {
        {0, kEscapeDelayMillis},
        {1, kEscapeDelayMillis - 1},
        {kEscapeDelayMillis - 1, 1},
        {kEscapeDelayMillis, 0},
        // The process was descheduled past the delay before it came to wait:
        // a negative wait would be no limit, and the Escape would hang.
        {kEscapeDelayMillis + 7, 0},
        {60'000, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(t.escapeWaitMillis(kArrived + row.after), row.wait) << row.after << " ms after the Escape";
    }

    t.settleEscapeAt(kArrived + kEscapeDelayMillis);
    EXPECT_EQ(t.escapeWaitMillis(kArrived + kEscapeDelayMillis), -1) << "settled: nothing left to wait for";
    EXPECT_EQ(takeAll(t), Codes{27});
}

}  // namespace
