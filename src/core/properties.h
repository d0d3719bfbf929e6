// Every key of the player's property bag, spelled once: a typo is then a
// compile error instead of a silent new key that reads 0.
#pragma once

#include <string_view>

namespace key {
inline constexpr std::string_view selectedItem = "selectedItem";            // block kind to place, 1..15
inline constexpr std::string_view healingCountdown = "healingCountdown";    // frames to the next health point
inline constexpr std::string_view movingLeft = "movingLeft";                // one-frame walk flags
inline constexpr std::string_view movingRight = "movingRight";
inline constexpr std::string_view jumping = "jumping";                      // one-frame jump request
inline constexpr std::string_view blockKeyUp = "blockKeyUp";                // aim flags of the open gesture
inline constexpr std::string_view blockKeyDown = "blockKeyDown";
inline constexpr std::string_view blockKeyLeft = "blockKeyLeft";
inline constexpr std::string_view blockKeyRight = "blockKeyRight";
inline constexpr std::string_view blockKeyCounter = "blockKeyCounter";      // frames left in the aiming window
inline constexpr std::string_view blockKeyGraphicsTimeout = "blockKeyGraphicsTimeout";  // highlight; action at 1
inline constexpr std::string_view blockKeyBlockX = "blockKeyBlockX";        // the chosen target cell
inline constexpr std::string_view blockKeyBlockY = "blockKeyBlockY";
// Inventory counters are "inventory" + block id; see sim/inventory.h.
}  // namespace key
