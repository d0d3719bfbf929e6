// The page keeps the world: it hands the game the snapshot it found, and
// asks for a new one whenever the game waits (the page's script runs only
// then), never on the frame's own path.
#include <emscripten.h>

#include <string>

#include "game/snapshot.h"
#include "platform/console.h"
#include "platform/kept_world.h"

// The page's side (web/persist.js through web/terminal.js): Module.strataKept,
// the snapshot to go on from or null; Module.strataKeptRefused, told why it
// could not be loaded; Module.strataSaved, given each new snapshot's bytes.
EM_JS(int, strata_page_kept_length, (), {
    var kept = Module['strataKept'];
    return kept ? kept.length : 0;
});

EM_JS(void, strata_page_kept_copy, (char* buffer, int length), {
    HEAPU8.set(Module['strataKept'].subarray(0, length), buffer);
    Module['strataKept'] = null;  // read once: the page holds no second copy
});

EM_JS(void, strata_page_kept_refused, (const char* reason, int length), {
    Module['strataKeptRefused'](new TextDecoder().decode(HEAPU8.slice(reason, reason + length)));
});

EM_JS(void, strata_page_saved, (const char* bytes, int length), {
    Module['strataSaved'](HEAPU8.slice(bytes, bytes + length));
});

namespace {

World* inPlay = nullptr;

}  // namespace

namespace platform {

std::string keptSnapshot() {
    const int length = strata_page_kept_length();
    if (length <= 0) {
        return {};
    }
    // One byte more than the loader takes is enough for it to refuse; the
    // rest of an outsized snapshot is never copied.
    const int wanted = static_cast<std::size_t>(length) > kMaxSnapshotBytes ? static_cast<int>(kMaxSnapshotBytes) + 1
                                                                            : length;
    std::string bytes(static_cast<std::size_t>(wanted), '\0');
    strata_page_kept_copy(bytes.data(), wanted);
    return bytes;
}

void keptSnapshotRefused(const std::string& reason) {
    strata_page_kept_refused(reason.data(), static_cast<int>(reason.size()));
}

void keepWorld(World& world) { inPlay = &world; }

}  // namespace platform

// Called by the page while the game waits: between frames, or on the death
// screen. Before a world is in play there is nothing to keep (0).
extern "C" EMSCRIPTEN_KEEPALIVE int strata_save() {
    if (inPlay == nullptr) {
        return 0;
    }
    const std::string bytes = saveSnapshot(*inPlay, platform::pendingKeyCodes());
    strata_page_saved(bytes.data(), static_cast<int>(bytes.size()));
    return 1;
}
