// libvterm as terminals differ in what they fill cells with: the bytes of
// every insertion, deletion and erasure are fed with a foreground no cell of
// the game has, and where the terminal does not colour that operation's fill
// (kitty's moved lines, Konsole's inserted characters, every fill without
// background colour erase) with the default background too, so a picture
// that relied on a fill's colours shows wrong.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/screen/screen_encoder.h"
#include "platform/screen/terminal_kinds.h"
#include "support/vterm_screen.h"

namespace testing_support {

class FillTerminal {
public:
    // `coloured`: the operations whose fills take the current background.
    FillTerminal(int columns, int rows, const platform::Fills& coloured) : screen_(columns, rows), coloured_(coloured) {}

    void feed(std::string_view bytes);
    VtermScreen& screen() { return screen_; }

private:
    void trackColors(std::string_view parameters);

    VtermScreen screen_;
    platform::Fills coloured_;
    std::string foreground_;  // the SGR parameters that set the current colours; empty: the default
    std::string background_;
    std::string pending_;     // an escape sequence cut by the end of a write
};

// The ways the encoder is set for the terminals it meets: colours, fills,
// under tmux, with line feeds as moves.
struct TerminalKind {
    const char* name;
    platform::EncoderOptions options;
};

// The options the terminal kinds' table gives the terminal that sets TERM
// and, where not null, one more variable of its own.
inline platform::EncoderOptions optionsOfTerminal(platform::ColorMode mode, const char* term,
                                                  const char* platform::TerminalEnvironment::*variable = nullptr) {
    platform::EncoderOptions options;
    options.colorMode = mode;
    platform::TerminalEnvironment environment;
    environment.term = term;
    if (variable != nullptr) {
        environment.*variable = "1";
    }
    return platform::withTerminalKind(options, environment);
}

inline const std::vector<TerminalKind>& terminalKinds() {
    using platform::ColorMode;
    using platform::kEveryFill;
    using platform::kNoFill;
    static const std::vector<TerminalKind> kinds = {
        {"Bce16", {ColorMode::Ansi16, true, kEveryFill, true, false}},
        {"Bce24", {ColorMode::TrueColor, true, kEveryFill, true, false}},
        {"NoBce16", {ColorMode::Ansi16, true, kNoFill, true, false}},
        {"NoBce24", {ColorMode::TrueColor, true, kNoFill, true, false}},
        {"Tmux16", {ColorMode::Ansi16, true, kEveryFill, false, false}},
        {"LineFeeds16", {ColorMode::Ansi16, true, kEveryFill, true, true}},
        {"NoBceLineFeeds24", {ColorMode::TrueColor, true, kNoFill, true, true}},
        {"TmuxLineFeeds16", {ColorMode::Ansi16, true, kEveryFill, false, true}},
        {"Ascii16", {ColorMode::Ansi16, false, kEveryFill, true, false}},
        {"Kitty16", optionsOfTerminal(ColorMode::Ansi16, "xterm-kitty")},
        {"Konsole24", optionsOfTerminal(ColorMode::TrueColor, "xterm-256color",
                                        &platform::TerminalEnvironment::konsoleVersion)},
    };
    return kinds;
}

// The kind of that name among terminalKinds().
inline const TerminalKind& kindNamed(std::string_view name) {
    for (const TerminalKind& kind : terminalKinds()) {
        if (kind.name == name) {
            return kind;
        }
    }
    throw std::invalid_argument(std::string(name));
}

// The emulator's rows 0 .. rows - 1 against the same rows of `cells`, as they
// look: a blank's foreground shows nowhere, so only its background counts.
::testing::AssertionResult showsCells(const VtermScreen& screen, const platform::ConsoleCells& cells, int rows,
                                      platform::ColorMode mode, bool unicode);

}  // namespace testing_support
