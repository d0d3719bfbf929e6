// The emulator's screen as an SVG picture, in the classic console palette, for the README.
#pragma once

#include <string>

#include "support/vterm_screen.h"

namespace testing_support {

// Each cell a rectangle of its background colour with its glyph in its
// foreground colour, in a monospace font. The 16 ANSI colours are drawn as
// the console palette's colours (not as some terminal theme's), 24-bit
// colours as they are, the terminal's defaults as light grey on black.
std::string screenSvg(const VtermScreen& screen);

}  // namespace testing_support
