// The key decoder: bytes from the terminal become console key codes.
#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kCancel = 0x18;      // CAN: aborts a sequence
constexpr std::uint8_t kSubstitute = 0x1A;  // SUB: aborts a sequence
constexpr std::uint8_t kDelete = 0x7F;

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kCtrlAtCode = 3;  // Ctrl+@ (the NUL byte) is 0 then 3 on the console

bool isParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool isFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool isContinuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

void process(KeyDecoder& decoder, std::uint8_t byte);

void emit(KeyDecoder& decoder, int code) {
    if (decoder.codes.size() < kMaxQueuedKeyCodes) {
        decoder.codes.push_back(code);
    }
}

// A two-code key is queued whole or not at all, so a prefix is never left alone.
void emitPair(KeyDecoder& decoder, int prefix, int code) {
    if (decoder.codes.size() + 2 <= kMaxQueuedKeyCodes) {
        decoder.codes.push_back(prefix);
        decoder.codes.push_back(code);
    }
}

void append(KeyDecoder& decoder, std::uint8_t byte) {
    if (decoder.sequenceLength < decoder.sequence.size()) {
        decoder.sequence[decoder.sequenceLength++] = static_cast<char>(byte);
    } else {
        decoder.sequenceTooLong = true;
    }
}

void startEscape(KeyDecoder& decoder) {
    decoder.state = DecoderState::Escape;
    decoder.sequenceLength = 0;
    decoder.sequenceTooLong = false;
    decoder.altModified = false;
    append(decoder, kEscape);
}

// A complete sequence: a key if it is in the table, swallowed otherwise.
void finishSequence(KeyDecoder& decoder) {
    decoder.state = DecoderState::Ground;
    if (decoder.sequenceTooLong || decoder.altModified) {
        return;
    }
    const std::string_view bytes(decoder.sequence.data(), decoder.sequenceLength);
    for (const KeySequence& key : kKeySequences) {
        if (key.bytes == bytes) {
            emitPair(decoder, key.prefix, key.code);
            return;
        }
    }
}

// A byte that cannot continue the sequence: the sequence so far is dropped and
// the byte is read afresh, so a truncated sequence costs no key typed after it.
void abandonSequence(KeyDecoder& decoder, std::uint8_t byte) {
    decoder.state = DecoderState::Ground;
    if (byte == kCancel || byte == kSubstitute) {
        return;
    }
    process(decoder, byte);
}

void startUtf8(KeyDecoder& decoder, std::uint8_t lead, bool swallowed) {
    // Lead bytes and the range of the byte after them: the ranges exclude
    // overlong forms, surrogates and code points past U+10FFFF.
    std::uint8_t remaining = 0;
    std::uint8_t lowest = 0x80;
    std::uint8_t highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        remaining = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        remaining = 2;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        remaining = 3;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return;  // a stray continuation byte, or a byte that never appears in UTF-8
    }
    decoder.state = DecoderState::Utf8;
    decoder.utf8Value = lead & (0x3Fu >> remaining);
    decoder.utf8Remaining = remaining;
    decoder.utf8Lowest = lowest;
    decoder.utf8Highest = highest;
    decoder.utf8Swallowed = swallowed;
}

void processGround(KeyDecoder& decoder, std::uint8_t byte) {
    if (byte == kEscape) {
        startEscape(decoder);
    } else if (byte == 0) {
        emitPair(decoder, kFunctionKeyPrefix, kCtrlAtCode);
    } else if (byte == '\r' || byte == '\n') {
        emit(decoder, kEnter);
    } else if (byte == kDelete || byte == '\b') {
        emit(decoder, kBackspace);
    } else if (byte < 0x80) {
        emit(decoder, byte);  // printable characters, Tab and Ctrl+letter as themselves
    } else {
        startUtf8(decoder, byte, false);
    }
}

void processUtf8(KeyDecoder& decoder, std::uint8_t byte) {
    if (byte < decoder.utf8Lowest || byte > decoder.utf8Highest) {
        decoder.state = DecoderState::Ground;
        process(decoder, byte);  // the broken character is dropped, the byte read afresh
        return;
    }
    decoder.utf8Value = (decoder.utf8Value << 6) | (byte & 0x3Fu);
    decoder.utf8Lowest = 0x80;
    decoder.utf8Highest = 0xBF;
    if (--decoder.utf8Remaining > 0) {
        return;
    }
    decoder.state = DecoderState::Ground;
    if (decoder.utf8Swallowed) {
        return;
    }
    const int code = unicodeToKeyCode(static_cast<char32_t>(decoder.utf8Value));
    if (code >= 0) {
        emit(decoder, code);
    }
}

void processEscape(KeyDecoder& decoder, std::uint8_t byte) {
    switch (byte) {
        case '[':
        case 'O':
            append(decoder, byte);
            decoder.state = DecoderState::ControlSequence;
            return;
        case ']':  // OSC
        case 'P':  // DCS
        case 'X':  // SOS
        case '^':  // PM
        case '_':  // APC
            decoder.state = DecoderState::String;
            ++decoder.stringsBegun;
            return;
        case kEscape:
            if (!decoder.altModified) {
                decoder.altModified = true;  // ESC ESC: Escape twice, or Alt with a sequence
                return;
            }
            emit(decoder, kEscape);  // a third ESC: the two before it were Escape twice
            emit(decoder, kEscape);
            startEscape(decoder);
            return;
        default:
            break;
    }
    if (byte >= 0x80) {
        startUtf8(decoder, byte, true);  // Alt + a non-ASCII character
        if (decoder.state != DecoderState::Utf8) {
            decoder.state = DecoderState::Ground;
        }
        return;
    }
    decoder.state = DecoderState::Ground;  // Alt + a character or control: swallowed
}

void processControlSequence(KeyDecoder& decoder, std::uint8_t byte) {
    const bool justOpened = decoder.sequenceLength == 2 && decoder.sequence[1] == '[';
    if (justOpened && byte == '[') {
        append(decoder, byte);  // ESC [ [ A..E: the Linux console's F1..F5
        return;
    }
    if (justOpened && byte == 'M') {
        decoder.state = DecoderState::MouseReport;  // X10 mouse: three raw bytes follow
        decoder.mouseCharactersLeft = 3;
        decoder.mouseContinuation = false;
        return;
    }
    if (isParameterOrIntermediate(byte)) {
        append(decoder, byte);
    } else if (isFinal(byte)) {
        append(decoder, byte);
        finishSequence(decoder);
    } else if (byte == kEscape) {
        startEscape(decoder);
    } else {
        abandonSequence(decoder, byte);
    }
}

void processString(KeyDecoder& decoder, std::uint8_t byte) {
    if (byte == kBell || byte == kCancel || byte == kSubstitute) {
        decoder.state = DecoderState::Ground;
    } else if (byte == kEscape) {
        decoder.state = DecoderState::StringEscape;
    }
}

void processStringEscape(KeyDecoder& decoder, std::uint8_t byte) {
    if (byte == '\\') {
        decoder.state = DecoderState::Ground;  // string terminator
        return;
    }
    // ESC and something else: the string was cut short and a new sequence began.
    startEscape(decoder);
    processEscape(decoder, byte);
}

// Each of the three values is one byte, or two in the UTF-8 extended mouse mode.
void processMouseReport(KeyDecoder& decoder, std::uint8_t byte) {
    if (decoder.mouseContinuation) {
        decoder.mouseContinuation = false;
        if (isContinuation(byte)) {
            if (decoder.mouseCharactersLeft == 0) {
                decoder.state = DecoderState::Ground;
            }
            return;
        }
        if (decoder.mouseCharactersLeft == 0) {
            decoder.state = DecoderState::Ground;
            process(decoder, byte);
            return;
        }
    }
    if (byte < 0x20) {
        abandonSequence(decoder, byte);  // a report's bytes are never controls: it was cut short
        return;
    }
    --decoder.mouseCharactersLeft;
    decoder.mouseContinuation = byte >= 0xC2 && byte <= 0xDF;
    if (decoder.mouseCharactersLeft == 0 && !decoder.mouseContinuation) {
        decoder.state = DecoderState::Ground;
    }
}

void process(KeyDecoder& decoder, std::uint8_t byte) {
    switch (decoder.state) {
        case DecoderState::Ground:
            processGround(decoder, byte);
            return;
        case DecoderState::Utf8:
            processUtf8(decoder, byte);
            return;
        case DecoderState::Escape:
            processEscape(decoder, byte);
            return;
        case DecoderState::ControlSequence:
            processControlSequence(decoder, byte);
            return;
        case DecoderState::String:
            processString(decoder, byte);
            return;
        case DecoderState::StringEscape:
            processStringEscape(decoder, byte);
            return;
        case DecoderState::MouseReport:
            processMouseReport(decoder, byte);
            return;
    }
}

}  // namespace

void resetKeyDecoder(KeyDecoder& decoder) { decoder = KeyDecoder{}; }

void feedKeyBytes(KeyDecoder& decoder, std::string_view bytes) {
    for (const char byte : bytes) {
        process(decoder, static_cast<std::uint8_t>(byte));
    }
}

bool awaitingMoreBytes(const KeyDecoder& decoder) { return decoder.state != DecoderState::Ground; }

bool inString(const KeyDecoder& decoder) {
    return decoder.state == DecoderState::String || decoder.state == DecoderState::StringEscape;
}

void expireKeyDelay(KeyDecoder& decoder) {
    // ESC ESC with nothing after it: no sequence followed, so nothing was
    // Alt-modified; it was Escape pressed twice.
    const int escapes = decoder.state != DecoderState::Escape ? 0 : decoder.altModified ? 2 : 1;
    decoder.state = DecoderState::Ground;
    for (int i = 0; i < escapes; ++i) {
        emit(decoder, kEscape);
    }
}

bool hasKeyCode(const KeyDecoder& decoder) { return !decoder.codes.empty(); }

int takeKeyCode(KeyDecoder& decoder) {
    if (decoder.codes.empty()) {
        return -1;
    }
    const int code = decoder.codes.front();
    decoder.codes.pop_front();
    return code;
}

}  // namespace platform
