// Code page 437: the glyph table, its ASCII stand-ins and the reverse lookup for typed characters.
#include "platform/cp437.h"

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {

struct GlyphShape {
    char32_t unicode;
    char ascii;  // printable stand-in where the terminal has no UTF-8
};

// Glyphs 0..31: the console draws these codes as symbols, not controls.
constexpr std::array<GlyphShape, 32> kLowGlyphs{{
    {U' ', ' '},      {U'\u263A', '@'}, {U'\u263B', '@'}, {U'\u2665', '*'},  // 0x00 blank, faces, heart
    {U'\u2666', '*'}, {U'\u2663', '*'}, {U'\u2660', '*'}, {U'\u2022', '.'},  // 0x04 suits, bullet
    {U'\u25D8', '#'}, {U'\u25CB', 'o'}, {U'\u25D9', '#'}, {U'\u2642', '*'},  // 0x08
    {U'\u2640', '*'}, {U'\u266A', '*'}, {U'\u266B', '*'}, {U'\u263C', '*'},  // 0x0C
    {U'\u25BA', '>'}, {U'\u25C4', '<'}, {U'\u2195', '|'}, {U'\u203C', '!'},  // 0x10
    {U'\u00B6', 'P'}, {U'\u00A7', 'S'}, {U'\u25AC', '-'}, {U'\u21A8', '|'},  // 0x14
    {U'\u2191', '^'}, {U'\u2193', 'v'}, {U'\u2192', '>'}, {U'\u2190', '<'},  // 0x18 arrows up down right left
    {U'\u221F', 'L'}, {U'\u2194', '-'}, {U'\u25B2', '^'}, {U'\u25BC', 'v'},  // 0x1C
}};

// Glyphs 127..255.
constexpr std::array<GlyphShape, 129> kHighGlyphs{{
    {U'\u2302', '^'},                                                        // 0x7F house
    {U'\u00C7', 'C'}, {U'\u00FC', 'u'}, {U'\u00E9', 'e'}, {U'\u00E2', 'a'},  // 0x80
    {U'\u00E4', 'a'}, {U'\u00E0', 'a'}, {U'\u00E5', 'a'}, {U'\u00E7', 'c'},  // 0x84
    {U'\u00EA', 'e'}, {U'\u00EB', 'e'}, {U'\u00E8', 'e'}, {U'\u00EF', 'i'},  // 0x88
    {U'\u00EE', 'i'}, {U'\u00EC', 'i'}, {U'\u00C4', 'A'}, {U'\u00C5', 'A'},  // 0x8C
    {U'\u00C9', 'E'}, {U'\u00E6', 'a'}, {U'\u00C6', 'A'}, {U'\u00F4', 'o'},  // 0x90
    {U'\u00F6', 'o'}, {U'\u00F2', 'o'}, {U'\u00FB', 'u'}, {U'\u00F9', 'u'},  // 0x94
    {U'\u00FF', 'y'}, {U'\u00D6', 'O'}, {U'\u00DC', 'U'}, {U'\u00A2', 'c'},  // 0x98
    {U'\u00A3', 'L'}, {U'\u00A5', 'Y'}, {U'\u20A7', 'P'}, {U'\u0192', 'f'},  // 0x9C
    {U'\u00E1', 'a'}, {U'\u00ED', 'i'}, {U'\u00F3', 'o'}, {U'\u00FA', 'u'},  // 0xA0
    {U'\u00F1', 'n'}, {U'\u00D1', 'N'}, {U'\u00AA', 'a'}, {U'\u00BA', 'o'},  // 0xA4
    {U'\u00BF', '?'}, {U'\u2310', '-'}, {U'\u00AC', '-'}, {U'\u00BD', '/'},  // 0xA8
    {U'\u00BC', '/'}, {U'\u00A1', '!'}, {U'\u00AB', '<'}, {U'\u00BB', '>'},  // 0xAC
    {U'\u2591', '.'}, {U'\u2592', ':'}, {U'\u2593', '#'}, {U'\u2502', '|'},  // 0xB0 shades, box drawing
    {U'\u2524', '+'}, {U'\u2561', '+'}, {U'\u2562', '+'}, {U'\u2556', '+'},  // 0xB4
    {U'\u2555', '+'}, {U'\u2563', '+'}, {U'\u2551', '|'}, {U'\u2557', '+'},  // 0xB8
    {U'\u255D', '+'}, {U'\u255C', '+'}, {U'\u255B', '+'}, {U'\u2510', '+'},  // 0xBC
    {U'\u2514', '+'}, {U'\u2534', '+'}, {U'\u252C', '+'}, {U'\u251C', '+'},  // 0xC0
    {U'\u2500', '-'}, {U'\u253C', '+'}, {U'\u255E', '+'}, {U'\u255F', '+'},  // 0xC4
    {U'\u255A', '+'}, {U'\u2554', '+'}, {U'\u2569', '+'}, {U'\u2566', '+'},  // 0xC8
    {U'\u2560', '+'}, {U'\u2550', '='}, {U'\u256C', '+'}, {U'\u2567', '+'},  // 0xCC
    {U'\u2568', '+'}, {U'\u2564', '+'}, {U'\u2565', '+'}, {U'\u2559', '+'},  // 0xD0
    {U'\u2558', '+'}, {U'\u2552', '+'}, {U'\u2553', '+'}, {U'\u256B', '+'},  // 0xD4
    {U'\u256A', '+'}, {U'\u2518', '+'}, {U'\u250C', '+'}, {U'\u2588', '#'},  // 0xD8 ... full block
    {U'\u2584', '#'}, {U'\u258C', '#'}, {U'\u2590', '#'}, {U'\u2580', '#'},  // 0xDC half blocks
    {U'\u03B1', 'a'}, {U'\u00DF', 'B'}, {U'\u0393', 'G'}, {U'\u03C0', 'p'},  // 0xE0 Greek, maths
    {U'\u03A3', 'S'}, {U'\u03C3', 's'}, {U'\u00B5', 'u'}, {U'\u03C4', 't'},  // 0xE4
    {U'\u03A6', 'O'}, {U'\u0398', 'O'}, {U'\u03A9', 'O'}, {U'\u03B4', 'd'},  // 0xE8
    {U'\u221E', '8'}, {U'\u03C6', 'o'}, {U'\u03B5', 'e'}, {U'\u2229', 'n'},  // 0xEC
    {U'\u2261', '='}, {U'\u00B1', '+'}, {U'\u2265', '>'}, {U'\u2264', '<'},  // 0xF0
    {U'\u2320', '('}, {U'\u2321', ')'}, {U'\u00F7', '/'}, {U'\u2248', '~'},  // 0xF4
    {U'\u00B0', 'o'}, {U'\u2219', '.'}, {U'\u00B7', '.'}, {U'\u221A', 'v'},  // 0xF8
    {U'\u207F', 'n'}, {U'\u00B2', '2'}, {U'\u25A0', '#'}, {U'\u00A0', ' '},  // 0xFC ... no-break space
}};

// The characters of code page 437 that Unicode's East Asian Width property
// marks ambiguous ("A"), as ranges of code points in ascending order.
struct CodeRange {
    char32_t first;
    char32_t last;
};
constexpr std::array<CodeRange, 63> kAmbiguousWidth{{
    {0x00A1, 0x00A1}, {0x00A7, 0x00A7}, {0x00AA, 0x00AA}, {0x00B0, 0x00B2}, {0x00B6, 0x00B7}, {0x00BA, 0x00BA},
    {0x00BC, 0x00BD}, {0x00BF, 0x00BF}, {0x00C6, 0x00C6}, {0x00DF, 0x00E1}, {0x00E6, 0x00E6}, {0x00E8, 0x00EA},
    {0x00EC, 0x00ED}, {0x00F2, 0x00F3}, {0x00F7, 0x00F7}, {0x00F9, 0x00FA}, {0x00FC, 0x00FC}, {0x0393, 0x0393},
    {0x0398, 0x0398}, {0x03A3, 0x03A3}, {0x03A6, 0x03A6}, {0x03A9, 0x03A9}, {0x03B1, 0x03B1}, {0x03B4, 0x03B5},
    {0x03C0, 0x03C0}, {0x03C3, 0x03C4}, {0x03C6, 0x03C6}, {0x2022, 0x2022}, {0x207F, 0x207F}, {0x2190, 0x2195},
    {0x221A, 0x221A}, {0x221E, 0x221F}, {0x2229, 0x2229}, {0x2248, 0x2248}, {0x2261, 0x2261}, {0x2264, 0x2265},
    {0x2500, 0x2500}, {0x2502, 0x2502}, {0x250C, 0x250C}, {0x2510, 0x2510}, {0x2514, 0x2514}, {0x2518, 0x2518},
    {0x251C, 0x251C}, {0x2524, 0x2524}, {0x252C, 0x252C}, {0x2534, 0x2534}, {0x253C, 0x253C}, {0x2550, 0x256C},
    {0x2580, 0x2580}, {0x2584, 0x2584}, {0x2588, 0x2588}, {0x258C, 0x258C}, {0x2592, 0x2593}, {0x25A0, 0x25A0},
    {0x25B2, 0x25B2}, {0x25BC, 0x25BC}, {0x25CB, 0x25CB}, {0x2640, 0x2640}, {0x2642, 0x2642}, {0x2660, 0x2660},
    {0x2663, 0x2663}, {0x2665, 0x2665}, {0x266A, 0x266A},
}};

constexpr std::uint8_t kFirstHighGlyph = 0x7F;
static_assert(kLowGlyphs.size() == 0x20, "one row per control code");
static_assert(kFirstHighGlyph + kHighGlyphs.size() == 256, "the high table runs to 255");

// The code a typed character gives must not be the extended-key prefix.
constexpr int kExtendedPrefix = 224;

GlyphShape shapeOf(std::uint8_t glyph) {
    if (glyph < kLowGlyphs.size()) {
        return kLowGlyphs[glyph];
    }
    if (glyph >= kFirstHighGlyph) {
        return kHighGlyphs[static_cast<std::size_t>(glyph - kFirstHighGlyph)];
    }
    return GlyphShape{static_cast<char32_t>(glyph), static_cast<char>(glyph)};
}

}  // namespace

char32_t glyphToUnicode(std::uint8_t glyph) { return shapeOf(glyph).unicode; }

char glyphToAscii(std::uint8_t glyph) { return shapeOf(glyph).ascii; }

bool glyphHasAmbiguousWidth(std::uint8_t glyph) {
    const char32_t character = shapeOf(glyph).unicode;
    const auto* range = std::lower_bound(kAmbiguousWidth.begin(), kAmbiguousWidth.end(), character,
                                         [](const CodeRange& r, char32_t c) { return r.last < c; });
    return range != kAmbiguousWidth.end() && range->first <= character;
}

int unicodeToKeyCode(char32_t character) {
    // Row 0 is 127 (a control code as a key); rows 1.. are 128..255.
    for (std::size_t row = 1; row < kHighGlyphs.size(); ++row) {
        if (kHighGlyphs[row].unicode == character) {
            const int code = kFirstHighGlyph + static_cast<int>(row);
            return code == kExtendedPrefix ? -1 : code;
        }
    }
    return -1;
}

Utf8Bytes encodeUtf8(char32_t character) {
    Utf8Bytes out;
    const auto put = [&out](std::uint32_t byte) { out.bytes[out.length++] = static_cast<char>(byte); };
    const auto value = static_cast<std::uint32_t>(character);
    if (value < 0x80) {
        put(value);
    } else if (value < 0x800) {
        put(0xC0 | (value >> 6));
        put(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        put(0xE0 | (value >> 12));
        put(0x80 | ((value >> 6) & 0x3F));
        put(0x80 | (value & 0x3F));
    } else {
        put(0xF0 | (value >> 18));
        put(0x80 | ((value >> 12) & 0x3F));
        put(0x80 | ((value >> 6) & 0x3F));
        put(0x80 | (value & 0x3F));
    }
    return out;
}

}  // namespace platform
