// The fixed-world game in a pseudo-terminal, and the screen its world must give.
#include "support/fixed_world_game.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "console/panel.h"
#include "console/viewport.h"
#include "platform/console.h"
#include "platform/screen/screen_encoder.h"
#include "support/seeded_world.h"

namespace testing_support {

namespace {

// viewportShows expects this glyph on the player's cell and a blank on every other viewport cell.
constexpr char32_t kPlayerFace = U'\u263B';

// The background sits in the attribute's high four bits: 0x2F gives (0x2F >> 4) & 0x0F = 2. The
// low four bits are dropped.
TermColor backgroundOf(int attribute) { return ansiOf((attribute >> 4) & 0x0F); }

// Light grey (foreground) or black (background) as the rendering shows them.
bool isDefaultColor(const TermColor& shown, int consoleColor, const ConsoleRendering& rendering) {
    // The explicit palette colour passes under either rendering; the terminal's own default passes
    // only where the rendering draws grey on black that way.
    return shown == ansiOf(consoleColor) || (rendering.greyOnBlackAsDefault && shown == TermColor{});
}

// The number is not padded: a blank reads U+20, the player's face U+263B.
std::string glyphName(char32_t glyph) {
    std::ostringstream name;
    name << "U+" << std::hex << std::uppercase << static_cast<unsigned>(glyph);
    return name.str();
}

// What the side panel's row shows, as a player reads it.
std::string panelRowText(int row, const PanelState& panel) {
    constexpr int kFirstInventoryRow = 6;  // block kind k on row k + 5
    if (row == 0) {
        return " Health: " + std::to_string(panel.health);
    }
    if (row == 2) {
        return " WASD - Move";
    }
    if (row == 3) {
        return " \u2191\u2193\u2190\u2192 - Blocks";  // up, down, left, right
    }
    if (row == 4) {
        return " QE - Inventory";
    }
    // Row 6 gives Stone and each row below it the next kind. Row 5 comes out one short of Stone
    // and row 1 lower still, so both fail the range check and end as blank rows.
    const int kind = row - kFirstInventoryRow + Stone;
    if (kind >= Stone && kind <= MobSpawner) {
        std::string line = " " + blockName(static_cast<BlockType>(kind)) + " x" +
                           std::to_string(panel.counts[static_cast<std::size_t>(kind)]);
        return kind == panel.selected ? line + " <" : line;
    }
    if (row == 22) {
        return std::string(" Strata ") + STRATA_VERSION;
    }
    if (row == 23) {
        return " Ctrl+C - Quit";
    }
    // No row's text is padded to the panel's width; panelShows compares it as it stands with what
    // spanText returns.
    return "";
}

}  // namespace

unsigned fixedStartSeed() {
    // Zeroed first, because strptime sets only the fields its format names.
    std::tm start{};
    const char* end = strptime(kFixedStartTime, "%Y-%m-%d %H:%M:%S", &start);
    // The whole string must match: text left over after the seconds is refused like a failed
    // parse.
    if (end == nullptr || *end != '\0') {
        std::abort();  // the constant above is malformed
    }
    // timegm reads the fields as UTC whatever zone the test runs in, matching the TZ=UTC given to
    // the game; mktime would shift the seed by the local offset. The constant gives 1767323045.
    return static_cast<unsigned>(timegm(&start));
}

bool faketimeAvailable() {
    // An unset PATH becomes an empty string, which yields no directories and so false. Empty
    // entries are skipped, not taken as the current directory.
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (!directory.empty() && access((directory + "/faketime").c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

TermColor ansiOf(int consoleColor) { return TermColor::indexed(platform::ansiColor(consoleColor)); }

::testing::AssertionResult viewportShows(const VtermScreen& screen, const World& world, int playerX, int playerY) {
    const ViewOrigin origin = viewOrigin(playerX, playerY);
    int wrong = 0;
    std::ostringstream first;
    for (int row = 0; row < kViewRows; ++row) {
        for (int column = 0; column < kViewColumns; ++column) {
            const int x = origin.left + column;
            // Screen rows count downwards while world rows count upwards, so the origin's top is
            // the highest row shown and row 5 is top - 5.
            const int y = origin.top - row;
            const auto block = static_cast<BlockType>(world.getBlock(x, y));
            const TermColor background = backgroundOf(blockColor(block));
            const char32_t glyph = x == playerX && y == playerY ? kPlayerFace : U' ';
            const TermCell cell = screen.cell(column, row);
            // The foreground is not compared, only background and glyph.
            if (cell.background == background && cell.glyph == glyph) {
                continue;
            }
            // Every mismatch is counted, but only the first is described, so a shifted picture
            // doesn't flood the report.
            if (wrong++ == 0) {
                first << "screen cell (" << column << ", " << row << "), world cell (" << x << ", " << y
                      << ") holding " << blockName(block) << ": shows " << glyphName(cell.glyph) << " on "
                      << describe(cell.background) << ", expected " << glyphName(glyph) << " on "
                      << describe(background);
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " viewport cells differ from the world with the player at ("
                                         << playerX << ", " << playerY << "); the first: " << first.str();
}

::testing::AssertionResult panelShows(const VtermScreen& screen, const PanelState& panel,
                                      const ConsoleRendering& rendering) {
    // 80 - 60 = 20 columns.
    const int panelWidth = platform::kConsoleColumns - kPanelColumn;
    for (int row = 0; row < kViewRows; ++row) {
        const std::string expected = panelRowText(row, panel);
        const std::string shown = screen.spanText(row, kPanelColumn, panelWidth);
        if (shown != expected) {
            return ::testing::AssertionFailure() << "panel row " << row << " shows \"" << shown << "\", expected \""
                                                 << expected << "\"";
        }
    }
    // The panel and the row below the viewport (on a terminal that has it)
    // hold text (or nothing) in light grey on black.
    const int rows = std::min(screen.rows(), platform::kConsoleRows);
    for (int row = 0; row < rows; ++row) {
        // Inside the viewport's rows only the panel's columns are checked, since the rest is
        // world; the row below is checked across its full width.
        const int firstColumn = row < kViewRows ? kPanelColumn : 0;
        for (int column = firstColumn; column < platform::kConsoleColumns; ++column) {
            const TermCell cell = screen.cell(column, row);
            // A blank's foreground can't be seen, so it is compared only where a glyph stands. The
            // default attribute serves as the foreground colour itself, because its background
            // bits are 0, black.
            if (!isDefaultColor(cell.background, 0, rendering) ||
                (cell.glyph != U' ' && !isDefaultColor(cell.foreground, platform::kDefaultAttribute, rendering))) {
                return ::testing::AssertionFailure()
                       << "cell (" << column << ", " << row << ") shows " << glyphName(cell.glyph) << " in "
                       << describe(cell.foreground) << " on " << describe(cell.background)
                       << ", expected light grey on black";
            }
        }
    }
    // The loop above checks colours only, so stray text here needs its own test. kViewRows is the
    // index of the row just under the viewport; a 24-row terminal has none and skips this.
    if (rows > kViewRows && !screen.rowText(kViewRows).empty()) {
        return ::testing::AssertionFailure() << "the bottom row shows \"" << screen.rowText(kViewRows) << "\"";
    }
    return ::testing::AssertionSuccess();
}

namespace {

PtyOptions underFixedClock(const std::string& binary, int columns, int rows, bool sizeSaid) {
    PtyOptions options;
    // The @ makes the faked clock start at the instant and run on; without it the game's time
    // would stand still.
    options.command = {"faketime", "-f", std::string("@") + kFixedStartTime, binary};
    options.columns = columns;
    options.rows = rows;
    options.sizeUnknown = !sizeSaid;
    // faketime reads the start time in the local zone, so this keeps the game's second equal to
    // fixedStartSeed().
    options.environment = {{"TZ", "UTC"}};
    return options;
}

}  // namespace

FixedWorldGame::FixedWorldGame(const std::string& binary, int columns, int rows, bool sizeSaid)
    : FixedWorldGame(underFixedClock(binary, columns, rows, sizeSaid), ConsoleRendering{}) {
    // Runs after the delegated constructor, which has already switched our own console to memory
    // and started the game.
    world = seededWorld(fixedStartSeed());
}

// `world` stays null here, and screenShows() fails until the test sets it.
FixedWorldGame::FixedWorldGame(const PtyOptions& options, const ConsoleRendering& rendering)
    : playerX(kPlayerStartColumn), playerY(kPlayerStartRow), rendering_(rendering) {
    platform::useMemoryTerminal();  // the progress lines of our own generation stay out of the test's output
    session_ = std::make_unique<PtySession>(options);
}

bool FixedWorldGame::gameScreenShown() const {
    if (rendering_.alternateScreen) {
        // Only the main-screen case has to look at text, as there the switch itself leaves no
        // other sign.
        return screen().altScreen();
    }
    // On the main screen: the panel's first line took the place of the progress lines.
    return screen().spanText(0, kPanelColumn, platform::kConsoleColumns - kPanelColumn).rfind(" Health: ", 0) == 0;
}

::testing::AssertionResult FixedWorldGame::passStartup(Millis timeout) {
    // Each of the two waits gets the full timeout, so a failing start can take up to twice as
    // long.
    if (!session_->waitFor([&] { return session_->screen().contains("Generating the underground..."); }, timeout)) {
        return ::testing::AssertionFailure() << "no progress lines; the terminal shows:\n" << screen().text();
    }
    session_->write("\r");
    if (!session_->waitFor([&] { return gameScreenShown(); }, timeout)) {
        return ::testing::AssertionFailure() << "no game screen; the terminal shows:\n" << screen().text();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FixedWorldGame::screenShows() const {
    // Guards the dereference below.
    if (world == nullptr) {
        return ::testing::AssertionFailure() << "the test has not set the game's world";
    }
    ::testing::AssertionResult viewport = viewportShows(screen(), *world, playerX, playerY);
    // The panel is compared only once the viewport agrees, so a failure names one of them, the
    // viewport first.
    return viewport ? panelShows(screen(), panel, rendering_) : viewport;
}

::testing::AssertionResult FixedWorldGame::waitForScreen(Millis timeout) {
    // The whole comparison runs again each time the session takes in output or a report, so frames
    // still half drawn just fail and are retried.
    if (session_->waitFor([&] { return static_cast<bool>(screenShows()); }, timeout)) {
        return ::testing::AssertionSuccess();
    }
    // The wait kept only true or false, so the comparison is repeated for its message. Nothing is
    // read in between, so it describes the same screen that failed.
    return screenShows() << "\nthe terminal shows:\n" << screen().text();
}

}  // namespace testing_support
