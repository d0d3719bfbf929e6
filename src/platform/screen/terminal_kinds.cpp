// Terminal kinds: the encoder's options a terminal is trusted with, by the names and variables it sets.
#include "platform/screen/terminal_kinds.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace platform {

EncoderOptions withTerminalKind(EncoderOptions options, const char* term, const char* tmux, const char* sty) {
    const std::string_view name = term != nullptr ? term : "";
    const auto startsWith = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    const bool inTmux = (tmux != nullptr && *tmux != '\0') || startsWith("tmux");
    const bool inScreen = !inTmux && ((sty != nullptr && *sty != '\0') || startsWith("screen"));
    // Filled cells take the current background on xterm and the terminals
    // that go by its name (VTE's, Konsole, iTerm2, Windows Terminal,
    // xterm.js), the Linux console, VTE, kitty, Alacritty, foot and WezTerm;
    // on others we cannot tell, so no fill is trusted for its colour. tmux
    // keeps the background of the cells it fills itself; GNU screen fills
    // with the default colours unless its own bce option is on.
    static constexpr std::string_view kFillingFamilies[] = {"xterm", "linux", "vte", "kitty", "alacritty", "foot",
                                                            "wezterm"};
    const bool filling = std::any_of(std::begin(kFillingFamilies), std::end(kFillingFamilies), startsWith);
    options.colouredFills = inTmux || (!inScreen && filling);
    // tmux and screen turn an insertion or deletion in a pane narrower than
    // the terminal into whole lines redrawn: the plain difference is cheaper.
    options.moveCells = !inTmux && !inScreen;
    return options;
}

}  // namespace platform
