// Strata's entry point: check the terminal, build the world, then play forever.
#include <memory>

#include "console/panel.h"
#include "game/frame.h"
#include "core/world.h"
#include "platform/console.h"

int main() {
    platform::requireTerminal();  // a clear message and exit status 2 if not on a terminal
    // The grid is 512 KiB: the one World lives on the heap, not the stack.
    const auto world = std::make_unique<World>();
    platform::startGameScreen();
    drawSidePanel();
    for (;;) {
        runFrame(*world);
    }
}
