// State shared by the files of the terminal layer; not for the game.
#pragma once

#include <array>
#include <string_view>

#include "platform/console.h"

namespace platform {

struct ConsoleModel {
    std::array<ConsoleCell, static_cast<std::size_t>(kConsoleColumns) * kConsoleRows> cells{};
    int column = 0;
    int row = 0;
    int attribute = kDefaultAttribute;

    ConsoleCell& at(int c, int r) {
        return cells[static_cast<std::size_t>(r) * kConsoleColumns + static_cast<std::size_t>(c)];
    }
    void reset();
};

ConsoleModel& model();

// True once startGameScreen ran (and until stopGameScreen).
bool gameScreenActive();
// Text printed before the game screen: standard output, or the memory buffer.
void writeOrdinary(std::string_view text);

}  // namespace platform
