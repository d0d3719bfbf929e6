// Strata's entry point: check the terminal, build the world (or take up the
// one the page kept), then play forever.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/panel.h"
#include "core/world.h"
#include "game/frame.h"
#include "game/snapshot.h"
#include "platform/console.h"
#include "platform/kept_world.h"

int main() {
    platform::requireTerminal();  // a clear message and exit status 2 if not on a terminal
    // The grid is 512 KiB: the one World lives on the heap, not the stack.
    std::unique_ptr<World> world;
    std::vector<int> pendingKeys;
    const std::string kept = platform::keptSnapshot();
    if (!kept.empty()) {
        LoadedGame loaded = loadSnapshot(kept);
        if (loaded.world) {
            world = std::move(loaded.world);
            pendingKeys = std::move(loaded.pendingKeys);
        } else {
            platform::keptSnapshotRefused(loaded.error);
        }
    }
    const bool resumed = world != nullptr;
    if (!resumed) {
        world = std::make_unique<World>();
    }
    platform::startGameScreen();
    // Before the death screen a snapshot may have caught: the page may save while it waits.
    platform::keepWorld(*world);
    if (resumed) {
        platform::queueKeyCodes(pendingKeys);
        resumePlay(*world);
    } else {
        drawSidePanel();
    }
    for (;;) {
        runFrame(*world);
    }
}
