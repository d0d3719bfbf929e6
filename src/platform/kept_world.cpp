// Where nothing keeps a world: the terminal and the Windows console.
#include "platform/kept_world.h"

#ifndef __EMSCRIPTEN__

namespace platform {

std::string keptSnapshot() { return {}; }
void keptSnapshotRefused(const std::string&) {}
void keepWorld(World&) {}

}  // namespace platform

#endif
