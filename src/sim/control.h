// Player control: walking, jumping and the arrow-key aim.
#pragma once

#include <cstdint>

struct World;

inline constexpr float kWalkSpeed = 2.0F;   // cells/s; any non-zero speed steps one column a frame
inline constexpr float kJumpSpeed = 5.0F;   // cells/s upward: a jump peaks three rows up
// Frames the target stays highlighted: the frame of the choice and the frame
// of the action, which fires when the timeout has come down to 1.
inline constexpr std::int32_t kHighlightFrames = 2;
inline constexpr std::int32_t kActionTimeout = kHighlightFrames - 1;

// Turns this frame's flags into velocities and, when the aiming window
// closes, into a target cell beside the player.
void controlPlayer(World& world);
