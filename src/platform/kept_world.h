// A world kept outside the game between its runs: only the page keeps one
// (the terminal game starts a new world every time, and keeps nothing).
#pragma once

#include <string>

struct World;

namespace platform {

// The snapshot this run should go on from; empty for a new world.
std::string keptSnapshot();
// The kept snapshot could not be loaded, for `reason`: a new world is made.
void keptSnapshotRefused(const std::string& reason);
// The world now in play, which the keeper may save between frames; the game
// never frees it before it ends.
void keepWorld(World& world);

}  // namespace platform
