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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 25;
inline constexpr int kDefaultAttribute = 7;  // light grey on black
// The smallest terminal or window the game plays in. Play never draws on the
// model's last row, so the common 80 x 24 default is enough: it shows rows 0
// to 23, and the last row is never sent.
inline constexpr int kMinimumColumns = kConsoleColumns;
inline constexpr int kMinimumRows = kConsoleRows - 1;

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
// below the last row scrolls; "\r" returns to column 0. A %c of 0 prints
// glyph 0 (a blank cell); every other byte, control codes included, is a
// glyph (2 the face, 24..27 the arrows), so the screen never shifts.
#if defined(__GNUC__) || defined(__clang__)
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
void print(const char* format, ...);
#endif
void printText(std::string_view text);
// Blanks every cell in the current attribute and homes the cursor. No shell runs.
void clearScreen();

// --- Keys -------------------------------------------------------------------
// Codes as a console gives them: printable characters as themselves, Enter
// 13, Backspace 8, a lone Escape 27; the arrows as 224 then 72 up, 80 down,
// 75 left, 77 right; Home, End, Page Up, Page Down, Insert, Delete as 224
// then 71, 79, 73, 81, 82, 83; F1..F10 as 0 then 59..68.
// Every other escape sequence is swallowed whole. A typed non-ASCII
// character is its code page 437 code (128..255), or nothing.
// True when a key code is waiting; never blocks.
bool keyWaiting();
// The next key code. Presents the screen first, then blocks until a key
// comes (without spinning). At the end of input (the terminal hung up) the
// program restores the terminal and exits with status 0.
int readKey();
// One character of buffered standard input for the start-up pause, before the
// game screen: returns after a whole line was typed, -1 at end of input.
int readStartupChar();
// The key codes decoded and not yet read, oldest first; and the same put
// back, as a game that goes on from a snapshot has them.
std::vector<int> pendingKeyCodes();
void queueKeyCodes(const std::vector<int>& codes);

// --- Time -------------------------------------------------------------------
// Milliseconds of a steady clock (not processor time, not the calendar).
std::int64_t monotonicMillis();
// Sleeps that long; 0 or less returns at once.
void sleepMillis(int milliseconds);

// --- The real terminal ----------------------------------------------------
// Brings the terminal up to date with the model in one write: only the cells
// that changed. Nothing changed: no write. The first call, and the first
// after a resize or a resume from Ctrl+Z, redraws everything. A terminal of
// 24 rows shows the model's rows 0 to 23 and is never sent the last one.
// While the terminal is smaller than 80 x 24 it shows what size is needed
// instead, and waits there until the terminal is large enough (memory mode:
// shows it once and returns).
void present();
// Exits with a clear message and status 2 unless standard input and output
// are terminals that can move the cursor (TERM=dumb cannot).
void requireTerminal();
// Raw input, alternate screen, hidden cursor, autowrap off; the model starts
// blank. From here on print() draws into the model. Whatever ends the
// process (exit, a signal, a crash) leaves the terminal as it was found.
void startGameScreen();
// Leaves the terminal exactly as it was found. Safe to call more than once.
void stopGameScreen();

// How colours reach the terminal: the 16 ANSI colours (as the terminal's
// theme paints them), or the console's own palette in 24-bit colour.
enum class ColorMode { Ansi16, TrueColor };
// startGameScreen() picks these from the environment (COLORTERM truecolor or
// 24bit; a UTF-8 locale in LC_ALL, LC_CTYPE or LANG); tests and benchmarks
// set them. Either change redraws everything on the next present().
void setColorMode(ColorMode mode);
// true: glyphs as their Unicode characters in UTF-8; false: ASCII stand-ins.
void setUnicode(bool unicode);

// --- Memory mode ------------------------------------------------------------
// Replaces the terminal with queues and resets everything, so each test
// starts alike: the model blank (spaces in attribute 7), cursor home,
// attribute 7, game screen not started, no input, no output, ColorMode::Ansi16,
// Unicode glyphs, a terminal of 80 x 25. Input comes from pushInput through
// the same key decoder as a real terminal's; every byte the terminal would
// have received (start-up text, screen modes, present()'s frames) is kept for
// takeOutput. Memory mode never blocks: keyWaiting() and readKey() take the
// pushed bytes as all there is (a lone Escape at the end is Escape), readKey()
// returns -1 when no key is left, readStartupChar() takes one pushed byte as
// it is (-1 when none is left).
void useMemoryTerminal();
void pushInput(std::string_view bytes);
// Called in every readKey(), once the pushed bytes are decoded and before a
// code is taken: a test's stand-in for what may happen while a real terminal
// waits there (the page saving the game on the death screen). Empty: none;
// useMemoryTerminal() clears it.
void onMemoryKeyWait(std::function<void()> wait);
std::string takeOutput();
// Memory mode: the size the terminal reports; a change is a resize.
void setTerminalSize(int columns, int rows);
ConsoleCell cellAt(int column, int row);
int cursorColumn();
int cursorRow();
int currentAttribute();
// The text of one model row, glyph bytes as they are (for assertions).
std::string rowText(int row);

}  // namespace platform
