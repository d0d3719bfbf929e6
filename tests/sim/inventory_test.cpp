// The inventory counters, digging and placing.
#include <gtest/gtest.h>

#include <vector>

#include "core/properties.h"
#include "core/world.h"
#include "sim/fixtures.h"
#include "sim/inventory.h"

namespace {

// The key text is the word with the signed id appended, without padding, so ids outside the block
// kinds form usable keys too. The digs outside the grid in the update tests count under kind -1,
// which is this "inventory-1" key.
TEST(Inventory, KeysAreTheIdInDecimal) {
    EXPECT_EQ(inventoryKey(1), "inventory1");
    EXPECT_EQ(inventoryKey(15), "inventory15");
    EXPECT_EQ(inventoryKey(0), "inventory0");
    EXPECT_EQ(inventoryKey(-1), "inventory-1");
}

// The loop runs one id past each end of the block kinds, since a counter that was never written
// must read as 0 for ids that name no block as well.
TEST(Inventory, ANewPlayerCarriesNothingAndCountsHaveNoFloorOfTheirOwn) {
    Entity player(kPlayerType, 5, 70);
    for (int kind = -1; kind <= kBlockKinds; ++kind) {
        EXPECT_EQ(itemCount(player, kind), 0) << kind;
    }
    addItem(player, Dirt);
    addItem(player, Dirt);
    // Reads the bag directly to tie the counter to its key: Dirt has id 2, so two adds must show
    // under "inventory2".
    EXPECT_EQ(player.properties["inventory2"], 2);
    removeItem(player, Dirt);
    removeItem(player, Dirt);
    removeItem(player, Dirt);  // callers check first; the counter itself allows it
    EXPECT_EQ(itemCount(player, Dirt), -1);
}

// digBlock empties the cell and raises the counter of whatever it held, liquids included. The
// second Stone shows that a dig adds to the counter rather than setting it to 1.
TEST(Inventory, DiggingTakesAnyKindIntoItsCounter) {
    auto world = fixture::emptyWorld();
    Entity& player = fixture::addPlayer(*world, 50, 50);
    world->setBlock(10, 10, Stone);
    world->setBlock(11, 10, Stone);
    world->setBlock(12, 10, Water);
    digBlock(10, 10, *world, player);
    EXPECT_EQ(itemCount(player, Stone), 1);
    digBlock(11, 10, *world, player);
    EXPECT_EQ(itemCount(player, Stone), 2);
    digBlock(12, 10, *world, player);
    EXPECT_EQ(itemCount(player, Water), 1);
    for (int x = 10; x <= 12; ++x) {
        EXPECT_EQ(world->getBlock(x, 10), Air) << x;
    }
    // Water put back stays where it is put: no block kind flows.
    player.properties[key::selectedItem] = Water;
    placeBlock(30, 30, *world, player);
    EXPECT_EQ(world->getBlock(30, 30), Water);
    EXPECT_EQ(itemCount(player, Water), 0);
}

TEST(Inventory, PlacingTakesOneOfTheSelectedKindWhileAnyIsLeft) {
    auto world = fixture::emptyWorld();
    Entity& player = fixture::addPlayer(*world, 50, 50);
    player.properties[key::selectedItem] = Dirt;
    addItem(player, Dirt);
    addItem(player, Stone);
    placeBlock(10, 10, *world, player);
    EXPECT_EQ(world->getBlock(10, 10), Dirt);
    EXPECT_EQ(itemCount(player, Dirt), 0);
    // The Dirt counter is now 0, so the cell stays Air. The Stone still carried is not used in its
    // place: only the selected kind counts.
    placeBlock(11, 10, *world, player);
    EXPECT_EQ(world->getBlock(11, 10), Air);
    EXPECT_EQ(itemCount(player, Dirt), 0);
    EXPECT_EQ(itemCount(player, Stone), 1);

    player.properties[key::selectedItem] = Lava;
    placeBlock(12, 10, *world, player);
    EXPECT_EQ(world->getBlock(12, 10), Air);
    // Still 0 and not -1, so placeBlock checks the counter before it takes from it.
    EXPECT_EQ(itemCount(player, Lava), 0);
}

TEST(Inventory, NothingIsPlacedWhereAnEntityStands) {
    auto world = fixture::emptyWorld();
    // Added before the player on purpose: a later push_back could move the vector and leave the
    // player reference dangling.
    fixture::addEntity(*world, Entity(2, 20, 20));
    Entity& player = fixture::addPlayer(*world, 50, 50);
    // Stone is what a fresh player has selected, so the refusals below come from the occupied
    // cells and not from an empty counter.
    addItem(player, Stone);
    placeBlock(50, 50, *world, player);
    placeBlock(20, 20, *world, player);
    EXPECT_EQ(world->getBlock(50, 50), Air);
    EXPECT_EQ(world->getBlock(20, 20), Air);
    EXPECT_EQ(itemCount(player, Stone), 1);
}

TEST(Inventory, DiggingOutsideTheGridChangesNoCellAndNoKindsCounter) {
    auto world = fixture::emptyWorld();
    Entity& player = fixture::addPlayer(*world, 50, 50);
    // With Stone in two opposite corners, a dig that clamped its coordinates would either take a
    // corner block or count an Air, and the checks below catch both.
    world->setBlock(0, 0, Stone);
    world->setBlock(World::kWidth - 1, World::kHeight - 1, Stone);
    const std::vector<BlockType> before(world->blocks.begin(), world->blocks.end());
    const struct {
        int x, y;
    } outside[] = {{-1, 0}, {World::kWidth, 0}, {0, -1}, {0, World::kHeight}};
    for (const auto& cell : outside) {
        digBlock(cell.x, cell.y, *world, player);
    }
    EXPECT_TRUE(std::vector<BlockType>(world->blocks.begin(), world->blocks.end()) == before);
    for (int kind = Air; kind < kBlockKinds; ++kind) {
        EXPECT_EQ(itemCount(player, kind), 0) << kind;
    }
}

}  // namespace
