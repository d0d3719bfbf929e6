// The frame loop above the subsystems: one frame is a function; main only repeats it.
#pragma once

#include <cstdint>

#include "core/timing.h"

struct World;

// How long to sleep after a frame that took elapsedMillis whole milliseconds:
// what is left of the 50 ms, never below 0. A slow frame is not made up later.
int pacingWait(std::int64_t elapsedMillis);

// The three phases of a frame in their fixed order: keyboard, update, render.
void playFrame(World& world);

// Brings a world loaded from a snapshot back on the fresh game screen: the
// side panel, and the death screen again if the snapshot caught it there (a
// snapshot is only ever taken between frames or while the death screen
// waits, and only there is the player's health 0 or less). The next frame
// then draws exactly what it would have drawn had the game never stopped.
void resumePlay(World& world);

// One whole frame: the phases, the screen brought up to date, then the pacing sleep.
void runFrame(World& world);
