#include "render_Support.h"

#include "engine/IntervalActions.h"
#include "engine/ProgressTimer.h"
#include "engine/Scene.h"
#include "engine/SpriteFrame.h"
#include "engine/TextureCache.h"

using namespace engine;
using namespace rendertest;

namespace {

class Progress : public RenderTest {
protected:
    // A white 10 x 10 sprite under a timer at (480, 320), scale 10: it spans 430..530 x 270..370.
    ProgressTimer* timer() {
        writeSolidPng("bar.png", 10, 10, {255, 255, 255, 255});
        auto* p = ProgressTimer::create(Sprite::create("bar.png"));
        p->setPosition(480, 320);
        p->setScale(10);
        auto* scene = Scene::create();
        scene->addChild(p);
        Director::shared().runWithScene(scene);
        return p;
    }
    bool lit(int x, int y) { return pixel(x, y) == Rgba{255, 255, 255}; }
};

TEST_F(Progress, BarAtHalfCoversHalfItsWidth) {
    ProgressTimer* p = timer();
    p->setType(ProgressTimerType::Bar);
    p->setMidpoint({0, 0.5f});
    p->setBarChangeRate({1, 0});
    EXPECT_EQ(p->getContentSize(), Size(10, 10));
    // ProgressTo drives it: the first step starts the clock, then two half seconds of one.
    p->runAction(ProgressTo::create(1, 50));
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(p->getPercentage(), 50);
    frame(0);
    EXPECT_TRUE(lit(431, 320));
    EXPECT_TRUE(lit(479, 275));
    EXPECT_TRUE(lit(479, 365));
    EXPECT_FALSE(lit(481, 320));
    EXPECT_FALSE(lit(529, 320));

    p->setMidpoint({0.5f, 0.5f}); // grows from the middle instead
    frame(0);
    EXPECT_FALSE(lit(450, 320));
    EXPECT_TRUE(lit(460, 320));
    EXPECT_TRUE(lit(500, 320));
    EXPECT_FALSE(lit(510, 320));

    p->setPercentage(0);
    frame(0);
    EXPECT_FALSE(lit(480, 320));
}

TEST_F(Progress, BarOfATrimmedFrameSpreadsOverTheArtThatIsDrawn) {
    // A frame trimmed to its middle 6 of 10 columns: under the timer (scale 10 at 480) the art spans
    // 450..510, and the bar's percentage is a share of that.
    writeSolidPng("bar6.png", 6, 10, {255, 255, 255, 255});
    auto* frameOf = SpriteFrame::create(TextureCache::shared().addImage("bar6.png"), Rect(0, 0, 6, 10), false,
                                        {0, 0}, Size(10, 10));
    auto* p = ProgressTimer::create(Sprite::createWithSpriteFrame(frameOf));
    p->setPosition(480, 320);
    p->setScale(10);
    p->setType(ProgressTimerType::Bar);
    p->setMidpoint({0, 0.5f});
    p->setBarChangeRate({1, 0});
    auto* scene = Scene::create();
    scene->addChild(p);
    Director::shared().runWithScene(scene);
    struct Case {
        float percent;
        int litUpTo; // last lit column, first dark one after it
    } cases[] = {{25, 465}, {60, 486}, {100, 510}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        p->setPercentage(c.percent);
        frame(0);
        EXPECT_FALSE(lit(448, 320));
        EXPECT_TRUE(lit(452, 320));
        EXPECT_TRUE(lit(c.litUpTo - 2, 320));
        EXPECT_FALSE(lit(c.litUpTo + 2, 320));
    }
}

TEST_F(Progress, RadialSweepsClockwiseFromTwelve) {
    ProgressTimer* p = timer();
    p->setType(ProgressTimerType::Radial);
    struct Case {
        float percent;
        bool topRight, bottomRight, bottomLeft, topLeft;
    } cases[] = {
        {25, true, false, false, false},
        {50, true, true, false, false},
        {75, true, true, true, false},
        {100, true, true, true, true},
    };
    for (auto c : cases) {
        p->setPercentage(c.percent);
        frame(0);
        EXPECT_EQ(lit(505, 345), c.topRight) << c.percent;
        EXPECT_EQ(lit(505, 295), c.bottomRight) << c.percent;
        EXPECT_EQ(lit(455, 295), c.bottomLeft) << c.percent;
        EXPECT_EQ(lit(455, 345), c.topLeft) << c.percent;
    }
    // Just past twelve: only a sliver right of the vertical.
    p->setPercentage(12.5f);
    frame(0);
    EXPECT_TRUE(lit(490, 365));  // near the top edge, right of centre
    EXPECT_FALSE(lit(525, 325)); // near the right edge: beyond 45 degrees
    EXPECT_FALSE(lit(470, 365));

    p->setReverseProgress(true); // anticlockwise
    p->setPercentage(25);
    frame(0);
    EXPECT_TRUE(lit(455, 345));
    EXPECT_FALSE(lit(505, 345));
}

} // namespace
