// ncurses reaching the same screens as the game, for the byte-count benches' comparison.
#pragma once

#include <ncursesw/curses.h>

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/console.h"
#include "platform/screen/screen_encoder.h"

namespace bench {

using platform::ColorMode;
using platform::ConsoleCells;

// ncurses drawing the same screens for xterm-256color (16 colours) or
// xterm-direct (24-bit colour) into a file.
class CursesReplay {
public:
    explicit CursesReplay(ColorMode mode) {
        std::setlocale(LC_ALL, "C.UTF-8");
        output_ = std::tmpfile();  // a real file: ncurses writes through the descriptor
        input_ = std::fopen("/dev/null", "r");
        const char* name = mode == ColorMode::TrueColor ? "xterm-direct" : "xterm-256color";
        // newterm() also makes this terminal the one ncurses currently works on, which draw() and
        // endwin() then act on, so only one replay may be alive at a time.
        terminal_ = newterm(name, output_, input_);
        if (terminal_ == nullptr) {  // no description of it (xterm-direct is in ncurses-term): nothing to compare
            // The destructor does not run when a constructor throws, so both files have to be
            // closed here.
            std::fclose(output_);
            std::fclose(input_);
            throw std::runtime_error(std::string("ncurses has no terminal description for ") + name);
        }
        start_color();
        for (int background = 0; background < 16; ++background) {
            for (int foreground = 0; foreground < 16; ++foreground) {
                // All 256 combinations are set up once, so draw() only works out a number. The
                // extended call takes int colours; 24-bit values do not fit the short of
                // init_pair().
                init_extended_pair(pairOf(foreground, background), colorOf(foreground, mode),
                                   colorOf(background, mode));
            }
        }
        std::fflush(output_);
        // Bytes in the file by now belong to the setup and stay out of the first draw()'s count.
        start_ = std::ftell(output_);
    }
    ~CursesReplay() {
        // endwin() still writes to the terminal, so the files are closed last.
        endwin();
        delscreen(terminal_);
        std::fclose(output_);
        std::fclose(input_);
    }
    CursesReplay(const CursesReplay&) = delete;
    CursesReplay& operator=(const CursesReplay&) = delete;

    // ncurses sends only what differs from the screen drawn before, so the result depends on the
    // order of calls. The bytes are counted as the growth of the file since the last call.
    std::size_t draw(const ConsoleCells& screen) {
        for (int row = 0; row < platform::kConsoleRows; ++row) {
            for (int column = 0; column < platform::kConsoleColumns; ++column) {
                const auto& cell = screen[static_cast<std::size_t>(row * platform::kConsoleColumns + column)];
                wchar_t text[2] = {static_cast<wchar_t>(platform::glyphToUnicode(cell.glyph)), L'\0'};
                cchar_t character;
                const int pair = pairOf(cell.attribute & 15, cell.attribute >> 4);
                setcchar(&character, text, A_NORMAL, 0, &pair);
                mvadd_wch(row, column, &character);
            }
        }
        refresh();
        std::fflush(output_);
        const long end = std::ftell(output_);
        const auto written = static_cast<std::size_t>(end - start_);
        start_ = end;
        return written;
    }

private:
    // Pair 0 is the terminal's default colours, hence the 1 added: foreground 14 on background 1
    // is pair 31, and the range is 1 to 256.
    static int pairOf(int foreground, int background) { return background * 16 + foreground + 1; }
    static int colorOf(int consoleColor, ColorMode mode) {
        if (mode == ColorMode::Ansi16) {
            return platform::ansiColor(consoleColor);
        }
        const platform::Rgb& rgb = platform::kConsolePalette[static_cast<std::size_t>(consoleColor)];
        // Packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
        return rgb.red << 16 | rgb.green << 8 | rgb.blue;
    }

    long start_ = 0;
    std::FILE* output_ = nullptr;
    std::FILE* input_ = nullptr;
    SCREEN* terminal_ = nullptr;
};

}  // namespace bench
