/*
 * Checks that a clipping window gives its content the right scissor box and leaves other drawing
 * alone. A test builds a window, adds sprites through addChildNode (clipped) or addChild (not
 * clipped), runs one frame, and looks up each sprite's recorded draw with the scissor state it
 * had. Boxes are in window points, while nodes are placed in design units.
 */
#include "UiFixture.h"

#include "ui/ScissorPanel.h"
#include "ui/ScissorSprite.h"

using namespace engine;

namespace {

class Scissor : public uitest::UiTest {
protected:
    static void expectBox(const RecordingRenderer::Draw& d, const Rect& box) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(d.scissorOn);
        EXPECT_NEAR(d.scissor.origin.x, box.origin.x, 1e-3);
        EXPECT_NEAR(d.scissor.origin.y, box.origin.y, 1e-3);
        EXPECT_NEAR(d.scissor.size.width, box.size.width, 1e-3);
        EXPECT_NEAR(d.scissor.size.height, box.size.height, 1e-3);
    }
};

TEST_F(Scissor, AWindowSizedInScreenPointsClipsTheMiddleOfAScaledScreen) {
    // Screen scale 1.2: the lobby's window of (1.2 x 750, 1.2 x 640) at the centre of the design space
    // clips to the middle 750 x 640 design units, 900 x 768 window points.
    Director::shared().setFrameSize(1152, 768);
    CommonLayer* lobby = CommonLayer::create();
    scene->addChild(lobby);
    // The size is given in window points, 1.2 * 750 = 900 by 1.2 * 640 = 768, although the
    // position below is in design units.
    ScissorSprite* window = ScissorSprite::create({lobby->scaleFactor * 750, lobby->scaleFactor * 640});
    ASSERT_NE(window, nullptr);
    window->setPosition(480, 320);
    lobby->contentNode->addChild(window);
    ASSERT_NE(window->getChildByTag(1000), nullptr);
    EXPECT_EQ(window->getChildByTag(1000), window->getPanel());
    Rect r = window->getPanel()->getRect();
    EXPECT_NEAR(r.origin.x, -450, 1e-3);
    EXPECT_NEAR(r.size.width, 900, 1e-3);
    EXPECT_NEAR(r.size.height, 768, 1e-3);

    Sprite* inside = Sprite::createWithSpriteFrameName("btn_social.png");
    inside->setPosition(480, 320);
    window->addChildNode(inside);
    Sprite* outside = Sprite::createWithSpriteFrameName("btn_social.png");
    outside->setPosition(-400, 320); // wholly left of the window
    window->addChildNode(outside, 5);
    Sprite* plain = Sprite::createWithSpriteFrameName("btn_social.png");
    window->addChild(plain); // an ordinary child: not clipped
    frame();

    // The window's centre is at 1152 / 2 = 576, so the box starts at 576 - 450 = 126 and spans the
    // full height.
    const Rect box(576 - 450, 0, 900, 768);
    auto in = renderer.drawsOf(inside);
    ASSERT_EQ(in.size(), 1u);
    expectBox(in[0], box);
    auto out = renderer.drawsOf(outside);
    // A sprite outside the box is still drawn once; the scissor hides it, not a skipped draw.
    ASSERT_EQ(out.size(), 1u);
    expectBox(out[0], box);
    float right = std::max({out[0].quad.corners[0].x, out[0].quad.corners[1].x, out[0].quad.corners[3].x});
    EXPECT_LT(right, box.origin.x) << "entirely outside the box: nothing of it shows";
    auto p = renderer.drawsOf(plain);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FALSE(p[0].scissorOn);
    // Clipping has to be off after the frame, or whatever is drawn next would be cut to this box.
    EXPECT_FALSE(renderer.isScissorOn());
}

TEST_F(Scissor, WindowsDoNotNest) {
    ScissorSprite* outer = ScissorSprite::create({600, 400});
    outer->setPosition(480, 320);
    screen->contentNode->addChild(outer);
    ScissorSprite* inner = ScissorSprite::create({100, 100});
    inner->setPosition(300, 200);
    outer->addChildNode(inner);
    Sprite* a = Sprite::createWithSpriteFrameName("btn_close.png");
    inner->addChildNode(a);
    Sprite* b = Sprite::createWithSpriteFrameName("btn_close.png");
    // The z order of 1 matters: b must be drawn after the inner window to show what state that
    // window leaves behind.
    outer->addChildNode(b, 1); // drawn after the inner window
    frame();
    auto da = renderer.drawsOf(a);
    ASSERT_EQ(da.size(), 1u);
    // The inner sprite's centre: outer origin (180, 120) + (300, 200).
    expectBox(da[0], Rect(480 - 50, 320 - 50, 100, 100));
    auto db = renderer.drawsOf(b);
    ASSERT_EQ(db.size(), 1u);
    // Ending the inner window switches clipping off and does not bring back the outer box, so
    // content that must stay clipped has to be drawn before a nested window.
    EXPECT_FALSE(db[0].scissorOn) << "the inner window ended clipping";
}

} // namespace
