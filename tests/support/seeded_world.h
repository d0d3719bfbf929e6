// A generated world for a chosen seed, without the clock or the wait for Enter.
#pragma once

#include <memory>

#include "core/world.h"

std::unique_ptr<World> seededWorld(unsigned seed);
