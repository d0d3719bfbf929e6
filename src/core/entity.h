// Entity: one creature in the world, with its motion state and property bag.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

using EntityType = std::int32_t;
inline constexpr EntityType kPlayerType = 1;

// Full health: what a new entity has and where healing stops.
inline constexpr std::int32_t kFullHealth = 100;
// Frames of red flash after a blow that cost health.
inline constexpr std::int32_t kHurtFlashFrames = 10;
// Below full health the player gains one point every kHealingInterval + 1
// frames: the countdown sits at 0 in the frame that gives the point.
inline constexpr std::int32_t kHealingInterval = 60;

// Named signed integers. Reading a missing key creates it with 0, so every
// reader may treat "never written" as 0. Lookups take a string_view and only
// allocate when a key is created, so a frame's reads of existing keys are free.
class PropertyBag {
public:
    std::int32_t& operator[](std::string_view key) {
        auto found = values_.find(key);
        if (found == values_.end()) {
            found = values_.emplace(std::string(key), 0).first;
        }
        return found->second;
    }
    bool contains(std::string_view key) const { return values_.find(key) != values_.end(); }
    std::size_t size() const { return values_.size(); }
    // Every key and value, keys in ascending byte order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const auto& [name, value] : values_) {
            visit(name, value);
        }
    }

private:
    std::map<std::string, std::int32_t, std::less<>> values_;
};

struct Entity {
    Entity(EntityType type, std::int32_t x, std::int32_t y);

    // Lowers health by amount (no lower bound) and starts the red flash
    // when the amount is positive. Death is noticed by the renderer.
    void takeDamage(std::int32_t amount);

    EntityType type;
    std::int32_t x;
    std::int32_t y;                 // 0 is the bottom row; y grows upward
    std::int32_t health = kFullHealth;  // 0 or less: dead
    std::int32_t hurtTimer = 0;     // frames of red flash still to draw
    bool fallDamage = true;         // hard impacts cost health while set
    std::string damageMessage;      // cause of the last fatal impact
    float velocityX = 0.0F;         // cells per second, positive to the right
    float velocityY = 0.0F;         // cells per second, positive upward
    std::int32_t stepTimerX = 0;    // frames until the next one-column step
    std::int32_t stepTimerY = 0;    // frames until the next one-row step
    PropertyBag properties;
};
