// Writing the emulator's screen as SVG: background runs as rectangles, glyph runs as positioned text.
#include "support/svg_screen.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen/screen_encoder.h"

namespace testing_support {

namespace {

// One cell in pixels; the font fills the cell's height with room for descenders.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kFontSize = 16;
constexpr int kBaseline = 15;  // from the cell's top

constexpr int kDefaultForeground = platform::kDefaultAttribute;  // light grey
constexpr int kDefaultBackground = 0;                             // black

std::string hex(const platform::Rgb& rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
    return text;
}

std::string paletteHex(int consoleColor) { return hex(platform::kConsolePalette[static_cast<std::size_t>(consoleColor)]); }

std::string colorHex(const TermColor& color, bool foreground) {
    switch (color.kind) {
        case TermColor::Kind::Default:
            return paletteHex(foreground ? kDefaultForeground : kDefaultBackground);
        case TermColor::Kind::Indexed:
            // Swapping the red and blue bits is its own inverse: the same rule
            // turns an ANSI index back into a console colour. The game sends
            // only the 16 colours.
            return paletteHex(platform::ansiColor(color.index & 0x0F));
        case TermColor::Kind::Rgb:
            return hex(platform::Rgb{color.red, color.green, color.blue});
    }
    return paletteHex(kDefaultBackground);
}

void appendEscaped(std::string& out, char32_t glyph) {
    switch (glyph) {
        case U'&':
            out += "&amp;";
            return;
        case U'<':
            out += "&lt;";
            return;
        case U'>':
            out += "&gt;";
            return;
        default: {
            const platform::Utf8Bytes bytes = platform::encodeUtf8(glyph);
            out.append(bytes.bytes.data(), bytes.length);
        }
    }
}

void appendBackgrounds(std::string& out, const VtermScreen& screen, int row) {
    int column = 0;
    while (column < screen.columns()) {
        const std::string fill = colorHex(screen.cell(column, row).background, false);
        int end = column + 1;
        while (end < screen.columns() && colorHex(screen.cell(end, row).background, false) == fill) {
            ++end;
        }
        out += "<rect x=\"" + std::to_string(column * kCellWidth) + "\" y=\"" + std::to_string(row * kCellHeight) +
               "\" width=\"" + std::to_string((end - column) * kCellWidth) + "\" height=\"" +
               std::to_string(kCellHeight) + "\" fill=\"" + fill + "\"/>\n";
        column = end;
    }
}

// Runs of glyphs in one colour, each glyph placed on its own cell so the
// grid holds whatever widths the viewer's font has.
void appendGlyphs(std::string& out, const VtermScreen& screen, int row) {
    int column = 0;
    while (column < screen.columns()) {
        const TermCell first = screen.cell(column, row);
        if (first.glyph == U' ') {
            ++column;
            continue;
        }
        const std::string fill = colorHex(first.foreground, true);
        std::string positions;
        std::string glyphs;
        for (; column < screen.columns(); ++column) {
            const TermCell cell = screen.cell(column, row);
            if (cell.glyph == U' ' || colorHex(cell.foreground, true) != fill) {
                break;
            }
            positions += (positions.empty() ? "" : " ") + std::to_string(column * kCellWidth);
            appendEscaped(glyphs, cell.glyph);
        }
        out += "<text x=\"" + positions + "\" y=\"" + std::to_string(row * kCellHeight + kBaseline) + "\" fill=\"" +
               fill + "\">" + glyphs + "</text>\n";
    }
}

}  // namespace

std::string screenSvg(const VtermScreen& screen) {
    const std::string width = std::to_string(screen.columns() * kCellWidth);
    const std::string height = std::to_string(screen.rows() * kCellHeight);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
                      "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    out += "<g shape-rendering=\"crispEdges\">\n";
    for (int row = 0; row < screen.rows(); ++row) {
        appendBackgrounds(out, screen, row);
    }
    out += "</g>\n";
    out += "<g font-family=\"'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', monospace\" font-size=\"" +
           std::to_string(kFontSize) + "\">\n";
    for (int row = 0; row < screen.rows(); ++row) {
        appendGlyphs(out, screen, row);
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace testing_support
