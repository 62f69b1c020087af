/*
 * Checks the rules of the bonus games on plain values, with no layer or stage involved. Tables and
 * items go straight into the rule functions, and the returned or changed values are compared with
 * results worked out by hand. Chance comes from one shared random source, which a test either
 * seeds or feeds with a script of draws; a script must list its numbers in the order the rule asks
 * for them. The checks begin with what the games share, the shuffle, the amounts and the refusal
 * of short records, and then take the games one by one.
 */
#include "bonus/BonusRules.h"
#include "bonus/DoubleUpRules.h"
#include "bonus/LadderRules.h"
#include "bonus/MatchRules.h"
#include "bonus/TreasureRules.h"

#include "engine/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

namespace {

// The random source is shared by the whole process, so its script and seed are state that one test
// could pass on to the next. Set-up and clean-up exist to prevent that.
class BonusRulesTest : public ::testing::Test {
protected:
    // The fixed seed makes the unscripted draws the same on every run, so a check such as "the
    // shuffle moved something" cannot fail now and then.
    void SetUp() override {
        random().clearScript();
        random().seed(2024);
    }
    // A rule may use fewer numbers than were scripted; the rest must not reach the tests that
    // follow.
    void TearDown() override { random().clearScript(); }
    static engine::Random& random() { return engine::Random::shared(); }
    // Scripted draws: the round count first, then `swaps` zeros, so every round rotates the list right by
    // one.
    static void scriptRotations(uint32_t roundDraw, size_t swaps) {
        std::vector<uint32_t> draws{roundDraw};
        // The new places are filled with zeros. A swap with place 0 at each step from 1 upwards
        // turns 0 1 2 into 1 0 2 and then 2 0 1, which is one rotation to the right.
        draws.resize(1 + swaps, 0);
        random().script(draws);
    }
};

const std::vector<std::vector<int>> kLadderTable = {
    {10, 20, -1, 30, 0, 50, -2},
    {100, -1, -1, 200, 300, -2, 400},
    {5, 5, 5, 5, 5, 5, 5},
    {-1, -1, -1, -1, -1, -1, 1000},
};

TEST_F(BonusRulesTest, AShuffleIsThreeToTwelveRoundsOfOnePermutation) {
    const std::vector<int> start = {0, 1, 2, 3, 4, 5, 6};
    // The first draw sets the rounds as 3 + draw mod 10. With seven items, 3 rounds rotate by
    // three places; draw 9 gives 12 rounds, and 12 mod 7 = 5 places.
    struct Case {
        uint32_t roundDraw;
        std::vector<int> expected;
    } cases[] = {
        {0, {4, 5, 6, 0, 1, 2, 3}},  // 3 rounds
        {9, {2, 3, 4, 5, 6, 0, 1}},  // 12 rounds
        {10, {4, 5, 6, 0, 1, 2, 3}}, // the count is taken mod 10
    };
    for (const Case& c : cases) {
        std::vector<int> items = start;
        // A round over seven items takes six swaps, so 72 zeros cover the longest shuffle. Three
        // rounds use 18 of them, and the others are cleared at the end of the case.
        scriptRotations(c.roundDraw, 12 * 6);
        BonusRules::shuffle(items);
        EXPECT_EQ(items, c.expected) << c.roundDraw;
        random().clearScript();
    }
    // A seeded source gives a permutation, the same one for the same seed.
    std::vector<int> a = start, b = start;
    random().seed(7);
    BonusRules::shuffle(a);
    // Seeding again restarts the sequence; without it the second shuffle would go on from where
    // the first one stopped.
    random().seed(7);
    BonusRules::shuffle(b);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::is_permutation(a.begin(), a.end(), start.begin()));
}

TEST_F(BonusRulesTest, TheReportedAmountAndTheShownUnit) {
    struct Case {
        int total, bet, themeType, limitLine, unit;
        long long amount;
    } cases[] = {
        {5, 25, 3, 10, 2, 12}, // jackpot machine: the popup shows 5 x 2 = 10, the service hears 12
        {5, 25, 1, 10, 25, 125}, {0, 25, 1, 30, 25, 0},
        {0, 25, 3, 10, 2, 0},    {4000, 1000000, 1, 30, 1000000, 4000000000LL}, // past the int range
    };
    for (const Case& c : cases) {
        // The order of division explains the two results. The shown unit is rounded down before it
        // is multiplied, 25 / 10 = 2, while the reported amount is rounded down last, 125 / 10 =
        // 12. With theme type 1 the line limit has no effect.
        EXPECT_EQ(BonusRules::shownUnit(c.bet, c.themeType, c.limitLine), c.unit) << c.total << "/" << c.bet;
        EXPECT_EQ(BonusRules::reportedAmount(c.total, c.bet, c.themeType, c.limitLine), c.amount)
            << c.total << "/" << c.bet;
    }
}

TEST_F(BonusRulesTest, RecordsTooShortForTheirGameAreRefused) {
    // Only the number of entries decides a refusal in these cases, so the points and the values of
    // rows() are all alike.
    auto points = [](size_t n) { return std::vector<engine::Point>(n, engine::Point{1, 1}); };
    auto rows = [](size_t n, size_t values) {
        return std::vector<std::vector<int>>(n, std::vector<int>(values, 5));
    };
    auto position = [&](size_t items, size_t scores, size_t fails, size_t moves) {
        BonusGamePositionFields p;
        p.itemPositions = points(items);
        p.itemScorePositions = points(scores);
        p.failIcons = points(fails);
        p.itemMoves = points(moves);
        // Moves and scales are given together, one scale for each move.
        p.itemScales.assign(moves, 1.0f);
        return p;
    };
    using namespace BonusRules;
    // The cases stand on both sides of each minimum: four rows of seven for the ladder; six rows
    // with a value and 13 points for the match; seven rows, nine chests, nine score points and two
    // trap icons for the treasure, where theme 11 needs moves as well. A theme of type 3 also
    // needs a line limit, since its bet is divided by it.
    struct Case {
        const char* what;
        std::vector<std::vector<int>> score;
        BonusGamePositionFields position;
        int themeId, type, themeType, limitLine;
        bool refused;
    } cases[] = {
        {"ladder, full table", rows(4, 7), {}, 1, kBonusGameTypeLadder, 1, 0, false},
        {"ladder, more than it needs", rows(5, 9), {}, 1, kBonusGameTypeLadder, 1, 0, false},
        {"ladder, three rows", rows(3, 7), {}, 1, kBonusGameTypeLadder, 1, 0, true},
        {"ladder, a row of six",
         {{1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}},
         {},
         1,
         kBonusGameTypeLadder,
         1,
         0,
         true},
        {"ladder on a jackpot machine", rows(4, 7), {}, 1, kBonusGameTypeLadder, 3, 10, false},
        {"jackpot machine without a line limit", rows(4, 7), {}, 1, kBonusGameTypeLadder, 3, 0, true},
        {"match, 18 points", rows(6, 1), position(18, 0, 0, 0), 2, kBonusGameTypeMatch, 1, 0, false},
        {"match, 13 points", rows(6, 1), position(13, 0, 0, 0), 2, kBonusGameTypeMatch, 1, 0, false},
        {"match, 12 points", rows(6, 1), position(12, 0, 0, 0), 2, kBonusGameTypeMatch, 1, 0, true},
        {"match, five rows", rows(5, 1), position(18, 0, 0, 0), 2, kBonusGameTypeMatch, 1, 0, true},
        {"match, an empty row",
         {{1}, {1}, {}, {1}, {1}, {1}},
         position(18, 0, 0, 0),
         2,
         kBonusGameTypeMatch,
         1,
         0,
         true},
        {"treasure, complete", rows(7, 1), position(9, 9, 2, 0), 3, kBonusGameTypeTreasure, 1, 0, false},
        {"treasure, six rows", rows(6, 1), position(9, 9, 2, 0), 3, kBonusGameTypeTreasure, 1, 0, true},
        {"treasure, eight chests", rows(7, 1), position(8, 9, 2, 0), 3, kBonusGameTypeTreasure, 1, 0, true},
        {"treasure, eight score points", rows(7, 1), position(9, 8, 2, 0), 3, kBonusGameTypeTreasure, 1, 0,
         true},
        {"treasure, one trap icon", rows(7, 1), position(9, 9, 1, 0), 3, kBonusGameTypeTreasure, 1, 0, true},
        {"treasure 11 without moves", rows(7, 1), position(9, 9, 2, 0), 11, kBonusGameTypeTreasure, 1, 0,
         true},
        {"treasure 11 with moves", rows(7, 1), position(9, 9, 2, 9), 11, kBonusGameTypeTreasure, 1, 0, false},
        {"no such game", rows(7, 7), position(18, 9, 2, 9), 1, 0, 1, 0, true},
        {"no such game", rows(7, 7), position(18, 9, 2, 9), 1, 4, 1, 0, true},
    };
    for (const Case& c : cases) {
        ThemeFields theme;
        theme.bonusGameScore = c.score;
        theme.themeType = c.themeType;
        theme.themeLimitLine = c.limitLine;
        // refusal gives a reason as text and an empty text when the record is accepted, hence the
        // negation.
        EXPECT_EQ(!refusal(theme, c.position, c.themeId, c.type).empty(), c.refused) << c.what;
    }
}

// ---- Ladder -----------------------------------------------------------------------------------

TEST_F(BonusRulesTest, LadderRowsKeepTheirValuesAndOnlyChangeColumns) {
    const auto board = LadderRules::buildBoard(kLadderTable);
    ASSERT_EQ(board.size(), 4u);
    // One changed row is enough. The row of seven fives looks the same in any order, so asking
    // every row to differ could not succeed.
    bool moved = false;
    for (int r = 0; r < 4; ++r) {
        std::vector<LadderBox> expected;
        for (int v : kLadderTable[r])
            expected.push_back(LadderRules::boxFromValue(v));
        ASSERT_EQ(board[r].size(), 7u);
        EXPECT_TRUE(std::is_permutation(board[r].begin(), board[r].end(), expected.begin())) << r;
        moved = moved || board[r] != expected;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(LadderRules::boxFromValue(-1), (LadderBox{0, false, true}));
    EXPECT_EQ(LadderRules::boxFromValue(-2), (LadderBox{0, true, false}));
    EXPECT_EQ(LadderRules::boxFromValue(0), (LadderBox{0, false, false}));
    EXPECT_EQ(LadderRules::boxFromValue(75), (LadderBox{75, false, false}));
}

TEST_F(BonusRulesTest, LadderPicks) {
    // Built in table order, without a shuffle, so the indexes in the cases are the columns of
    // kLadderTable.
    std::vector<LadderBox> row;
    for (int v : kLadderTable[1])
        row.push_back(LadderRules::boxFromValue(v));
    struct Case {
        size_t index;
        int gained;
        bool ends;
    } cases[] = {
        {0, 100, false},
        {1, 0, true},                      // a skull ends the game and adds nothing
        {5, 100 + 200 + 300 + 400, false}, // the lucky coin collects every coin of its row, no skull
    };
    for (const Case& c : cases) {
        const auto p = LadderRules::pick(row, c.index);
        EXPECT_EQ(p.gained, c.gained) << c.index;
        EXPECT_EQ(p.endsGame, c.ends) << c.index;
    }
    std::vector<LadderBox> first;
    for (int v : kLadderTable[0])
        first.push_back(LadderRules::boxFromValue(v));
    EXPECT_EQ(LadderRules::pick(first, 4).gained, 0); // a plain 0 adds nothing
    EXPECT_FALSE(LadderRules::pick(first, 4).endsGame);
    // The lucky coin at index 6 collects 10 + 20 + 30 + 50 = 110; the skull and the plain 0 in the
    // row add nothing.
    EXPECT_EQ(LadderRules::pick(first, 6).gained, 110);
}

// ---- Match ------------------------------------------------------------------------------------

const std::vector<std::vector<int>> kMatchTable = {{10}, {20}, {30}, {100, 7}, {200}, {500}};

TEST_F(BonusRulesTest, MatchBoardHoldsThreeItemsOfEachKind) {
    const auto items = MatchRules::buildItems(kMatchTable);
    ASSERT_EQ(items.size(), 18u);
    for (int kind = 1; kind <= 6; ++kind) {
        // Only the first value of a table row is the prize. Kind 4 has the row 100, 7 and must
        // give three items worth 100.
        EXPECT_EQ(std::count(items.begin(), items.end(), MatchItem{kMatchTable[kind - 1][0], kind}), 3)
            << kind;
    }
    std::vector<MatchItem> unshuffled;
    for (int kind = 1; kind <= 6; ++kind)
        unshuffled.insert(unshuffled.end(), 3, MatchItem{kMatchTable[kind - 1][0], kind});
    EXPECT_NE(items, unshuffled);
}

TEST_F(BonusRulesTest, MatchHighKindsTurnLowSixtyTimesInAHundred) {
    struct Case {
        int kind;
        // The first draw decides whether a high kind turns, the second which low kind it becomes.
        // For kind 6, 159 mod 100 = 59 turns it, and 5 mod 3 + 1 = 3 makes it kind 3, worth 30.
        std::vector<uint32_t> draws;
        int expectedKind, expectedScore;
    } cases[] = {
        {4, {59, 1}, 2, 20},  // 59 mod 100 is at most 59: turns into kind (1 mod 3) + 1
        {6, {159, 5}, 3, 30}, // the draw is taken mod 100 and mod 3
        {5, {60, 0}, 5, 200}, // 60 keeps the kind
        {1, {0, 0}, 1, 10},   // low kinds draw nothing
    };
    for (const Case& c : cases) {
        random().clearScript();
        random().script(c.draws);
        MatchItem item{MatchRules::kindValue(kMatchTable, c.kind), c.kind};
        // uncover changes the item in place and also returns its final kind, so both are checked.
        EXPECT_EQ(MatchRules::uncover(item, kMatchTable), c.expectedKind) << c.kind;
        EXPECT_EQ(item, (MatchItem{c.expectedScore, c.expectedKind})) << c.kind;
    }
    // A low kind leaves the scripted draws alone.
    random().clearScript();
    random().script({42});
    MatchItem low{10, 1};
    MatchRules::uncover(low, kMatchTable);
    // If the low kind had drawn a number, 42 would be gone by now.
    EXPECT_EQ(random().next(), 42u);
}

TEST_F(BonusRulesTest, TheFirstKindUncoveredThreeTimesWins) {
    MatchRules::KindCounts counts{};
    EXPECT_EQ(MatchRules::winningKind(counts), 0);
    counts = {2, 2, 2, 2, 2, 2}; // twelve items, no winner yet
    EXPECT_EQ(MatchRules::winningKind(counts), 0);
    // Any thirteenth item ends it with its kind, after its possible turn to a low kind.
    for (int kind = 1; kind <= 6; ++kind) {
        // 0 makes a high kind turn and 99 lets it stay; low kinds ignore both.
        for (uint32_t roll : {0u, 99u}) {
            random().clearScript();
            random().script({roll, 2}); // a turned item becomes kind 3
            MatchRules::KindCounts c = counts;
            MatchItem item{MatchRules::kindValue(kMatchTable, kind), kind};
            const int k = MatchRules::uncover(item, kMatchTable);
            // The returned kind is counted, not the one the item began with. Kind 5 with roll 0
            // becomes kind 3, the counts are 2 2 3 2 2 2, and kind 3 wins.
            ++c[k - 1];
            const int expected = (kind > 3 && roll == 0) ? 3 : kind;
            EXPECT_EQ(MatchRules::winningKind(c), expected) << kind << "/" << roll;
        }
    }
    // With two kinds at three, the lower one is returned.
    EXPECT_EQ(MatchRules::winningKind({3, 0, 0, 3, 0, 0}), 1);
    EXPECT_EQ(MatchRules::winningKind({0, 0, 0, 0, 1, 3}), 6);
}

// ---- Treasure ---------------------------------------------------------------------------------

const std::vector<std::vector<int>> kTreasureTable = {{10}, {20}, {30}, {40}, {0}, {60}, {70}};

TEST_F(BonusRulesTest, TreasureHoldsSevenItemsAndTwoTraps) {
    const auto items = TreasureRules::buildItems(kTreasureTable);
    ASSERT_EQ(items.size(), 9u);
    // A trap has item number 0 and the trap flag. The flag tells it apart from item 5, whose value
    // in the table is also 0.
    EXPECT_EQ(std::count(items.begin(), items.end(), TreasureItem{0, 0, true}), 2);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(std::count(items.begin(), items.end(), TreasureItem{kTreasureTable[i - 1][0], i, false}), 1)
            << i;
}

TEST_F(BonusRulesTest, TreasureHighItemsTurnIntoTrapsHalfTheTime) {
    struct Case {
        TreasureItem item;
        // Taken mod 100, a draw below 50 makes a trap of items 4 to 7: 49 does, while 150 gives 50
        // and does not. A turned item loses its value but keeps its number.
        uint32_t draw;
        bool trap;
        TreasureItem after;
    } cases[] = {
        {{40, 4, false}, 49, true, {0, 4, true}},
        {{40, 4, false}, 150, false, {40, 4, false}},
        {{70, 7, false}, 0, true, {0, 7, true}},
        {{30, 3, false}, 0, false, {30, 3, false}}, // 1 to 3 never turn
        {{10, 1, false}, 0, false, {10, 1, false}},
        {{0, 0, true}, 99, true, {0, 0, true}},
        {{0, 5, false}, 99, false, {0, 5, false}}, // a value of 0 is not a trap
    };
    for (const Case& c : cases) {
        random().clearScript();
        random().script({c.draw});
        // open changes its argument, so it gets a copy and the case keeps the original for the
        // failure message.
        TreasureItem item = c.item;
        EXPECT_EQ(TreasureRules::open(item), c.trap) << c.item.itemNumber << "/" << c.draw;
        EXPECT_EQ(item, c.after) << c.item.itemNumber << "/" << c.draw;
    }
}

// ---- Double-up --------------------------------------------------------------------------------

TEST_F(BonusRulesTest, ADeckIsTwentyDifferentCardsOfTheForty) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        random().seed(seed);
        const auto deck = DoubleUpRules::buildDeck();
        ASSERT_EQ(deck.size(), 20u);
        // Equal cards fall together in a set, so 20 entries prove that no card was dealt twice.
        std::set<std::pair<int, int>> seen;
        for (const Card& c : deck) {
            EXPECT_TRUE(c.suit >= 1 && c.suit <= 4 && c.rank >= 1 && c.rank <= 10);
            seen.insert({c.suit, c.rank});
        }
        EXPECT_EQ(seen.size(), 20u);
    }
    // Swaps with j = i (the draw i, taken mod i + 1) move nothing: the deck is then the first 20 cards
    // made, the diamonds and then the clovers.
    std::vector<uint32_t> identity{0};
    // The leading 0 asks for the minimum of three rounds. Each round over 40 cards then takes 39
    // draws, from i = 1 to 39.
    for (int round = 0; round < 3; ++round)
        for (uint32_t i = 1; i < 40; ++i)
            identity.push_back(i);
    random().script(identity);
    const auto deck = DoubleUpRules::buildDeck();
    EXPECT_EQ(deck.front(), (Card{2, 1}));
    // Ten diamonds fill places 0 to 9, so the first clover is at index 10 and its tenth card
    // closes the deck at index 19.
    EXPECT_EQ(deck[10], (Card{4, 1}));
    EXPECT_EQ(deck.back(), (Card{4, 10}));
}

TEST_F(BonusRulesTest, GuessesDoubleOnTheColourAndQuadrupleOnTheSuit) {
    using namespace DoubleUpRules;
    struct Case {
        int tag;
        int factors[4]; // by suit 1 spade, 2 diamond, 3 heart, 4 clover
    } cases[] = {
        {kGuessBlack, {2, 0, 0, 2}},  {kGuessRed, {0, 2, 2, 0}},   {kGuessDiamond, {0, 4, 0, 0}},
        {kGuessClover, {0, 0, 0, 4}}, {kGuessHeart, {0, 0, 4, 0}}, {kGuessSpade, {4, 0, 0, 0}},
        {707, {0, 0, 0, 0}}, // take-win is no guess
    };
    for (const Case& c : cases)
        for (int suit = 1; suit <= 4; ++suit)
            EXPECT_EQ(factor(c.tag, Card{suit, 5}), c.factors[suit - 1]) << c.tag << "/" << suit;
    // 100 doubled three times by colour, then four times by suit: 3,200.
    int stake = 100;
    for (int f : {2, 2, 2, 4})
        stake = multiplyStake(stake, f);
    EXPECT_EQ(stake, 3200);
    // Four times this stake does not fit an int, so the result stops at the largest int instead of
    // wrapping round.
    EXPECT_EQ(multiplyStake(INT_MAX / 2, 4), INT_MAX);
}

TEST_F(BonusRulesTest, RetryPricesAndTheNetGain) {
    std::vector<int> prices;
    int price = DoubleUpRules::kFirstRetryPrice;
    for (int card = 0; card < 7; ++card)
        prices.push_back(price = DoubleUpRules::nextRetryPrice(price));
    EXPECT_EQ(prices, (std::vector<int>{3, 9, 27, 81, 162, 324, 648}));
    // Twice this price would be one more than the largest int, so it is capped.
    EXPECT_EQ(DoubleUpRules::nextRetryPrice(INT_MAX / 2 + 1), INT_MAX);
    EXPECT_EQ(DoubleUpRules::netGain(3200, 100), 3100);
    // The gain is the final amount less the stake, so losing everything costs the whole 100.
    EXPECT_EQ(DoubleUpRules::netGain(0, 100), -100);
}

TEST_F(BonusRulesTest, TheAmountCountsUpInStepsThatNeverPassTheStake) {
    struct Case {
        // d is the distance still to count. The limits belong to the smaller step: 100000 still
        // gives 3000, and 100001 gives 30000.
        int d, step;
    } cases[] = {
        {100001, 30000}, {100000, 3000}, {10001, 3000}, {10000, 300}, {1001, 300}, {1000, 30},
        {101, 30},       {100, 3},       {11, 3},       {10, 1},      {1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoubleUpRules::countUpStep(c.d), c.step) << c.d;
    int shown = 0, steps = 0;
    // From 3200 this takes 8 steps of 300, 24 of 30, 24 of 3 and 8 of 1, which is 64 steps ending
    // exactly on the stake. The bound of 1000 ends the loop if a step were ever 0.
    while (shown < 3200 && steps < 1000) {
        shown += DoubleUpRules::countUpStep(3200 - shown);
        ++steps;
    }
    EXPECT_EQ(shown, 3200);
}

} // namespace
