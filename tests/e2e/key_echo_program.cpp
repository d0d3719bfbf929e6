// The key-echo program: the terminal layer alone, reading keys and showing their codes.
#include "key_echo_program.h"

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

// Runs before main: as the child program this binary never reaches gtest.
const bool kIsKeyEcho = [] {
    const char* mode = std::getenv(kEchoVariable);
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
