// The glyph tables: code page 437 as Unicode, its ASCII stand-ins, and typed characters back to codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

namespace {

TEST(CodePage437, TheGlyphsTheGameDrawsLookAsOnTheConsole) {
    // Glyph 0 is drawn as a blank: a cell may hold it, but a zero byte must not be sent in its
    // place.
    EXPECT_EQ(platform::glyphToUnicode(0), U' ');
    EXPECT_EQ(platform::glyphToUnicode(2), U'\u263B');   // the player
    EXPECT_EQ(platform::glyphToUnicode(24), U'\u2191');  // the legend's arrows
    EXPECT_EQ(platform::glyphToUnicode(25), U'\u2193');
    EXPECT_EQ(platform::glyphToUnicode(26), U'\u2192');
    EXPECT_EQ(platform::glyphToUnicode(27), U'\u2190');
    EXPECT_EQ(platform::glyphToUnicode(127), U'\u2302');
    EXPECT_EQ(platform::glyphToUnicode('A'), U'A');
    EXPECT_EQ(platform::glyphToAscii(2), '@');
    EXPECT_EQ(platform::glyphToAscii(24), '^');
    EXPECT_EQ(platform::glyphToAscii(25), 'v');
    EXPECT_EQ(platform::glyphToAscii(26), '>');
    EXPECT_EQ(platform::glyphToAscii(27), '<');
}

TEST(CodePage437, AmbiguousWidthIsUnicodesEastAsianAmbiguousClass) {
    struct Case {
        std::uint8_t glyph;
        bool ambiguous;
    };
    // Terminals set up for East Asian text may draw ambiguous characters two columns wide, which
    // would shift the rest of a row, so the class has to be known for each glyph.
    const Case cases[] = {
        {24, true},   {25, true},   {26, true}, {27, true},    // the legend's arrows
        {2, false},   {1, false},   {' ', false}, {'A', false},  // the player, ASCII
        {0xB0, false}, {0xB1, true}, {0xDB, true}, {0xC4, true},  // light shade is narrow, the rest of the blocks not
        {0x80, false}, {0x82, true}, {0xE1, true}, {0xE0, true},    // C with cedilla is narrow; e acute, sharp s, alpha are not
        {0xFF, false}, {0x7F, false}, {0x03, true}, {0x04, false},  // no-break space, house; heart, diamond
    };
    for (const Case& row : cases) {
        // The braces turn the byte into an int, because a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(platform::glyphHasAmbiguousWidth(row.glyph), row.ambiguous) << "glyph " << int{row.glyph};
    }
}

TEST(CodePage437, NoGlyphBecomesAControlCharacter) {
    // The counter is an int because a std::uint8_t could never reach 256 and the loop would not
    // end.
    for (int glyph = 0; glyph < 256; ++glyph) {
        const auto byte = static_cast<std::uint8_t>(glyph);
        const char32_t unicode = platform::glyphToUnicode(byte);
        // Refuses the control characters below 0x20, DEL, and the second control block from 0x80
        // to 0x9F. 0xA0 is allowed, since glyph 255 is the no-break space.
        EXPECT_TRUE(unicode >= 0x20 && unicode != 0x7F && !(unicode >= 0x80 && unicode < 0xA0)) << "glyph " << glyph;
        const char ascii = platform::glyphToAscii(byte);
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "glyph " << glyph;
        const platform::Utf8Bytes bytes = platform::encodeUtf8(unicode);
        for (std::uint8_t at = 0; at < bytes.length; ++at) {
            // Where char is signed, UTF-8 bytes from 0x80 up are negative and would fail the
            // comparison, so they are compared as unsigned.
            const auto value = static_cast<unsigned char>(bytes.bytes[at]);
            EXPECT_TRUE(value >= 0x20 && value != 0x7F) << "glyph " << glyph;
        }
    }
}

TEST(CodePage437, ATypedCharacterGivesItsCodeFrom128Up) {
    for (int glyph = 128; glyph < 256; ++glyph) {
        const int expected = glyph == 224 ? -1 : glyph;  // 224 would read as the extended-key prefix
        // A round trip from glyph to Unicode and back. It can succeed for each glyph only if no
        // two in this half share a Unicode character.
        EXPECT_EQ(platform::unicodeToKeyCode(platform::glyphToUnicode(static_cast<std::uint8_t>(glyph))), expected)
            << "glyph " << glyph;
    }
    EXPECT_EQ(platform::unicodeToKeyCode(U'\u263B'), -1) << "its code 2 would be a control key";
    EXPECT_EQ(platform::unicodeToKeyCode(U'\u20AC'), -1);
}

TEST(CodePage437, Utf8EncodingOfEachLength) {
    // One character for each encoded length from one to four bytes.
    const struct {
        char32_t character;
        const char* bytes;
    } cases[] = {{U'a', "a"}, {U'\u00E9', "\xC3\xA9"}, {U'\u263B', "\xE2\x98\xBB"}, {U'\U0001F600', "\xF0\x9F\x98\x80"}};
    for (const auto& row : cases) {
        const platform::Utf8Bytes bytes = platform::encodeUtf8(row.character);
        // Built from the pointer and the length, so the byte array needs no terminating zero.
        EXPECT_EQ(std::string(bytes.bytes.data(), bytes.length), row.bytes);
    }
}

}  // namespace
