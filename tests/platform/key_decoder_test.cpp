// Key decoding: terminal bytes, however they arrive, become exactly the console's key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/key_decoder.h"

namespace {

using Codes = std::vector<int>;

// One row of the table: the bytes as they arrive, whether silence follows them, and the exact
// codes expected. An empty code list means that the input must be swallowed without a trace.
struct DecodeCase {
    const char* name;
    std::vector<std::string> reads;  // the bytes as separate reads
    // Decides what an unfinished sequence becomes. A lone "\x1b" gives 27 when this is true and
    // nothing yet when it is false, because more bytes could still turn it into an arrow.
    bool quietAfter;                 // no further byte came within the Escape delay
    Codes codes;
};

// Makes a failing test show the case's name and not a dump of its fields with their control bytes.
void PrintTo(const DecodeCase& decodeCase, std::ostream* out) { *out << decodeCase.name; }

const Codes kUp = {224, 72};
const Codes kNothing = {};

// Some literals are split, as in "\x07" "1", because a hex escape takes in every hex digit that
// follows it and would swallow the '1'. Extended keys appear as two codes, 224 or 0 and then the
// key's own. Digits inside mouse reports, modified keys and terminal strings are there on purpose:
// a leaked '5' would select a block. A letter after a swallowed sequence shows that decoding
// resumes at the right byte.
const DecodeCase kDecodeCases[] = {
    // Characters.
    {"Printable", {"aZ9 ~"}, false, {'a', 'Z', '9', ' ', '~'}},
    {"EnterAsCarriageReturnOrLineFeed", {"\r\n"}, false, {13, 13}},
    {"BackspaceAsDeleteOrControlH", {"\x7f\x08"}, false, {8, 8}},
    {"TabAndControlLetters", {"\t\x01\x1a"}, false, {9, 1, 26}},
    {"ControlAtIsAnExtendedPair", {std::string(1, '\0')}, false, {0, 3}},
    // Keys in every encoding.
    {"ArrowsNormalMode", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, false, {224, 72, 224, 80, 224, 75, 224, 77}},
    {"ArrowsApplicationMode", {"\x1bOA\x1bOB\x1bOD\x1bOC"}, false, {224, 72, 224, 80, 224, 75, 224, 77}},
    {"HomeForms", {"\x1b[H\x1bOH\x1b[1~\x1b[7~"}, false, {224, 71, 224, 71, 224, 71, 224, 71}},
    {"EndForms", {"\x1b[F\x1bOF\x1b[4~\x1b[8~"}, false, {224, 79, 224, 79, 224, 79, 224, 79}},
    {"PageUpPageDownInsertDelete", {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}, false, {224, 73, 224, 81, 224, 82, 224, 83}},
    {"F1ToF4ThreeWays",
     {"\x1bOP\x1b[11~\x1b[[A\x1bOQ\x1b[12~\x1b[[B\x1bOR\x1b[13~\x1b[[C\x1bOS\x1b[14~\x1b[[D"},
     false,
     {0, 59, 0, 59, 0, 59, 0, 60, 0, 60, 0, 60, 0, 61, 0, 61, 0, 61, 0, 62, 0, 62, 0, 62}},
    {"F5ToF10", {"\x1b[15~\x1b[[E\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, false,
     {0, 63, 0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
    // Escape alone, and Escape starting something else.
    {"LoneEscapeOnceNothingFollows", {"\x1b"}, true, {27}},
    {"EscapeStillWaiting", {"\x1b"}, false, kNothing},
    {"EscapeTwiceIsEscapeTwice", {"\x1b\x1b"}, true, {27, 27}},
    {"EscapeTwiceInTwoReads", {"\x1b", "\x1b"}, true, {27, 27}},
    {"EscapeThreeTimes", {"\x1b\x1b\x1b"}, true, {27, 27, 27}},
    {"AltLetterThenLetter", {"\x1bx", "y"}, false, {'y'}},
    {"AltEnterAndAltBackspace", {"\x1b\r\x1b\x7f"}, false, kNothing},
    {"AltNonAsciiCharacter", {"\x1b\xc3\xa9q"}, false, {'q'}},
    {"AltArrow", {"\x1b\x1b[A"}, false, kNothing},
    // Swallowed whole: not one digit of them may select a block.
    {"ModifiedKeys", {"\x1b[1;5A\x1b[1;2P\x1b[3;3~\x1bO5A\x1b[27;5;9~"}, false, kNothing},
    {"UnknownFunctionKeys", {"\x1b[16~\x1b[23~\x1b[24~\x1b[E\x1bOE\x1b[Z"}, false, kNothing},
    {"SgrMouse", {"\x1b[<0;12;5M\x1b[<0;12;5m\x1b[<64;1;1M"}, false, kNothing},
    {"UrxvtMouse", {"\x1b[32;10;5M"}, false, kNothing},
    {"X10MouseWithDigitLikeBytes", {"\x1b[M 15", "a"}, false, {'a'}},
    {"X10MouseUtf8Coordinates", {"\x1b[M \xc2\x80\xc2\x81", "b"}, false, {'b'}},
    {"FocusReports", {"\x1b[I\x1b[O"}, false, kNothing},
    {"PasteMarkersAroundText", {"\x1b[200~hi\x1b[201~"}, false, {'h', 'i'}},
    {"OscEndedByBell", {"\x1b]11;rgb:0000/ffff/0000\x07" "1"}, false, {'1'}},
    {"OscEndedByStringTerminator", {"\x1b]0;title 5\x1b\\", "2"}, false, {'2'}},
    {"DcsAndApc", {"\x1bP1$r0m\x1b\\\x1b_app 7\x1b\\"}, false, kNothing},
    {"StringCutShortByANewSequence", {"\x1b]0;ti", "\x1b[A"}, false, kUp},
    // Split across reads.
    {"ArrowSplitEveryByte", {"\x1b", "[", "A"}, false, kUp},
    {"ModifiedKeySplit", {"\x1b[1", ";5", "A", "3"}, false, {'3'}},
    {"FunctionKeySplit", {"\x1b[2", "1~"}, false, {0, 68}},
    {"Utf8Split", {"\xc3", "\xa9"}, false, {130}},
    // Truncated and malformed.
    {"TruncatedSequenceThenEnter", {"\x1b[1;", "\r"}, false, {13}},
    {"TruncatedSequenceThenArrow", {"\x1b[", "\x1b[A"}, false, kUp},
    {"CancelAbortsASequence", {"\x1b[12\x18" "a"}, false, {'a'}},
    {"TruncatedAtTheEnd", {"\x1b[12"}, true, kNothing},
    {"ParametersPastAnyKeyLength", {"\x1b[" + std::string(40, '1') + "~"}, false, kNothing},
    // UTF-8.
    {"Utf8WithCodePage437Codes", {"\xc3\xa9\xc3\xbc\xc2\xa3\xe2\x96\x91\xc2\xa0"}, false, {130, 129, 156, 176, 255}},
    {"Utf8WithoutACode", {"\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x98\xba\xe2\x86\x91"}, false, kNothing},
    {"AlphaIsNotTheExtendedPrefix", {"\xce\xb1" "a"}, false, {'a'}},
    {"BrokenCharacterThenLetter", {"\xc3" "a"}, false, {'a'}},
    {"StrayContinuationAndInvalidBytes", {"\x80\xbf\xc0\xc1\xf5\xff" "z"}, false, {'z'}},
    {"OverlongAndSurrogate", {"\xc0\xaf\xe0\x80\xaf\xed\xa0\x80" "k"}, false, {'k'}},
    {"BeyondUnicode", {"\xf4\x90\x80\x80" "k"}, false, {'k'}},
    {"CharacterCutShortAtTheEnd", {"\xe2\x96"}, true, kNothing},
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesExactlyTheCodes) {
    platform::KeyDecoder decoder;
    for (const std::string& read : GetParam().reads) {
        // One decoder takes all the reads, so a sequence cut between two of them, such as "\x1b[2"
        // and then "1~", must be carried over in its state.
        platform::feedKeyBytes(decoder, read);
    }
    // Stands for the Escape delay running out. It comes after the last read, since expiring
    // between reads would break up the split sequences that the table expects to be joined.
    if (GetParam().quietAfter) {
        platform::expireKeyDelay(decoder);
    }
    Codes codes;
    while (platform::hasKeyCode(decoder)) {
        codes.push_back(platform::takeKeyCode(decoder));
    }
    EXPECT_EQ(codes, GetParam().codes);
    // The loop above has drained the queue, and taking from an empty queue gives -1.
    EXPECT_EQ(platform::takeKeyCode(decoder), -1);
}

// Each row's name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Bytes, Decoding, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });

TEST(KeyDecoder, AFullQueueDropsWholeKeysNeverHalfAPair) {
    platform::KeyDecoder decoder;
    // Leaves exactly one free place. The arrow needs two, 224 and 72, so it must be dropped whole.
    // A lone 224 in the queue would make the next key look like its second half.
    platform::feedKeyBytes(decoder, std::string(platform::kMaxQueuedKeyCodes - 1, 'a'));
    platform::feedKeyBytes(decoder, "\x1b[A");
    EXPECT_EQ(decoder.codes.size(), platform::kMaxQueuedKeyCodes - 1);
    EXPECT_EQ(decoder.codes.back(), 'a');
    // Taking one code makes two places free, so the same arrow now fits and fills the queue
    // exactly, with 72 at the back.
    platform::takeKeyCode(decoder);
    platform::feedKeyBytes(decoder, "\x1b[A");
    EXPECT_EQ(decoder.codes.size(), platform::kMaxQueuedKeyCodes);
    EXPECT_EQ(decoder.codes.back(), 72);
}

TEST(KeyDecoder, EveryKeySequenceIsAWholePairOfTheConsole) {
    for (const platform::KeySequence& key : platform::kKeySequences) {
        // Leaves out the first byte, the Escape, so that the trace stays readable in a failure
        // message.
        SCOPED_TRACE(std::string(key.bytes.substr(1)));
        platform::KeyDecoder decoder;
        platform::feedKeyBytes(decoder, key.bytes);
        // A listed sequence must be complete at its last byte. If the decoder still waited for
        // more, the key would be held back or would merge with the next input.
        EXPECT_FALSE(platform::awaitingMoreBytes(decoder));
        // Stops this test before the takes below if the pair is not whole. Prefix and code must
        // then come out in that order.
        ASSERT_EQ(decoder.codes.size(), 2u);
        EXPECT_EQ(platform::takeKeyCode(decoder), key.prefix);
        EXPECT_EQ(platform::takeKeyCode(decoder), key.code);
    }
}

class MemoryKeys : public ::testing::Test {
protected:
    // useMemoryTerminal comes first because it resets everything, the game screen included, and
    // would undo startGameScreen if called after it.
    void SetUp() override {
        platform::useMemoryTerminal();
        platform::startGameScreen();
    }
};

TEST_F(MemoryKeys, AnArrowIsTakenAsItsTwoCodesOneAtATime) {
    EXPECT_FALSE(platform::keyWaiting());
    platform::pushInput("\x1b[Ad");
    ASSERT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 224);
    // Half of the arrow is still queued, so a key must still be reported as waiting. Callers that
    // read one code per check depend on this to get the 72.
    EXPECT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 72);
    EXPECT_EQ(platform::readKey(), 'd');
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), -1) << "memory mode never blocks";
}

TEST_F(MemoryKeys, ALoneEscapeAtTheEndOfThePushedBytesIsEscape) {
    // In memory mode the end of the pushed bytes counts as silence, so the Escape is available at
    // once and the test need not wait for the delay.
    platform::pushInput("\x1b");
    EXPECT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 27);
}

TEST_F(MemoryKeys, ReadingAKeyPresentsTheScreenFirst) {
    // Empties the output first, so the text found at the end can only have been written after this
    // point.
    platform::takeOutput();
    platform::print("Press any key to respawn");
    platform::pushInput(" ");
    // The key is already waiting, yet the screen must still be presented before it is returned. A
    // prompt printed just before a read would otherwise never be seen.
    EXPECT_EQ(platform::readKey(), ' ');
    EXPECT_NE(platform::takeOutput().find("Press any key to respawn"), std::string::npos);
}

}  // namespace
