// The console model: cells, cursor and attribute, written as a console would be.
#include "platform/console.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/terminal_state.h"

namespace platform {

namespace {

void newLine(ConsoleModel& model) {
    model.column = 0;
    if (model.row + 1 < kConsoleRows) {
        ++model.row;
        return;
    }
    // Scroll: every row moves up one, the new bottom row is blank.
    for (int row = 0; row + 1 < kConsoleRows; ++row) {
        for (int column = 0; column < kConsoleColumns; ++column) {
            model.at(column, row) = model.at(column, row + 1);
        }
    }
    for (int column = 0; column < kConsoleColumns; ++column) {
        model.at(column, kConsoleRows - 1) = ConsoleCell{' ', static_cast<std::uint8_t>(model.attribute)};
    }
}

void putByte(ConsoleModel& model, unsigned char byte) {
    if (byte == '\n') {
        newLine(model);
        return;
    }
    if (byte == '\r') {
        model.column = 0;
        return;
    }
    model.at(model.column, model.row) = ConsoleCell{byte, static_cast<std::uint8_t>(model.attribute)};
    if (++model.column == kConsoleColumns) {
        newLine(model);
    }
}

}  // namespace

ConsoleModel& model() {
    static ConsoleModel instance;
    return instance;
}

void ConsoleModel::reset() {
    cells.fill(ConsoleCell{});
    column = 0;
    row = 0;
    attribute = kDefaultAttribute;
}

void setCursorPosition(int column, int row) {
    ConsoleModel& console = model();
    if (column < 0 || column >= kConsoleColumns || row < 0 || row >= kConsoleRows) {
        return;  // a console refuses a position outside its buffer
    }
    console.column = column;
    console.row = row;
}

void setTextAttribute(int attribute) { model().attribute = attribute & 0xFF; }

void printText(std::string_view text) {
    if (!gameScreenActive()) {
        writeOrdinary(text);
        return;
    }
    ConsoleModel& console = model();
    for (const char c : text) {
        putByte(console, static_cast<unsigned char>(c));
    }
}

void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The viewport prints each of its 1,440 cells with "%c" and ends rows
    // with plain text: both skip the formatter, which would cost more than
    // everything else in a frame.
    if (std::strchr(format, '%') == nullptr) {
        va_end(args);
        printText(format);
        return;
    }
    if (std::strcmp(format, "%c") == 0) {
        const char glyph = static_cast<char>(va_arg(args, int));
        va_end(args);
        printText(std::string_view(&glyph, 1));
        return;
    }
    // Most other prints are a few characters; the stack buffer covers them all.
    std::array<char, 256> small{};
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(small.data(), small.size(), format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return;
    }
    // The length, not strlen: "%c" of glyph 0 is a real character here.
    if (static_cast<std::size_t>(length) < small.size()) {
        va_end(copy);
        printText(std::string_view(small.data(), static_cast<std::size_t>(length)));
        return;
    }
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    printText(std::string_view(large.data(), static_cast<std::size_t>(length)));
}

void clearScreen() {
    ConsoleModel& console = model();
    console.cells.fill(ConsoleCell{' ', static_cast<std::uint8_t>(console.attribute)});
    console.column = 0;
    console.row = 0;
}

ConsoleCell cellAt(int column, int row) { return model().at(column, row); }
int cursorColumn() { return model().column; }
int cursorRow() { return model().row; }
int currentAttribute() { return model().attribute; }

std::string rowText(int row) {
    std::string text;
    for (int column = 0; column < kConsoleColumns; ++column) {
        text += static_cast<char>(model().at(column, row).glyph);
    }
    return text;
}

}  // namespace platform
