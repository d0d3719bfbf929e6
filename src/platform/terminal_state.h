// State shared by the files of the terminal layer; not for the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/screen/screen_encoder.h"
#include "platform/screen/terminal_kinds.h"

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
// The modes of the game screen without the switch to it: sent again when the
// game goes on after a stop that never left its screen (SIGSTOP). Entering
// the alternate screen twice would save the game's cursor over the player's
// where a terminal keeps one saved cursor.
inline constexpr std::string_view kGameScreenModes = kEnterGameScreen.substr(std::string_view("\x1b[?1049h").size());
// Leaving it, ending with the main screen back and the cursor shown. CAN
// first ends any sequence a frame cut short by a signal left open.
inline constexpr std::string_view kLeaveGameScreen = "\x18\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?1049l\x1b[?25h";

// Asks how wide the terminal draws an ambiguous-width character: one such
// character (an arrow) in the top-left corner of the freshly entered game
// screen, a cursor position query after it, then the cell erased again. The
// answer's column is 2 where it took one column, 3 where it took two.
inline constexpr std::string_view kAmbiguousWidthProbe = "\x1b[H\u2190\x1b[6n\x1b[H\x1b[K";
inline constexpr int kAmbiguousWidthProbeMillis = 300;  // a terminal that never answers costs this, once

// Takes the first cursor position report (CSI row ; column R) out of `bytes`
// and gives its column; nothing when `bytes` holds no whole report. What
// was typed before and after it stays in `bytes`, in order.
std::optional<int> takeCursorReport(std::string& bytes);

// What the environment says about the terminal: COLORTERM for 24-bit colour,
// the first non-empty of LC_ALL, LC_CTYPE, LANG for UTF-8. Null means unset.
EncoderOptions optionsFromEnvironment(const char* colorTerm, const char* lcAll, const char* lcCtype,
                                      const char* lang);

// A terminal that speaks bytes (a POSIX terminal, or memory mode's queues):
// what it shows, how large it is, and the keys its bytes decode to.
struct ByteTerminal {
    EncoderOptions options;
    ScreenEncoder encoder;
    KeyDecoder keys;
    std::int64_t lastInputMillis = 0;  // when the decoder last got a byte
    std::int64_t stringBeganMillis = 0;  // when the decoder's terminal string, if any, began
    // The terminal's size as last seen; 0 when it does not say.
    int columns = kConsoleColumns;
    int rows = kConsoleRows;
    // The size the size message on screen was drawn for; -1: none shown.
    int messageColumns = -1;
    int messageRows = -1;
    std::string frame;  // the bytes of one present, kept to reuse its storage

    void configure(const EncoderOptions& newOptions);
    // What the terminal shows is no longer known: the next frame redraws all.
    void forgetScreen();
    bool tooSmall() const;
    // How many of the model's rows the terminal has room for: all of them
    // when it does not say, one fewer on an 80 x 24 terminal.
    int rowsShown() const;
    // Puts the bytes of the next present into `frame`: while the terminal is
    // too small, the size message (once for each size), otherwise what
    // changed. False while the terminal is too small.
    bool encodeNext(const ConsoleCells& cells);
    // Bytes read from the terminal at `now`, into the decoder. A terminal
    // string that has run its time ends first, so they are keys.
    void takeInput(std::string_view bytes, std::int64_t now);
    // A pending Escape (or any unfinished sequence) becomes final once it
    // waited long enough, or at once when no more bytes can follow. A
    // terminal string waits from its start, not from its last byte: the game
    // asks the terminal nothing, so one is only ever Alt+] (or Escape, then ])
    // with keys typed after it, and a held key must soon walk again.
    void settleEscape(bool noMoreBytes);
    // The same at `now`, a reading of monotonicMillis().
    void settleEscapeAt(std::int64_t now);
    // How long a read may wait at `now` for the rest of a pending sequence:
    // -1 (no limit) when none is pending, else what is left of the delay,
    // never less than 0.
    int escapeWaitMillis(std::int64_t now) const;
    // When the wait for the rest of the pending sequence began.
    std::int64_t pendingSinceMillis() const;
};

}  // namespace platform
