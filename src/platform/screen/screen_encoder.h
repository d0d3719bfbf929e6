// The model to terminal bytes: colours, glyphs, and the difference from what the terminal shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"

namespace platform {

inline constexpr std::size_t kConsoleCells = static_cast<std::size_t>(kConsoleColumns) * kConsoleRows;
using ConsoleCells = std::array<ConsoleCell, kConsoleCells>;  // row-major: row * 80 + column

// Synchronized output: the terminal shows a frame only once all of it arrived.
inline constexpr std::string_view kBeginFrame = "\x1b[?2026h";
inline constexpr std::string_view kEndFrame = "\x1b[?2026l";

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The 16 colours of the Windows console, indexed by an attribute's colour
// nibble: bit 1 blue, bit 2 green, bit 4 red, bit 8 intensity.
inline constexpr std::array<Rgb, 16> kConsolePalette{{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0x80},  // 1 dark blue
    {0x00, 0x80, 0x00},  // 2 dark green
    {0x00, 0x80, 0x80},  // 3 dark cyan
    {0x80, 0x00, 0x00},  // 4 dark red
    {0x80, 0x00, 0x80},  // 5 dark magenta
    {0x80, 0x80, 0x00},  // 6 dark yellow
    {0xC0, 0xC0, 0xC0},  // 7 light grey
    {0x80, 0x80, 0x80},  // 8 dark grey
    {0x00, 0x00, 0xFF},  // 9 blue
    {0x00, 0xFF, 0x00},  // 10 green
    {0x00, 0xFF, 0xFF},  // 11 cyan
    {0xFF, 0x00, 0x00},  // 12 red
    {0xFF, 0x00, 0xFF},  // 13 magenta
    {0xFF, 0xFF, 0x00},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// The ANSI colour (0..7, +8 when bright) of a console colour nibble: ANSI
// numbers red as bit 1 and blue as bit 4, the console the other way round.
int ansiColor(int consoleColor);

// Which of the terminal's fills take the current background (background
// colour erase), operation by operation: terminals differ in each. A fill
// not trusted takes the terminal's default colours, which the game never
// shows, so there the operation is not used for its blanks, and every cell
// it fills is written again.
struct Fills {
    bool erased = false;         // CSI n X, CSI K
    bool insertedCells = false;  // CSI n @
    bool deletedCells = false;   // CSI n P: the cells that come in at the row's end
    bool movedLines = false;     // CSI n L, CSI n M
};
inline constexpr Fills kEveryFill{true, true, true, true};
inline constexpr Fills kNoFill{};

struct EncoderOptions {
    ColorMode colorMode = ColorMode::Ansi16;
    bool unicode = true;
    Fills colouredFills;
    // Rows may be shifted in place (insert and delete characters) and bands of
    // rows moved (insert and delete lines). Off under tmux and screen, which
    // pass these on cheaply only for a pane as wide as the terminal.
    bool moveCells = true;
    // A line feed moves the cursor one row down in its column: true only while
    // the terminal's output post-processing is off (no newline to CR LF).
    bool lineFeedMoves = false;
    // The terminal draws East Asian ambiguous-width characters two columns
    // wide: those glyphs go as their narrow ASCII stand-ins, so that every
    // glyph still takes the one column the encoder counts on.
    bool ambiguousWide = false;
};

// A cell as the terminal shows it: glyph << 8 | attribute, a blank (glyph 0
// or a space) as a space on its background alone, since its foreground shows
// nowhere; kUnknownLook where the terminal's picture is not known.
using CellLook = std::uint32_t;
inline constexpr CellLook kUnknownLook = 0x10000;
using RowLooks = std::array<CellLook, kConsoleColumns>;
using ScreenLooks = std::array<RowLooks, kConsoleRows>;

// What the terminal is known to show, so a frame sends only the difference.
struct ScreenEncoder {
    EncoderOptions options;
    ScreenLooks shown{};         // what the terminal shows
    bool shownValid = false;     // false: the next frame redraws everything
    int shownRows = 0;           // rows 0 .. shownRows - 1 of `shown` are on the terminal; the rest are stale
    int cursorColumn = -1;       // where the terminal's cursor is; -1: not known
    int cursorRow = -1;
    int penForeground = -1;      // the colours of the terminal's SGR state; -1: not known
    int penBackground = -1;
    std::array<Utf8Bytes, 256> glyphBytes{};  // what each glyph byte is sent as
};

// Sets the options and forgets what the terminal shows.
void configureEncoder(ScreenEncoder& encoder, const EncoderOptions& options);
// The terminal's screen is no longer known (resize, resume, a message drawn):
// the next frame clears it and redraws every cell.
void invalidateScreen(ScreenEncoder& encoder);
// Appends the bytes that bring the terminal's rows 0 .. rows - 1 (at most
// kConsoleRows) from what they show to those rows of `cells`, as one
// synchronized frame; appends nothing when they are equal. Nothing is sent to
// a row past `rows`: a move there would land on the terminal's last row and
// overwrite it. A frame for another number of rows than the last redraws all.
void encodeFrame(ScreenEncoder& encoder, const ConsoleCells& cells, int rows, std::string& out);

}  // namespace platform
