// Encoding frames: the cheapest cursor moves and colour changes that bring the terminal up to date.
#include "platform/screen_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";  // in the terminal's own colours
constexpr int kGapRewriteLimit = 8;  // longest run of unchanged cells worth resending instead of a move

std::size_t index(int column, int row) {
    return static_cast<std::size_t>(row) * kConsoleColumns + static_cast<std::size_t>(column);
}

static_assert(sizeof(ConsoleCell) == 2, "rows of cells are compared as bytes");

// Glyph 0 shows blank, exactly like a space: the two look the same.
bool looksSame(ConsoleCell a, ConsoleCell b) {
    const auto visible = [](std::uint8_t glyph) { return glyph == 0 ? std::uint8_t{' '} : glyph; };
    return a.attribute == b.attribute && visible(a.glyph) == visible(b.glyph);
}

bool sameRow(const ConsoleCells& a, const ConsoleCells& b, int row) {
    const std::size_t start = index(0, row);
    return std::memcmp(&a[start], &b[start], sizeof(ConsoleCell) * kConsoleColumns) == 0;
}

int digitCount(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

void appendNumber(std::string& out, int value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (length > 0) {
        out += digits[--length];
    }
}

// --- Cursor moves: each candidate's length in bytes, then the cheapest is sent.

int absoluteCost(int column, int row) {
    if (column == 0) {
        return row == 0 ? 3 : 3 + digitCount(row + 1);  // CSI H, CSI r H
    }
    return 4 + digitCount(row + 1) + digitCount(column + 1);  // CSI r ; c H
}

void appendAbsolute(std::string& out, int column, int row) {
    out += "\x1b[";
    if (row > 0 || column > 0) {
        appendNumber(out, row + 1);
    }
    if (column > 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}

// CSI n A/B/C/D; the count 1 is implied.
int relativeCost(int count) { return count == 0 ? 0 : count == 1 ? 3 : 3 + digitCount(count); }

void appendRelative(std::string& out, int count, char direction) {
    if (count == 0) {
        return;
    }
    out += "\x1b[";
    if (count > 1) {
        appendNumber(out, count);
    }
    out += direction;
}

// Horizontal move within a row, by CR or a relative move, whichever is shorter.
int horizontalCost(int from, int to) {
    if (to >= from) {
        return relativeCost(to - from);
    }
    return std::min(relativeCost(from - to), 1 + relativeCost(to));
}

void appendHorizontal(std::string& out, int from, int to) {
    if (to >= from) {
        appendRelative(out, to - from, 'C');
    } else if (relativeCost(from - to) <= 1 + relativeCost(to)) {
        appendRelative(out, from - to, 'D');
    } else {
        out += '\r';
        appendRelative(out, to, 'C');
    }
}

// Resending the unchanged cells between the cursor and the target moves the
// cursor too; worth it for short gaps already in the current colours.
int gapRewriteCost(const ScreenEncoder& encoder, int column, int row) {
    const int from = encoder.cursorColumn;
    if (column - from > kGapRewriteLimit) {
        return INT_MAX;
    }
    int cost = 0;
    for (int c = from; c < column; ++c) {
        const ConsoleCell cell = encoder.shown[index(c, row)];
        if (cell.attribute != encoder.pen) {
            return INT_MAX;
        }
        cost += encoder.glyphBytes[cell.glyph].length;
    }
    return cost;
}

void appendGlyph(const ScreenEncoder& encoder, std::string& out, std::uint8_t glyph) {
    const Utf8Bytes& bytes = encoder.glyphBytes[glyph];
    out.append(bytes.bytes.data(), bytes.length);
}

void moveCursor(ScreenEncoder& encoder, int column, int row, std::string& out) {
    if (encoder.cursorRow == row && encoder.cursorColumn == column) {
        return;
    }
    enum class Move { Absolute, Horizontal, Rewrite, Vertical };
    Move best = Move::Absolute;
    int bestCost = absoluteCost(column, row);
    if (encoder.cursorRow == row && encoder.cursorColumn >= 0) {
        const int horizontal = horizontalCost(encoder.cursorColumn, column);
        if (horizontal < bestCost) {
            best = Move::Horizontal;
            bestCost = horizontal;
        }
        if (column > encoder.cursorColumn && gapRewriteCost(encoder, column, row) < bestCost) {
            best = Move::Rewrite;
        }
    } else if (encoder.cursorRow >= 0 && encoder.cursorColumn >= 0) {
        const int vertical = relativeCost(std::abs(row - encoder.cursorRow)) +
                             horizontalCost(encoder.cursorColumn, column);
        if (vertical < bestCost) {
            best = Move::Vertical;
        }
    }
    switch (best) {
        case Move::Absolute:
            appendAbsolute(out, column, row);
            break;
        case Move::Horizontal:
            appendHorizontal(out, encoder.cursorColumn, column);
            break;
        case Move::Rewrite:
            for (int c = encoder.cursorColumn; c < column; ++c) {
                appendGlyph(encoder, out, encoder.shown[index(c, row)].glyph);
            }
            break;
        case Move::Vertical:
            appendRelative(out, std::abs(row - encoder.cursorRow), row > encoder.cursorRow ? 'B' : 'A');
            appendHorizontal(out, encoder.cursorColumn, column);
            break;
    }
    encoder.cursorColumn = column;
    encoder.cursorRow = row;
}

// --- Colours.

void appendColor(const ScreenEncoder& encoder, std::string& out, int consoleColor, bool background) {
    if (encoder.options.colorMode == ColorMode::TrueColor) {
        const Rgb& rgb = kConsolePalette[static_cast<std::size_t>(consoleColor)];
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, rgb.red);
        out += ';';
        appendNumber(out, rgb.green);
        out += ';';
        appendNumber(out, rgb.blue);
        return;
    }
    const int ansi = ansiColor(consoleColor);
    const int normalBase = background ? 40 : 30;
    const int brightBase = background ? 100 : 90;
    appendNumber(out, ansi < 8 ? normalBase + ansi : brightBase + ansi - 8);
}

// Only the half of the attribute that differs from the terminal's is sent.
void setPen(ScreenEncoder& encoder, int attribute, std::string& out) {
    if (encoder.pen == attribute) {
        return;
    }
    const bool foreground = encoder.pen < 0 || ((encoder.pen ^ attribute) & 0x0F) != 0;
    const bool background = encoder.pen < 0 || ((encoder.pen ^ attribute) & 0xF0) != 0;
    out += "\x1b[";
    if (foreground) {
        appendColor(encoder, out, attribute & 0x0F, false);
    }
    if (foreground && background) {
        out += ';';
    }
    if (background) {
        appendColor(encoder, out, (attribute >> 4) & 0x0F, true);
    }
    out += 'm';
    encoder.pen = attribute;
}

// Greedy word wrap to `width`; a word longer than a line is cut.
std::vector<std::string> wrapWords(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    const auto limit = static_cast<std::size_t>(width);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(line);
            line.clear();
        }
        while (word.size() > limit) {
            lines.emplace_back(word.substr(0, limit));
            word.remove_prefix(limit);
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

int ansiColor(int consoleColor) {
    const int blue = consoleColor & 1;
    const int green = consoleColor & 2;
    const int red = (consoleColor >> 2) & 1;
    const int bright = consoleColor & 8;
    return (blue << 2) | green | red | bright;
}

void configureEncoder(ScreenEncoder& encoder, const EncoderOptions& options) {
    encoder.options = options;
    for (int glyph = 0; glyph < 256; ++glyph) {
        const auto byte = static_cast<std::uint8_t>(glyph);
        Utf8Bytes& bytes = encoder.glyphBytes[byte];
        if (options.unicode && !(options.ambiguousWide && glyphHasAmbiguousWidth(byte))) {
            bytes = encodeUtf8(glyphToUnicode(byte));
        } else {
            bytes = Utf8Bytes{};
            bytes.bytes[0] = glyphToAscii(byte);
            bytes.length = 1;
        }
    }
    invalidateScreen(encoder);
}

void invalidateScreen(ScreenEncoder& encoder) {
    encoder.shownValid = false;
    encoder.cursorColumn = -1;
    encoder.cursorRow = -1;
    encoder.pen = -1;
}

void encodeFrame(ScreenEncoder& encoder, const ConsoleCells& cells, int rows, std::string& out) {
    rows = std::clamp(rows, 0, kConsoleRows);
    // Rows never sent hold stale cells in `shown`, so a frame that would show
    // them starts from a cleared screen.
    const bool full = !encoder.shownValid || rows != encoder.shownRows;
    if (full) {
        out += kBeginFrame;
        out += kClearScreen;
        encoder.pen = -1;
    }
    bool begun = full;
    for (int row = 0; row < rows; ++row) {
        if (!full && sameRow(cells, encoder.shown, row)) {
            continue;  // the common case: most rows of a frame are unchanged
        }
        for (int column = 0; column < kConsoleColumns; ++column) {
            const std::size_t at = index(column, row);
            const ConsoleCell cell = cells[at];
            if (!full && looksSame(cell, encoder.shown[at])) {
                encoder.shown[at] = cell;
                continue;
            }
            if (!begun) {
                out += kBeginFrame;
                begun = true;
            }
            moveCursor(encoder, column, row, out);
            setPen(encoder, cell.attribute, out);
            appendGlyph(encoder, out, cell.glyph);
            encoder.shown[at] = cell;
            // Past the last column the cursor stays put on some terminals and
            // moves on others (a pending wrap): it is no longer known.
            encoder.cursorColumn = column + 1 < kConsoleColumns ? column + 1 : -1;
        }
    }
    if (begun) {
        out += kEndFrame;
    }
    encoder.shownValid = true;
    encoder.shownRows = rows;
}

std::vector<std::string> sizeMessageLines(int columns, int rows) {
    std::string needed = "Strata needs a terminal of at least ";
    appendNumber(needed, kMinimumColumns);
    needed += " x ";
    appendNumber(needed, kMinimumRows);
    needed += '.';
    std::string now = "This one is ";
    appendNumber(now, columns);
    now += " x ";
    appendNumber(now, rows);
    now += '.';
    std::vector<std::string> lines;
    for (const std::string& sentence : {needed, now, std::string("Please make it larger.")}) {
        for (std::string& line : wrapWords(sentence, std::max(columns, 1))) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

void encodeSizeMessage(ScreenEncoder& encoder, int columns, int rows, std::string& out) {
    const std::vector<std::string> lines = sizeMessageLines(columns, rows);
    out += kBeginFrame;
    out += kClearScreen;
    const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (std::size_t line = 0; line < lines.size() && top + static_cast<int>(line) < rows; ++line) {
        const int width = static_cast<int>(lines[line].size());
        appendAbsolute(out, std::max(0, (columns - width) / 2), top + static_cast<int>(line));
        out += lines[line];
    }
    out += kEndFrame;
    invalidateScreen(encoder);
}

}  // namespace platform
