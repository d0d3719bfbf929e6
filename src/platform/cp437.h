// The console's glyph set (code page 437) as Unicode, as ASCII stand-ins, and as UTF-8.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// The character a console shows for a glyph byte. Glyph 0 shows blank, so it
// maps to a space; every other byte to its code page 437 character (2 is
// U+263B, 24..27 the arrows). Never a control character.
char32_t glyphToUnicode(std::uint8_t glyph);

// A printable ASCII character (0x20..0x7E) that stands in for a glyph on a
// terminal without UTF-8: the arrows as ^ v > <, the faces as @, accented
// letters as their base letter, line drawing as + - | =, shades as . : #.
char glyphToAscii(std::uint8_t glyph);

// True for a glyph whose character Unicode gives an ambiguous East Asian
// width: a terminal set up for Chinese, Japanese or Korean may draw it two
// columns wide (the arrows, box drawing, most blocks, Greek letters).
bool glyphHasAmbiguousWidth(std::uint8_t glyph);

// The code page 437 code (128..255) of a typed character, or -1 when it has
// none there. Characters whose code would be a control code (the faces, the
// arrows, U+2302 at 127) give -1, since those codes mean Enter, Backspace,
// Escape... as keys; so does U+03B1 (224), which is the extended-key prefix.
int unicodeToKeyCode(char32_t character);

// Up to 4 UTF-8 bytes of one character.
struct Utf8Bytes {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
};
Utf8Bytes encodeUtf8(char32_t character);

}  // namespace platform
