// PLACEHOLDER real terminal and memory mode, to be replaced by the full layer.
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

#include "platform/console.h"
#include "platform/terminal_state.h"

namespace platform {

namespace {
bool memoryMode = false;
bool gameScreen = false;
std::deque<int> memoryInput;
std::string memoryOutput;
}  // namespace

bool gameScreenActive() { return gameScreen; }

void writeOrdinary(std::string_view text) {
    if (memoryMode) {
        memoryOutput.append(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool keyWaiting() {
    if (memoryMode) {
        return !memoryInput.empty();
    }
    return false;
}

int readKey() {
    present();
    if (memoryMode) {
        if (memoryInput.empty()) {
            return -1;
        }
        const int code = memoryInput.front();
        memoryInput.pop_front();
        return code;
    }
    return std::getchar();
}

int readStartupChar() {
    if (memoryMode) {
        return readKey();
    }
    return std::getchar();
}

std::int64_t monotonicMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMillis(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void present() {}

void requireTerminal() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        std::fputs("strata: needs a terminal on standard input and output\n", stderr);
        std::exit(2);
    }
}

void startGameScreen() {
    gameScreen = true;
    model().reset();
}

void stopGameScreen() { gameScreen = false; }

void useMemoryTerminal() {
    memoryMode = true;
    gameScreen = false;
    memoryInput.clear();
    memoryOutput.clear();
    model().reset();
}

void pushInput(std::string_view bytes) {
    for (const char c : bytes) {
        memoryInput.push_back(static_cast<unsigned char>(c));
    }
}

std::string takeOutput() {
    std::string out;
    out.swap(memoryOutput);
    return out;
}

}  // namespace platform
