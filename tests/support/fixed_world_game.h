// The real game with a known world, and what its screen must show for that world.
//
// The game seeds its world from the calendar second it starts in. Run under
// faketime at a fixed instant, it makes the world that seededWorld() makes
// for that instant's seconds since the epoch; where no faketime reaches (the
// Windows game under wine), the test learns the second from the progress
// lines instead. A test builds that world too, applies the changes its key
// presses should cause, and waits for the terminal to show exactly that:
// every viewport cell's colour, the player's glyph, and the side panel's text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/world.h"
#include "support/known_world.h"
#include "support/pty_session.h"
#include "support/vterm_screen.h"
#include "worldgen/generate.h"

namespace testing_support {

// The instant the fixed-world game starts at, as faketime reads it (the
// session sets TZ=UTC, so it is a UTC time).
inline constexpr const char* kFixedStartTime = "2026-01-02 03:04:05";
// The seed the game takes from that instant: its seconds since the epoch.
unsigned fixedStartSeed();
// Whether a `faketime` program is on PATH.
bool faketimeAvailable();

// The 16-colour form of a console colour (0..15) as the emulator holds it.
TermColor ansiOf(int consoleColor);

// How the terminal comes to show the game's console: through our own POSIX
// layer, or through wine's console host drawing a Windows program's buffer.
struct ConsoleRendering {
    // The game screen is the terminal's alternate screen; wine's console host
    // draws the game's buffer on the main screen instead.
    bool alternateScreen = true;
    // Light grey on black, the console's default attribute, shows in the
    // terminal's own default colours, as wine's console host draws it.
    bool greyOnBlackAsDefault = false;
};
inline constexpr ConsoleRendering kWineConsoleRendering{false, true};

// The 60 x 24 window for the player at (x, y): every cell in the background
// colour of the world's block there, the player's face on its cell and no
// other glyph.
::testing::AssertionResult viewportShows(const VtermScreen& screen, const World& world, int playerX, int playerY);

// What the side panel shows: health, one count per block kind, the selection.
struct PanelState {
    int health = 100;
    std::array<int, kBlockKinds> counts{};  // by block id; 0 (Air) is never shown
    int selected = 1;
};
// Every row of the panel (columns 60..79) and the bottom row where the terminal
// has one, light grey on black.
::testing::AssertionResult panelShows(const VtermScreen& screen, const PanelState& panel,
                                      const ConsoleRendering& rendering = {});

// The game in a pseudo-terminal with the state its screen must show. Tests
// change `world`, `playerX`, `playerY` and `panel` as their keys should, then
// wait for the screen to agree.
class FixedWorldGame {
public:
    // `binary`, the strata executable, run under faketime at kFixedStartTime:
    // its world is known from the start. Unless `sizeSaid`, the terminal
    // answers 0 x 0 when asked its size.
    explicit FixedWorldGame(const std::string& binary, int columns = 80, int rows = 25, bool sizeSaid = true);
    // The game `options` start, its console drawn as `rendering` says. Its
    // world is for the test to find and set before it waits for the screen.
    FixedWorldGame(const PtyOptions& options, const ConsoleRendering& rendering);

    PtySession& session() { return *session_; }
    const VtermScreen& screen() const { return session_->screen(); }
    const ConsoleRendering& rendering() const { return rendering_; }

    // Waits for the last progress line, then presses Enter and waits for the game screen.
    ::testing::AssertionResult passStartup(Millis timeout = Millis(10000));
    // True once the game screen is up (before its first frame is complete).
    bool gameScreenShown() const;
    // Waits until the viewport and the panel show the expected state.
    ::testing::AssertionResult waitForScreen(Millis timeout = Millis(5000));
    // Whether they show it now.
    ::testing::AssertionResult screenShows() const;

    std::unique_ptr<World> world;  // the world as the game should hold it now
    int playerX;
    int playerY;
    PanelState panel;

private:
    ConsoleRendering rendering_;
    std::unique_ptr<PtySession> session_;
};

}  // namespace testing_support
