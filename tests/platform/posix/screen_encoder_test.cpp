// The encoder's moves of cells and rows: what an emulator shows after every
// frame, on every kind of terminal, and which sequences each kind is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/screen/screen_encoder.h"
#include "support/fill_terminal.h"
#include "support/scripted_play.h"

namespace {

using platform::ColorMode;
using platform::ConsoleCell;
using platform::ConsoleCells;
using platform::EncoderOptions;
using testing_support::FillTerminal;
using testing_support::kindNamed;
using testing_support::TerminalKind;
using testing_support::terminalKinds;

constexpr int kColumns = platform::kConsoleColumns;

ConsoleCell& at(ConsoleCells& cells, int column, int row) {
    return cells[static_cast<std::size_t>(row * kColumns + column)];
}

// The encoder and an emulator filling cells as its kind of terminal may, or
// as the fills given.
struct Session {
    explicit Session(const TerminalKind& kind, int shownRows = platform::kConsoleRows)
        : Session(kind, kind.options.colouredFills, shownRows) {}

    Session(const TerminalKind& kind, const platform::Fills& terminalFills, int shownRows = platform::kConsoleRows)
        : options(kind.options), rows(shownRows), terminal(kColumns, shownRows, terminalFills) {
        platform::configureEncoder(encoder, options);
    }

    std::string show(const ConsoleCells& cells) {
        std::string frame;
        platform::encodeFrame(encoder, cells, rows, frame);
        terminal.feed(frame);
        return frame;
    }

    ::testing::AssertionResult showsExactly(const ConsoleCells& cells) {
        return testing_support::showsCells(terminal.screen(), cells, rows, options.colorMode, options.unicode);
    }

    EncoderOptions options;
    int rows;
    platform::ScreenEncoder encoder;
    FillTerminal terminal;
};

// The control sequences of a frame by final byte, and its bare control bytes.
std::string finals(std::string_view bytes) {
    std::string found;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            at += 2;
            while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) {
                ++at;
            }
            if (at < bytes.size()) {
                found += bytes[at];
            }
        } else if (bytes[at] == '\x1b' && at + 1 < bytes.size() && (bytes[at + 1] == 'D' || bytes[at + 1] == 'M')) {
            found += bytes[++at] == 'D' ? "IND" : "RI";
        } else if (static_cast<unsigned char>(bytes[at]) < 0x20) {
            found += bytes[at] == '\n' ? "LF" : bytes[at] == '\b' ? "BS" : bytes[at] == '\r' ? "CR" : "?";
        }
    }
    return found;
}

TEST(FillTerminal, FillsTakeTheBackgroundOnlyWhereTheKindHasBackgroundColourErase) {
    for (const bool erase : {true, false}) {
        FillTerminal terminal(20, 3, erase ? platform::kEveryFill : platform::kNoFill);
        terminal.feed("\x1b[31;44mab\x1b[3X\x1b[Hxy");
        const testing_support::TermCell filled = terminal.screen().cell(2, 0);
        EXPECT_EQ(filled.background == testing_support::TermColor::indexed(4), erase);
        EXPECT_NE(filled.foreground, testing_support::TermColor::indexed(1)) << "a fill's foreground is not trusted";
        EXPECT_EQ(terminal.screen().cell(0, 0).foreground, testing_support::TermColor::indexed(1))
            << "the colours are back after the fill";
    }
}

TEST(FillTerminal, EachOperationsFillTakesTheBackgroundOnlyWhereThatOperationIsColoured) {
    using platform::Fills;
    const struct {
        const char* operation;
        const char* bytes;  // on a 20 x 3 screen, in blue
        int column;         // a cell the operation fills
        int row;
        bool Fills::*coloured;
    } cases[] = {
        {"ECH", "\x1b[2;3H\x1b[4X", 4, 1, &Fills::erased},
        {"EL", "\x1b[2;3H\x1b[K", 19, 1, &Fills::erased},
        {"ICH", "\x1b[2;3H\x1b[2@", 3, 1, &Fills::insertedCells},
        {"DCH", "\x1b[2;3H\x1b[2P", 19, 1, &Fills::deletedCells},
        {"IL", "\x1b[2;3H\x1b[L", 10, 1, &Fills::movedLines},
        {"DL", "\x1b[2;3H\x1b[M", 10, 2, &Fills::movedLines},
    };
    for (const auto& row : cases) {
        for (const bool coloured : {true, false}) {
            SCOPED_TRACE(std::string(row.operation) + (coloured ? " coloured" : " in the default colours"));
            Fills fills = platform::kEveryFill;
            fills.*row.coloured = coloured;
            FillTerminal terminal(20, 3, fills);
            terminal.feed("\x1b[32;44m");
            terminal.feed(row.bytes);
            EXPECT_EQ(terminal.screen().cell(row.column, row.row).background == testing_support::TermColor::indexed(4),
                      coloured);
        }
    }
}

// --- Scripted play on generated worlds, the bench's frames, on every kind of terminal.

// Every frame of one world's play, shown on every kind of terminal from a fresh screen.
void expectEveryFrameExactOnEveryKind(unsigned seed, const std::vector<testing_support::PlayedFrame>& play) {
    for (const TerminalKind& kind : terminalKinds()) {
        SCOPED_TRACE("world " + std::to_string(seed) + " on " + kind.name);
        Session session(kind);
        for (std::size_t frame = 0; frame < play.size(); ++frame) {
            if (!session.show(play[frame].screen).empty()) {
                ASSERT_TRUE(session.showsExactly(play[frame].screen)) << "frame " << frame;
            }
        }
    }
}

TEST(EncodingPlay, EveryFrameOfScriptedPlayShowsExactlyOnEveryKindOfTerminal) {
    for (const unsigned seed : testing_support::kScriptSeeds) {
        expectEveryFrameExactOnEveryKind(seed, testing_support::playScript(seed, 1400));
    }
}

// Jumps and falls move the view a row at a time, where bands of rows are moved.
TEST(EncodingPlay, EveryFrameOfJumpingAndFallingShowsExactlyOnEveryKindOfTerminal) {
    for (const unsigned seed : {testing_support::kScriptSeeds[0], testing_support::kScriptSeeds[1]}) {
        expectEveryFrameExactOnEveryKind(seed, testing_support::playScript(seed, 1400, testing_support::jumpingKeys));
    }
}

// A terminal that leaves one operation's fill uncoloured shows scripted play
// exactly when the encoder is set for it by the kinds' table, and wrongly
// when set as xterm, which trusts that fill: the imitation of the quirk bites.
TEST(EncodingPlay, ScriptedPlayIsExactInTerminalsThatLeaveSomeFillsUncolouredOnlyWhenSetForThem) {
    const struct {
        const char* terminal;
        platform::Fills coloured;  // what the terminal itself fills in colour
        const char* kind;          // the encoder set by the table for this terminal
        const char* control;       // the encoder set as xterm, in the same colours
    } cases[] = {
        {"kitty", {true, true, true, false}, "Kitty16", "Bce16"},
        {"Konsole", {true, false, true, true}, "Konsole24", "Bce24"},
    };
    const std::vector<testing_support::PlayedFrame> play =
        testing_support::playScript(testing_support::kScriptSeeds.front(), 400);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.terminal);
        Session session(kindNamed(row.kind), row.coloured);
        Session control(kindNamed(row.control), row.coloured);
        int wrongFrames = 0;
        int wrongControlFrames = 0;
        for (std::size_t frame = 0; frame < play.size(); ++frame) {
            session.show(play[frame].screen);
            const ::testing::AssertionResult exact = session.showsExactly(play[frame].screen);
            if (!exact && wrongFrames++ == 0) {
                ADD_FAILURE() << "frame " << frame << exact.message();
            }
            control.show(play[frame].screen);
            wrongControlFrames += control.showsExactly(play[frame].screen) ? 0 : 1;
        }
        EXPECT_EQ(wrongFrames, 0);
        EXPECT_GT(wrongControlFrames, 0) << "the xterm kind trusts the fill this terminal leaves uncoloured";
    }
}

// --- Random screens: a world of runs of colour seen through a window that
// moves up to five columns and rows at a time, with digs, and a panel of text
// beside it that changes at the same time.

class RandomScreens {
public:
    explicit RandomScreens(unsigned seed) : random_(seed) {
        for (std::size_t at = 0; at < world_.size();) {
            const auto attribute = static_cast<std::uint8_t>(pick(0, 255));
            const bool text = pick(0, 5) == 0;
            for (int run = pick(1, 14); run > 0 && at < world_.size(); --run, ++at) {
                world_[at] = ConsoleCell{static_cast<std::uint8_t>(text ? pick(0, 255) : pick(0, 3) == 0 ? ' ' : 0),
                                         attribute};
            }
        }
        for (std::string& line : panel_) {
            line = randomText();
        }
    }

    ConsoleCells next() {
        if (pick(0, 2) != 0) {
            left_ = std::clamp(left_ + pick(-kMostShift, kMostShift), 0, kWorldColumns - kViewColumns);
        }
        if (pick(0, 2) == 0) {
            top_ = std::clamp(top_ + pick(-kMostShift, kMostShift), 0, kWorldRows - platform::kConsoleRows);
        }
        for (int digs = pick(0, 3); digs > 0; --digs) {
            world_[static_cast<std::size_t>(pick(0, static_cast<int>(world_.size()) - 1))] =
                ConsoleCell{0, static_cast<std::uint8_t>(pick(0, 15) << 4)};
        }
        for (int changes = pick(0, 3); changes > 0; --changes) {
            panel_[static_cast<std::size_t>(pick(0, platform::kConsoleRows - 1))] = randomText();
        }
        panelAttribute_ = pick(0, 20) == 0 ? static_cast<std::uint8_t>(pick(0, 255)) : panelAttribute_;
        ConsoleCells cells{};
        for (int row = 0; row < platform::kConsoleRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                if (column < kViewColumns) {
                    at(cells, column, row) =
                        world_[static_cast<std::size_t>((top_ + row) * kWorldColumns + left_ + column)];
                } else {
                    const std::string& line = panel_[static_cast<std::size_t>(row)];
                    const auto offset = static_cast<std::size_t>(column - kViewColumns);
                    at(cells, column, row) =
                        ConsoleCell{static_cast<std::uint8_t>(offset < line.size() ? line[offset] : ' '), panelAttribute_};
                }
            }
        }
        return cells;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    static constexpr int kWorldColumns = 200;
    static constexpr int kWorldRows = 80;
    static constexpr int kViewColumns = 60;
    static constexpr int kMostShift = 5;

    std::string randomText() {
        std::string text(static_cast<std::size_t>(pick(0, 20)), ' ');
        for (char& character : text) {
            character = static_cast<char>(pick(0, 3) == 0 ? ' ' : pick('0', 'z'));
        }
        return text;
    }

    std::mt19937 random_;
    std::array<ConsoleCell, static_cast<std::size_t>(kWorldColumns) * kWorldRows> world_{};
    std::array<std::string, platform::kConsoleRows> panel_;
    std::uint8_t panelAttribute_ = 7;
    int left_ = 70;
    int top_ = 30;
};

TEST(EncodingRandomScreens, ThousandsOfFramesThatShiftAndScrollShowExactlyOnEveryKindOfTerminal) {
    for (const TerminalKind& kind : terminalKinds()) {
        for (const int rows : {platform::kConsoleRows - 1, platform::kConsoleRows}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(rows) + " rows");
            RandomScreens screens(static_cast<unsigned>(rows));
            Session session(kind, rows);
            for (int frame = 0; frame < 600; ++frame) {
                const ConsoleCells cells = screens.next();
                const std::string bytes = session.show(cells);
                ASSERT_TRUE(session.showsExactly(cells)) << "frame " << frame << ": " << finals(bytes);
            }
        }
    }
}

// --- What each kind of terminal is sent.

// Hills of sky, grass, dirt and stone, seen from (left, top), with a panel of text.
ConsoleCells landscape(int left, int top) {
    ConsoleCells cells{};
    for (int row = 0; row < platform::kConsoleRows; ++row) {
        for (int column = 0; column < 60; ++column) {
            const int x = left + column;
            const int depth = top + row - (10 + static_cast<int>(std::lround(4.0 * std::sin(x * 0.2))));
            const int background = depth < 0 ? 11 : depth == 0 ? 10 : depth < 4 ? 6 : 8;
            at(cells, column, row) = ConsoleCell{0, static_cast<std::uint8_t>(background << 4)};
        }
        const std::string text = " Kind " + std::to_string(row) + " x" + std::to_string(row * 7);
        for (int column = 60; column < kColumns; ++column) {
            const auto offset = static_cast<std::size_t>(column - 60);
            at(cells, column, row) = ConsoleCell{static_cast<std::uint8_t>(offset < text.size() ? text[offset] : ' '), 7};
        }
    }
    at(cells, 30, 12) = ConsoleCell{2, 0xBF};
    return cells;
}

TEST(EncodingMoves, AScrolledViewIsShiftedOrMovedInPlaceExceptUnderTmux) {
    const struct {
        const char* kind;
        int left;
        int top;
        const char* sent;    // final bytes the frame must have
        const char* absent;  // and must not
    } cases[] = {
        {"Bce16", 101, 0, "P@", "ML"},  // walking right: each row's cells move left
        {"Bce16", 99, 0, "P@", "ML"},
        {"NoBce16", 101, 0, "P@", "ML"},
        {"Bce16", 100, 1, "ML", ""},    // falling: the band of rows moves up
        {"Bce16", 100, -1, "ML", ""},
        {"Bce24", 100, 2, "ML", ""},
        {"Tmux16", 101, 0, "", "P@ML"},
        {"Tmux16", 100, 1, "", "P@ML"},
    };
    for (const auto& scroll : cases) {
        SCOPED_TRACE(std::string(scroll.kind) + " to " + std::to_string(scroll.left) + ", " + std::to_string(scroll.top));
        Session session(kindNamed(scroll.kind));
        session.show(landscape(100, 0));
        const ConsoleCells moved = landscape(scroll.left, scroll.top);
        const std::string sent = finals(session.show(moved));
        for (const char* final = scroll.sent; *final != '\0'; ++final) {
            EXPECT_NE(sent.find(*final), std::string::npos) << *final << " in " << sent;
        }
        for (const char* final = scroll.absent; *final != '\0'; ++final) {
            EXPECT_EQ(sent.find(*final), std::string::npos) << *final << " in " << sent;
        }
        EXPECT_TRUE(session.showsExactly(moved));
    }
}

TEST(EncodingMoves, AWalkingFrameCostsLessThanHalfOfWritingEachChangedCell) {
    for (const char* kind : {"Bce16", "Bce24"}) {
        SCOPED_TRACE(kind);
        Session moving(kindNamed(kind));
        Session perCell(kindNamed("Tmux16"));
        perCell.encoder.options.colorMode = moving.options.colorMode;
        moving.show(landscape(100, 0));
        perCell.show(landscape(100, 0));
        const std::size_t shifted = moving.show(landscape(101, 0)).size();
        const std::size_t written = perCell.show(landscape(101, 0)).size();
        EXPECT_LT(2 * shifted, written);
    }
}

TEST(EncodingBlanks, ABlankIsSentAsItsBackgroundAloneAndARunOfThemErased) {
    ConsoleCells text{};
    for (ConsoleCell& cell : text) {
        cell = ConsoleCell{'A', 0x1E};  // yellow on blue
    }
    const struct {
        const char* kind;
        int first;
        int count;
        const char* frame;
    } cases[] = {
        {"Bce16", 10, 1, "\x1b[5;11H\x1b[106m \x1b[?2026l"},
        {"NoBce16", 10, 1, "\x1b[5;11H\x1b[106m \x1b[?2026l"},
        {"Bce16", 10, 20, "\x1b[5;11H\x1b[106m\x1b[20X\x1b[?2026l"},
        {"Bce16", 10, 70, "\x1b[5;11H\x1b[106m\x1b[K\x1b[?2026l"},
        {"NoBce16", 10, 4, "\x1b[5;11H\x1b[106m    \x1b[?2026l"},
    };
    for (const auto& blanks : cases) {
        SCOPED_TRACE(std::string(blanks.kind) + ", " + std::to_string(blanks.count) + " blanks");
        Session session(kindNamed(blanks.kind));
        session.show(text);
        session.encoder.cursorColumn = -1;  // from nowhere in particular
        session.encoder.cursorRow = -1;
        ConsoleCells dug = text;
        for (int column = blanks.first; column < blanks.first + blanks.count; ++column) {
            at(dug, column, 4) = ConsoleCell{0, 0xB0};  // black on cyan: the foreground shows nowhere
        }
        EXPECT_EQ(session.show(dug), std::string(platform::kBeginFrame) + blanks.frame);
        EXPECT_TRUE(session.showsExactly(dug));
    }
}

TEST(EncodingMoves, ShortMovesAreBackspacesColumnsCarriageReturnsIndexesAndLineFeedsOnlyWhenAllowed) {
    const ConsoleCells blank{};
    const struct {
        const char* kind;
        int fromColumn;  // where the cursor is; -1: not known
        int fromRow;
        std::vector<std::pair<int, int>> cells;  // the cells changed
        const char* sent;
    } cases[] = {
        {"Bce16", -1, 3, {{0, 3}}, "CRm"},  // the row known, the column not
        {"Bce16", -1, 3, {{70, 3}}, "Gm"},
        {"Bce16", 50, 3, {{48, 3}}, "BSBSm"},
        {"Bce16", 40, 3, {{40, 4}}, "INDm"},  // a row down: ESC D, a byte shorter than CSI B
        {"Bce16", 40, 4, {{40, 3}}, "RIm"},   // a row up: ESC M
        {"Bce16", 40, 3, {{40, 5}}, "Bm"},
        {"Bce16", 40, 5, {{40, 3}}, "Am"},
        {"LineFeeds16", 40, 3, {{40, 4}}, "LFm"},
        {"LineFeeds16", 40, 3, {{40, 5}}, "LFLFm"},
        {"Bce16", -1, -1, {{40, 3}, {41, 3}, {43, 3}}, "HmmCm"},
        {"Bce16", -1, -1, {{40, 3}, {40, 4}}, "HmINDBSm"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(std::string(step.kind) + " to " + step.sent);
        Session session(kindNamed(step.kind));
        session.show(blank);
        ConsoleCells next = blank;
        int letter = 0;
        for (const auto& [column, row] : step.cells) {
            at(next, column, row) =
                ConsoleCell{static_cast<std::uint8_t>('a' + letter), static_cast<std::uint8_t>(0x10 + letter)};
            ++letter;
        }
        session.encoder.cursorColumn = step.fromColumn;
        session.encoder.cursorRow = step.fromRow;
        if (step.fromRow >= 0) {  // the emulator's cursor where the encoder takes it to be
            const int column = step.fromColumn >= 0 ? step.fromColumn : 17;
            session.terminal.feed("\x1b[" + std::to_string(step.fromRow + 1) + ";" + std::to_string(column + 1) + "H");
        }
        const std::string sent = finals(session.show(next));
        EXPECT_EQ(sent.substr(1, sent.size() - 2), step.sent);  // without the frame's begin and end
        EXPECT_TRUE(session.showsExactly(next));
    }
}

}  // namespace

namespace {

// Cells of two colours strewn down a column, the colours alternating row by
// row: sent row after row, every cell would need its colours set again.
TEST(EncodingOrder, CellsOfOneColourGoTogetherSoEachColourIsSetOnce) {
    for (const char* kind : {"Bce24", "Bce16", "NoBce24", "Tmux16", "LineFeeds16"}) {
        SCOPED_TRACE(kind);
        Session session(kindNamed(kind));
        ConsoleCells cells{};
        session.show(cells);
        for (int row = 2; row < 12; ++row) {
            at(cells, 10 + row % 3, row) = ConsoleCell{'#', static_cast<std::uint8_t>(row % 2 == 0 ? 0x1E : 0x4A)};
        }
        const std::string sent = finals(session.show(cells));
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 'm'), 2) << sent;
        EXPECT_TRUE(session.showsExactly(cells));
    }
}

}  // namespace
