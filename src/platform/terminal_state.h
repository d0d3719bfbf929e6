// State shared by the files of the terminal layer; not for the game.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/screen_encoder.h"

namespace platform {

struct ConsoleModel {
    ConsoleCells cells{};  // row-major, see ConsoleCells
    int column = 0;
    int row = 0;
    int attribute = kDefaultAttribute;

    ConsoleCell& at(int c, int r) {
        return cells[static_cast<std::size_t>(r) * kConsoleColumns + static_cast<std::size_t>(c)];
    }
    void reset();
};

ConsoleModel& model();

// True once startGameScreen ran (and until stopGameScreen).
bool gameScreenActive();
// Text printed before the game screen: standard output, or the memory buffer.
void writeOrdinary(std::string_view text);
// Memory mode's output buffer itself, for benchmarks that measure frames
// without moving them out.
std::string& memoryOutputBuffer();

// Entering the game screen: alternate screen (which saves the cursor), cursor
// hidden, autowrap off so the bottom-right cell never scrolls.
inline constexpr std::string_view kEnterGameScreen = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Leaving it, ending with the main screen back and the cursor shown. CAN
// first ends any sequence a frame cut short by a signal left open.
inline constexpr std::string_view kLeaveGameScreen = "\x18\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?1049l\x1b[?25h";

// What the environment says about the terminal: COLORTERM for 24-bit colour,
// the first non-empty of LC_ALL, LC_CTYPE, LANG for UTF-8. Null means unset.
EncoderOptions optionsFromEnvironment(const char* colorTerm, const char* lcAll, const char* lcCtype,
                                      const char* lang);

// --- The real terminal's guard (terminal_guard.cpp) --------------------------
// Once: remembers the terminal's modes and installs the signal handlers, the
// exit hook and the wake-up pipe. Termination signals that were ignored when
// the game started (nohup) stay ignored.
void installTerminalGuard();
// Writes all of the bytes, waiting out interruptions and a non-blocking
// terminal's full buffer; false once the terminal is gone. Async-signal-safe.
bool writeAll(int descriptor, std::string_view bytes);
// Raw input (signals kept), then the game screen's modes.
void enterGameModes();
// Leaves the game screen's modes and restores the terminal's own. Async-signal-safe;
// does its work once per enterGameModes().
void restoreTerminal();
// Readable when a signal needs the main path's attention (resize, resume).
int wakeDescriptor();
void drainWakeups();
// Each is true once after its signal arrived.
bool takeResized();
bool takeResumed();

}  // namespace platform
