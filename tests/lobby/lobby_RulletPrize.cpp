/*
 * Checks the wheel's prize draw, its stop angles and the drawn disc against each other. drawPrize
 * turns a first number into a prize and a second into one of the segments showing it, and getAngle
 * turns a segment and a third number into the angle where the wheel stops. The last test joins
 * these tables to the art layout, so a change to the prize table, the stop angles or the disc has
 * to be made in step with the others.
 */
#include "scenes/RulletPrize.h"
#include "tools/assetgen/Layout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace RulletPrize;

// The first number counts modulo 100: 150 behaves as 50 and pays 200, and 100 behaves as 0 and
// pays 3000. The second number adds only its lowest bit, so 2 takes the row's first segment and 7
// its second; the 3000 prize has segment 0 for both.
TEST(RulletPrize, RollsPickThePrizeAndTheSecondNumberItsSegment) {
    struct Case {
        uint32_t roll;
        int reward;
        int first;
        int second;
    } cases[] = {{0, 3000, 0, 0},  {1, 200, 1, 7},    {50, 200, 1, 7},   {51, 300, 2, 8},  {79, 300, 2, 8},
                 {80, 400, 3, 9},  {89, 400, 3, 9},   {90, 500, 4, 10},  {94, 500, 4, 10}, {95, 700, 5, 11},
                 {97, 700, 5, 11}, {98, 1500, 6, 12}, {99, 1500, 6, 12}, {150, 200, 1, 7}, {100, 3000, 0, 0}};
    for (const Case& c : cases) {
        Prize a = drawPrize(c.roll, 2); // lowest bit 0
        Prize b = drawPrize(c.roll, 7); // lowest bit 1
        EXPECT_EQ(a.reward, c.reward) << c.roll;
        EXPECT_EQ(b.reward, c.reward) << c.roll;
        EXPECT_EQ(a.segment, c.first) << c.roll;
        EXPECT_EQ(b.segment, c.second) << c.roll;
    }
}

TEST(RulletPrize, EveryRollOfAHundredGivesTheDistribution) {
    std::map<int, int> counts;
    for (uint32_t roll = 0; roll < 100; ++roll)
        ++counts[drawPrize(roll, roll).reward];
    // The counts are the widths of the roll ranges, for example 51 to 79 is 29 rolls, and they add
    // up to 100.
    std::map<int, int> expected{{200, 50}, {300, 29}, {400, 10}, {500, 5}, {700, 3}, {1500, 2}, {3000, 1}};
    EXPECT_EQ(counts, expected);
}

// Segment 0 stops from -10 up to 10.999 degrees, which is 21000 steps, so 20999 is the last step
// and 21000 wraps back to -10. The segments -1 and 13 lie outside the table and get the range from
// 0 to 0.999.
TEST(RulletPrize, StopAnglesStayInsideTheirRangeInThousandthsOfADegree) {
    struct Case {
        int segment;
        uint32_t random;
        float angle;
    } cases[] = {{0, 0, -10},           {0, 20999, 10.999f}, {0, 21000, -10},   {1, 0, 14},
                 {12, 25999, 346.999f}, {8, 26500, 235.5f},  {13, 999, 0.999f}, {-1, 1000, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(getAngle(c.segment, c.random), c.angle, 1e-4) << c.segment << " " << c.random;
}

TEST(RulletPrize, TheDiscArtShowsEachSegmentsPrizeAroundItsWholeStopRange) {
    // Every stop angle the draw can give must land inside the segment of the generated disc that shows
    // the prize it pays, off its lines.
    const auto& art = assetgen::layout::kWheelSegments;
    ASSERT_EQ(art.size(), kStopAngles.size());
    for (size_t k = 0; k < art.size(); ++k) {
        int prize = 0;
        for (const PrizeRow& row : kPrizeTable)
            if (row.firstSegment == int(k) || row.secondSegment == int(k))
                prize = row.reward;
        EXPECT_EQ(art[k].prize, prize) << k;
        const float lowEdge = assetgen::layout::wheelEdgeBefore(k);
        // The last segment ends at the edge where the first one begins, a full turn later, hence
        // the added 360.
        const float highEdge = assetgen::layout::wheelEdgeBefore(k + 1) + (k + 1 == art.size() ? 360 : 0);
        // The `to` degree counts in full: from -10 to 10 gives 21 * 1000 - 1 = 20999, the largest
        // offset before getAngle wraps.
        const uint32_t lastStep = uint32_t(kStopAngles[k].to - kStopAngles[k].from + 1) * 1000 - 1;
        EXPECT_GT(getAngle(int(k), 0), lowEdge) << k;
        EXPECT_LT(getAngle(int(k), lastStep), highEdge) << k;
    }
}

} // namespace
