/*
 * These tests put one symbol sprite on the stage and check its still frame, its highlight and what
 * stopping does. The highlight consists of a blinking box, two flame trails and, for some symbols,
 * a frame animation. The box and the trails are children of the symbol, so the fixture's helpers
 * look them up among its children. Time moves only when a test calls frame() or frames(), and the
 * first frame after a start sets the clocks going, so the times checked count from there.
 */
#include "SlotFixture.h"

#include "engine/ParticleSystem.h"
#include "engine/SpriteFrameCache.h"
#include "slot/SlotSprite.h"

using slottest::SlotTest;

namespace {

class SymbolTest : public SlotTest {
protected:
    void SetUp() override {
        SlotTest::SetUp();
        loadMachineSheet(kMachine);
    }
    // Once added, the symbol is held by the scene, so tests can use the plain pointer as long as
    // it stays there.
    SlotSprite* symbolOnStage(int symbolId) {
        engine::Scene* scene = stage();
        SlotSprite* s = SlotSprite::createWithSpriteFrameName(kMachine, symbolId);
        EXPECT_TRUE(s);
        s->setPosition(480, 320);
        scene->addChild(s);
        return s;
    }
    static engine::SpriteFrame* frameOf(int symbolId, int index) {
        return engine::SpriteFrameCache::shared().spriteFrameByName(
            SlotSprite::frameName(kMachine, symbolId, index));
    }
    // The box has no tag of its own, so it is taken to be the first untagged child that is not a
    // particle system. Another untagged child placed before it would be returned instead. The
    // result is null once the box has left the symbol.
    static engine::Sprite* boxOf(SlotSprite* s) {
        for (auto& child : s->getChildren())
            if (child->getTag() == engine::kNodeTagInvalid &&
                !dynamic_cast<engine::ParticleSystem*>(child.get()))
                return static_cast<engine::Sprite*>(child.get());
        return nullptr;
    }
    // Null when no child has the tag or when that child is not a particle system.
    static engine::ParticleSystem* trail(SlotSprite* s, int tag) {
        return dynamic_cast<engine::ParticleSystem*>(s->getChildByTag(tag));
    }
    static constexpr int kMachine = 1;
};

TEST(SymbolColours, PayLinesHaveTheirColoursAndAnythingElseIsBlack) {
    struct Case {
        int line;
        engine::Color3B colour;
    } cases[] = {
        {0, {255, 255, 255}}, {1, {255, 0, 0}},    {9, {110, 180, 0}},    {10, {0, 126, 255}},
        {17, {183, 0, 0}},    {23, {45, 53, 205}}, {29, {129, 129, 193}}, {30, {0, 218, 190}},
        {31, {0, 0, 0}},      {-1, {0, 0, 0}},     {1000, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlotSprite::getLineColor(c.line), c.colour) << "line " << c.line;
}

TEST_F(SymbolTest, ShowsTheStillFrameOfItsSymbolAndChangesToAnother) {
    SlotSprite* s = symbolOnStage(4);
    EXPECT_EQ(s->getType(), 4);
    EXPECT_EQ(s->displayFrame(), frameOf(4, 0));
    EXPECT_FALSE(s->isAnimation());

    s->setType(12);
    EXPECT_EQ(s->getType(), 12);
    EXPECT_EQ(s->displayFrame(), frameOf(12, 0));
    // displayFrame() only tells what the sprite holds; drawing a frame shows that the renderer
    // receives the new symbol too.
    frame();
    auto drawn = drawnSymbols(kMachine);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].symbol, 12);
    EXPECT_EQ(drawn[0].frame, 0);
}

// Machine 99 has no sheet loaded here, and 0 and 14 lie just outside the symbols 1 to 13 that the
// other tests use.
TEST_F(SymbolTest, IsNotCreatedWithoutItsStillFrame) {
    EXPECT_EQ(SlotSprite::createWithSpriteFrameName(99, 1), nullptr);
    EXPECT_EQ(SlotSprite::createWithSpriteFrameName(kMachine, 14), nullptr);
    EXPECT_EQ(SlotSprite::createWithSpriteFrameName(kMachine, 0), nullptr);
}

TEST_F(SymbolTest, AnOrdinarySymbolGetsTheBoxAndTrailsButNoFrameAnimation) {
    SlotSprite* s = symbolOnStage(5);
    s->runAnimation(7);
    EXPECT_TRUE(s->isAnimation());

    engine::Sprite* box = boxOf(s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->getColor(), SlotSprite::getLineColor(7));
    // The middle of the 150 x 150 symbol, in the symbol's own coordinates.
    EXPECT_EQ(box->getPosition(), engine::Vec2(75, 75));
    ASSERT_TRUE(trail(s, SlotSprite::kTagFireTrailClockwise));
    ASSERT_TRUE(trail(s, SlotSprite::kTagFireTrailCounter));
    EXPECT_EQ(trail(s, SlotSprite::kTagFireTrailClockwise)->getZOrder(), 40);
    EXPECT_EQ(trail(s, SlotSprite::kTagFireTrailCounter)->getZOrder(), 40);

    // Long enough for several frame changes at the pace of the special symbols, so a wrongly
    // started animation would show.
    for (int i = 0; i < 60; ++i) {
        frame();
        EXPECT_EQ(s->displayFrame(), frameOf(5, 0));
    }
}

TEST_F(SymbolTest, TheBoxBlinksOnceAndGoesAway) {
    SlotSprite* s = symbolOnStage(2);
    s->runAnimation(3);
    // The reference keeps the box alive after the symbol drops it, so its parent can still be read
    // at 1.55 s.
    engine::RefPtr<engine::Sprite> box = boxOf(s);
    ASSERT_TRUE(box);
    // The box shows until 0.5 s, hides until 1 s, shows again until 1.5 s and is then removed.
    // Each change is sampled 0.05 s before and after, and visibility is compared only while the
    // box is attached.
    struct Step {
        float at; // seconds since the start
        bool attached, visible;
    } steps[] = {{0.45f, true, true}, {0.55f, true, false}, {0.95f, true, false},
                 {1.05f, true, true}, {1.45f, true, true},  {1.55f, false, true}};
    float now = 0;
    frame(); // the actions start their clocks
    for (const Step& step : steps) {
        // The small margin absorbs rounding in the summed steps: 45 steps of 0.01 may end just
        // under 0.45, and without it a 46th would follow.
        while (now + 1e-4f < step.at) {
            frame(0.01f);
            now += 0.01f;
        }
        EXPECT_EQ(box->getParent() == s, step.attached) << "at " << step.at;
        if (step.attached) {
            EXPECT_EQ(box->isVisible(), step.visible) << "at " << step.at;
        }
    }
}

TEST_F(SymbolTest, TheTrailsRunRoundTheBoxInOppositeDirections) {
    SlotSprite* s = symbolOnStage(1);
    s->runAnimation(1);
    // Both emitters remove themselves later, so references are needed to read their parents at the
    // end.
    engine::RefPtr<engine::ParticleSystem> cw = trail(s, SlotSprite::kTagFireTrailClockwise);
    engine::RefPtr<engine::ParticleSystem> ccw = trail(s, SlotSprite::kTagFireTrailCounter);
    ASSERT_TRUE(cw && ccw);
    EXPECT_FLOAT_EQ(cw->getDuration(), 1.5f);
    EXPECT_TRUE(cw->isAutoRemoveOnFinish());
    // Corners of the 150 x 150 box on a 150 x 150 symbol, after each 0.375 s leg.
    const engine::Vec2 clockwise[] = {{0, 0}, {0, 150}, {150, 150}, {150, 0}, {0, 0}};
    // On each leg this is the corner diagonally opposite the one in the list above, half a lap
    // away: after one leg (150, 0) against (0, 150).
    const engine::Vec2 counter[] = {{150, 150}, {150, 0}, {0, 0}, {0, 150}, {150, 150}};
    frame(); // start
    for (int leg = 0; leg <= 4; ++leg) {
        EXPECT_NEAR(cw->getPositionX(), clockwise[leg].x, 0.01f) << "leg " << leg;
        EXPECT_NEAR(cw->getPositionY(), clockwise[leg].y, 0.01f) << "leg " << leg;
        EXPECT_NEAR(ccw->getPositionX(), counter[leg].x, 0.01f) << "leg " << leg;
        EXPECT_NEAR(ccw->getPositionY(), counter[leg].y, 0.01f) << "leg " << leg;
        // Halfway through the next leg the clockwise flame is between the two corners.
        if (leg < 4) {
            frame(0.1875f);
            // On the first leg this is (0, 75), which a flame jumping from corner to corner would
            // miss.
            engine::Vec2 mid = (clockwise[leg] + clockwise[leg + 1]) * 0.5f;
            EXPECT_NEAR(cw->getPositionX(), mid.x, 0.01f);
            EXPECT_NEAR(cw->getPositionY(), mid.y, 0.01f);
            frame(0.1875f);
        }
    }
    // Emission ends with the lap; the flames then die out and the emitters remove themselves.
    frames(120);
    EXPECT_EQ(cw->getParent(), nullptr);
    EXPECT_EQ(ccw->getParent(), nullptr);
}

TEST_F(SymbolTest, SpecialSymbolsAnimateTheirFramesAndStopShowsTheStillFrameAtOnce) {
    SlotSprite* s = symbolOnStage(11);
    s->runAnimation(0);
    frame(); // starts the clock; frame 0
    EXPECT_EQ(s->displayFrame(), frameOf(11, 0));
    // The expected frames fit 0.15 s each, so 0.16 s has just reached frame 1.
    frame(0.16f);
    EXPECT_EQ(s->displayFrame(), frameOf(11, 1));
    // Now at 0.46 s, just past 3 x 0.15 = 0.45, hence frame 3.
    frame(0.3f);
    EXPECT_EQ(s->displayFrame(), frameOf(11, 3));
    // The animation runs ten times over: after 1.5 s (one round) it is back at frame 0 and goes on.
    frame(1.5f - 0.46f + 0.16f);
    // The clock stands at 1.66 s, which is 0.16 s into the second round.
    EXPECT_EQ(s->displayFrame(), frameOf(11, 1));
    // The extra 1/60 s brings the round to about 0.177 s, still within frame 1.
    frame();
    auto drawn = drawnSymbols(kMachine);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].symbol, 11);
    EXPECT_EQ(drawn[0].frame, 1);

    s->stopAnimation();
    EXPECT_FALSE(s->isAnimation());
    EXPECT_EQ(s->displayFrame(), frameOf(11, 0));
    // With no action left on the symbol, the half second that follows cannot move it off the still
    // frame.
    EXPECT_EQ(s->numberOfRunningActions(), 0u);
    frame(0.5f);
    EXPECT_EQ(s->displayFrame(), frameOf(11, 0));
}

TEST_F(SymbolTest, StoppingEndsTheTrailsAndLeavesTheBoxToFinishItsBlink) {
    SlotSprite* s = symbolOnStage(13);
    s->runAnimation(25);
    frame(0.2f);
    engine::RefPtr<engine::ParticleSystem> cw = trail(s, SlotSprite::kTagFireTrailClockwise);
    engine::RefPtr<engine::ParticleSystem> ccw = trail(s, SlotSprite::kTagFireTrailCounter);
    engine::RefPtr<engine::Sprite> box = boxOf(s);
    ASSERT_TRUE(cw && ccw && box);
    s->stopAnimation();
    // Inactive means that no new particles are emitted; the emitters go only when the last ones
    // have died.
    EXPECT_FALSE(cw->isActive());
    EXPECT_FALSE(ccw->isActive());
    EXPECT_EQ(box->getParent(), s);
    EXPECT_EQ(box->getColor(), SlotSprite::getLineColor(25));
    // At the default step this is two seconds, more than the 1.5 s the blink lasts.
    frames(120);
    EXPECT_EQ(box->getParent(), nullptr);
    EXPECT_EQ(cw->getParent(), nullptr);
    EXPECT_EQ(ccw->getParent(), nullptr);
}

TEST_F(SymbolTest, AnUnknownLineTintsTheBoxBlack) {
    SlotSprite* s = symbolOnStage(3);
    s->runAnimation(31);
    ASSERT_TRUE(boxOf(s));
    EXPECT_EQ(boxOf(s)->getColor(), engine::Color3B({0, 0, 0}));
}

TEST_F(SymbolTest, LeavingTheStageKeepsTheHighlightGoing) {
    SlotSprite* s = symbolOnStage(10);
    // Removing the symbol from the scene could drop its last reference before the holder takes it.
    engine::RefPtr<SlotSprite> keep = s;
    s->runAnimation(2);
    frame();
    // Passing false keeps the running actions; with cleanup the animation would end here.
    s->removeFromParentAndCleanup(false);
    engine::Node* holder = engine::Node::create();
    holder->addChild(s); // off the stage
    frame(0.16f);
    EXPECT_EQ(s->displayFrame(), frameOf(10, 1));
    EXPECT_TRUE(s->isAnimation());
}

} // namespace
