// Terminal input bytes to console key codes: a pure state machine, fed bytes, read codes.
//
// Codes are those a console delivers: printable characters as themselves,
// Enter 13, Backspace 8, Tab 9, Ctrl+letter 1..26, a lone Escape 27, a typed
// non-ASCII character as its code page 437 code (128..255), and keys without a
// character as a prefix and a second code: 224 then 72 up, 80 down, 75 left,
// 77 right, 71 Home, 79 End, 73 Page Up, 81 Page Down, 82 Insert, 83 Delete;
// 0 then 59..68 for F1..F10 (and 0 then 3 for Ctrl+@). Every other escape
// sequence (modifiers, mouse reports, paste markers, terminal strings, unknown
// ones) is swallowed whole: no byte from inside it ever becomes a code.
//
// The decoder never reads a clock. A lone Escape is ambiguous until no further
// byte follows; the owner calls expireKeyDelay() once kEscapeDelayMillis have
// passed since the last byte while awaitingMoreBytes() is true, or, inside a
// terminal string (inString()), since the string began.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>

namespace platform {

inline constexpr int kExtendedKeyPrefix = 224;  // arrows and the editing keys
inline constexpr int kFunctionKeyPrefix = 0;    // F1..F10
inline constexpr int kEscapeDelayMillis = 50;   // a lone Escape is Escape after this long alone
inline constexpr std::size_t kMaxQueuedKeyCodes = 4096;  // past this, typed keys are dropped whole

// One key that arrives as an escape sequence: its bytes and its two codes.
struct KeySequence {
    std::string_view bytes;
    std::uint8_t prefix;
    std::uint8_t code;
};

// Every escape sequence that is a key; anything else that starts with Escape
// is swallowed. One row per key, in every encoding common terminals send.
inline constexpr KeySequence kKeySequences[] = {
    {"\x1b[A", kExtendedKeyPrefix, 72},  // up arrow
    {"\x1bOA", kExtendedKeyPrefix, 72},
    {"\x1b[B", kExtendedKeyPrefix, 80},  // down arrow
    {"\x1bOB", kExtendedKeyPrefix, 80},
    {"\x1b[D", kExtendedKeyPrefix, 75},  // left arrow
    {"\x1bOD", kExtendedKeyPrefix, 75},
    {"\x1b[C", kExtendedKeyPrefix, 77},  // right arrow
    {"\x1bOC", kExtendedKeyPrefix, 77},
    {"\x1b[H", kExtendedKeyPrefix, 71},  // Home
    {"\x1bOH", kExtendedKeyPrefix, 71},
    {"\x1b[1~", kExtendedKeyPrefix, 71},
    {"\x1b[7~", kExtendedKeyPrefix, 71},
    {"\x1b[F", kExtendedKeyPrefix, 79},  // End
    {"\x1bOF", kExtendedKeyPrefix, 79},
    {"\x1b[4~", kExtendedKeyPrefix, 79},
    {"\x1b[8~", kExtendedKeyPrefix, 79},
    {"\x1b[5~", kExtendedKeyPrefix, 73},  // Page Up
    {"\x1b[6~", kExtendedKeyPrefix, 81},  // Page Down
    {"\x1b[2~", kExtendedKeyPrefix, 82},  // Insert
    {"\x1b[3~", kExtendedKeyPrefix, 83},  // Delete
    {"\x1bOP", kFunctionKeyPrefix, 59},   // F1
    {"\x1b[11~", kFunctionKeyPrefix, 59},
    {"\x1b[[A", kFunctionKeyPrefix, 59},
    {"\x1bOQ", kFunctionKeyPrefix, 60},   // F2
    {"\x1b[12~", kFunctionKeyPrefix, 60},
    {"\x1b[[B", kFunctionKeyPrefix, 60},
    {"\x1bOR", kFunctionKeyPrefix, 61},   // F3
    {"\x1b[13~", kFunctionKeyPrefix, 61},
    {"\x1b[[C", kFunctionKeyPrefix, 61},
    {"\x1bOS", kFunctionKeyPrefix, 62},   // F4
    {"\x1b[14~", kFunctionKeyPrefix, 62},
    {"\x1b[[D", kFunctionKeyPrefix, 62},
    {"\x1b[15~", kFunctionKeyPrefix, 63},  // F5 (16~ is no key)
    {"\x1b[[E", kFunctionKeyPrefix, 63},
    {"\x1b[17~", kFunctionKeyPrefix, 64},  // F6
    {"\x1b[18~", kFunctionKeyPrefix, 65},  // F7
    {"\x1b[19~", kFunctionKeyPrefix, 66},  // F8
    {"\x1b[20~", kFunctionKeyPrefix, 67},  // F9
    {"\x1b[21~", kFunctionKeyPrefix, 68},  // F10
};

enum class DecoderState : std::uint8_t {
    Ground,         // between keys
    Escape,         // after ESC (or ESC ESC: an Alt-modified sequence follows)
    ControlSequence,  // ESC [ ... or ESC O ... up to the final byte
    String,         // OSC, DCS, SOS, PM, APC: up to BEL or ESC backslash
    StringEscape,   // ESC seen inside a string
    MouseReport,    // the three bytes after ESC [ M
    Utf8,           // inside a multi-byte UTF-8 character
};

struct KeyDecoder {
    DecoderState state = DecoderState::Ground;
    // The escape sequence so far, ESC included; only its first bytes are kept,
    // a longer one is no key anyway.
    std::array<char, 16> sequence{};
    std::uint8_t sequenceLength = 0;
    bool sequenceTooLong = false;
    bool altModified = false;     // ESC ESC ...: whatever follows is swallowed
    // UTF-8: the character so far, the bytes still due and the range the next one must lie in.
    std::uint32_t utf8Value = 0;
    std::uint8_t utf8Remaining = 0;
    std::uint8_t utf8Lowest = 0x80;
    std::uint8_t utf8Highest = 0xBF;
    bool utf8Swallowed = false;   // Alt + a non-ASCII character
    // Mouse report: characters still due, and whether a UTF-8 continuation byte may follow.
    std::uint8_t mouseCharactersLeft = 0;
    bool mouseContinuation = false;
    std::uint32_t stringsBegun = 0;  // counts up, so the owner can tell when the current string began
    std::deque<int> codes;        // decoded, waiting to be taken
};

void resetKeyDecoder(KeyDecoder& decoder);
void feedKeyBytes(KeyDecoder& decoder, std::string_view bytes);
// True while the bytes so far may still be the start of a longer sequence.
bool awaitingMoreBytes(const KeyDecoder& decoder);
// True inside a terminal string (ESC ] and the like), which a key held down
// after Alt+] would otherwise never end.
bool inString(const KeyDecoder& decoder);
// The wait for more bytes is over: a lone Escape becomes 27, Escape twice
// 27 twice, anything unfinished is dropped.
void expireKeyDelay(KeyDecoder& decoder);
bool hasKeyCode(const KeyDecoder& decoder);
// The next code; -1 when none is waiting.
int takeKeyCode(KeyDecoder& decoder);

}  // namespace platform
