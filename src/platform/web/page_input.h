// The page's terminal sends bare bytes: what a terminal's line discipline
// would make of them, done here, with no terminal to do it.
#pragma once

#include <string>
#include <string_view>

namespace platform::web {

struct PageInput {
    bool interrupted = false;  // Ctrl+C came: the game ends, later bytes are dropped
    std::string line;          // the start-up line being typed
    std::string lineTaken;     // a finished line, not yet read to its end
};

// Bytes typed while the game screen is up: returns those for the key
// decoder. Ctrl+C interrupts; Ctrl+Z and Ctrl+\ would stop or quit the
// program on a terminal and mean nothing in a page, so they are dropped
// rather than reaching the game as keys.
std::string takeGameBytes(PageInput& input, std::string_view bytes);

// Bytes typed at the start-up pause, edited as a terminal edits a line:
// printable characters go into the line and show, Backspace (DEL or BS)
// takes the last one back, Enter (CR or LF) finishes the line, Ctrl+U clears
// it, Ctrl+C interrupts; other control bytes are dropped. Returns what the
// terminal must show for them.
std::string takeLineBytes(PageInput& input, std::string_view bytes);

// The next character of a finished line, or -1 while none is finished.
int takeLineChar(PageInput& input);

}  // namespace platform::web
