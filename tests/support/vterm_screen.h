// A real terminal emulator (libvterm) for tests: feed it bytes, read back cells, cursor and modes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testing_support {

// A cell colour as the emulator holds it.
struct TermColor {
    enum class Kind { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    int index = 0;  // Indexed: 0..255 (0..7 normal, 8..15 bright)
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static TermColor indexed(int index);
    static TermColor rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    bool operator==(const TermColor& other) const;
    bool operator!=(const TermColor& other) const { return !(*this == other); }
};
std::string describe(const TermColor& color);

struct TermCell {
    char32_t glyph = U' ';  // an empty cell reads as a space
    TermColor foreground;
    TermColor background;
};

class VtermScreen {
public:
    VtermScreen(int columns, int rows);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes);
    void resize(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    TermCell cell(int column, int row) const;
    // One row as UTF-8, trailing blanks removed.
    std::string rowText(int row) const;
    // `count` cells of a row from `column` on, as UTF-8, trailing blanks removed.
    std::string spanText(int row, int column, int count) const;
    // Every row, each ended by '\n'.
    std::string text() const;
    bool contains(std::string_view utf8) const;

    int cursorColumn() const { return cursorColumn_; }
    int cursorRow() const { return cursorRow_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }

    // Bytes the emulator sent back (answers to queries), for the program's input.
    std::string takeReplies();

private:
    friend struct VtermCallbacks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int columns_;
    int rows_;
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    std::string replies_;
};

}  // namespace testing_support
