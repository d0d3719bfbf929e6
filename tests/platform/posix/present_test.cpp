// Presenting: what a real terminal emulator shows after each frame equals the model, cell by cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen/screen_encoder.h"
#include "support/fill_terminal.h"
#include "support/scripted_play.h"
#include "support/vterm_screen.h"

namespace {

using platform::ColorMode;
using testing_support::TermColor;
using testing_support::VtermScreen;

using testing_support::modelSnapshot;

// The emulator's rows 0 .. rows - 1 against the same rows of the model.
::testing::AssertionResult screenMatchesModelRows(const VtermScreen& screen, int rows, ColorMode mode, bool unicode) {
    // The model is read at the moment of the call, so the emulator must already have been fed the
    // latest frame, with no drawing in between.
    return testing_support::showsCells(screen, modelSnapshot(), rows, mode, unicode);
}

::testing::AssertionResult screenMatchesModel(const VtermScreen& screen, ColorMode mode, bool unicode) {
    return screenMatchesModelRows(screen, platform::kConsoleRows, mode, unicode);
}

// Bytes below 0x20 or 0x7F outside escape sequences, other than the cursor
// moves CR, backspace, index and reverse index.
std::string strayControls(std::string_view bytes) {
    // Collects the decimal value of each stray byte, followed by a space, so an empty result means
    // none was found. A line feed counts as stray and gives "10 ". An escape followed by something
    // other than [, D or M gives "27 ", and the bytes after it are then judged as ordinary ones.
    std::string stray;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0x1B && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            // Steps over ESC and [, then runs to the final byte, 0x40 to 0x7E, which the loop's
            // own ++at passes. In "\x1b[5;11HA" at goes from 0 to 2, stops at 6 on the H and goes
            // on at 7 with the A. A sequence cut off by the end of the bytes is not reported.
            at += 2;
            while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) {
                ++at;
            }
        } else if (byte == 0x1B && at + 1 < bytes.size() && (bytes[at + 1] == 'D' || bytes[at + 1] == 'M')) {
            ++at;  // index, reverse index: a row down or up
        } else if ((byte < 0x20 && byte != '\r' && byte != '\b') || byte == 0x7F) {
            stray += std::to_string(byte) + " ";
        }
    }
    return stray;
}

// --- Scenes drawn through the game's own calls.

// World columns' surface heights: rolling hills, as generated terrain looks.
int surfaceRow(int worldColumn) {
    // The two waves add up to at most 6 either way, so the surface stays within rows 6 to 18 and a
    // 24-row view has both air and stone in it. Column 0 gives 12, column 30 gives 14.
    return 12 + static_cast<int>(std::lround(4.0 * std::sin(worldColumn * 0.21) + 2.0 * std::sin(worldColumn * 0.07)));
}

void drawTerrain(int scroll) {
    // The rows are printed one after another from the top left corner, so the cursor has to start
    // there. Columns 60 to 79 and the model's last row are not written, which lets a panel drawn
    // earlier survive a new terrain.
    platform::setCursorPosition(0, 0);
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 60; ++column) {
            const int surface = surfaceRow(column + scroll);
            int attribute = 0xB0;  // air
            // The deepest layer is tested first, because the dirt test would also accept stone.
            // With the surface at row 12, row 12 is grass, 13 to 15 are dirt and 16 onwards stone.
            if (row > surface + 3) {
                attribute = 0x80;  // stone
            } else if (row > surface) {
                attribute = 0x60;  // dirt
            } else if (row == surface) {
                attribute = 0xA0;  // grass
            }
            const bool player = column == 30 && row == 12;
            // The high four bits are the background and the low four the foreground. The player
            // keeps the background it stands before: 0xB0 in air becomes 0xB8, foreground 8 on
            // background 11.
            platform::setTextAttribute(player ? attribute | 0x08 : attribute);
            platform::print("%c", player ? 2 : 0);
        }
        platform::print("\n");
    }
}

void drawPanel() {
    platform::setTextAttribute(7);
    platform::setCursorPosition(60, 0);
    platform::print(" Health: %d", 100);
    platform::setCursorPosition(60, 3);
    // Code page 437 has the up, down, left and right arrows at 24, 25, 27 and 26. These values lie
    // in the control range, so sent raw they would turn up in strayControls().
    platform::print(" %c%c%c%c - Blocks", 24, 25, 27, 26);
    for (int kind = 1; kind <= 15; ++kind) {
        platform::setCursorPosition(60, kind + 5);
        platform::print(" Kind %d x%d%s", kind, kind * 3, kind == 1 ? " <" : "");
    }
}

void drawEveryGlyphAndAttribute(int shift) {
    for (int value = 0; value < 256; ++value) {
        // Wraps at 80 columns: value 255 lands at column 15 of row 3. The cursor is placed anew
        // for each value, so one that print() acts on as a control, such as 10, the line break,
        // cannot displace the values after it.
        platform::setCursorPosition(value % 80, value / 80);
        // Glyph and attribute are the same number, wrapped to a byte: with shift 1, value 255
        // becomes 0. A different shift therefore changes both at once.
        platform::setTextAttribute((value + shift) & 0xFF);
        platform::print("%c", (value + shift) & 0xFF);
    }
}

// A few cells changed here and there: gaps of every length, row changes, the last column.
void editScattered(int round) {
    const int columns[] = {0, 1, 3, 6, 11, 20, 21, 40, 79};
    // Rounds 0 to 3 touch separate sets of rows: round 0 takes 0, 4 and so on to 24, round 1 takes
    // 1 to 21, round 2 takes 2 to 22. Of these, round 0 alone reaches the model's last row.
    for (int row = round; row < 25; row += 4) {
        for (const int column : columns) {
            platform::setCursorPosition(column, row);
            platform::setTextAttribute((column * 7 + row + round) & 0xFF);
            platform::print("%c", 'A' + (column + round) % 26);
        }
    }
}

void drawDeathScreen() {
    platform::setTextAttribute(7);
    platform::clearScreen();
    for (int line = 0; line < 10; ++line) {
        platform::print("\n");
    }
    platform::print("%26sYOU DIED\n\n", "");
    platform::print("%18sPress any key to respawn\n", "");
    // Counted from row 0, the function prints 10 + 2 + 1 + 20 = 33 line breaks. The last row is
    // 24, so the text moves up by 9 rows and the title printed on row 10 ends on row 1.
    for (int line = 0; line < 20; ++line) {
        platform::print("line %d\n", line);  // more lines than fit: the model scrolls
    }
}

using Step = void (*)();

// Step is a plain function pointer, so a step cannot carry state of its own. Whatever passes from
// one step to the next is in the platform's model, and the order of the steps is part of the case.
struct PresentCase {
    const char* name;
    std::vector<Step> steps;  // each step draws, then the frame is presented and compared
};

// The names become part of the test names, so they may hold letters and digits only and must
// differ from one another.
const PresentCase kPresentCases[] = {
    {"TerrainScrolling",
     {[] {
         // The panel is drawn in the first step alone and has to stay on screen while the terrain
         // beside it moves. The views shift by 1, 1 and then 45 columns, the last leaving just 15
         // of the 60 columns in common.
         drawTerrain(0);
         drawPanel();
     }, [] { drawTerrain(1); }, [] { drawTerrain(2); }, [] { drawTerrain(47); }}},
    {"EveryGlyphAndAttribute",
     {[] { drawEveryGlyphAndAttribute(0); }, [] { drawEveryGlyphAndAttribute(1); },
      [] { drawEveryGlyphAndAttribute(128); }}},
    {"ScatteredEdits",
     {[] { drawPanel(); }, [] { editScattered(0); }, [] { editScattered(1); }, [] { editScattered(2); }}},
    {"ClearScreens",
     {[] { drawTerrain(5); },
      [] {
          platform::setTextAttribute(0x1E);
          platform::clearScreen();
          platform::print("cleared in yellow on blue");
      },
      [] {
          platform::setTextAttribute(7);
          platform::clearScreen();
      }}},
    {"DeathScreenAndRespawn", {[] {
         drawTerrain(9);
         drawPanel();
     },
     drawDeathScreen, [] { drawTerrain(9); }}},
};

struct PresentParam {
    PresentCase presentCase;
    ColorMode mode;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of PresentParam. Without it a failing parameter would not be named by its case and colour mode.
void PrintTo(const PresentParam& param, std::ostream* out) {
    *out << param.presentCase.name << (param.mode == ColorMode::TrueColor ? " in 24-bit colour" : " in 16 colours");
}

class Presenting : public ::testing::TestWithParam<PresentParam> {
protected:
    void SetUp() override {
        // The memory terminal comes first so that the bytes of the calls after it can be
        // collected. Taking the output here also empties it, which leaves the test's first
        // takeOutput() with nothing but the first frame.
        platform::useMemoryTerminal();
        platform::setColorMode(GetParam().mode);
        platform::startGameScreen();
        screen_.feed(platform::takeOutput());
    }

    VtermScreen screen_{platform::kConsoleColumns, platform::kConsoleRows};
};

TEST_P(Presenting, TheEmulatorShowsTheModelAfterEveryFrame) {
    const ColorMode mode = GetParam().mode;
    int step = 0;
    // A frame holds changes to what the emulator already shows, so each one is fed to the same
    // screen in order. The comparison is an ASSERT because after one wrong frame the later ones
    // would be judged on a wrong picture.
    for (const Step draw : GetParam().presentCase.steps) {
        SCOPED_TRACE("after step " + std::to_string(step++));
        draw();
        platform::present();
        const std::string frame = platform::takeOutput();
        EXPECT_EQ(strayControls(frame), "");
        screen_.feed(frame);
        ASSERT_TRUE(screenMatchesModel(screen_, mode, true));
    }
    // Nothing has been drawn since the last frame, so a second present() must write no bytes at
    // all, not even the marks that open and close a frame.
    platform::present();
    EXPECT_EQ(platform::takeOutput(), "") << "nothing changed, nothing written";
}

std::vector<PresentParam> allPresentParams() {
    // Each case is copied in twice, once per colour mode, so the five cases give ten tests, such
    // as TerrainScrollingAnsi16 and TerrainScrollingTrueColor.
    std::vector<PresentParam> params;
    for (const PresentCase& presentCase : kPresentCases) {
        params.push_back({presentCase, ColorMode::Ansi16});
        params.push_back({presentCase, ColorMode::TrueColor});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Cases, Presenting, ::testing::ValuesIn(allPresentParams()),
                         [](const ::testing::TestParamInfo<PresentParam>& row) {
                             return std::string(row.param.presentCase.name) +
                                    (row.param.mode == ColorMode::TrueColor ? "TrueColor" : "Ansi16");
                         });

// The same frames through the encoder set for each kind of terminal, into an
// emulator that fills cells as that kind may.
TEST(PresentingInEveryTerminal, TheEmulatorShowsEveryCaseAfterEveryFrame) {
    for (const testing_support::TerminalKind& kind : testing_support::terminalKinds()) {
        for (const PresentCase& presentCase : kPresentCases) {
            SCOPED_TRACE(std::string(presentCase.name) + " on " + kind.name);
            platform::useMemoryTerminal();
            platform::startGameScreen();
            // The encoder works from what it has already sent, so it must live exactly as long as
            // the emulator it feeds. Both are new for each pair of kind and case, which makes the
            // first frame a whole one.
            platform::ScreenEncoder encoder;
            // The encoder and the emulator get their fills from the same kind.options. If they
            // differed, the encoder could count on a coloured fill that the emulator leaves in its
            // default colour.
            platform::configureEncoder(encoder, kind.options);
            testing_support::FillTerminal terminal(platform::kConsoleColumns, platform::kConsoleRows,
                                                   kind.options.colouredFills);
            terminal.feed(platform::takeOutput());
            int step = 0;
            for (const Step draw : presentCase.steps) {
                SCOPED_TRACE("after step " + std::to_string(step++));
                draw();
                std::string frame;
                // Calls the encoder directly instead of present(), so the options of this kind
                // apply and not those set for the platform. The model is still the one that the
                // steps draw into.
                platform::encodeFrame(encoder, modelSnapshot(), platform::kConsoleRows, frame);
                terminal.feed(frame);
                ASSERT_TRUE(testing_support::showsCells(terminal.screen(), modelSnapshot(), platform::kConsoleRows,
                                                        kind.options.colorMode, kind.options.unicode));
            }
        }
    }
}

class PresentingFrames : public ::testing::Test {
protected:
    // Most tests of this fixture compare in 16 colours and Unicode without setting either, so they
    // rely on these calls to leave both in force, even after a test that changed them.
    void SetUp() override {
        platform::useMemoryTerminal();
        platform::startGameScreen();
        // Kept as well as fed, so that a test can search the bytes or replay them into an emulator
        // of another size.
        enterOutput_ = platform::takeOutput();
        screen_.feed(enterOutput_);
    }
    // Keeps screen_ in step with what was written. A test that calls present() and takes the
    // output itself leaves screen_ behind, and its next frame must then be a whole redraw to
    // match.
    std::string presentFrame() {
        platform::present();
        std::string frame = platform::takeOutput();
        screen_.feed(frame);
        return frame;
    }

    std::string enterOutput_;
    VtermScreen screen_{platform::kConsoleColumns, platform::kConsoleRows};
};

TEST_F(PresentingFrames, TheGameScreenIsTheAlternateScreenWithoutCursorOrAutowrap) {
    EXPECT_NE(enterOutput_.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(enterOutput_.find("\x1b[?25l"), std::string::npos);
    // With autowrap off, a glyph after one in the bottom right corner cannot wrap and scroll the
    // screen, which would put the picture out of step with the model.
    EXPECT_NE(enterOutput_.find("\x1b[?7l"), std::string::npos);
    EXPECT_TRUE(screen_.altScreen());
    EXPECT_FALSE(screen_.cursorVisible());

    platform::stopGameScreen();
    const std::string leave = platform::takeOutput();
    screen_.feed(leave);
    EXPECT_FALSE(screen_.altScreen());
    EXPECT_TRUE(screen_.cursorVisible());
    EXPECT_NE(leave.find("\x1b[?7h"), std::string::npos) << "autowrap back on";
    EXPECT_NE(leave.find("\x1b[0m"), std::string::npos) << "colours back to the terminal's own";
}

TEST_F(PresentingFrames, TheFirstFrameIsWholeThenOnlyChangesAreSentInOneSynchronizedWrite) {
    drawTerrain(0);
    const std::string first = presentFrame();
    // rfind() with position 0 can match at the very start only, so this is a test for a prefix.
    EXPECT_EQ(first.rfind(platform::kBeginFrame, 0), 0u);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);

    platform::setCursorPosition(44, 20);
    platform::setTextAttribute(0x0C);
    platform::print("%c", 2);
    const std::string oneCell = presentFrame();
    EXPECT_EQ(oneCell.rfind(platform::kBeginFrame, 0), 0u);
    EXPECT_EQ(oneCell.substr(oneCell.size() - platform::kEndFrame.size()), platform::kEndFrame);
    EXPECT_EQ(oneCell.find("\x1b[2J"), std::string::npos);
    // An absolute move to this cell, "\x1b[21;45H", takes 8 bytes and U+263B takes 3 in UTF-8. Of
    // the 39 bytes allowed, that leaves 28 for the colours and the frame's two marks.
    EXPECT_LT(oneCell.size(), 40u) << "one changed cell is a move, a colour and a glyph";
    EXPECT_TRUE(screenMatchesModel(screen_, ColorMode::Ansi16, true));
}

TEST_F(PresentingFrames, GlyphZeroAndASpaceLookTheSameSoSwappingThemSendsNothing) {
    platform::setCursorPosition(0, 0);
    platform::print("%c", ' ');
    // This frame is whole and must go out first. After it the two contents differ in the glyph
    // number alone, so an empty second frame shows that the comparison goes by what is visible.
    presentFrame();
    platform::setCursorPosition(0, 0);
    platform::print("%c", 0);
    EXPECT_EQ(presentFrame(), "");
}

TEST_F(PresentingFrames, AResizeRedrawsEverythingWhateverTheTerminalShowedMeanwhile) {
    drawTerrain(3);
    drawPanel();
    presentFrame();
    // The text goes to the emulator alone, so neither the model nor the encoder knows of it. A
    // frame made of changes would leave it standing.
    screen_.feed("\x1b[0m\x1b[2Jgarbage left by the resize");  // the terminal lost its picture

    // The emulator already has this size, and the model has not changed either. The call itself
    // has to make the next frame a whole one.
    platform::setTerminalSize(80, 25);
    const std::string redraw = presentFrame();
    EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
    EXPECT_TRUE(screenMatchesModel(screen_, ColorMode::Ansi16, true));
}

TEST_F(PresentingFrames, ChangingTheColourModeRedrawsInTheNewColours) {
    drawTerrain(0);
    presentFrame();
    // No cell changes between the two frames, so the new mode alone must cause the redraw.
    platform::setColorMode(ColorMode::TrueColor);
    presentFrame();
    EXPECT_TRUE(screenMatchesModel(screen_, ColorMode::TrueColor, true));
    // The sky, the ground and the player in the console's own colours.
    EXPECT_EQ(screen_.cell(0, 0).background, TermColor::rgb(0x00, 0xFF, 0xFF));
    // The surface at column 0 is row 12, so row 23 is stone: attribute 0x80, background 8, which
    // is the grey expected here.
    EXPECT_EQ(screen_.cell(0, 23).background, TermColor::rgb(0x80, 0x80, 0x80));
    // The surface at column 30 is row 14, so the player at row 12 stands in air with attribute
    // 0xB8. Its foreground is 8, the same grey.
    EXPECT_EQ(screen_.cell(30, 12).foreground, TermColor::rgb(0x80, 0x80, 0x80));
    EXPECT_EQ(screen_.cell(30, 12).glyph, U'\u263B');
}

TEST_F(PresentingFrames, WithoutUtf8EveryGlyphIsAnAsciiStandIn) {
    platform::setUnicode(false);
    drawEveryGlyphAndAttribute(0);
    drawPanel();
    const std::string frame = presentFrame();
    for (const char byte : frame) {
        ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "a byte of UTF-8 reached an ASCII terminal";
    }
    EXPECT_EQ(strayControls(frame), "");
    EXPECT_TRUE(screenMatchesModel(screen_, ColorMode::Ansi16, false));
    // The panel's text starts with a space at column 60, so the arrows stand at 61 to 64. The
    // match also needs rowText() to leave out the blanks after the text.
    EXPECT_EQ(screen_.rowText(3).substr(60), " ^v<> - Blocks");
    EXPECT_EQ(screen_.cell(2, 0).glyph, U'@');
}

TEST_F(PresentingFrames, WhereAmbiguousWidthIsWideOnlyThoseGlyphsBecomeStandIns) {
    drawEveryGlyphAndAttribute(0);
    drawPanel();
    platform::ScreenEncoder encoder;
    platform::EncoderOptions options;
    // A terminal that draws such a glyph two cells wide would push the rest of the row out of
    // place, so the encoder must replace it by one that takes a single cell.
    options.ambiguousWide = true;
    platform::configureEncoder(encoder, options);
    std::string frame;
    platform::encodeFrame(encoder, modelSnapshot(), platform::kConsoleRows, frame);
    screen_.feed(frame);
    for (int row = 0; row < platform::kConsoleRows; ++row) {
        for (int column = 0; column < platform::kConsoleColumns; ++column) {
            // The expected glyph is worked out from the model's cell and not from the value first
            // drawn there, because the panel has overwritten part of the glyph table's first row.
            const std::uint8_t glyph = platform::cellAt(column, row).glyph;
            const char32_t expected = platform::glyphHasAmbiguousWidth(glyph)
                                          ? static_cast<char32_t>(platform::glyphToAscii(glyph))
                                          : platform::glyphToUnicode(glyph);
            EXPECT_EQ(screen_.cell(column, row).glyph, expected)
                << "glyph " << int{glyph} << " at (" << column << ", " << row << ")";
        }
    }
    const std::u32string legend = U"^v<>";
    for (int at = 0; at < 4; ++at) {
        EXPECT_EQ(screen_.cell(61 + at, 3).glyph, legend[static_cast<std::size_t>(at)]) << "arrow " << at;
    }
    EXPECT_EQ(screen_.cell(2, 0).glyph, U'\u263B') << "the player's face is narrow everywhere";
}

TEST_F(PresentingFrames, ATooSmallTerminalGetsTheSizeNeededOnceThenTheGameWhenLargeEnough) {
    drawTerrain(0);
    platform::setTerminalSize(60, 20);
    // Each size gets an emulator of its own, since screen_ stays at the model's size and is not
    // fed the notes.
    VtermScreen small(60, 20);
    platform::present();
    small.feed(platform::takeOutput());
    EXPECT_TRUE(small.contains("Strata needs a terminal of at least 80 x 24.")) << small.text();
    EXPECT_TRUE(small.contains("This one is 60 x 20.")) << small.text();
    const std::string centred = small.rowText(8);  // three lines, centred in 20 rows
    // Three lines in 20 rows start at row (20 - 3) / 2 = 8. The first is 44 characters long, so in
    // 60 columns it starts at column (60 - 44) / 2 = 8.
    EXPECT_EQ(centred.find_first_not_of(' '), (60 - std::string("Strata needs a terminal of at least 80 x 24.").size()) / 2);

    platform::present();
    EXPECT_EQ(platform::takeOutput(), "") << "the note stands until the size changes";

    platform::setTerminalSize(30, 10);  // narrower than the note: it wraps
    VtermScreen narrow(30, 10);
    platform::present();
    narrow.feed(platform::takeOutput());
    EXPECT_TRUE(narrow.contains("This one is 30 x 10.")) << narrow.text();
    // At 30 columns the sentence breaks before "least", so only a piece that fits on one row can
    // be looked for.
    EXPECT_TRUE(narrow.contains("least 80 x 24.")) << narrow.text();

    platform::setTerminalSize(80, 25);
    // screen_ has seen nothing but the enter sequences so far, so it can match the model only if
    // this frame is a whole one.
    presentFrame();
    EXPECT_TRUE(screenMatchesModel(screen_, ColorMode::Ansi16, true));
}


// Text across the model's last row, which the game itself never draws on.
void drawBottomRow(int shift) {
    platform::setCursorPosition(0, platform::kConsoleRows - 1);
    for (int column = 0; column + 1 < platform::kConsoleColumns; ++column) {  // the last cell would scroll
        platform::setTextAttribute((column * 5 + shift) & 0xFF);
        platform::print("%c", 'a' + (column + shift) % 26);
    }
}

TEST(EncodingRows, AFrameForFewerRowsSendsNothingBelowThemAndAChangeOfRowsRedrawsAll) {
    platform::useMemoryTerminal();
    platform::startGameScreen();
    platform::ScreenEncoder encoder;
    platform::configureEncoder(encoder, platform::EncoderOptions{});
    // A constant initialised by a constant, so the lambdas below can use it without a capture.
    // With a capture they would no longer convert to Step.
    const int shortRows = platform::kConsoleRows - 1;
    VtermScreen screen(platform::kConsoleColumns, shortRows);

    const struct {
        const char* name;
        Step draw;
        int rows;
        bool sendsNothing;
        bool redraws;
    } steps[] = {
        {"the first frame", [] {
             drawTerrain(4);
             drawPanel();
             drawBottomRow(0);
         }, shortRows, false, true},
        {"only the row below changes", [] { drawBottomRow(1); }, shortRows, true, false},
        {"the last two rows change, last columns included", [] {
             platform::setTextAttribute(0x4E);
             // Ten digits from column 70 end exactly in column 79, on the last row that the
             // shorter terminal has.
             platform::setCursorPosition(70, shortRows - 1);
             platform::print("0123456789");
             drawBottomRow(2);
         }, shortRows, false, false},
        {"edits here and there, the bottom row among them", [] { editScattered(0); }, shortRows, false, false},
        {"the terminal grows by a row", [] {}, platform::kConsoleRows, false, true},
        {"edits on every row it has", [] { editScattered(3); }, platform::kConsoleRows, false, false},
        {"and shrinks again", [] { drawBottomRow(3); }, shortRows, false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.draw();
        std::string frame;
        // The step's row count goes to the encoder with each frame, and a count other than the one
        // before must bring a full redraw, even when no cell has changed, as in the step that
        // grows the terminal.
        platform::encodeFrame(encoder, modelSnapshot(), step.rows, frame);
        if (step.sendsNothing) {
            EXPECT_EQ(frame, "");
        }
        EXPECT_EQ(frame.find("\x1b[2J") != std::string::npos, step.redraws);
        EXPECT_EQ(strayControls(frame), "");
        // The emulator is resized before it gets the frame encoded for its new height. What it
        // showed before is not cleared here, so the frame has to do that.
        if (screen.rows() != step.rows) {
            screen.resize(platform::kConsoleColumns, step.rows);
        }
        screen.feed(frame);
        ASSERT_TRUE(screenMatchesModelRows(screen, step.rows, ColorMode::Ansi16, true));
    }
}

TEST_F(PresentingFrames, JustBelowEightyByTwentyFourTheSizeMessageNamesEightyByTwentyFour) {
    drawTerrain(0);
    // Some sizes lack columns, some lack rows, and 79 x 23 is not needed: 50 x 30 and 120 x 12
    // show that plenty of one does not make up for too little of the other.
    const struct {
        int columns;
        int rows;
    } sizes[] = {{79, 24}, {80, 23}, {79, 25}, {50, 30}, {120, 12}};
    for (const auto& size : sizes) {
        const std::string shown = std::to_string(size.columns) + " x " + std::to_string(size.rows);
        SCOPED_TRACE(shown);
        platform::setTerminalSize(size.columns, size.rows);
        VtermScreen small(size.columns, size.rows);
        platform::present();
        small.feed(platform::takeOutput());
        EXPECT_TRUE(small.contains("least 80 x 24.")) << small.text();
        EXPECT_TRUE(small.contains("This one is " + shown + ".")) << small.text();
        // 80 x 25 is the size of the model, not the size required, so the note must not name it.
        EXPECT_FALSE(small.contains("80 x 25")) << small.text();
    }
}

// The common default size: the game itself, rows 0 to 23 of the model, and
// nothing ever sent for the model's last row.
TEST_F(PresentingFrames, AnEightyByTwentyFourTerminalShowsModelRowsZeroTo23AndNothingBelow) {
    VtermScreen screen(platform::kMinimumColumns, platform::kMinimumRows);
    // SetUp() has already taken these bytes from the platform, so this second emulator gets them
    // from the copy.
    screen.feed(enterOutput_);
    platform::setTerminalSize(platform::kMinimumColumns, platform::kMinimumRows);

    const struct {
        const char* name;
        Step draw;
        bool sendsNothing;
    } steps[] = {
        {"the game with text on the last row", [] {
             drawTerrain(6);
             drawPanel();
             drawBottomRow(0);
         }, false},
        {"only the last row changes", [] { drawBottomRow(5); }, true},
        {"the view scrolls", [] { drawTerrain(7); }, false},
        {"cleared in colour, text down to the last row", [] {
             platform::setTextAttribute(0x1E);
             platform::clearScreen();
             platform::setCursorPosition(26, 10);
             platform::print("YOU DIED");
             platform::setCursorPosition(0, platform::kConsoleRows - 1);
             platform::print("below");
         }, false},
        {"the game again", [] {
             // The attribute is set back before clearing because terrain and panel do not write
             // every cell, and those left over would otherwise keep the blue of the step before.
             platform::setTextAttribute(7);
             platform::clearScreen();
             drawTerrain(7);
             drawPanel();
         }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.draw();
        platform::present();
        const std::string frame = platform::takeOutput();
        if (step.sendsNothing) {
            EXPECT_EQ(frame, "");
        }
        // This terminal has exactly the minimum size, so the limit counts as large enough and the
        // note must not appear.
        EXPECT_EQ(frame.find("Strata needs"), std::string::npos);
        screen.feed(frame);
        ASSERT_TRUE(screenMatchesModelRows(screen, platform::kMinimumRows, ColorMode::Ansi16, true));
    }
}

}  // namespace
