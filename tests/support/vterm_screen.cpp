// The libvterm wrapper: what a real terminal would show for the bytes the game wrote.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <cstdio>

namespace testing_support {

namespace {

// Encodes one code point by range, six bits to each continuation byte. U+2592, for example, falls
// in the three-byte branch and becomes E2 96 92.
void appendUtf8(std::string& out, std::uint32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

TermColor fromVterm(const VTermColor& color, bool foreground) {
    // The default test comes first because libvterm marks a default colour with a flag beside an
    // ordinary indexed or RGB value. Tested later, it would come back as that value and the
    // Default kind would be lost. Foreground and background have separate flags.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return TermColor{};
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return TermColor::indexed(color.indexed.idx);
    }
    return TermColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

}  // namespace

// Plain static functions, as libvterm's C interface needs. The `user` pointer is the VtermScreen
// passed at registration, and its header makes this struct a friend so that they can write its
// private fields.
struct VtermCallbacks {
    static int moveCursor(VTermPos position, VTermPos, int visible, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        self->cursorRow_ = position.row;
        self->cursorColumn_ = position.col;
        self->cursorVisible_ = visible != 0;
        return 1;
    }
    static int setTermProp(VTermProp property, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        // Properties other than these two are accepted and dropped.
        if (property == VTERM_PROP_ALTSCREEN) {
            self->altScreen_ = value->boolean != 0;
        } else if (property == VTERM_PROP_CURSORVISIBLE) {
            self->cursorVisible_ = value->boolean != 0;
        }
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user) {
        static_cast<VtermScreen*>(user)->replies_.append(bytes, length);
    }
};

TermColor TermColor::indexed(int index) {
    TermColor color;
    color.kind = Kind::Indexed;
    color.index = index;
    return color;
}

TermColor TermColor::rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    TermColor color;
    color.kind = Kind::Rgb;
    color.red = red;
    color.green = green;
    color.blue = blue;
    return color;
}

// Compares only the fields the kind uses, so two Default colours are equal whatever their other
// fields hold.
bool TermColor::operator==(const TermColor& other) const {
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
        case Kind::Default:
            return true;
        case Kind::Indexed:
            return index == other.index;
        case Kind::Rgb:
            return red == other.red && green == other.green && blue == other.blue;
    }
    return false;
}

std::string describe(const TermColor& color) {
    char text[32];
    switch (color.kind) {
        case TermColor::Kind::Default:
            return "default";
        case TermColor::Kind::Indexed:
            std::snprintf(text, sizeof text, "index %d", color.index);
            return text;
        case TermColor::Kind::Rgb:
            std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red, color.green, color.blue);
            return text;
    }
    return "?";
}

VtermScreen::VtermScreen(int columns, int rows) : columns_(columns), rows_(rows) {
    // libvterm takes rows before columns, the reverse of this class's own order.
    vt_ = vterm_new(rows, columns);
    // Set before any input: otherwise the bytes of a multi-byte character would be read one by
    // one.
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer, not a copy. The entries are positional, so the
    // null ones hold places for events not followed here.
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, &VtermCallbacks::moveCursor, &VtermCallbacks::setTermProp,
        nullptr, nullptr, nullptr,                     nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without the alternate buffer the screen layer would not follow a switch to it, and
    // altScreen_ would stay false.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

// Frees screen_ too, which belongs to the VTerm.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

// Callbacks run inside the write, so cursor, modes and replies are current on return. An escape
// sequence may be split between calls, since the parser keeps its state.
void VtermScreen::feed(std::string_view bytes) {
    if (!bytes.empty()) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }
}

void VtermScreen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(vt_, rows, columns);
}

TermCell VtermScreen::cell(int column, int row) const {
    VTermScreenCell raw{};
    VTermPos position{};
    position.row = row;
    position.col = column;
    vterm_screen_get_cell(screen_, position, &raw);
    TermCell cell;
    // Only the cell's first code point is kept; combining marks after it are dropped.
    cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    cell.foreground = fromVterm(raw.fg, true);
    cell.background = fromVterm(raw.bg, false);
    return cell;
}

std::string VtermScreen::rowText(int row) const { return spanText(row, 0, columns_); }

// Stops at the screen's right edge: on 80 columns, column 78 with count 5 reads cells 78 and 79.
std::string VtermScreen::spanText(int row, int column, int count) const {
    std::string text;
    for (int at = column; at < column + count && at < columns_; ++at) {
        appendUtf8(text, static_cast<std::uint32_t>(cell(at, row).glyph));
    }
    const std::size_t end = text.find_last_not_of(' ');
    // With nothing but blanks, the search gives npos and the whole text is erased.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string VtermScreen::text() const {
    std::string all;
    for (int row = 0; row < rows_; ++row) {
        all += rowText(row);
        all += '\n';
    }
    return all;
}

// Searches the trimmed rows, so text wrapped onto the next row matches only with the '\n' in it.
bool VtermScreen::contains(std::string_view utf8) const { return text().find(utf8) != std::string::npos; }

// The swap empties the buffer, so each reply is handed out once.
std::string VtermScreen::takeReplies() {
    std::string replies;
    replies.swap(replies_);
    return replies;
}

}  // namespace testing_support
