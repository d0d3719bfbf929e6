// Entity construction and damage.
#include "core/entity.h"

#include "core/properties.h"

// Sets an entity's starting state, with bag entries for the player type only, and applies damage.
Entity::Entity(EntityType entityType, std::int32_t column, std::int32_t row)
    : type(entityType), x(column), y(row) {
    if (type == kPlayerType) {
        properties[key::selectedItem] = 1;
        properties[key::healingCountdown] = kHealingInterval;
    }
}

void Entity::takeDamage(std::int32_t amount) {
    health -= amount;
    // A zero or negative amount leaves a running flash as it is.
    if (amount > 0) {
        hurtTimer = kHurtFlashFrames;
    }
}
