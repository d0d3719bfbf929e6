// The keyboard phase: at most one key code per frame into the player's bag.
#pragma once

#include <cstdint>

struct World;

enum class BlockKeyDirection : std::int32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

// Console key codes. A key without a character of its own arrives as a prefix
// and then its own code, one per frame; the prefix alone does nothing.
namespace keycode {
inline constexpr int prefix = 224;        // arrows and the editing keys
inline constexpr int keypadPrefix = 0;    // keypad arrows with Num Lock off, function keys
inline constexpr int arrowUp = 72;        // the second codes; capital H, K, M, P share them
inline constexpr int arrowLeft = 75;
inline constexpr int arrowRight = 77;
inline constexpr int arrowDown = 80;
inline constexpr int jump = ' ';
inline constexpr int walkLeft = 'a';
inline constexpr int walkRight = 'd';
inline constexpr int nextKind = 'e';
inline constexpr int previousKind = 'q';
}  // namespace keycode

// Frames in which further arrows join one aim: the first arrow's frame and the next two.
inline constexpr std::int32_t kAimWindowFrames = 3;

// The phase: clears the one-frame flags, then takes one waiting code, if any.
void readKeyboard(World& world);
// Step 1 of the phase: movingLeft, movingRight and jumping back to 0.
void clearFrameFlags(World& world);
// Applies one code's row of the key table; a code in no row changes nothing.
void applyKeyCode(World& world, int code);
// Forward (e) or backward (q) through kinds 1..15, wrapping at both ends.
void cycleSelectedItem(World& world, bool forward);
// Records one arrow: its flag set, the opposite cleared, the window opened if closed.
void pressBlockKey(World& world, BlockKeyDirection direction);
