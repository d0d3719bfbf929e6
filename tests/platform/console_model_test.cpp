// The console model: printing, wrapping, scrolling and clearing behave as on the console.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace {

using platform::cellAt;
using platform::cursorColumn;
using platform::cursorRow;
using platform::print;
using platform::rowText;
using platform::setCursorPosition;
using platform::setTextAttribute;

std::string blankRow() { return std::string(platform::kConsoleColumns, ' '); }

// A row's text: `text` from column `column`, blanks elsewhere.
std::string rowWith(int column, const std::string& text) {
    // Replacing as many blanks as the text has characters keeps the row at full width. The text
    // must fit: "xy" at column 78 ends exactly at column 79.
    std::string row = blankRow();
    row.replace(static_cast<std::size_t>(column), text.size(), text);
    return row;
}

class ConsoleModel : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useMemoryTerminal();
        platform::startGameScreen();
        // Throws away whatever starting the game screen wrote, so a test that looks at the output
        // sees only what it caused itself.
        platform::takeOutput();
    }
};

TEST_F(ConsoleModel, ALineEndGoesToColumnZeroOfTheNextRow) {
    // Starting at column 10 shows that a line feed also returns to column 0: "cd" lands at the
    // left edge and not under the end of "ab".
    setCursorPosition(10, 3);
    print("ab\ncd");
    EXPECT_EQ(rowText(3), rowWith(10, "ab"));
    EXPECT_EQ(rowText(4), rowWith(0, "cd"));
    EXPECT_EQ(cursorColumn(), 2);
    EXPECT_EQ(cursorRow(), 4);
}

TEST_F(ConsoleModel, TextPastColumn79WrapsToTheNextRow) {
    // 'x' and 'y' take columns 78 and 79, and 'z' goes to column 0 of row 4, which leaves the
    // cursor at column 1.
    setCursorPosition(78, 3);
    print("xyz");
    EXPECT_EQ(rowText(3), rowWith(78, "xy"));
    EXPECT_EQ(rowText(4), rowWith(0, "z"));
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 4);
}

TEST_F(ConsoleModel, PrintingBelowTheLastRowScrollsWithABlankRowInTheCurrentAttribute) {
    setTextAttribute(0x1E);
    setCursorPosition(0, 0);
    print("top");
    setCursorPosition(0, 1);
    print("second");
    setCursorPosition(0, 24);
    // The line feed on row 24 has no row to go to, so everything moves up by one: "top" is lost,
    // "second" reaches row 0 and "bottom" row 23.
    print("bottom\n");
    EXPECT_EQ(rowText(0), rowWith(0, "second"));
    EXPECT_EQ(rowText(23), rowWith(0, "bottom"));
    EXPECT_EQ(rowText(24), blankRow());
    // Nothing was printed at column 40 of this row, so the attribute there comes from the blank
    // row that the scroll brought in.
    EXPECT_EQ(cellAt(40, 24).attribute, 0x1E);
    EXPECT_EQ(cursorColumn(), 0);
    EXPECT_EQ(cursorRow(), 24);
}

TEST_F(ConsoleModel, FillingTheBottomRightCellScrolls) {
    // The cursor wraps as soon as the last column is filled, without waiting for another
    // character. One 'x' in the corner therefore scrolls the screen and ends up on row 23.
    setCursorPosition(79, 24);
    print("x");
    EXPECT_EQ(rowText(23), rowWith(79, "x"));
    EXPECT_EQ(rowText(24), blankRow());
    EXPECT_EQ(cursorRow(), 24);
    EXPECT_EQ(cursorColumn(), 0);
}

TEST_F(ConsoleModel, EachPrintedCellTakesTheCurrentAttribute) {
    setCursorPosition(5, 5);
    setTextAttribute(0xB8);
    print("%c", 2);
    setTextAttribute(0x0C);
    print("%d", 7);
    EXPECT_EQ(cellAt(5, 5).glyph, 2);
    EXPECT_EQ(cellAt(5, 5).attribute, 0xB8);
    EXPECT_EQ(cellAt(6, 5).glyph, '7');
    EXPECT_EQ(cellAt(6, 5).attribute, 0x0C);
    EXPECT_EQ(platform::currentAttribute(), 0x0C);
}

TEST_F(ConsoleModel, PercentCOfZeroPrintsGlyphZeroAndMovesOn) {
    setCursorPosition(0, 2);
    // A %c of 0 puts a zero byte inside the formatted text. Printing must go by the formatted
    // length, because stopping at the first zero byte would lose the 'a'.
    print("%c%c", 0, 'a');
    EXPECT_EQ(cellAt(0, 2).glyph, 0);
    EXPECT_EQ(cellAt(1, 2).glyph, 'a');
    EXPECT_EQ(cursorColumn(), 2);
}

TEST_F(ConsoleModel, ALongPrintWrapsAcrossRows) {
    const std::string text(300, 'q');  // longer than print's stack buffer
    setCursorPosition(0, 0);
    print("%s!", text.c_str());
    // 300 characters fill rows 0 to 2 with 80 each and leave 60 for row 3. The '!' then takes
    // column 60 and the cursor stops at 61.
    EXPECT_EQ(rowText(2), std::string(80, 'q'));
    EXPECT_EQ(rowText(3), rowWith(0, std::string(60, 'q') + "!"));
    EXPECT_EQ(cursorColumn(), 61);
    EXPECT_EQ(cursorRow(), 3);
}

TEST_F(ConsoleModel, ClearingBlanksEveryCellInTheCurrentAttributeAndHomesTheCursor) {
    setCursorPosition(20, 20);
    print("text");
    setTextAttribute(0x4F);
    platform::clearScreen();
    for (int row = 0; row < platform::kConsoleRows; ++row) {
        EXPECT_EQ(rowText(row), blankRow());
        // Using the row number as the column too samples a different column on each row.
        EXPECT_EQ(cellAt(row, row).attribute, 0x4F);
    }
    EXPECT_EQ(cursorColumn(), 0);
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(platform::takeOutput(), "") << "clearing runs nothing and writes nothing by itself";
}

TEST_F(ConsoleModel, ACursorPositionOutsideTheScreenIsRefused) {
    setCursorPosition(7, 8);
    // Each pair has just one coordinate out of range. The whole move must be refused: {80, 0} may
    // not move the cursor to row 0 although that row exists.
    for (const auto& [column, row] : {std::pair{80, 0}, {0, 25}, {-1, 3}, {3, -1}}) {
        setCursorPosition(column, row);
        EXPECT_EQ(cursorColumn(), 7);
        EXPECT_EQ(cursorRow(), 8);
    }
}

TEST(ConsoleStartUp, PrintsBeforeTheGameScreenGoToTheOrdinaryScreen) {
    platform::useMemoryTerminal();
    // Before startGameScreen the formatted text goes straight to the output, line feeds unchanged,
    // and the console model stays blank.
    print("GENERATING WORLD\n\nGenerating biome %d: ", 1);
    EXPECT_EQ(platform::takeOutput(), "GENERATING WORLD\n\nGenerating biome 1: ");
    EXPECT_EQ(rowText(0), blankRow());
}

TEST(ConsoleStartUp, TheStartUpReadTakesOnePushedByteAtATime) {
    platform::useMemoryTerminal();
    platform::pushInput("\n\x1b");
    EXPECT_EQ(platform::readStartupChar(), '\n');
    // Start-up reading gives raw bytes, so an Escape comes back at once as 0x1B. When the pushed
    // bytes run out, the result is -1.
    EXPECT_EQ(platform::readStartupChar(), 0x1B);
    EXPECT_EQ(platform::readStartupChar(), -1);
}

TEST(ConsoleStartUp, UsingTheMemoryTerminalResetsEverything) {
    platform::useMemoryTerminal();
    platform::startGameScreen();
    // From here to present, each step moves some state off its default: colour mode, glyph set,
    // size, attribute, cursor, cells, queued input and pending output. State added to the terminal
    // later belongs in this list and in the checks below.
    platform::setColorMode(platform::ColorMode::TrueColor);
    platform::setUnicode(false);
    platform::setTerminalSize(40, 10);
    setTextAttribute(0x2A);
    setCursorPosition(3, 4);
    print("%c", 2);
    platform::pushInput("abc");
    platform::present();

    platform::useMemoryTerminal();
    EXPECT_EQ(platform::takeOutput(), "");
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_EQ(rowText(4), blankRow());
    EXPECT_EQ(cellAt(3, 4).attribute, platform::kDefaultAttribute);
    EXPECT_EQ(platform::currentAttribute(), platform::kDefaultAttribute);
    EXPECT_EQ(cursorColumn(), 0);
    EXPECT_EQ(cursorRow(), 0);
    print("ordinary");
    EXPECT_EQ(platform::takeOutput(), "ordinary") << "the game screen is no longer up";

    // The defaults: 16 colours, UTF-8 glyphs, 80 x 25.
    platform::startGameScreen();
    setCursorPosition(0, 0);
    setTextAttribute(0x1F);
    print("%c", 2);
    // Drops the start-up output, so the string searched below holds only what present wrote.
    platform::takeOutput();
    platform::present();
    const std::string frame = platform::takeOutput();
    // Attribute 0x1F is bright white on blue, which 16-colour mode writes as 97;44. The glyph's
    // three UTF-8 bytes follow directly, which shows that both the colour mode and the Unicode
    // setting are back.
    EXPECT_NE(frame.find("\x1b[97;44m\xE2\x98\xBB"), std::string::npos) << "a full frame, 16 colours, U+263B";
    // 38;2 introduces a 24-bit foreground colour, so finding it would mean that the TrueColor
    // setting had survived.
    EXPECT_EQ(frame.find("38;2"), std::string::npos);
}

}  // namespace
