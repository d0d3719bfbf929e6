// Entity construction, damage and the property bag.
#include <gtest/gtest.h>

#include "core/entity.h"
#include "core/properties.h"

namespace {

// Pins down the starting state of an entity, the damage rule, and how the property bag behaves
// when read, written and copied. Indexing the bag creates a missing key at zero, so the tests use
// contains() or size() wherever a key's absence matters.
TEST(Entity, NewPlayerHasFullHealthAndTwoKeys) {
    Entity player(kPlayerType, 5, 70);
    EXPECT_EQ(player.type, 1);
    EXPECT_EQ(player.x, 5);
    EXPECT_EQ(player.y, 70);
    EXPECT_EQ(player.health, 100);
    EXPECT_EQ(player.hurtTimer, 0);
    EXPECT_TRUE(player.fallDamage);
    EXPECT_TRUE(player.damageMessage.empty());
    EXPECT_EQ(player.velocityX, 0.0F);
    EXPECT_EQ(player.velocityY, 0.0F);
    EXPECT_EQ(player.stepTimerX, 0);
    EXPECT_EQ(player.stepTimerY, 0);
    // The size is checked before the values, because the reads below would themselves add any
    // missing key and hide its absence.
    ASSERT_EQ(player.properties.size(), 2U);
    EXPECT_EQ(player.properties[key::selectedItem], 1);
    EXPECT_EQ(player.properties[key::healingCountdown], 60);
}

TEST(Entity, OtherKindsStartWithAnEmptyBag) {
    const Entity other(2, -3, 9);
    EXPECT_EQ(other.health, 100);
    EXPECT_TRUE(other.fallDamage);
    EXPECT_EQ(other.properties.size(), 0U);
}

TEST(Entity, ReadingAMissingKeyCreatesItAtZero) {
    Entity player(kPlayerType, 0, 0);
    EXPECT_FALSE(player.properties.contains(key::jumping));
    EXPECT_EQ(player.properties[key::jumping], 0);
    EXPECT_TRUE(player.properties.contains(key::jumping));
    // The two starting keys plus the one just read; contains() added nothing.
    EXPECT_EQ(player.properties.size(), 3U);
    player.properties["inventory3"] += 1;  // read-modify-write in place
    player.properties["inventory3"] += 1;
    EXPECT_EQ(player.properties["inventory3"], 2);
}

// A capital S makes another key, which is created at 0 while the real selection keeps its 1.
TEST(Entity, KeysAreExactBytes) {
    Entity player(kPlayerType, 0, 0);
    EXPECT_EQ(player.properties["SelectedItem"], 0);
    EXPECT_EQ(player.properties[key::selectedItem], 1);
}

TEST(Entity, CopiesShareNothing) {
    Entity source(kPlayerType, 1, 2);
    source.damageMessage = "before";
    Entity copy = source;
    copy.properties[key::selectedItem] = 9;
    copy.properties["inventory1"] = 4;
    copy.damageMessage = "after";
    EXPECT_EQ(source.properties[key::selectedItem], 1);
    // Asked with contains(), since indexing would create the key in the source and prove nothing.
    EXPECT_FALSE(source.properties.contains("inventory1"));
    EXPECT_EQ(source.damageMessage, "before");
}

TEST(Entity, TakeDamage) {
    // Health is not clamped at either end: 100 - 150 gives -50, and -5 heals past full to 105. The
    // timer is set to 10 only for an amount above zero.
    const struct {
        int amount;
        int health;
        int hurtTimer;
    } cases[] = {{30, 70, 10}, {0, 100, 0}, {-5, 105, 0}, {150, -50, 10}};
    for (const auto& c : cases) {
        // A new player for each case, so neither health nor timer carries over.
        Entity player(kPlayerType, 0, 0);
        player.takeDamage(c.amount);
        EXPECT_EQ(player.health, c.health) << c.amount;
        EXPECT_EQ(player.hurtTimer, c.hurtTimer) << c.amount;
    }
    Entity flashing(kPlayerType, 0, 0);
    flashing.hurtTimer = 4;
    flashing.takeDamage(-5);
    EXPECT_EQ(flashing.hurtTimer, 4);  // healing leaves a running flash alone
}

}  // namespace
