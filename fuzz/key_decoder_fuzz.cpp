// Fuzzing the key decoder: no crash, and whatever the bytes, the codes obey the console's rules.
//
// Two kinds of run, picked by the first byte:
// - raw bytes, cut into reads at random: every code is one the rules allow,
//   a prefix is always followed by one of its keys' codes, and how the bytes
//   were cut into reads changes nothing;
// - a stream built from tokens whose codes are known (keys, characters,
//   sequences to swallow, broken input): the decoder gives exactly the
//   tokens' codes, so no byte from inside a swallowed sequence leaks out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace {

using Codes = std::vector<int>;
using platform::kExtendedKeyPrefix;
using platform::kFunctionKeyPrefix;

constexpr std::size_t kLongestRead = 1024;  // keeps one read's codes below the decoder's queue limit

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// --- The rules every output obeys.

bool allowedAlone(int code) {
    return (code >= 1 && code <= 126 && code != 10) || (code >= 128 && code <= 255 && code != kExtendedKeyPrefix);
}

bool allowedAfter(int prefix, int code) {
    if (prefix == kExtendedKeyPrefix) {
        switch (code) {
            case 71: case 72: case 73: case 75: case 77: case 79: case 80: case 81: case 82: case 83:
                return true;
            default:
                return false;
        }
    }
    return code == 3 || (code >= 59 && code <= 68);
}

void checkRules(const Codes& codes) {
    for (std::size_t at = 0; at < codes.size(); ++at) {
        const int code = codes[at];
        if (code == kExtendedKeyPrefix || code == kFunctionKeyPrefix) {
            require(at + 1 < codes.size() && allowedAfter(code, codes[at + 1]));
            ++at;
        } else {
            require(allowedAlone(code));
        }
    }
}

// --- Reading the fuzzer's bytes.

struct FuzzBytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool empty() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    std::uint8_t nextIn(std::uint8_t lowest, std::uint8_t highest) {
        return static_cast<std::uint8_t>(lowest + next() % (highest - lowest + 1));
    }
};

// Read lengths: a small generator seeded from the input, so runs repeat.
struct ReadLengths {
    std::uint32_t state;
    std::size_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return 1 + state % (state % 4 == 0 ? kLongestRead : 8);
    }
};

void drain(platform::KeyDecoder& decoder, Codes& codes) {
    while (platform::hasKeyCode(decoder)) {
        codes.push_back(platform::takeKeyCode(decoder));
    }
}

void feedInReads(platform::KeyDecoder& decoder, const std::string& bytes, ReadLengths& lengths, Codes& codes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = std::min(lengths.next(), bytes.size() - at);
        platform::feedKeyBytes(decoder, std::string_view(bytes).substr(at, length));
        drain(decoder, codes);
        at += length;
    }
}

Codes decodeWhole(const std::string& bytes) {
    platform::KeyDecoder decoder;
    Codes codes;
    for (std::size_t at = 0; at < bytes.size(); at += kLongestRead) {
        platform::feedKeyBytes(decoder, std::string_view(bytes).substr(at, kLongestRead));
        drain(decoder, codes);
    }
    platform::expireKeyDelay(decoder);
    drain(decoder, codes);
    return codes;
}

void fuzzRawBytes(FuzzBytes& input) {
    ReadLengths lengths{0x9E3779B9u ^ input.next() ^ (std::uint32_t{input.next()} << 8)};
    const std::string bytes(reinterpret_cast<const char*>(input.data + input.at), input.size - input.at);

    platform::KeyDecoder decoder;
    Codes split;
    feedInReads(decoder, bytes, lengths, split);
    platform::expireKeyDelay(decoder);
    drain(decoder, split);
    checkRules(split);
    require(split == decodeWhole(bytes));

    // Quiet moments anywhere: the codes still obey the rules.
    platform::KeyDecoder interrupted;
    Codes codes;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        platform::feedKeyBytes(interrupted, std::string_view(bytes).substr(at, 1));
        if (lengths.next() % 5 == 0) {
            platform::expireKeyDelay(interrupted);
        }
        drain(interrupted, codes);
    }
    platform::expireKeyDelay(interrupted);
    drain(interrupted, codes);
    checkRules(codes);
}

// --- Streams built from tokens with known codes.

// A stretch of input, and whether a quiet moment (the Escape delay) follows it.
struct Segment {
    std::string bytes;
    bool quietAfter = false;
};

struct Stream {
    std::vector<Segment> segments{Segment{}};
    Codes expected;

    void add(const std::string& bytes) { segments.back().bytes += bytes; }
    void quiet() {
        segments.back().quietAfter = true;
        segments.emplace_back();
    }
    void expect(std::initializer_list<int> codes) { expected.insert(expected.end(), codes); }
    void expectKeyFor(const std::string& sequence) {
        for (const platform::KeySequence& key : platform::kKeySequences) {
            if (key.bytes == sequence) {
                expect({key.prefix, key.code});
                return;
            }
        }
    }
};

int codeOfByte(std::uint8_t byte) {
    if (byte == '\r' || byte == '\n') {
        return 13;
    }
    if (byte == 0x7F || byte == 0x08) {
        return 8;
    }
    return byte;
}

const platform::KeySequence& pickKey(FuzzBytes& input) {
    constexpr std::size_t count = sizeof platform::kKeySequences / sizeof platform::kKeySequences[0];
    return platform::kKeySequences[input.next() % count];
}

void addToken(FuzzBytes& input, Stream& stream) {
    switch (input.next() % 13) {
        case 0: {  // a printable character
            const std::uint8_t byte = input.nextIn(0x20, 0x7E);
            stream.add(std::string(1, static_cast<char>(byte)));
            stream.expect({byte});
            return;
        }
        case 1: {  // a control key
            std::uint8_t byte = input.nextIn(0x00, 0x20);
            byte = byte == 0x1B ? 0x7F : byte == 0x20 ? 0x7F : byte;
            stream.add(std::string(1, static_cast<char>(byte)));
            if (byte == 0) {
                stream.expect({kFunctionKeyPrefix, 3});
            } else {
                stream.expect({codeOfByte(byte)});
            }
            return;
        }
        case 2: {  // a key from the table
            const platform::KeySequence& key = pickKey(input);
            stream.add(std::string(key.bytes));
            stream.expect({key.prefix, key.code});
            return;
        }
        case 3:
        case 4: {  // a control sequence (ESC [) or SS3 (ESC O) with parameters
            const bool csi = input.next() % 2 == 0;
            std::string sequence = csi ? "\x1b[" : "\x1bO";
            const int parameters = input.next() % 24;
            for (int i = 0; i < parameters; ++i) {
                sequence += static_cast<char>(input.nextIn(0x30, 0x3F));
            }
            if (input.next() % 8 == 0) {
                sequence += static_cast<char>(input.nextIn(0x20, 0x2F));
            }
            char final = static_cast<char>(input.nextIn(0x40, 0x7E));
            if (csi && sequence.size() == 2 && (final == '[' || final == 'M')) {
                final = 'Z';  // ESC [ [ and ESC [ M continue past their "final" byte
            }
            sequence += final;
            stream.add(sequence);
            stream.expectKeyFor(sequence);
            return;
        }
        case 5: {  // a terminal string: OSC, DCS, SOS, PM, APC
            const char introducers[] = {']', 'P', 'X', '^', '_'};
            std::string sequence = std::string("\x1b") + introducers[input.next() % 5];
            const int length = input.next() % 32;
            for (int i = 0; i < length; ++i) {
                std::uint8_t byte = input.next();
                if (byte == 0x07 || byte == 0x18 || byte == 0x1A || byte == 0x1B) {
                    byte = '5';
                }
                sequence += static_cast<char>(byte);
            }
            sequence += input.next() % 2 == 0 ? "\x07" : "\x1b\\";
            stream.add(sequence);
            return;
        }
        case 6: {  // an X10 mouse report, each value one byte or UTF-8
            std::string report = "\x1b[M";
            for (int value = 0; value < 3; ++value) {
                if (input.next() % 3 == 0) {
                    report += static_cast<char>(input.nextIn(0xC2, 0xDF));
                    report += static_cast<char>(input.nextIn(0x80, 0xBF));
                } else {
                    report += static_cast<char>(input.nextIn(0x20, 0x7E));
                }
            }
            stream.add(report);
            return;
        }
        case 7: {  // Alt with a character
            std::uint8_t byte = input.nextIn(0x20, 0x7E);
            if (byte == '[' || byte == 'O' || byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
                byte = 'a';
            }
            stream.add(std::string("\x1b") + static_cast<char>(byte));
            return;
        }
        case 8: {  // a character in UTF-8
            char32_t character = 0x80 + ((std::uint32_t{input.next()} << 16 | std::uint32_t{input.next()} << 8 |
                                          input.next()) % (0x110000 - 0x80));
            if (character >= 0xD800 && character <= 0xDFFF) {
                character = U'\u00E9';
            }
            const platform::Utf8Bytes bytes = platform::encodeUtf8(character);
            stream.add(std::string(bytes.bytes.data(), bytes.length));
            const int code = platform::unicodeToKeyCode(character);
            if (code >= 0) {
                stream.expect({code});
            }
            return;
        }
        case 9:  // Escape alone
            stream.add("\x1b");
            stream.quiet();
            stream.expect({27});
            return;
        case 10: {  // a byte that never starts a character
            const std::uint8_t invalid[] = {0x80, 0x9F, 0xBF, 0xC0, 0xC1, 0xF5, 0xFE, 0xFF};
            stream.add(std::string(1, static_cast<char>(invalid[input.next() % sizeof invalid])));
            return;
        }
        case 11: {  // a character cut short, then a quiet moment
            const platform::Utf8Bytes bytes = platform::encodeUtf8(U'\u2591' + input.next());
            stream.add(std::string(bytes.bytes.data(), 1 + input.next() % (bytes.length - 1)));
            stream.quiet();
            return;
        }
        case 12: {  // a control sequence cut short by a key
            std::string cut = "\x1b[";
            const int parameters = input.next() % 6;
            for (int i = 0; i < parameters; ++i) {
                cut += static_cast<char>(input.nextIn(0x30, 0x3F));
            }
            const platform::KeySequence& key = pickKey(input);
            stream.add(cut + std::string(key.bytes));
            stream.expect({key.prefix, key.code});
            return;
        }
        default:
            return;
    }
}

void fuzzTokens(FuzzBytes& input) {
    ReadLengths lengths{0x2545F491u ^ input.next() ^ (std::uint32_t{input.next()} << 8)};
    Stream stream;
    while (!input.empty()) {
        addToken(input, stream);
    }
    platform::KeyDecoder decoder;
    Codes codes;
    for (const Segment& segment : stream.segments) {
        feedInReads(decoder, segment.bytes, lengths, codes);
        if (segment.quietAfter) {
            platform::expireKeyDelay(decoder);
            drain(decoder, codes);
        }
    }
    require(!platform::awaitingMoreBytes(decoder));
    checkRules(codes);
    require(codes == stream.expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input{data, size};
    if (input.next() % 2 == 0) {
        fuzzRawBytes(input);
    } else {
        fuzzTokens(input);
    }
    return 0;
}
