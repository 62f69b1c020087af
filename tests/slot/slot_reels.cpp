/*
 * Spins a bare reel panel on a stage, without the game around it, and checks when its five columns
 * come to rest and what they then show. A spin goes through start(), stop() with a result, and
 * runToFinish(), which steps the clock until the panel calls the Receiver back. Meanwhile step()
 * notes in settledAt when each column reached its rest position. The tests compare those times,
 * and the symbols drawn in the window, with the result they handed in. The clock runs on from spin
 * to spin, so times are compared as differences.
 */
#include "SlotFixture.h"

#include "engine/Random.h"
#include "slot/SlotPanel.h"
#include "slot/SlotSprite.h"

#include <algorithm>
#include <array>

using slottest::SlotTest;

namespace {

constexpr int kMachine = 2;
constexpr float kFrame = 1.0f / 60;

// Hears the reels' finish call-back.
class Receiver : public engine::Node {
public:
    static Receiver* create() {
        auto* r = new Receiver;
        r->autorelease();
        return r;
    }
    // Runs inside frame(), before step() moves the clock on, so `at` holds the time of the step
    // before: one kFrame less than settledAt would get for the same frame. The tolerances on the
    // finish time have to cover that.
    void didSpinStop(engine::Node* panel) {
        ++calls;
        last = panel;
        at = now;
    }
    int calls = 0;
    engine::Node* last = nullptr;
    double now = 0;
    double at = -1;
};

class ReelTest : public SlotTest {
protected:
    void SetUp() override {
        SlotTest::SetUp();
        loadMachineSheet(kMachine);
        engine::Scene* scene = stage();
        panel = SlotPanel::create(kMachine);
        ASSERT_TRUE(panel);
        // Where the game scene puts the reels: three rows centred on the window's y 495, 345, 195.
        panel->setPosition(480, 345);
        scene->addChild(panel);
        // The scene keeps the receiver alive after its autorelease; the fixture and the panel's
        // call-back use it by plain pointer.
        receiver = Receiver::create();
        scene->addChild(receiver);
        StaticVars::s_isSoundOn = true;
    }

    // Advances one frame, then looks for columns that have just come to rest. Both the strip's top
    // (1950) and the node's y (975) must match exactly, so a column passing near its place does
    // not count. A time is written only on the change from moving to resting, and a later arrival
    // overwrites it.
    void step() {
        frame(kFrame);
        now += kFrame;
        receiver->now = now;
        for (int c = 0; c < SlotPanel::kColumns; ++c) {
            bool atRest = panel->getTopY(c) == SlotPanel::kColumnHeight &&
                          panel->getColumn(c)->getPositionY() == SlotPanel::kColumnHeight / 2;
            if (atRest && !restingBefore[c])
                settledAt[c] = now;
            restingBefore[c] = atRest;
        }
    }
    void run(double seconds) {
        // The small allowance lets a sum of frames that falls a hair short count as reached, so
        // 0.2 s is 12 steps and not 13.
        const double end = now + seconds - 1e-6;
        while (now < end)
            step();
    }
    void start() {
        // The notes of the last spin are cleared before the panel starts; -1 in settledAt then
        // means that the column has not come to rest in this spin.
        restingBefore.fill(false);
        settledAt.fill(-1);
        receiver->calls = 0;
        receiver->at = -1;
        panel->startSpin();
    }
    bool stop(const SlotPanel::Result& result) {
        return panel->stopSpin(result, receiver, &Receiver::didSpinStop);
    }
    // Runs until the call-back came (at most 10 s).
    void runToFinish() {
        for (int i = 0; i < 600 && receiver->calls == 0; ++i)
            step();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(receiver->calls, 1);
        run(0.5); // let any later column checks pass
    }

    // The window as drawn: symbol numbers per row (top first) and reel.
    std::vector<std::vector<int>> window() const {
        return slottest::windowOf(drawnSymbols(kMachine), {495, 345, 195}, {150, 315, 480, 645, 810});
    }
    // Turns a result, listed by reel with symbols from 0, into the window's form, listed by row
    // with symbols from 1: kResult[3][1] = 10 becomes 11 in row 1, reel 3.
    static std::vector<std::vector<int>> asWindow(const SlotPanel::Result& result) {
        std::vector<std::vector<int>> rows(3, std::vector<int>(5));
        for (int reel = 0; reel < 5; ++reel)
            for (int row = 0; row < 3; ++row)
                rows[row][reel] = result[reel][row] + 1;
        return rows;
    }

    SlotPanel* panel = nullptr;
    Receiver* receiver = nullptr;
    double now = 0;
    std::array<bool, 5> restingBefore{};
    std::array<double, 5> settledAt{};
};

const SlotPanel::Result kResult = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {12, 0, 6}};

TEST_F(ReelTest, AtRestEveryColumnShowsItsThreeRowsAndTheOneAbove) {
    step();
    auto drawn = drawnSymbols(kMachine);
    // Five columns of four symbols: the three rows of the window and the one at y 645 above it.
    // The other nine of each strip are not among the drawn ones.
    EXPECT_EQ(drawn.size(), 20u);
    for (const auto& s : drawn) {
        EXPECT_NE(s.symbol, 0);
        EXPECT_TRUE(std::fabs(s.centre.y - 645) < 1 || std::fabs(s.centre.y - 495) < 1 ||
                    std::fabs(s.centre.y - 345) < 1 || std::fabs(s.centre.y - 195) < 1)
            << s.centre.y;
    }
    // Each column is a full strip: all 13 symbols once, tagged and placed left to right.
    for (int c = 0; c < 5; ++c) {
        ASSERT_TRUE(panel->getColumn(c));
        EXPECT_EQ(panel->getColumn(c)->getTag(), 7001 + c);
        EXPECT_EQ(panel->getColumn(c)->getPosition(), engine::Vec2(165.0f * c + 90, 975));
        std::vector<int> ids;
        for (int k = 0; k < 13; ++k)
            ids.push_back(panel->getSymbol(c, k)->getType());
        std::sort(ids.begin(), ids.end());
        for (int k = 0; k < 13; ++k)
            EXPECT_EQ(ids[k], k + 1);
    }
    // 5 columns of 165 by 13 symbols of 150.
    EXPECT_EQ(panel->getContentSize(), engine::Size(825, 1950));
}

TEST_F(ReelTest, ColumnsStopLeftToRightOnTheResultAtTheirStaggeredTimes) {
    // Scripted before the spin begins, so that the panel's draw for the stagger finds it.
    engine::Random::shared().script({10}); // stagger 0.30 s
    start();
    run(0.2);
    EXPECT_TRUE(panel->isSpinning());
    ASSERT_TRUE(stop(kResult));
    const double stoppedAt = now;
    runToFinish();

    for (int c = 0; c < 5; ++c) {
        // Column c turns for 1.0 + 0.3 x c seconds after the result and then needs 0.8 to 1.0 s to
        // settle: column 2 must come to rest 2.4 to 2.6 s after stop().
        const double spinTime = 1.0 + 0.3 * c;
        const double settle = settledAt[c] - stoppedAt;
        EXPECT_GE(settle, spinTime + 0.8) << "column " << c;
        EXPECT_LE(settle, spinTime + 0.8 + 0.2) << "column " << c;
        if (c > 0) {
            EXPECT_GT(settledAt[c], settledAt[c - 1]);
        }
    }
    // The finish comes about 0.2 s after the last column has settled.
    EXPECT_NEAR(receiver->at - settledAt[4], 0.2, 0.1);
    EXPECT_EQ(receiver->last, panel);
    EXPECT_FALSE(panel->isSpinning());

    step();
    EXPECT_EQ(window(), asWindow(kResult));
    const auto& sprites = panel->getResultSprites();
    ASSERT_EQ(sprites.size(), 15u);
    for (int c = 0; c < 5; ++c)
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(sprites[3 * c + row]->getType(), kResult[c][row] + 1);
}

TEST_F(ReelTest, ColumnsSettleInOrderWhileTheOthersStillSpin) {
    start();
    run(0.1);
    stop(kResult);
    // Sample the window each frame: once a column has settled it shows its result for good, and the
    // columns to its right settle later.
    std::array<bool, 5> shown{};
    // Ends at the call-back or after 360 frames, 6 s. The checks on a column run only once it has
    // settled, so one that never did would go unnoticed without the shown flags.
    for (int i = 0; i < 360 && receiver->calls == 0; ++i) {
        step();
        auto w = window();
        for (int c = 0; c < 5; ++c) {
            bool showsResult = true;
            for (int row = 0; row < 3; ++row)
                showsResult = showsResult && w[row][c] == kResult[c][row] + 1;
            if (settledAt[c] >= 0) {
                EXPECT_TRUE(showsResult) << "column " << c << " at " << now;
                shown[c] = true;
            }
            if (c > 0 && settledAt[c] >= 0) {
                EXPECT_GE(settledAt[c - 1], 0) << "column " << c << " settled before column " << c - 1;
            }
        }
    }
    for (bool s : shown)
        EXPECT_TRUE(s);
}

TEST_F(ReelTest, TheStopButtonBeforeTheResultKeepsThemTurningThenStopsThemATickApart) {
    start();
    run(0.1);
    panel->forceStop();
    run(3.0);
    for (int c = 0; c < 5; ++c)
        EXPECT_LT(settledAt[c], 0) << "column " << c << " stopped without a result";
    EXPECT_TRUE(audio().paths("playEffect").empty());

    ASSERT_TRUE(stop(kResult));
    const double stoppedAt = now;
    runToFinish();
    for (int c = 0; c < 5; ++c) {
        ASSERT_GE(settledAt[c], 0);
        // Column c stops at its tick, 0.1 x (c + 1) s with 0.05 s of slack, then settles in 0.8 s;
        // two frames cover the sampling. For column 2 that is about 1.18 s.
        EXPECT_LE(settledAt[c] - stoppedAt, 0.1 * (c + 1) + 0.05 + 0.8 + 2 * kFrame) << "column " << c;
        if (c > 0) {
            EXPECT_NEAR(settledAt[c] - settledAt[c - 1], 0.1, 0.05 + kFrame) << "column " << c;
        }
    }
    EXPECT_NEAR(receiver->at - settledAt[0], 0.5, 1.5 * kFrame);
    step();
    EXPECT_EQ(window(), asWindow(kResult));
}

TEST_F(ReelTest, AnEarlyResultLetsEveryColumnFinishItsStart) {
    const double startedAt = now;
    start();
    panel->forceStop();
    ASSERT_TRUE(stop(kResult));
    runToFinish();
    // The result came before any frame had run, so the time is counted from the start: 0.5 s to
    // get going and 0.8 s to settle, less one frame.
    for (int c = 0; c < 5; ++c)
        EXPECT_GE(settledAt[c] - startedAt, 0.5 + 0.8 - kFrame) << "column " << c;
    step();
    EXPECT_EQ(window(), asWindow(kResult));
}

TEST_F(ReelTest, ASecondResultForTheSameSpinIsIgnored) {
    start();
    run(0.3);
    ASSERT_TRUE(stop(kResult));
    run(0.3);
    // This result would fill the window with symbol 2, so the window check at the end shows which
    // of the two was kept.
    EXPECT_FALSE(stop({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
    runToFinish();
    EXPECT_EQ(receiver->calls, 1);
    step();
    EXPECT_EQ(window(), asWindow(kResult));
}

TEST_F(ReelTest, AResultThatIsNotFiveReelsOfThreeSymbolsIsRefused) {
    const SlotPanel::Result bad[] = {
        {},
        {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {0, 1}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {0, 1, 2}, {0, 13, 2}, {0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {-1, 1, 2}, {0, 1, 2}},
    };
    start();
    for (const auto& result : bad) {
        EXPECT_FALSE(SlotPanel::isValidResult(result));
        EXPECT_FALSE(stop(result));
        EXPECT_FALSE(panel->isResultReady());
    }
    run(3.0);
    EXPECT_TRUE(panel->isSpinning());
    EXPECT_EQ(receiver->calls, 0);
    // The seven refusals must leave the spin able to take a good result.
    ASSERT_TRUE(stop(kResult));
    runToFinish();
}

TEST_F(ReelTest, EveryStripIsBackAtRestAfterAnyNumberOfSpins) {
    engine::Random::shared().seed(7);
    for (int spin = 0; spin < 6; ++spin) {
        SlotPanel::Result result(5, std::vector<int>(3));
        for (auto& reel : result)
            for (int& s : reel)
                s = int(engine::Random::shared().next() % 13);
        start();
        // The result comes after 0.05 s in the first spin and 2.05 s in the sixth, and odd spins
        // are also force-stopped, so the strips are caught at different stages.
        run(0.05 + 0.4 * spin);
        if (spin % 2)
            panel->forceStop();
        ASSERT_TRUE(stop(result));
        runToFinish();
        step();
        EXPECT_EQ(window(), asWindow(result)) << "spin " << spin;
        EXPECT_EQ(panel->getResultSprites().size(), 15u);
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(panel->getTopY(c), 1950);
            EXPECT_EQ(panel->getColumn(c)->getPositionY(), 975);
            std::vector<float> ys;
            for (int k = 0; k < 13; ++k)
                ys.push_back(panel->getSymbol(c, k)->getPositionY());
            std::sort(ys.begin(), ys.end());
            // In order of height the symbols must stand at 75, 225, up to 1875: no gap, overlap or
            // drift may be left from one spin to the next.
            for (int k = 0; k < 13; ++k)
                EXPECT_NEAR(ys[k], 75 + 150 * k, 1e-3) << "spin " << spin << " column " << c;
        }
    }
}

TEST_F(ReelTest, SettlingPlaysTheStopSoundAndTheLastColumnEndsTheReelSound) {
    for (bool soundOn : {true, false}) {
        SCOPED_TRACE(soundOn ? "sound on" : "sound off");
        StaticVars::s_isSoundOn = soundOn;
        audio().clear();
        start();
        // An arbitrary id, by which the stopEffect call is found below.
        panel->setReelSoundId(77);
        run(0.2);
        stop(kResult);
        runToFinish();
        const auto effects = audio().paths("playEffect");
        EXPECT_EQ(std::count(effects.begin(), effects.end(), "sounds/spin_stop.mp3"), soundOn ? 5 : 0);
        int stops = 0, resumes = 0;
        for (const auto& call : audio().calls()) {
            stops += call.op == "stopEffect" && call.id == 77;
            resumes += call.op == "resumeBackgroundMusic";
        }
        EXPECT_EQ(stops, soundOn ? 1 : 0);
        EXPECT_EQ(resumes, 1); // the music comes back whatever the switch says
        EXPECT_EQ(panel->getReelSoundId(), 0u);
    }
}

} // namespace
