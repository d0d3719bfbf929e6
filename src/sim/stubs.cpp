// STUB: the simulation lands with its issue.
#include "core/world.h"
#include "sim/control.h"
#include "sim/physics.h"
#include "sim/update.h"

// Empty bodies for the simulation's calls: each returns at once and leaves the entity and world
// passed to it as they were.
void stepEntity(int, World&) {}
void applyMotion(Entity&, const World&) {}
void applyGravity(Entity&, const World&) {}
void moveEntity(Entity&, const World&, StepDirection) {}
void handleImpact(Entity&, StepDirection) {}
void removeIfDead(int, World&) {}
void controlPlayer(World&) {}
void updateFrame(World&) {}
