/*
 * Checks the betting rules and the reading of spin results as plain functions, with no machine,
 * reels or service behind them. The first half works from the level tables kLines and kBets and
 * from short bet lists: how many lines and which bets a level allows, the starting bet, and what
 * the bet buttons choose. The second half starts from playable(), a valid result that the cases
 * spoil in one place at a time, and goes on to the wins, window positions and celebration drawn
 * from a result.
 */
#include "slot/BetRules.h"
#include "slot/WinData.h"

#include <gtest/gtest.h>

namespace {

// Entries are {level, value}. The levels of kLines rise, while those of kBets do not, which is
// what tells a full scan from a walk that stops at the first failure.
const std::vector<BetInfoPacket> kLines = {{1, 5}, {3, 10}, {5, 20}, {8, 25}, {10, 30}};
const std::vector<BetInfoPacket> kBets = {{1, 5}, {4, 10}, {2, 20}, {6, 50}, {9, 100}};

TEST(BetRules, LinesGrowWithTheLevelUpToTheMachinesLimit) {
    struct Case {
        int level, limit, expected;
    } cases[] = {
        {0, 30, 0}, // below the first entry: no line at all
        {1, 30, 5},   {2, 30, 5},   {3, 30, 10},  {9, 30, 25},
        {10, 30, 30}, {50, 30, 30}, {10, 20, 20}, // the walk stops at the first value above the limit
        {10, 4, 0},                               // even the first value is above the limit
    };
    // Level 9 passes the entries for 1, 3, 5 and 8 and gets 25. Level 10 with limit 20 passes 5,
    // 10 and 20, then stops at 25.
    for (const Case& c : cases)
        EXPECT_EQ(BetRules::maxLines(kLines, c.level, c.limit), c.expected) << c.level << "/" << c.limit;
    EXPECT_EQ(BetRules::maxLines({}, 10, 30), 0);
}

TEST(BetRules, TheBetTableStartsAtOneAndTakesEveryEntryTheLevelAllows) {
    EXPECT_EQ(BetRules::betTable(kBets, 0, false, 0), std::vector<int>({1}));
    // Level 2 allows the first and the third entry: the list is not searched for its first failure.
    EXPECT_EQ(BetRules::betTable(kBets, 2, false, 0), std::vector<int>({1, 5, 20}));
    EXPECT_EQ(BetRules::betTable(kBets, 9, false, 0), std::vector<int>({1, 5, 10, 20, 50, 100}));
    // On a jackpot machine the given bet is the whole table; level and entries play no part.
    EXPECT_EQ(BetRules::betTable(kBets, 9, true, 3000), std::vector<int>({3000}));
}

TEST(BetRules, TheStartingBet) {
    const std::vector<int> table = {1, 5, 10, 20, 500};
    // A jackpot machine, or a free-spin count other than 0, gives 1 whatever is stored. Otherwise
    // a stored bet found in the table wins, even below the minimum, and one not found there, such
    // as 0 or 7, gives way to betMin.
    struct Case {
        const char* what;
        bool jackpot;
        int freeSpins, betMin, stored, expected;
    } cases[] = {
        {"raised to the machine's minimum", false, 0, 10, 0, 10},
        {"the stored last bet", false, 0, 10, 500, 500},
        {"a stored bet outside the table", false, 0, 5, 7, 5},
        {"a stored bet below the minimum is still used", false, 0, 10, 5, 5},
        {"free spins waiting", false, 3, 10, 500, 1},
        {"no free-spin counter for the machine", false, -1, 10, 500, 1},
        {"a jackpot machine", true, 0, 10, 500, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BetRules::initialBet(table, c.jackpot, c.freeSpins, c.betMin, c.stored), c.expected)
            << c.what;
}

TEST(BetRules, PlusAndMinusStepThroughTheTable) {
    const std::vector<int> table = {1, 5, 10};
    struct Case {
        int bet, plus, minus;
    } cases[] = {
        {1, 5, 1},
        {5, 10, 1},
        {10, 10, 5},
        {7, 7, 10}, // not in the table: plus keeps it, minus takes the largest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BetRules::betPlus(table, c.bet), c.plus) << c.bet;
        EXPECT_EQ(BetRules::betMinus(table, c.bet), c.minus) << c.bet;
    }
}

TEST(BetRules, BetMaxFitsTheCoins) {
    const std::vector<int> table = {1, 5, 10, 20};
    // The table is tried with all 25 lines: 499 coins miss 20 x 25 = 500, so the bet drops to 10.
    // With 24 coins even 1 x 25 is too much, and the lines drop to 24 instead.
    struct Case {
        long long coins;
        int bet, lines;
    } cases[] = {
        {1000, 20, 25},              // enough for everything
        {500, 20, 25},               // exactly enough
        {499, 10, 25},               // the largest bet the coins cover on every line
        {25, 1, 25},    {24, 1, 24}, // smallest bet, fewer lines
        {1, 1, 1},      {0, 20, 25}, // nothing fits: the largest bet on every line
    };
    for (const Case& c : cases) {
        BetRules::Choice choice = BetRules::betMax(table, 25, c.coins, false);
        EXPECT_EQ(choice.bet, c.bet) << c.coins;
        EXPECT_EQ(choice.lines, c.lines) << c.coins;
    }
    // With no coins at all the jackpot bet still stands: coins are not consulted here.
    BetRules::Choice jackpot = BetRules::betMax({3000}, 1, 0, true);
    EXPECT_EQ(jackpot.bet, 3000);
    EXPECT_EQ(jackpot.lines, 1);
}

TEST(BetRules, FreeSpinsAndExperienceReadSafely) {
    UserPacket user;
    // Machine m reads entry m - 1, so machine 2 gets 4; machines 0 and 3 have no entry and get -1,
    // which differs from a counter at 0.
    user.freeSpins = {0, 4};
    EXPECT_EQ(BetRules::freeSpinsEntry(user, 1), 0);
    EXPECT_EQ(BetRules::freeSpinsEntry(user, 2), 4);
    EXPECT_EQ(BetRules::freeSpinsEntry(user, 3), -1);
    EXPECT_EQ(BetRules::freeSpinsEntry(user, 0), -1);

    // The share of the way from minExp to maxExp: 150 between 100 and 200 is 50. It is capped at
    // 100, and an empty or reversed range gives 0 without a division.
    struct Case {
        int exp, minExp, maxExp;
        float percent;
    } cases[] = {
        {150, 100, 200, 50}, {100, 100, 200, 0}, {5, 5, 5, 0}, {300, 100, 200, 100}, {0, 100, 50, 0}};
    for (const Case& c : cases) {
        user.exp = c.exp, user.minExp = c.minExp, user.maxExp = c.maxExp;
        EXPECT_FLOAT_EQ(BetRules::expPercent(user), c.percent) << c.exp << " " << c.minExp << " " << c.maxExp;
    }
}

SlotResultFields playable() {
    SlotResultFields r;
    r.resultData = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {12, 0, 1}};
    r.winLines = {1, 30};
    r.winImageCount = {3, 5};
    r.winPoint = {{5, 6, 7, 8, 9}, {0, 1, 2, 3, 4}};
    r.scatterPoint = {0, 14};
    r.bonusPoint = {7};
    r.totalScore = 40;
    return r;
}

TEST(SpinResult, OnlyAResultThatCanBeShownWithoutReadingPastItsListsIsPlayable) {
    EXPECT_TRUE(SpinResult::isPlayable(playable()));
    SlotResultFields noWins = playable();
    noWins.winLines.clear(), noWins.winImageCount.clear(), noWins.winPoint.clear();
    EXPECT_TRUE(SpinResult::isPlayable(noWins));

    struct Case {
        const char* what;
        void (*breakIt)(SlotResultFields&);
    } cases[] = {
        {"four reels", [](SlotResultFields& r) { r.resultData.pop_back(); }},
        {"no reels", [](SlotResultFields& r) { r.resultData.clear(); }},
        {"a reel of two", [](SlotResultFields& r) { r.resultData[2].pop_back(); }},
        {"a reel of four", [](SlotResultFields& r) { r.resultData[2].push_back(0); }},
        {"symbol index 13", [](SlotResultFields& r) { r.resultData[4][2] = 13; }},
        {"symbol index -1", [](SlotResultFields& r) { r.resultData[0][0] = -1; }},
        {"line 0", [](SlotResultFields& r) { r.winLines[0] = 0; }},
        {"line 31", [](SlotResultFields& r) { r.winLines[1] = 31; }},
        {"a line too many", [](SlotResultFields& r) { r.winLines.push_back(2); }},
        {"a count too many", [](SlotResultFields& r) { r.winImageCount.push_back(3); }},
        {"a point list too many",
         [](SlotResultFields& r) {
             r.winPoint.push_back({1, 2, 3});
         }},
        {"fewer points than the count",
         [](SlotResultFields& r) {
             r.winPoint[0] = {5, 6};
         }},
        {"a negative count", [](SlotResultFields& r) { r.winImageCount[0] = -1; }},
        {"a win position 15", [](SlotResultFields& r) { r.winPoint[1][4] = 15; }},
        {"a scatter position -1", [](SlotResultFields& r) { r.scatterPoint.push_back(-1); }},
        {"a bonus position 15", [](SlotResultFields& r) { r.bonusPoint.push_back(15); }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so a refusal can come only from its own change.
        SlotResultFields r = playable();
        c.breakIt(r);
        EXPECT_FALSE(SpinResult::isPlayable(r)) << c.what;
    }
}

TEST(SpinResult, WinsAreBuiltEntryByEntry) {
    // Entry i of the line, point and count lists makes win i; all five points are kept even where
    // the count is 3.
    auto wins = SpinResult::buildWins(playable());
    ASSERT_EQ(wins.size(), 2u);
    EXPECT_EQ(wins[0], (WinData{1, {5, 6, 7, 8, 9}, 3}));
    EXPECT_EQ(wins[1], (WinData{30, {0, 1, 2, 3, 4}, 5}));
}

TEST(SpinResult, WindowPositionsMapToTheReelsResultSymbols) {
    // Position d is row d / 5 of reel d % 5: result symbol 3 x reel + row.
    for (int d = 0; d < 15; ++d)
        EXPECT_EQ(SpinResult::resultSpriteIndex(d), 3 * (d % 5) + d / 5) << d;
}

TEST(SpinResult, TheCelebrationFollowsItsOrderOfPrecedence) {
    using C = SpinResult::Celebration;
    // No coins or no listed win gives None before anything else, even for a jackpot. With 20 lines
    // at 5 a big win begins at 3 x 20 x 5 = 300, so 299 is a plain Win.
    struct Case {
        const char* what;
        bool jackpot;
        std::vector<int> counts;
        int totalScore;
        C expected;
    } cases[] = {
        {"the jackpot before everything", true, {5}, 10000, C::Jackpot},
        {"five of a kind before a big win", false, {3, 5}, 10000, C::FiveOfAKind},
        {"exactly 3 x lines x bet is big", false, {3}, 3 * 20 * 5, C::BigWin},
        {"one coin less is a plain win", false, {3}, 3 * 20 * 5 - 1, C::Win},
        {"no coins won", false, {3}, 0, C::None},
        {"coins without a win listed", false, {}, 500, C::None},
        {"a jackpot without coins", true, {5}, 0, C::None},
    };
    for (const Case& c : cases) {
        SlotResultFields r;
        r.isGetJackpot = c.jackpot;
        r.winImageCount = c.counts;
        r.totalScore = c.totalScore;
        EXPECT_EQ(SpinResult::celebrationFor(r, 20, 5), c.expected) << c.what;
    }
}

} // namespace
