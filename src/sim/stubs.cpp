// STUB: the simulation lands with its issue.
#include "core/world.h"
#include "sim/control.h"
#include "sim/inventory.h"
#include "sim/physics.h"
#include "sim/update.h"

void stepEntity(int, World&) {}
void applyMotion(Entity&, const World&) {}
void applyGravity(Entity&, const World&) {}
void moveEntity(Entity&, const World&, StepDirection) {}
void handleImpact(Entity&, StepDirection) {}
void removeIfDead(int, World&) {}
void controlPlayer(World&) {}
std::string inventoryKey(std::int32_t id) { return "inventory" + std::to_string(id); }
void addItem(Entity&, std::int32_t) {}
std::int32_t itemCount(Entity&, std::int32_t) { return 0; }
void removeItem(Entity&, std::int32_t) {}
void digBlock(int, int, World&, Entity&) {}
void placeBlock(int, int, World&, Entity&) {}
void updateFrame(World&) {}
