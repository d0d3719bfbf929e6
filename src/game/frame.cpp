// The frame: input, simulation, drawing, then the wait for the next 50 ms.
#include "game/frame.h"

#include "console/death.h"
#include "console/panel.h"
#include "console/viewport.h"
#include "core/world.h"
#include "input/keyboard.h"
#include "platform/console.h"
#include "sim/update.h"

int pacingWait(std::int64_t elapsedMillis) {
    const std::int64_t wait = kFrameMillis - elapsedMillis;
    return wait > 0 ? static_cast<int>(wait) : 0;
}

void playFrame(World& world) {
    readKeyboard(world);
    updateFrame(world);
    render(world);
}

void resumePlay(World& world) {
    drawSidePanel();
    if (world.player->health <= 0) {
        // The rest of the frame the death screen interrupted.
        deathScreen(world);
        platform::present();
    }
}

void runFrame(World& world) {
    // A monotonic wall clock: processor time would never see a frame that
    // waited (the death screen) as slow.
    const std::int64_t start = platform::monotonicMillis();
    playFrame(world);
    platform::present();
    const std::int64_t elapsed = platform::monotonicMillis() - start;
    platform::sleepMillis(pacingWait(elapsed));
}
