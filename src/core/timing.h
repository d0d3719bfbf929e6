// The game's clock: a frame is the unit of time everything counts in.
#pragma once

inline constexpr int kFrameMillis = 50;                        // 20 frames per second
inline constexpr int kFramesPerSecond = 1000 / kFrameMillis;
