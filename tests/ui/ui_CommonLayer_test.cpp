/*
 * Checks what the common screen layer offers its screens: a 960 x 640 design space fitted to any
 * window, and node callbacks for use as steps of action sequences. The callbacks receive the node
 * that runs the action, so the tests start actions on buttons and plain sprites, step frames and
 * look at the node afterwards.
 */
#include "UiFixture.h"

#include "engine/CallFunc.h"
#include "engine/IntervalActions.h"

using namespace engine;
using uitest::Screen;

namespace {

class Common : public uitest::UiTest {};

TEST_F(Common, ContentNodeIsTheDesignSpaceCentredAndFittedToTheWindow) {
    struct Case {
        float width, height;
        float scale;
        Vec2 designOriginOnScreen;
    } cases[] = {
        {960, 640, 1, {0, 0}},
        {1136, 640, 1, {88, 0}},                                          // bands left and right
        {1024, 768, 1024.0f / 960, {0, (768 - 640 * 1024.0f / 960) / 2}}, // above and below
        {480, 320, 0.5f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Director::shared().setFrameSize(c.width, c.height);
        CommonLayer* layer = CommonLayer::create();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getContentSize(), Size(c.width, c.height));
        EXPECT_EQ(layer->getColor(), colors::black);
        EXPECT_EQ(layer->getOpacity(), 0);
        // The scale is the smaller of width / 960 and height / 640. For 1024 x 768 that is 1.0667
        // rather than 1.2, so the content is 682.67 high and starts (768 - 682.67) / 2 = 42.67
        // from the bottom.
        EXPECT_FLOAT_EQ(layer->scaleFactor, c.scale);
        EXPECT_FLOAT_EQ(layer->layoutFactor, 1);
        EXPECT_FLOAT_EQ(layer->designWidth, 960);
        EXPECT_FLOAT_EQ(layer->designHeight, 640);
        EXPECT_EQ(layer->indicator.get(), nullptr);
        Node* content = layer->contentNode;
        EXPECT_EQ(content->getParent(), layer);
        EXPECT_EQ(content->getContentSize(), Size(960, 640));
        EXPECT_EQ(content->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_FLOAT_EQ(content->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(content->getScaleY(), c.scale);
        Vec2 origin = content->convertToWorldSpace({0, 0});
        EXPECT_NEAR(origin.x, c.designOriginOnScreen.x, 1e-3);
        EXPECT_NEAR(origin.y, c.designOriginOnScreen.y, 1e-3);
        // Only the scale is applied, not the offset of the bands: at 1136 x 640 the rectangle
        // comes back unchanged, and at scale 0.5 it becomes (5, 10, 50, 25).
        Rect scaled = layer->convertToScaledBoungingBox(Rect(10, 20, 100, 50));
        EXPECT_EQ(scaled, Rect(10 * c.scale, 20 * c.scale, 100 * c.scale, 50 * c.scale));
    }
}

TEST_F(Common, NodeCallbacksWorkAsStepsOfASequence) {
    KvButtonSprite* b = button("btn_close.png", {100, 100});
    Sprite* s = Sprite::createWithSpriteFrameName("btn_close.png");
    screen->contentNode->addChild(s);
    b->runAction(Sequence::create({CallFuncN::create(screen, &CommonLayer::setButtonEnableFalse),
                                   CallFuncN::create(screen, &CommonLayer::setVisibleFalse)}));
    // The same steps run on a node that is no button, so the enabling callback has to cope with
    // one.
    s->runAction(Sequence::create({CallFuncN::create(screen, &CommonLayer::setButtonEnableFalse),
                                   CallFuncN::create(screen, &CommonLayer::setVisibleFalse)}));
    // The steps take no time, so a single frame runs the whole sequence.
    frame();
    EXPECT_FALSE(b->isEnable());
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(s->isVisible()) << "a plain sprite is hidden but not otherwise touched";
    b->runAction(Sequence::create({CallFuncN::create(screen, &CommonLayer::setVisibleTrue)}));
    frame();
    EXPECT_FALSE(b->isEnable()) << "shown again, a disabled button stays disabled";
    b->runAction(Sequence::create({CallFuncN::create(screen, &CommonLayer::setButtonEnableTrue)}));
    frame();
    EXPECT_TRUE(b->isEnable());

    // Keeps the sprite alive once destroy has taken it from its parent, so that it can still be
    // inspected.
    RefPtr<Node> keep(s);
    // This action would never end by itself, so a count of 0 below means the removal stopped it.
    s->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    s->runAction(
        Sequence::create({DelayTime::create(0.1f), CallFuncN::create(screen, &CommonLayer::destroy)}));
    frame();
    // Ten frames of 1/60 s make about 0.17 s, enough to pass the 0.1 s delay.
    frames(10);
    EXPECT_EQ(s->getParent(), nullptr);
    EXPECT_EQ(s->numberOfRunningActions(), 0u) << "removed with clean-up";
}

TEST_F(Common, OnLoadingTurnsTheNodeForEver) {
    Sprite* s = Sprite::createWithSpriteFrameName("level_star.png");
    screen->contentNode->addChild(s);
    screen->onLoading(s);
    frame();
    // One round takes 1.7 s: a quarter turn in 0.6 s, a half turn in 0.5 s and the last quarter in
    // 0.6 s.
    frame(0.6f);
    EXPECT_NEAR(s->getRotation(), 90, 1e-3);
    frame(0.5f);
    EXPECT_NEAR(s->getRotation(), 270, 1e-3);
    frame(0.3f);
    // At an even speed the sprite would be at exactly 315 halfway through this step.
    EXPECT_GT(s->getRotation(), 270 + 45) << "eased out: most of the last quarter in its first half";
    frame(0.3f);
    EXPECT_NEAR(s->getRotation(), 360, 1e-3);
    frame(0.6f);
    // The angle keeps adding up over the rounds, 360 + 90, and does not start again from 0.
    EXPECT_NEAR(s->getRotation(), 450, 1e-3) << "and round again";
}

} // namespace
