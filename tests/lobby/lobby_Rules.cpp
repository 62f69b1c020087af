/*
 * Tests the lobby's timing and chance rules as plain functions, without a scene or a server. The
 * time left and the bonus state are held by the caller and passed by reference, so each tick
 * changes them in place and returns what the buttons should do. Random numbers are handed in too,
 * which lets the tests pick the exact values on either side of a limit.
 */
#include "scenes/LobbyRules.h"

#include <gtest/gtest.h>

namespace {

using namespace LobbyRules;

TEST(LobbyRules, CountdownShowsWholeHoursMinutesAndSeconds) {
    struct Case {
        float seconds;
        // 3725 is 1 hour, 2 minutes and 5 seconds. Fractions are dropped, not rounded, negative
        // times show as zero, and hours run on past two digits.
        const char* text;
    } cases[] = {{3725, "01:02:05"}, {2, "00:00:02"},  {59.9f, "00:00:59"}, {0.5f, "00:00:00"},
                 {0, "00:00:00"},    {-3, "00:00:00"}, {86399, "23:59:59"}, {360000, "100:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatCountdown(c.seconds), c.text) << c.seconds;
}

TEST(LobbyRules, BonusCountsDownThenBecomesCollectableOnTheTickAfterZero) {
    float bonusDate = 2;
    BonusState state = initialBonusState(bonusDate);
    ASSERT_EQ(state, BonusState::CountingDown);

    struct Step {
        float left;
        bool show;
        // From 2, the first tick leaves 1 and shows it, and the second reaches 0 and hides the
        // countdown. The third reports the bonus as collectable, once; the fourth reports nothing
        // more, and the time stays at 0.
        bool collectable;
    } steps[] = {{1, true, false}, {0, false, false}, {0, false, true}, {0, false, false}};
    for (const Step& s : steps) {
        BonusTick tick = tickBonus(bonusDate, state);
        EXPECT_EQ(bonusDate, s.left);
        EXPECT_EQ(tick.showCountdown, s.show) << s.left;
        EXPECT_EQ(tick.becomesCollectable, s.collectable) << s.left;
    }
    EXPECT_EQ(state, BonusState::Collectable);
    EXPECT_EQ(initialBonusState(0), BonusState::Collectable);
    EXPECT_EQ(initialBonusState(-5), BonusState::Collectable);
}

TEST(LobbyRules, ACollectionIsSentOnceAndAFailedOneCanBeTriedAgain) {
    BonusState state = BonusState::Collectable;
    EXPECT_FALSE(beginCollect(3, state)) << "not due yet";
    EXPECT_EQ(state, BonusState::Collectable);
    ASSERT_TRUE(beginCollect(0, state));
    EXPECT_EQ(state, BonusState::Collecting);
    EXPECT_FALSE(beginCollect(0, state)) << "a second tap while the first is out";

    // The clock never re-enables a collection in progress.
    float due = 0;
    EXPECT_FALSE(tickBonus(due, state).becomesCollectable);
    EXPECT_EQ(state, BonusState::Collecting);

    state = finishCollect(false);
    EXPECT_EQ(state, BonusState::Collectable);
    EXPECT_TRUE(beginCollect(0, state));

    // Accepted: the countdown runs from the reply's time, and a time already due is collectable on the
    // next tick.
    state = finishCollect(true);
    EXPECT_EQ(state, BonusState::CountingDown);
    EXPECT_TRUE(tickBonus(due, state).becomesCollectable);
}

// A later time does not send the state back to CountingDown: the tick takes 3 to 2 without showing
// it. Collecting is still refused meanwhile, as beginCollect looks at the time as well.
TEST(LobbyRules, ACollectableButtonOnlyCountsATimeItGetsLater) {
    BonusState state = BonusState::Collectable;
    float bonusDate = 3; // a sync brought a new time
    BonusTick tick = tickBonus(bonusDate, state);
    EXPECT_FALSE(tick.showCountdown);
    EXPECT_FALSE(tick.becomesCollectable);
    EXPECT_EQ(bonusDate, 2);
    EXPECT_EQ(state, BonusState::Collectable);
}

TEST(LobbyRules, BarsFillPerCollectionAndTheSixthIsTheWheel) {
    for (int bar = 0; bar < kBonusBarCount; ++bar)
        EXPECT_EQ(isBonusBarFull(bar, 3), bar < 3) << bar;
    for (int bar = 0; bar < kBonusBarCount; ++bar)
        EXPECT_FALSE(isBonusBarFull(bar, 0)) << bar;
    // The argument is the number of collections already made: after five, the next is the sixth.
    // Only exactly 5 counts.
    EXPECT_TRUE(collectsWithWheel(5));
    EXPECT_FALSE(collectsWithWheel(4));
    EXPECT_FALSE(collectsWithWheel(6));
}

TEST(LobbyRules, SaleCountsDownAndEndsBelowOneWholeSecond) {
    struct Case {
        float before;
        bool hasCountdown;
        float after;
        SaleTick tick;
    } cases[] = {{3, true, 2, SaleTick::Show},     {2, true, 1, SaleTick::Show},
                 {1, true, 0, SaleTick::Remove},   {1.5f, true, 0.5f, SaleTick::Remove},
                 {0, false, -1, SaleTick::Remove}, {100, false, 99, SaleTick::Create}};
    for (const Case& c : cases) {
        float dailyEvent = c.before;
        EXPECT_EQ(tickSale(dailyEvent, c.hasCountdown), c.tick) << c.before;
        EXPECT_EQ(dailyEvent, c.after) << c.before;
    }
}

TEST(LobbyRules, ChancesFollowTheirPercentages) {
    struct Review {
        int playCount;
        bool didReview;
        uint32_t random;
        bool due;
    } reviews[] = {{3, false, 0, false},  {4, false, 0, true}, {4, false, 19, true}, {4, false, 20, false},
                   {4, false, 119, true}, {4, true, 0, false}, {0, false, 0, false}};
    for (const Review& r : reviews) {
        int draws = 0;
        // Passed as a function, not a number, so that the test can count how often the rule draws.
        auto draw = [&] {
            ++draws;
            return r.random;
        };
        EXPECT_EQ(reviewPromptDue(r.playCount, r.didReview, draw), r.due)
            << r.playCount << " " << r.didReview << " " << r.random;
        // No random number is spent when the prompt cannot be due anyway.
        EXPECT_EQ(draws, r.playCount >= 4 && !r.didReview ? 1 : 0) << r.playCount << " " << r.didReview;
    }

    // A 30 % chance on the last two digits: 29 opens, 30 does not, and 129 counts as 29.
    EXPECT_TRUE(saleOpensByItself(29));
    EXPECT_FALSE(saleOpensByItself(30));
    EXPECT_TRUE(saleOpensByItself(129));

    struct Promotion {
        int probability;
        uint32_t random;
        bool opens;
    } promotions[] = {{0, 0, false}, {30, 29, true}, {30, 30, false}, {100, 99, true}, {-5, 0, false}};
    for (const Promotion& p : promotions)
        EXPECT_EQ(promotionOpens(p.probability, p.random), p.opens) << p.probability << " " << p.random;
}

} // namespace
