/*
 * Checks the pay line table against the functions that number, locate and colour its lines. Line
 * numbers start at 1 while the table is indexed from 0, so the tests cross between the two by
 * subtracting 1. Each test is independent: it compares the functions with the table or with
 * literal values.
 */
#include "protocol/PayLines.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PayLines, ThirtyDistinctLinesOfFiveRows) {
    std::set<std::array<int, PayLines::kReelCount>> seen;
    for (const auto& line : PayLines::kLines) {
        for (int row : line) {
            EXPECT_GE(row, 0);
            EXPECT_LE(row, 2);
        }
        // A row outside 0 to 2 would name no cell of the three-row window, and insert reports
        // false in second when an equal line is already in the set.
        EXPECT_TRUE(seen.insert(line).second) << "a line is listed twice";
    }
    EXPECT_EQ(seen.size(), 30u);
}

TEST(PayLines, ClassicFirstLinesAreMiddleTopBottom) {
    struct Case {
        int line;
        std::array<int, 5> positions;
    };
    const Case cases[] = {
        {1, {5, 6, 7, 8, 9}},      {2, {0, 1, 2, 3, 4}},
        {3, {10, 11, 12, 13, 14}}, {4, {0, 6, 12, 8, 4}}, // V: top, middle, bottom, middle, top
        {5, {10, 6, 2, 8, 14}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PayLines::linePositions(c.line), c.positions) << "line " << c.line;
    }
}

TEST(PayLines, PositionsAreRowMajorFromTheTopLeft) {
    for (int line = 1; line <= PayLines::kLineCount; ++line) {
        auto positions = PayLines::linePositions(line);
        for (int reel = 0; reel < PayLines::kReelCount; ++reel) {
            int p = positions[reel];
            // These two stop the test at a position outside the window, before it is turned back
            // into reel and row.
            ASSERT_GE(p, 0);
            ASSERT_LT(p, PayLines::kWindowSize);
            EXPECT_EQ(PayLines::reelOfPosition(p), reel);
            EXPECT_EQ(PayLines::rowOfPosition(p), PayLines::kLines[line - 1][reel]);
        }
    }
    EXPECT_EQ(PayLines::windowPosition(2, 4), 14);
    // 0 and 31 are the nearest numbers outside the valid range of 1 to 30.
    EXPECT_FALSE(PayLines::isLine(0));
    EXPECT_FALSE(PayLines::isLine(31));
}

TEST(PayLines, ColoursFollowTheLineColourTable) {
    struct Case {
        int line;
        PayLines::LineColor colour;
    };
    // Spot checks across the three columns of the game's colour table, and its fallback.
    const Case cases[] = {
        {0, {255, 255, 255}},  {1, {255, 0, 0}},    {3, {0, 30, 255}},   {10, {0, 126, 255}},
        {11, {81, 193, 245}},  {17, {183, 0, 0}},   {21, {216, 255, 0}}, {22, {224, 53, 255}},
        {29, {129, 129, 193}}, {30, {0, 218, 190}}, {31, {0, 0, 0}},     {-1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The fallback is not uniform: 0 gives white, while 31 and -1 give black.
        EXPECT_EQ(PayLines::lineColor(c.line), c.colour) << "line " << c.line;
    }
    // Lines must be told apart by colour.
    std::set<std::array<int, 3>> distinct;
    for (const auto& c : PayLines::kLineColors) {
        distinct.insert({c.r, c.g, c.b});
    }
    EXPECT_EQ(distinct.size(), PayLines::kLineColors.size());
}

} // namespace
