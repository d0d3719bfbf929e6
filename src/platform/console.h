// The console stand-in: what the game sees of the terminal.
//
// The game draws into an 80 x 25 model of a text console (a CP437 glyph and a
// Windows-style attribute per cell, a cursor, a current attribute) with the
// same calls it would make on a console; present() then brings the real
// terminal up to date. Key presses arrive as console key codes: printable
// characters as themselves, keys without a character as a prefix (224 or 0)
// followed by the key's own code.
//
// A memory mode replaces the terminal with byte queues, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 25;
inline constexpr int kDefaultAttribute = 7;  // light grey on black

// Attribute: low four bits foreground colour, next four bits background.
struct ConsoleCell {
    std::uint8_t glyph = ' ';
    std::uint8_t attribute = kDefaultAttribute;
};

// --- Drawing (into the model) ----------------------------------------------
void setCursorPosition(int column, int row);
void setTextAttribute(int attribute);
// Formatted printing to standard output. Before the game screen starts it
// goes to the ordinary screen; after, into the model at the cursor: a line end
// moves to column 0 of the next row, text past column 79 wraps, and printing
// below the last row scrolls. A %c of 0 prints glyph 0 (a blank cell).
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printText(std::string_view text);
// Blanks every cell in the current attribute and homes the cursor. No shell runs.
void clearScreen();

// --- Keys -------------------------------------------------------------------
// True when a key code is waiting; never blocks.
bool keyWaiting();
// The next key code. Presents the screen first, then blocks until a key comes.
int readKey();
// One character of buffered standard input for the start-up pause, before the
// game screen: returns after a whole line was typed, -1 at end of input.
int readStartupChar();

// --- Time -------------------------------------------------------------------
std::int64_t monotonicMillis();
void sleepMillis(int milliseconds);

// --- The real terminal ----------------------------------------------------
// Brings the terminal up to date with the model in one write. Nothing to do: no write.
void present();
// Exits with a clear message and status 2 unless standard input and output are terminals.
void requireTerminal();
// Raw input, alternate screen, hidden cursor; the model starts blank.
void startGameScreen();
// Leaves the terminal exactly as it was found. Safe to call more than once.
void stopGameScreen();

// --- Memory mode ------------------------------------------------------------
// Replaces the terminal with queues and resets the model (blank, cursor home,
// attribute 7, game screen not started). Input comes from pushInput; every
// byte the terminal would have received is kept for takeOutput.
void useMemoryTerminal();
void pushInput(std::string_view bytes);
std::string takeOutput();
ConsoleCell cellAt(int column, int row);
int cursorColumn();
int cursorRow();
int currentAttribute();
// The text of one model row, glyph bytes as they are (for assertions).
std::string rowText(int row);

}  // namespace platform
