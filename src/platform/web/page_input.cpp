// The line discipline a page's terminal lacks.
#include "platform/web/page_input.h"

namespace platform::web {

namespace {

// Turns raw typed bytes into input, with all state kept in the caller's PageInput between calls.
// During the start-up pause, bytes are edited into line, moved to lineTaken by Enter and read out
// one at a time; during the game they are only filtered. Once interrupted is set, both byte takers
// ignore further bytes, since nothing here resets it.
constexpr char kInterrupt = '\x03';
constexpr char kQuit = '\x1c';
constexpr char kSuspend = '\x1a';
constexpr char kKillLine = '\x15';

// A UTF-8 continuation byte: erased together with the byte that leads it.
bool continuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string takeGameBytes(PageInput& input, std::string_view bytes) {
    std::string keys;
    for (const char byte : bytes) {
        if (input.interrupted) {
            break;
        }
        if (byte == kInterrupt) {
            input.interrupted = true;
        } else if (byte != kSuspend && byte != kQuit) {
            keys += byte;
        }
    }
    return keys;
}

std::string takeLineBytes(PageInput& input, std::string_view bytes) {
    std::string echo;
    for (const char byte : bytes) {
        if (input.interrupted || !input.lineTaken.empty()) {
            break;  // a finished line waits to be read; what follows it is not for this pause
        }
        // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative
        // and fail the 0x20 test below.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == kInterrupt) {
            input.interrupted = true;
            echo += "^C\n";
        } else if (byte == '\r' || byte == '\n') {
            // The added line feed makes even an empty line non-empty here, so Enter alone still
            // ends the pause.
            input.lineTaken = input.line + '\n';
            input.line.clear();
            echo += '\n';
        } else if (byte == '\x7f' || byte == '\b') {
            if (!input.line.empty()) {
                // For é (C3 A9) this drops A9, and the pop below drops C3.
                while (!input.line.empty() && continuesCharacter(input.line.back())) {
                    input.line.pop_back();
                }
                if (!input.line.empty()) {
                    input.line.pop_back();
                }
                echo += "\b \b";
            }
        } else if (byte == kKillLine) {
            for (const char c : input.line) {
                if (!continuesCharacter(c)) {
                    echo += "\b \b";
                }
            }
            input.line.clear();
        } else if (code >= 0x20) {
            input.line += byte;
            echo += byte;
        }
    }
    return echo;
}

int takeLineChar(PageInput& input) {
    if (input.lineTaken.empty()) {
        return -1;
    }
    // Unsigned keeps 0xFF at 255, distinct from the -1 for no line.
    const auto byte = static_cast<unsigned char>(input.lineTaken.front());
    // Removing the final line feed empties lineTaken, which lets takeLineBytes accept bytes again.
    input.lineTaken.erase(0, 1);
    return byte;
}

}  // namespace platform::web
