// Terrain shaping: the curves' arithmetic and draw counts, the three profiles' bounds and fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "worldgen/draw_replay.h"
#include "worldgen/terrain.h"

namespace {

using worldgen_test::countDraws;
using worldgen_test::emptyWorld;
using worldgen_test::profileRow;

// The rows of the Stone blocks in column x, bottom first.
std::vector<int> stoneRows(const World& world, int x) {
    std::vector<int> rows;
    for (int y = 0; y < World::kHeight; ++y) {
        if (world.getBlock(x, y) == Stone) {
            rows.push_back(y);
        }
    }
    return rows;
}

// The single Stone row of each column from `first` to `last`; -1 where a column has not exactly one.
std::vector<int> curveRows(const World& world, int first, int last) {
    std::vector<int> rows;
    for (int x = first; x <= last; ++x) {
        const std::vector<int> column = stoneRows(world, x);
        // A gap and a doubled block both become -1, a row no curve can produce, so either one
        // fails a comparison with the expected rows.
        rows.push_back(column.size() == 1 ? column.front() : -1);
    }
    return rows;
}

// Only Stone counts here: a column holding nothing but Leaves still passes. The range includes
// both ends, so a single column is checked by passing it twice.
bool columnsEmpty(const World& world, int first, int last) {
    for (int x = first; x <= last; ++x) {
        if (!stoneRows(world, x).empty()) {
            return false;
        }
    }
    return true;
}

TEST(CosineCurve, RisesAndFallsThroughTheWorkedRows) {
    const std::vector<int> rising = {61, 61, 61, 61, 61, 62, 62, 62, 62, 63, 63,
                                     63, 64, 64, 64, 64, 65, 65, 65, 65, 65};
    auto world = emptyWorld();
    cosineCurve(*world, 10, 61, 30, 65);
    EXPECT_EQ(curveRows(*world, 10, 30), rising);
    EXPECT_TRUE(columnsEmpty(*world, 0, 9));
    EXPECT_TRUE(columnsEmpty(*world, 31, 40));

    // The falling curve covers the same columns, so it needs a fresh grid. Blocks left from the
    // rising one would give a column two Stone rows, which curveRows reports as -1.
    world = emptyWorld();
    cosineCurve(*world, 10, 65, 30, 61);
    EXPECT_EQ(curveRows(*world, 10, 30), std::vector<int>(rising.rbegin(), rising.rend()));
}

TEST(CosineCurve, UsesThreePointOneFourNotPi) {
    // Column 3 lies at 64.503 with 3.14 but at 64.499 with pi: the constant shows in the rows.
    auto world = emptyWorld();
    // Column 3 must come out at row 65, since 64.503 rounds up to it, while 64.499 would round
    // down to 64.
    cosineCurve(*world, 0, 61, 7, 70);
    EXPECT_EQ(curveRows(*world, 0, 7), (std::vector<int>{61, 61, 63, 65, 67, 68, 70, 70}));
}

TEST(CosineCurve, SameRowIsFlatAndBackwardsDrawsNothing) {
    auto world = emptyWorld();
    cosineCurve(*world, 100, 70, 140, 70);
    // Both end columns are drawn, so 100 to 140 makes 41 entries.
    EXPECT_EQ(curveRows(*world, 100, 140), std::vector<int>(41, 70));

    world = emptyWorld();
    // Here x1 is greater than x2, and the curve must leave the grid untouched rather than swap its
    // ends.
    cosineCurve(*world, 30, 61, 10, 65);
    EXPECT_TRUE(columnsEmpty(*world, 0, 50));
}

TEST(CosineCurve, EndsLandOnTheGivenRows) {
    // Steep and long curves alike: 3.14 instead of pi must still round onto both ends.
    const struct {
        // The last case has the largest span, 255 rows. The cosine of 3.14 is about -0.9999987, so
        // the curve misses its far end by only some 0.00016 of a row and rounding absorbs it.
        int x1, y1, x2, y2;
    } cases[] = {{0, 61, 1, 140}, {0, 140, 1, 61}, {5, 38, 400, 61}, {5, 61, 400, 38}, {0, 0, 2047, 255}};
    for (const auto& c : cases) {
        auto world = emptyWorld();
        cosineCurve(*world, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(stoneRows(*world, c.x1), std::vector<int>{c.y1}) << c.x1 << "," << c.y1;
        EXPECT_EQ(stoneRows(*world, c.x2), std::vector<int>{c.y2}) << c.x2 << "," << c.y2;
    }
}

TEST(DisplacedCurve, DrawsOneNumberPerPieceSplit) {
    // p - 1 draws, p the smallest power of two that is at least the columns.
    const struct {
        // With 17 columns the next power of two is 32, giving 31 draws; 16 is already a power of
        // two and gives 15. A single column is never split and draws nothing.
        int columns;
        int draws;
    } cases[] = {{1, 0}, {2, 1}, {3, 3}, {16, 15}, {17, 31}, {100, 127}};
    for (const auto& c : cases) {
        // Several seeds show that the count depends on the number of columns and not on the values
        // drawn.
        for (unsigned seed : {1U, 77U, 4242U}) {
            auto world = emptyWorld();
            const int draws = countDraws(seed, [&] { displacedCurve(*world, 500, 70, 500 + c.columns - 1, 100); });
            EXPECT_EQ(draws, c.draws) << c.columns << " columns, seed " << seed;
        }
    }
}

TEST(DisplacedCurve, StaysInItsBandOneBlockPerColumn) {
    const struct {
        int y1, y2;
    } cases[] = {{60, 90}, {90, 60}, {61, 61}, {120, 140}, {141, 95}};
    for (const auto& c : cases) {
        // The band is measured from y1 + 1, the row the curve really starts from. For 90 to 60 it
        // is rows 60 to 91, and for 61 to 61 it is rows 61 to 62.
        const int low = std::min(c.y1 + 1, c.y2);
        const int high = std::max(c.y1 + 1, c.y2);
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << c.y1 << " to " << c.y2 << ", seed " << seed);
            auto world = emptyWorld();
            std::srand(seed);
            // Lengths run from 8 to 125 columns, so most are not powers of two.
            const int columns = 5 + static_cast<int>(seed) * 3;
            displacedCurve(*world, 300, c.y1, 300 + columns - 1, c.y2);
            const std::vector<int> rows = curveRows(*world, 300, 300 + columns - 1);
            for (const int row : rows) {
                // This also catches a column without exactly one Stone block, because its -1 lies
                // below every band.
                ASSERT_GE(row, low);
                ASSERT_LE(row, high);
            }
            // It starts one row above y1, and bends towards y2 from there.
            if (c.y2 > c.y1) {
                EXPECT_GE(rows.front(), c.y1 + 1);
            } else {
                // Equal rows take this branch too: for 61 to 61 the first column may be at row 62
                // at most.
                EXPECT_LE(rows.front(), c.y1 + 1);
            }
            EXPECT_TRUE(columnsEmpty(*world, 299, 299));
            EXPECT_TRUE(columnsEmpty(*world, 300 + columns, 300 + columns));
        }
    }
}

TEST(FillStone, FillsUpToTheFirstBlockThatIsNotAir) {
    auto world = emptyWorld();
    world->setBlock(10, 40, Stone);
    world->setBlock(11, 50, Leaves);  // left by a neighbour's tree: the fill stops under it
    world->setBlock(11, 60, Stone);
    fillStone(*world, 10, 3);  // column 12 holds nothing: it fills to the top
    EXPECT_EQ(profileRow(*world, 10), 40);
    for (int y = 0; y < 50; ++y) {
        ASSERT_EQ(world->getBlock(11, y), Stone) << y;
    }
    EXPECT_EQ(world->getBlock(11, 50), Leaves);
    // The fill does not resume above the Leaves, so the Air between them and the Stone at row 60
    // remains.
    EXPECT_EQ(world->getBlock(11, 55), Air);
    EXPECT_EQ(profileRow(*world, 12), World::kHeight - 1);
    EXPECT_TRUE(columnsEmpty(*world, 9, 9));
    EXPECT_TRUE(columnsEmpty(*world, 13, 13));
}

TEST(ShapeHills, OneControlPointPerTwentyColumnsDrawsTwoNumbersEach) {
    const struct {
        int width;
        // The count equals (width - 1) / 20 in whole numbers: 159 / 20 gives 7 for 160 columns,
        // and 160 / 20 gives 8 for 161.
        int points;
    } cases[] = {{150, 7}, {160, 7}, {161, 8}, {300, 14}, {449, 22}};
    for (const auto& c : cases) {
        auto world = emptyWorld();
        const int draws = countDraws(9U, [&] { shapeHills(*world, 400, c.width); });
        EXPECT_EQ(draws, 2 * c.points) << c.width << " columns";
    }
}

TEST(ShapeHills, ProfileStaysBetweenRows61And65AndMeetsTheEdgesAt61) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // Widths vary from 150 to 445 in steps of 5, within the 150 to 449 columns that the plan
        // test allows for a last biome.
        const int width = 150 + static_cast<int>(seed * 5 % 300);
        const int start = 1000;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", width " << width);
        auto world = emptyWorld();
        std::srand(seed);
        shapeHills(*world, start, width);
        for (int x = start; x < start + width; ++x) {
            const int row = profileRow(*world, x);
            ASSERT_GE(row, 61) << "column " << x;
            ASSERT_LE(row, 65) << "column " << x;
        }
        // Both edge columns are pinned to row 61, the same row the sea bed test expects at its
        // edges, so these two profiles meet without a step.
        EXPECT_EQ(profileRow(*world, start), 61);
        EXPECT_EQ(profileRow(*world, start + width - 1), 61);
        EXPECT_TRUE(columnsEmpty(*world, start - 1, start - 1));
        EXPECT_TRUE(columnsEmpty(*world, start + width, start + width));
    }
}

TEST(ShapeSeaBed, FallsFromRow61ToAFloorOf38To41) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const int width = 150 + static_cast<int>(seed * 7 % 300);
        const int start = 700;
        // One past the last column, so the biome's own last column is end - 1.
        const int end = start + width;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", width " << width);
        auto world = emptyWorld();
        std::srand(seed);
        shapeSeaBed(*world, start, width);
        EXPECT_EQ(profileRow(*world, start), 61);
        EXPECT_EQ(profileRow(*world, end - 1), 61);
        for (int x = start; x < end; ++x) {
            const int row = profileRow(*world, x);
            ASSERT_GE(row, 38) << "column " << x;
            ASSERT_LE(row, 61) << "column " << x;
        }
        // Between the latest left bend (49 columns in) and the earliest right one (50 from the end).
        for (int x = start + 49; x <= end - 50; ++x) {
            // Only the upper limit is needed, as the loop above already holds every column to row
            // 38 or higher. The narrowest width here, 151, still leaves 53 columns to check.
            ASSERT_LE(profileRow(*world, x), 41) << "column " << x;
        }
        EXPECT_TRUE(columnsEmpty(*world, start - 1, start - 1));
        EXPECT_TRUE(columnsEmpty(*world, end, end));
    }
}

TEST(ShapeMountains, PeakAtMost140AndTheFirstColumnAt62OrAbove) {
    int highestSeen = 0;
    for (unsigned seed = 1; seed <= 80; ++seed) {
        const int width = 150 + static_cast<int>(seed * 11 % 300);
        const int start = 1200;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", width " << width);
        auto world = emptyWorld();
        std::srand(seed);
        shapeMountains(*world, start, width);
        int highest = 0;
        for (int x = start; x < start + width; ++x) {
            const int row = profileRow(*world, x);
            // Row 61 is allowed in general; the stricter limit of 62 applies to the first column
            // alone and is checked after the loop.
            ASSERT_GE(row, 61) << "column " << x;
            highest = std::max(highest, row);
        }
        EXPECT_LE(highest, 140);
        EXPECT_GE(profileRow(*world, start), 62);
        EXPECT_TRUE(columnsEmpty(*world, start - 1, start - 1));
        EXPECT_TRUE(columnsEmpty(*world, start + width, start + width));
        highestSeen = std::max(highestSeen, highest);
    }
    // Without this, mountains that stayed far too low would still satisfy the upper limit of 140.
    // One tall peak among the 80 seeds is enough.
    EXPECT_GT(highestSeen, 130);
}

}  // namespace
