// The grid's bounds and byte layout, and the block catalogue.
#include <gtest/gtest.h>

#include <memory>

#include "core/world.h"

namespace {

// Tests the 2048 x 256 block grid through both its accessors and its raw array, so that the
// coordinate mapping and the storage order are checked against each other. Each test builds its
// own all-Air world, and the last checks block names alone.
std::unique_ptr<World> emptyWorld() { return std::make_unique<World>(World::Empty{}); }

TEST(World, EmptyWorldIsAllAirWithNoEntities) {
    const auto world = emptyWorld();
    EXPECT_TRUE(world->entities.empty());
    EXPECT_EQ(world->player, nullptr);
    for (const BlockType block : world->blocks) {
        ASSERT_EQ(block, Air);
    }
}

TEST(World, ReadsOutsideTheGridAreMinusOne) {
    const auto world = emptyWorld();
    // Filled so that a wrapped index would be noticed: 0,256 without a bounds check is index 256,
    // the bottom of column 1, and would read Stone.
    world->blocks.fill(Stone);
    const struct {
        int x, y;
    } outside[] = {{-1, 0}, {2048, 0}, {0, -1}, {0, 256}, {-2147483647 - 1, 0}, {0, 2147483647}};
    for (const auto& cell : outside) {
        EXPECT_EQ(world->getBlock(cell.x, cell.y), -1) << cell.x << "," << cell.y;
    }
}

TEST(World, CornersAreTheFirstAndLastBytes) {
    const auto world = emptyWorld();
    world->blocks.front() = Dirt;
    world->blocks.back() = Snow;
    EXPECT_EQ(world->getBlock(0, 0), Dirt);
    // The last index is 2047 * 256 + 255 = 524287.
    EXPECT_EQ(world->getBlock(2047, 255), Snow);
}

TEST(World, GridIsColumnMajorBottomRowFirst) {
    const auto world = emptyWorld();
    world->setBlock(3, 7, Wood);
    EXPECT_EQ(world->getBlock(3, 7), Wood);
    EXPECT_EQ(world->blocks[775], Wood);  // 3 * 256 + 7
    world->setBlock(0, 1, Grass);
    EXPECT_EQ(world->blocks[1], Grass);   // the row above, not the next column
    world->setBlock(1, 0, Leaves);
    EXPECT_EQ(world->blocks[256], Leaves);
}

TEST(World, WritesOutsideTheGridChangeNothing) {
    const auto world = emptyWorld();
    world->setBlock(2048, 10, Stone);
    // Unchecked, this would land inside the array at 5 * 256 + 256 = 1536, which is cell 6,0, so
    // the whole grid is scanned afterwards.
    world->setBlock(5, 256, Stone);
    world->setBlock(-1, 0, Stone);
    world->setBlock(0, -1, Stone);
    for (const BlockType block : world->blocks) {
        ASSERT_EQ(block, Air);
    }
}

TEST(World, BlockNames) {
    // Unknown ids are printed as a signed byte: up to 127 as they are, above that less 256, so 200
    // reads -56.
    const struct {
        int id;
        const char* name;
    } cases[] = {{0, "Air"},       {1, "Stone"},         {7, "Water"},          {9, "Coal ore"},
                 {12, "Amethyst ore"}, {15, "Mob spawner"}, {16, "Unknown (16)"}, {127, "Unknown (127)"},
                 {128, "Unknown (-128)"}, {200, "Unknown (-56)"}, {255, "Unknown (-1)"}};
    for (const auto& c : cases) {
        EXPECT_EQ(blockName(static_cast<BlockType>(c.id)), c.name) << c.id;
    }
}

}  // namespace
