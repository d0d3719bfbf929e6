// The biome plan: its invariants over many seeds, the merge and remainder rules, the order of draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "worldgen/draw_replay.h"
#include "worldgen/generate.h"

namespace {

using worldgen_test::drawsMadeSince;

// Feeds chosen values to the plan in order and counts how many it took.
struct ChosenDraws {
    std::vector<int> values;
    std::size_t used = 0;
    int operator()() {
        if (used >= values.size()) {
            ADD_FAILURE() << "the plan drew more than the " << values.size() << " chosen values";
            return 0;
        }
        return values[used++];
    }
};

void expectPlan(const std::vector<Biome>& plan, const std::vector<Biome>& expected) {
    ASSERT_EQ(plan.size(), expected.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].kind, expected[i].kind) << "biome " << i;
        EXPECT_EQ(plan[i].width, expected[i].width) << "biome " << i;
    }
}

TEST(BiomePlan, InvariantsHoldForThousandsOfSeeds) {
    int mergedPlans = 0;
    int remainderPlans = 0;
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        std::srand(seed);
        const std::vector<Biome> plan = planBiomes();
        const int draws = drawsMadeSince(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);

        ASSERT_GE(plan.size(), 7U);
        ASSERT_LE(plan.size(), 10U);
        EXPECT_EQ(plan.front().kind, BiomeKind::Plains);
        int total = 0;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            total += plan[i].width;
            if (i > 0) {
                EXPECT_NE(plan[i].kind, plan[i - 1].kind) << "biome " << i;
            }
            if (i + 1 < plan.size()) {
                EXPECT_GE(plan[i].width, 200) << "biome " << i;
                EXPECT_LE(plan[i].width, 300) << "biome " << i;
            }
        }
        EXPECT_EQ(total, World::kWidth);
        const int last = plan.back().width;
        EXPECT_GE(last, 150);
        EXPECT_LE(last, 449);

        // One draw for the first width, then a kind and a width per pass; a
        // plan that ends by merging made one pass more than it has biomes after the first.
        const int biomes = static_cast<int>(plan.size());
        if (last > 300) {
            ++mergedPlans;
            EXPECT_EQ(draws, 2 * biomes + 1);
        } else if (last < 200) {
            ++remainderPlans;
            EXPECT_EQ(draws, 2 * biomes - 1);
        } else {
            EXPECT_TRUE(draws == 2 * biomes - 1 || draws == 2 * biomes + 1) << draws;
        }
    }
    // Both ways of ending occur among real seeds.
    EXPECT_GT(mergedPlans, 0);
    EXPECT_GT(remainderPlans, 0);
}

TEST(BiomePlan, NarrowRemainderWidensTheLastBiomeAndItsKindIsDropped) {
    // 300 + 6 x 275 = 1950 columns; the next width, 250, is limited to 98.
    ChosenDraws draws{{100 + 101 * 3,
                       0, 75, 3, 75, 6, 75 + 101, 0, 75, 0, 75, 0, 75,
                       2, 50}};
    const auto plan = planBiomesFrom(draws);
    // Kind draw first, width second, in the merging pass too.
    EXPECT_EQ(draws.used, draws.values.size());
    expectPlan(plan, {{BiomeKind::Plains, 300},
                      {BiomeKind::Forest, 275},
                      {BiomeKind::Plains, 275},
                      {BiomeKind::Forest, 275},
                      {BiomeKind::Plains, 275},
                      {BiomeKind::Forest, 275},
                      {BiomeKind::Plains, 275 + 98}});
}

TEST(BiomePlan, RemainderOf150To199BecomesABiomeOfItsOwn) {
    // 250 + 4 x 275 + 2 x 250 = 1850 columns; the next width, 260, is limited to 198.
    ChosenDraws draws{{50,
                       1, 75, 2, 75, 0, 75, 1, 75, 2 + 3 * 7, 50, 0, 50,
                       1, 60}};
    const auto plan = planBiomesFrom(draws);
    EXPECT_EQ(draws.used, draws.values.size());
    expectPlan(plan, {{BiomeKind::Plains, 250},
                      {BiomeKind::Mountains, 275},
                      {BiomeKind::Sea, 275},
                      {BiomeKind::Plains, 275},
                      {BiomeKind::Mountains, 275},
                      {BiomeKind::Sea, 250},
                      {BiomeKind::Plains, 250},
                      {BiomeKind::Mountains, 198}});
}

TEST(BiomePlan, RemainderOfExactly150IsABiome) {
    // 300 + 5 x 266 + 268 = 1898 columns: the next width, 300, is limited to 150.
    ChosenDraws draws{{100, 0, 66, 0, 66, 0, 66, 0, 66, 0, 66, 0, 68, 0, 100}};
    const auto plan = planBiomesFrom(draws);
    EXPECT_EQ(draws.used, draws.values.size());
    ASSERT_EQ(plan.size(), 8U);
    EXPECT_EQ(plan[6].width, 268);
    EXPECT_EQ(plan.back().width, 150);
}

TEST(BiomePlan, OtherKindsAreListedInIncreasingOrder) {
    const struct {
        BiomeKind current;
        std::array<BiomeKind, 3> others;
    } cases[] = {
        {BiomeKind::Plains, {BiomeKind::Forest, BiomeKind::Mountains, BiomeKind::Sea}},
        {BiomeKind::Forest, {BiomeKind::Plains, BiomeKind::Mountains, BiomeKind::Sea}},
        {BiomeKind::Mountains, {BiomeKind::Plains, BiomeKind::Forest, BiomeKind::Sea}},
        {BiomeKind::Sea, {BiomeKind::Plains, BiomeKind::Forest, BiomeKind::Mountains}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(otherBiomeKinds(c.current), c.others) << static_cast<int>(c.current);
    }
}

}  // namespace
