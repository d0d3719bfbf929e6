// The key-echo program: the terminal layer alone, reading keys and showing their codes.
#include "key_echo_program.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace {

constexpr const char* kEchoVariable = "STRATA_E2E_KEY_ECHO";

[[noreturn]] void runKeyEcho(bool frames) {
    platform::requireTerminal();
    platform::startGameScreen();
    for (;;) {
        int code = -1;
        if (!frames) {
            code = platform::readKey();
        } else if (platform::keyWaiting()) {
            code = platform::readKey();
        }
        if (code >= 0) {
            platform::print("%d ", code);
        }
        if (code == 'q') {
            std::exit(0);
        }
        if (frames) {
            platform::present();
            platform::sleepMillis(50);
        }
    }
}

// What poll makes of the terminal: one wait for standard input with no time
// limit, its answer shown as "revents N".
[[noreturn]] void probePoll() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, -1);
    std::printf("poll %d revents %d\n", ready, input.revents);
    std::fflush(stdout);
    std::exit(0);
}

// Runs before main: as the child program this binary never reaches gtest.
const bool kIsKeyEcho = [] {
    const char* mode = std::getenv(kEchoVariable);
    if (mode != nullptr && std::strcmp(mode, "poll") == 0) {
        probePoll();
    }
    if (mode != nullptr) {
        runKeyEcho(std::strcmp(mode, "frames") == 0);
    }
    return false;
}();

}  // namespace

testing_support::PtyOptions keyEchoProgram(const std::string& mode) {
    static_cast<void>(kIsKeyEcho);
    testing_support::PtyOptions options;
    options.command = {"/proc/self/exe"};
    options.environment = {{kEchoVariable, mode}};
    return options;
}
