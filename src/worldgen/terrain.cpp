// Terrain shaping: the profiles of hills, sea bed and mountains, and the stone under them.
#include "worldgen/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "core/world.h"

namespace {

// 3.14, not pi: a world is defined by this constant for its seed, so it stays.
// The ends still round onto y1 and y2: cos(-3.14) is within 1e-6 of -1.
constexpr double kHalfTurn = 3.14;

// Hills: one control point per stretch of 20 columns, 5 to 15 columns into it,
// alternately in the low band (rows 61..63) and the high band (63..65).
constexpr int kHillStretch = 20;
constexpr int kHillPointOffset = 5;
constexpr int kHillPointSpread = 11;
constexpr int kHillLowBand = 61;
constexpr int kHillHighBand = 63;
constexpr int kHillBandSpread = 3;

// Sea bed: bends 40..49 columns in from each edge, a floor of rows 38..41,
// inner points 15..24 columns apart.
constexpr int kSeaBendInset = 40;
constexpr int kSeaBendSpread = 10;
constexpr int kSeaFloorRow = 38;
constexpr int kSeaFloorSpread = 4;
constexpr int kSeaFloorTop = kSeaFloorRow + kSeaFloorSpread - 1;  // 41: every other inner point
constexpr int kSeaInnerStep = 15;
constexpr int kSeaInnerSpread = 10;

// Mountains: shoulders at rows 90..100, a peak at 120..140, dips of 1..4 rows
// 15..29 columns from the shoulders on the peak's side.
constexpr int kShoulderRow = 90;
constexpr int kShoulderSpread = 11;
constexpr int kPeakRow = 120;
constexpr int kPeakSpread = 21;
constexpr int kLeftShoulderPercent = 20;
constexpr int kRightShoulderPercent = 70;
constexpr int kShoulderPercentSpread = 10;
constexpr int kDipOffset = 15;
constexpr int kDipOffsetSpread = 15;
constexpr int kDipDepth = 4;
constexpr int kDipDepthSpread = 4;

// Midpoint displacement: the new height lies 25 % to 74 % of the way up from the lower end.
constexpr int kDisplaceMinPercent = 25;
constexpr int kDisplacePercentSpread = 50;

void drawCosineProfile(World& world, const std::vector<ControlPoint>& profile) {
    for (std::size_t i = 1; i < profile.size(); ++i) {
        cosineCurve(world, profile[i - 1].column, profile[i - 1].row, profile[i].column, profile[i].row);
    }
}

}  // namespace

void cosineCurve(World& world, int x1, int y1, int x2, int y2) {
    if (x2 < x1) {
        return;
    }
    const int low = std::min(y1, y2);
    const int rise = std::abs(y2 - y1);
    // A rising curve starts half a turn early, so cos runs from -1 up to 1.
    const double phase = y1 < y2 ? -kHalfTurn : 0.0;
    for (int x = x1; x <= x2; ++x) {
        const auto t = static_cast<float>(kHalfTurn * (x - x1) / (x2 - x1));
        const auto f = static_cast<float>((std::cos(phase + static_cast<double>(t)) + 1.0) * 0.5);
        const float height = static_cast<float>(low) + static_cast<float>(rise) * f;
        world.setBlock(x, static_cast<int>(std::lround(height)), Stone);
    }
}

void displacedCurve(World& world, int x1, int y1, int x2, int y2) {
    const int columns = std::abs(x2 - x1) + 1;
    const int first = std::min(x1, x2);
    // One row above y1: a line continuing from the previous point's row starts just above it.
    std::vector<Piece> pieces{{static_cast<float>(y1 + 1), static_cast<float>(y2)}};
    std::vector<Piece> split;
    while (static_cast<int>(pieces.size()) < columns) {
        split.clear();
        split.reserve(pieces.size() * 2);
        for (const Piece& piece : pieces) {
            const int percent = std::rand() % kDisplacePercentSpread + kDisplaceMinPercent;
            const int drop = std::abs(static_cast<int>(piece.start - piece.end));
            const auto middle =
                static_cast<float>(std::min(piece.start, piece.end) + drop * percent / 100.0);
            split.push_back({piece.start, middle});
            split.push_back({middle, piece.end});
        }
        pieces.swap(split);
    }
    const auto count = static_cast<double>(pieces.size());
    for (int i = 0; i < columns; ++i) {
        // Below count: i * count / columns < count - 0.5 since count >= columns.
        const auto k = static_cast<std::size_t>(std::lround(i * count / columns));
        const Piece& piece = pieces[k];
        world.setBlock(first + i, static_cast<int>((piece.start + piece.end) / 2.0F), Stone);
    }
}

void fillStone(World& world, int start, int width) {
    for (int x = start; x < start + width; ++x) {
        // Stops at the profile block, or earlier at anything a neighbour's tree left there.
        for (int y = 0; y < World::kHeight && world.getBlock(x, y) == Air; ++y) {
            world.setBlock(x, y, Stone);
        }
    }
}

void shapeHills(World& world, int start, int width) {
    std::vector<ControlPoint> points;
    for (int k = 0; kHillStretch * (k + 1) < width; ++k) {
        const int column = start + kHillStretch * k + kHillPointOffset + std::rand() % kHillPointSpread;
        const int band = k % 2 == 0 ? kHillLowBand : kHillHighBand;
        const int row = band + std::rand() % kHillBandSpread;
        points.push_back({column, row});
    }
    const int last = start + width - 1;
    if (points.empty()) {
        // Narrower than any biome of a plan; kept safe for direct callers.
        cosineCurve(world, start, kBiomeEdgeRow, last, kBiomeEdgeRow);
    } else {
        drawCosineProfile(world, points);
        cosineCurve(world, start, kBiomeEdgeRow, points.front().column, points.front().row);
        cosineCurve(world, points.back().column, points.back().row, last, kBiomeEdgeRow);
    }
    fillStone(world, start, width);
}

void shapeSeaBed(World& world, int start, int width) {
    // All six are drawn before any inner point.
    const int r1 = std::rand();
    const int r2 = std::rand();
    const int r3 = std::rand();
    const int r4 = std::rand();
    const int r5 = std::rand();
    const int r6 = std::rand();
    const int end = start + width;
    const ControlPoint leftBend{start + kSeaBendInset + r1 % kSeaBendSpread, kSeaFloorRow + r2 % kSeaFloorSpread};
    const ControlPoint rightBend{end - kSeaBendInset - 1 - r3 % kSeaBendSpread,
                                 kSeaFloorRow + r4 % kSeaFloorSpread};

    std::vector<ControlPoint> profile{{start, kBiomeEdgeRow}, leftBend};
    int column = leftBend.column + kSeaInnerStep + r5 % kSeaInnerSpread;
    const int limit = rightBend.column - kSeaInnerStep - r6 % kSeaInnerSpread;
    if (column <= limit) {
        int row = kSeaFloorTop;
        for (int made = 1;; ++made) {
            profile.push_back({column, row});
            column += kSeaInnerStep + std::rand() % kSeaInnerSpread;
            if (column > limit) {
                break;
            }
            // Rows run 41, drawn, 41, drawn, ...: a row is drawn only when its point is made.
            row = made % 2 == 1 ? kSeaFloorRow + std::rand() % kSeaFloorSpread : kSeaFloorTop;
        }
    }
    profile.push_back(rightBend);
    profile.push_back({end - 1, kBiomeEdgeRow});
    drawCosineProfile(world, profile);
    fillStone(world, start, width);
}

void shapeMountains(World& world, int start, int width) {
    int r[9];
    for (int& draw : r) {
        draw = std::rand();
    }
    const ControlPoint p1{start + width * (kLeftShoulderPercent + r[0] % kShoulderPercentSpread) / 100,
                          kShoulderRow + r[1] % kShoulderSpread};
    const ControlPoint peak{start + width / 2, kPeakRow + r[2] % kPeakSpread};
    const ControlPoint p5{start + width * (kRightShoulderPercent + r[3] % kShoulderPercentSpread) / 100,
                          kShoulderRow + r[4] % kShoulderSpread};
    const ControlPoint p2{p1.column + kDipOffset + r[5] % kDipOffsetSpread, p1.row - kDipDepth + r[6] % kDipDepthSpread};
    const ControlPoint p4{p5.column - kDipOffset - r[7] % kDipOffsetSpread, p5.row - kDipDepth + r[8] % kDipDepthSpread};

    const ControlPoint profile[] = {{start, kBiomeEdgeRow}, p1, p2, peak, p4, p5, {start + width - 1, kBiomeEdgeRow}};
    displacedCurve(world, profile[0].column, profile[0].row, profile[1].column, profile[1].row);
    // Each later line starts one column after its predecessor's point, so no column is drawn twice.
    for (std::size_t i = 2; i < std::size(profile); ++i) {
        displacedCurve(world, profile[i - 1].column + 1, profile[i - 1].row, profile[i].column, profile[i].row);
    }
    fillStone(world, start, width);
}
