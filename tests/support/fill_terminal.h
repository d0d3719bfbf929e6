// libvterm as terminals differ in what they fill cells with: the bytes of
// every insertion, deletion and erasure are fed with a foreground no cell of
// the game has, and without background colour erase with the default
// background too, so a picture that relied on a fill's colours shows wrong.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/screen/screen_encoder.h"
#include "support/vterm_screen.h"

namespace testing_support {

class FillTerminal {
public:
    FillTerminal(int columns, int rows, bool backgroundColorErase)
        : screen_(columns, rows), backgroundColorErase_(backgroundColorErase) {}

    void feed(std::string_view bytes);
    VtermScreen& screen() { return screen_; }

private:
    void trackColors(std::string_view parameters);

    VtermScreen screen_;
    bool backgroundColorErase_;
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

inline const std::vector<TerminalKind>& terminalKinds() {
    using platform::ColorMode;
    static const std::vector<TerminalKind> kinds = {
        {"Bce16", {ColorMode::Ansi16, true, true, true, false}},
        {"Bce24", {ColorMode::TrueColor, true, true, true, false}},
        {"NoBce16", {ColorMode::Ansi16, true, false, true, false}},
        {"NoBce24", {ColorMode::TrueColor, true, false, true, false}},
        {"Tmux16", {ColorMode::Ansi16, true, true, false, false}},
        {"LineFeeds16", {ColorMode::Ansi16, true, true, true, true}},
        {"NoBceLineFeeds24", {ColorMode::TrueColor, true, false, true, true}},
        {"TmuxLineFeeds16", {ColorMode::Ansi16, true, true, false, true}},
        {"Ascii16", {ColorMode::Ansi16, false, true, true, false}},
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
