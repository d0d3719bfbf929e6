// Terminal kinds: the encoder's options a terminal is trusted with, by the names and variables it sets.
#include "platform/screen/terminal_kinds.h"

#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr Fills kAllButMovedLines{true, true, true, false};
constexpr Fills kAllButInsertedCells{true, false, true, true};

// A row of the table: how a terminal is known, and what it is trusted with.
struct TerminalKindRow {
    const char* name;
    const char* termPrefix;                      // TERM starts with this; null: never
    const char* TerminalEnvironment::*variable;  // set (not empty) by this terminal alone; null: none
    const char* program;                         // the TERM_PROGRAM it sets; null: none
    Fills fills;
    bool moveCells;
    bool multiplexer;  // decides alone: what runs outside it never sees our bytes
};

// Every fill was checked by drawing each operation with a coloured
// background and comparing the window, pixel for pixel, with a plain redraw;
// a fill a terminal does not colour is never trusted there.
constexpr TerminalKindRow kTerminalKinds[] = {
    // tmux keeps the background of the cells it fills itself; an insertion or
    // deletion in a pane narrower than the terminal becomes whole lines
    // redrawn, so the plain difference is cheaper.
    {"tmux", "tmux", &TerminalEnvironment::tmux, "tmux", kEveryFill, false, true},
    // GNU screen fills with the default colours unless its own bce option is
    // on, which we cannot see; its panes move cells as tmux's do.
    {"GNU screen", "screen", &TerminalEnvironment::sty, nullptr, kNoFill, false, true},
    // kitty brings inserted and deleted lines in with the default
    // background, in 16 colours and in 24-bit alike.
    {"kitty", "xterm-kitty", &TerminalEnvironment::kittyWindowId, nullptr, kAllButMovedLines, true, false},
    // Konsole goes by xterm's name, and brings inserted characters in with
    // the default background.
    {"Konsole", "konsole", &TerminalEnvironment::konsoleVersion, nullptr, kAllButInsertedCells, true, false},
    // The rest fill every operation as xterm does.
    {"VTE (GNOME Terminal, xfce4-terminal)", "vte", &TerminalEnvironment::vteVersion, nullptr, kEveryFill, true,
     false},
    {"Alacritty", "alacritty", &TerminalEnvironment::alacritty, nullptr, kEveryFill, true, false},
    {"foot", "foot", nullptr, nullptr, kEveryFill, true, false},
    {"rxvt-unicode", "rxvt", nullptr, nullptr, kEveryFill, true, false},
    {"st", "st-", nullptr, nullptr, kEveryFill, true, false},
    {"mlterm", "mlterm", nullptr, nullptr, kEveryFill, true, false},
    {"terminology", "terminology", nullptr, nullptr, kEveryFill, true, false},
    // Not checked here: by their documentation these colour every fill as
    // xterm does, as the game always trusted them to.
    {"WezTerm", "wezterm", nullptr, "WezTerm", kEveryFill, true, false},
    {"Windows Terminal", nullptr, &TerminalEnvironment::wtSession, nullptr, kEveryFill, true, false},
    {"iTerm2", nullptr, nullptr, "iTerm.app", kEveryFill, true, false},
    {"the Linux console", "linux", nullptr, nullptr, kEveryFill, true, false},
    // xterm, and the name most of the others go by: one that sets nothing of
    // its own is trusted as xterm is.
    {"xterm", "xterm", nullptr, nullptr, kEveryFill, true, false},
};

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

bool matches(const TerminalKindRow& row, const TerminalEnvironment& environment) {
    const std::string_view term = isSet(environment.term) ? environment.term : "";
    if (row.termPrefix != nullptr && term.substr(0, std::strlen(row.termPrefix)) == row.termPrefix) {
        return true;
    }
    if (row.variable != nullptr && isSet(environment.*row.variable)) {
        return true;
    }
    return row.program != nullptr && isSet(environment.termProgram) &&
           std::strcmp(environment.termProgram, row.program) == 0;
}

Fills bothTrust(const Fills& a, const Fills& b) {
    return Fills{a.erased && b.erased, a.insertedCells && b.insertedCells, a.deletedCells && b.deletedCells,
                 a.movedLines && b.movedLines};
}

}  // namespace

TerminalEnvironment terminalEnvironment(const std::function<const char*(const char* name)>& variable) {
    TerminalEnvironment environment;
    environment.term = variable("TERM");
    environment.tmux = variable("TMUX");
    environment.sty = variable("STY");
    environment.termProgram = variable("TERM_PROGRAM");
    environment.kittyWindowId = variable("KITTY_WINDOW_ID");
    environment.konsoleVersion = variable("KONSOLE_VERSION");
    environment.vteVersion = variable("VTE_VERSION");
    // Alacritty sets one or another of these as its versions and platforms go.
    for (const char* name : {"ALACRITTY_WINDOW_ID", "ALACRITTY_SOCKET", "ALACRITTY_LOG"}) {
        if (isSet(variable(name))) {
            environment.alacritty = variable(name);
            break;
        }
    }
    environment.wtSession = variable("WT_SESSION");
    return environment;
}

EncoderOptions withTerminalKind(EncoderOptions options, const TerminalEnvironment& environment) {
    for (const TerminalKindRow& row : kTerminalKinds) {
        if (row.multiplexer && matches(row, environment)) {
            options.colouredFills = row.fills;
            options.moveCells = row.moveCells;
            return options;
        }
    }
    // A terminal started from another inherits the other's variables, so
    // more than one row may match: a fill is trusted only where every one
    // of them trusts it. None: a terminal we cannot tell, trusted with no fill.
    bool known = false;
    Fills fills = kEveryFill;
    for (const TerminalKindRow& row : kTerminalKinds) {
        if (!row.multiplexer && matches(row, environment)) {
            known = true;
            fills = bothTrust(fills, row.fills);
        }
    }
    options.colouredFills = known ? fills : kNoFill;
    options.moveCells = true;
    return options;
}

}  // namespace platform
