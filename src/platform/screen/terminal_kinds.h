// Terminal kinds: which of the encoder's ways a terminal can be trusted with, told by the environment it sets.
#pragma once

#include <functional>

#include "platform/screen/screen_encoder.h"

namespace platform {

// What the environment tells of the terminal the game runs in; null or
// empty: unset. Many terminals go by xterm's name in TERM and are told apart
// only by a variable they set themselves; nothing is asked of the terminal,
// since an answer it does not give would reach the shell as typed text.
struct TerminalEnvironment {
    const char* term = nullptr;            // TERM
    const char* tmux = nullptr;            // TMUX
    const char* sty = nullptr;             // STY, set by GNU screen
    const char* termProgram = nullptr;     // TERM_PROGRAM
    const char* kittyWindowId = nullptr;   // KITTY_WINDOW_ID
    const char* konsoleVersion = nullptr;  // KONSOLE_VERSION
    const char* vteVersion = nullptr;      // VTE_VERSION
    const char* alacritty = nullptr;       // the first set of ALACRITTY_WINDOW_ID, ALACRITTY_SOCKET, ALACRITTY_LOG
    const char* wtSession = nullptr;       // WT_SESSION, set by Windows Terminal
};

// The variables above as `variable` gives them by name (null: unset); the
// game's start-up passes std::getenv.
TerminalEnvironment terminalEnvironment(const std::function<const char*(const char* name)>& variable);

// The same options with what the environment tells of the terminal: which
// of its fills take the current background, and whether cells and rows may
// be moved (not under tmux or screen). A terminal the table does not know
// is trusted as xterm is where it goes by xterm's name, and with no fill
// otherwise.
EncoderOptions withTerminalKind(EncoderOptions options, const TerminalEnvironment& environment);

}  // namespace platform
