/*
 * Drives KvButtonSprite and KvButtonContainer with simulated fingers and hand-stepped frames. A
 * touch that ends on a live button plays its sound at once but only queues the callback, which
 * runs on the next frame while the button is on the stage. The target's callbacks append text to a
 * list, "ok" plus the button's tag for menuActionOk, and the tests compare that list before and
 * after stepping. So a tap without a following frame() proves nothing about callbacks, and the
 * list has to be emptied between scenarios that share a screen.
 */
#include "UiFixture.h"

#include "KvLib/KvButtonContainer.h"
#include "engine/Sprite.h"
#include "engine/TouchDispatcher.h"
#include "engine/Values.h"

using namespace engine;
using uitest::Screen;

namespace {

using Calls = std::vector<std::string>;

class Button : public uitest::UiTest {};

TEST_F(Button, TapCallsBackOnTheNextFrameAndClicksOnlyWhileSoundIsOn) {
    struct Case {
        const char* name;
        bool soundOn;
        const char* effect; // null: as created
        std::vector<std::string> played;
    } cases[] = {
        {"sound on", true, nullptr, {"sounds/click.mp3"}},
        {"sound off", false, nullptr, {}},
        {"silenced button", true, "", {}},
        {"own sound", true, "sounds/spin_button.mp3", {"sounds/spin_button.mp3"}},
    };
    // Each row makes a new button at the same place and removes it at the end. A button left
    // behind would lie under the next one's tap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio().clear();
        screen->calls.clear();
        // A static flag that outlives the button, so each row sets it before its tap. The last row
        // leaves it on.
        StaticVars::s_isSoundOn = c.soundOn;
        KvButtonSprite* b = button("btn_popup_okay.png", {480, 320}, kButtonTypeBounce, 7);
        if (c.effect)
            b->setSoundEffect(c.effect);
        tap(480, 320);
        EXPECT_EQ(screen->calls, Calls{}) << "not inside the touch handler";
        // Checked before any frame has run, which pins the sound to the lifting finger and not to
        // the queued callback.
        EXPECT_EQ(played(), c.played) << "the click plays on release";
        frame();
        EXPECT_EQ(screen->calls, Calls{"ok 7"});
        // Three more frames show that the queued call was used up by its first run and does not
        // repeat.
        frames(3);
        EXPECT_EQ(screen->calls, Calls{"ok 7"}) << "once";
        b->removeFromParent();
    }
}

TEST_F(Button, CreationVariantsSetSoundSwallowingAndAnchor) {
    KvButtonSprite* frame = KvButtonSprite::createWithSpriteFrameName(
        screen, "btn_close.png", &Screen::menuActionOk, kButtonTypeBounce);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getSoundEffect(), "sounds/click.mp3");
    EXPECT_TRUE(frame->isSwallowsTouches());
    EXPECT_TRUE(frame->isEnable());
    EXPECT_FALSE(frame->getIsTouched());
    EXPECT_EQ(frame->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // The button sits at (0, 0), so the rectangle starts at minus anchor times size: -0.5 * 64 =
    // -32 on both axes. With the anchor at (0, 1) below, x becomes 0 and y becomes -1 * 64 = -64.
    EXPECT_EQ(frame->rect(), Rect(-32, -32, 64, 64));
    frame->setAnchorPoint({0, 1});
    EXPECT_EQ(frame->rect(), Rect(0, -64, 64, 64)) << "the hit rectangle follows the anchor point";

    // Made from an image file instead of a sprite frame, a button starts without the click sound
    // and lets touches through to what lies below.
    KvButtonSprite* file =
        KvButtonSprite::create(screen, "popup_bg.png", &Screen::menuActionPlain, kButtonTypeShrink);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSoundEffect(), "");
    EXPECT_FALSE(file->isSwallowsTouches());
    EXPECT_EQ(file->getContentSize(), Size(616, 400));

    EXPECT_EQ(KvButtonSprite::createWithSpriteFrameName(screen, "no_such_frame.png", &Screen::menuActionOk,
                                                        kButtonTypeBounce),
              nullptr);
    EXPECT_EQ(KvButtonSprite::create(screen, "no_such_file.png", &Screen::menuActionOk, kButtonTypeBounce),
              nullptr);

    // copy() hands back the same object with one more reference, not a second button. The
    // release() pays that reference back.
    KvButtonSprite* copy = frame->copy();
    EXPECT_EQ(copy, frame);
    copy->release();
}

TEST_F(Button, EveryCallbackFormReachesItsTargetWhileTheTargetAndButtonExist) {
    auto* a = KvButtonSprite::createWithSpriteFrameName(screen, "btn_close.png", &Screen::menuActionPlain,
                                                        kButtonTypeNone);
    auto* b = KvButtonSprite::createWithSpriteFrameName(screen, "btn_close.png", &Screen::menuActionButton,
                                                        kButtonTypeNone);
    a->setPosition(100, 100);
    b->setPosition(300, 100);
    screen->contentNode->addChild(a);
    screen->contentNode->addChild(b);
    // Two taps before a single frame: both calls wait in the queue and then run in the order of
    // the taps.
    tap(100, 100);
    tap(300, 100);
    frame();
    EXPECT_EQ(screen->calls, (Calls{"plain", "button"}));

    // Removed with clean-up before the queued call ran: nothing is called.
    screen->calls.clear();
    tap(100, 100);
    // The clean-up flag matters here: removal with false keeps the queued call for later, as the
    // off-stage test further down relies on.
    a->removeFromParentAndCleanup(true);
    frame();
    EXPECT_EQ(screen->calls, Calls{});

    // A target that is gone by then is not called either (it is not owned by the button).
    Screen* other = Screen::create();
    // create() leaves the object to the frame's pool, so without this reference the frame() below
    // would destroy it before the button is made.
    other->retain();
    // Sends this target's calls to the list the test reads. Otherwise a wrong call would land in
    // its own list and go unnoticed.
    other->sink = &screen->calls;
    frame(); // only our reference is left
    auto* c = KvButtonSprite::createWithSpriteFrameName(other, "btn_close.png", &Screen::menuActionPlain,
                                                        kButtonTypeNone);
    c->setPosition(600, 100);
    screen->contentNode->addChild(c);
    tap(600, 100);
    // Still one reference after the button was made and tapped, which shows that the button took
    // none on its target.
    EXPECT_EQ(other->getReferenceCount(), 1u);
    other->release(); // gone before the queued call runs
    frame();
    EXPECT_EQ(screen->calls, Calls{});

    // The same while the target lives calls it.
    Screen* kept = Screen::create();
    kept->sink = &screen->calls;
    // Being a child of the screen is what keeps this target alive through the frame, as no
    // reference is held by hand.
    screen->addChild(kept);
    auto* d = KvButtonSprite::createWithSpriteFrameName(kept, "btn_close.png", &Screen::menuActionPlain,
                                                        kButtonTypeNone);
    d->setPosition(800, 100);
    screen->contentNode->addChild(d);
    tap(800, 100);
    frame();
    EXPECT_EQ(screen->calls, Calls{"plain"});
}

TEST_F(Button, PressFeedbackOfEachKind) {
    // Scale and colour expected while the finger is held. The last row casts a plain number to the
    // type and expects it to act like the kind without feedback.
    struct Case {
        kButtonType type;
        float pressedX, pressedY;
        Color3B pressedColor;
    } cases[] = {
        {kButtonTypeNone, 1, 1, colors::white},
        {kButtonTypeShrink, 0.8f, 0.8f, colors::white},
        {kButtonTypeDarken, 1, 1, Color3B{200, 200, 200}},
        {kButtonTypeGrow, 1.1f, 1.1f, colors::white},
        {kButtonTypeBounce, 0.8f, 0.8f, colors::white},
        {kButtonTypeSquash, 1, 0.8f, colors::white},
        {kButtonTypeCustom, 1, 1, colors::white},
        {static_cast<kButtonType>(9), 1, 1, colors::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KvButtonSprite* b = button("btn_popup_okay.png", {480, 320}, c.type);
        touchDown(480, 320);
        // The first frame only starts the motion. The 40 after it last 40/60 = 0.67 s, longer than
        // the slowest press, the bounce of 0.5 s.
        frame();
        frames(40); // every press motion has ended
        EXPECT_NEAR(b->getScaleX(), c.pressedX, 1e-4);
        EXPECT_NEAR(b->getScaleY(), c.pressedY, 1e-4);
        EXPECT_EQ(b->getColor(), c.pressedColor);
        touchUp(480, 320);
        frames(40);
        EXPECT_NEAR(b->getScaleX(), 1, 1e-4);
        EXPECT_NEAR(b->getScaleY(), 1, 1e-4);
        EXPECT_EQ(b->getColor(), colors::white);
        b->removeFromParent();
    }

    // The bounce is five 0.1 s steps.
    KvButtonSprite* b = button("btn_popup_okay.png", {480, 320}, kButtonTypeBounce);
    touchDown(480, 320);
    frame(); // starts the steps
    // Scale at the end of each step: it swings around 0.8 by 0.05 and then by 0.03 before it rests
    // there.
    float expected[] = {0.75f, 0.85f, 0.77f, 0.83f, 0.80f};
    for (float s : expected) {
        frame(0.1f);
        EXPECT_NEAR(b->getScale(), s, 1e-4);
    }
}

TEST_F(Button, DisabledStaysDisabledThroughHidingWhileOnlyHiddenReactsAgainWhenShown) {
    KvButtonSprite* b = button("btn_popup_okay.png", {480, 320});
    b->setVisible(false);
    EXPECT_FALSE(b->isEnable());
    tap(480, 320);
    b->setVisible(true);
    EXPECT_TRUE(b->isEnable());
    // Runs only after the button is visible again, so a call wrongly queued by the tap on the
    // hidden button would show up here.
    frame();
    EXPECT_EQ(screen->calls, Calls{});
    tap(480, 320);
    frame();
    EXPECT_EQ(screen->calls, Calls{"ok 1"});

    screen->calls.clear();
    // Disabling and hiding are separate states, and isEnable() needs both to allow it. Showing the
    // button must not undo an explicit setEnable(false).
    b->setEnable(false);
    b->setVisible(false);
    b->setVisible(true);
    EXPECT_FALSE(b->isEnable());
    tap(480, 320);
    frame();
    EXPECT_EQ(screen->calls, Calls{});

    // forceAction presses it for the player even while disabled, silently.
    audio().clear();
    b->forceAction();
    // A forced press goes through the same queue as a tap, so it needs a frame too.
    frame();
    EXPECT_EQ(screen->calls, Calls{"ok 1"});
    EXPECT_EQ(played(), Calls{});
}

TEST_F(Button, TurnedOffOrHiddenWhileItsFingerIsDownItDoesNothingWhenTheFingerLifts) {
    KvButtonSprite* b = button("btn_popup_okay.png", {480, 320}, kButtonTypeDarken);
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        audio().clear();
        touchDown(480, 320);
        // Makes sure the press was really taken. Without it, the checks after the finger lifts
        // could pass for a button that never reacted.
        ASSERT_TRUE(b->getIsTouched());
        if (hide)
            b->setVisible(false);
        else
            b->setEnable(false);
        touchUp(480, 320);
        frame();
        EXPECT_EQ(screen->calls, Calls{});
        EXPECT_EQ(played(), Calls{});
        EXPECT_FALSE(b->getIsTouched());
        EXPECT_EQ(b->getColor(), colors::white) << "released";
        // Both states are restored whichever was changed, because the next pass and the final tap
        // use the same button.
        b->setVisible(true);
        b->setEnable(true);
    }
    tap(480, 320);
    frame();
    EXPECT_EQ(screen->calls, Calls{"ok 1"});
}

TEST_F(Button, SlidingOffCancelsTheTapAndSlidingBackDoesNotRearmIt) {
    KvButtonSprite* b = button("btn_popup_okay.png", {480, 320}, kButtonTypeDarken); // 180 x 70
    touchDown(480, 320);
    EXPECT_TRUE(b->getIsTouched());
    // The button spans y 285 to 355 (320 plus or minus 35), so 400 is well outside.
    touchMove(480, 400);
    EXPECT_FALSE(b->getIsTouched());
    EXPECT_EQ(b->getColor(), colors::white) << "released as soon as it leaves";
    touchMove(480, 320);
    touchUp(480, 320);
    frame();
    EXPECT_EQ(screen->calls, Calls{});
    EXPECT_EQ(played(), Calls{});

    // A cancelled touch releases it too; so does forceCancel.
    touchDown(480, 320);
    touchCancel(480, 320);
    EXPECT_FALSE(b->getIsTouched());
    EXPECT_EQ(b->getColor(), colors::white);
    touchDown(480, 320);
    b->forceCancel();
    EXPECT_EQ(b->getColor(), colors::white);
    // The finger was still down when forceCancel ran, so its lifting inside the button must find
    // nothing left to fire.
    touchUp(480, 320);
    frame();
    EXPECT_EQ(screen->calls, Calls{});

    // Edges of the picture count, one point beyond does not.
    tap(480 + 90, 320 + 35);
    tap(480 + 91, 320);
    frame();
    EXPECT_EQ(screen->calls, Calls{"ok 1"});
}

TEST_F(Button, SwallowingButtonsHideTheTouchFromReceiversBelowAndImageButtonsDoNot) {
    struct Case {
        bool fromFrame;
        bool belowSeesIt;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromFrame);
        // Added first, so it lies below the other button. Both are centred on the same point and
        // one tap lies within both.
        auto* under =
            KvButtonSprite::create(screen, "popup_bg.png", &Screen::menuActionPlain, kButtonTypeNone);
        under->setPosition(480, 320);
        screen->contentNode->addChild(under);
        KvButtonSprite* top =
            c.fromFrame ? KvButtonSprite::createWithSpriteFrameName(screen, "btn_close.png",
                                                                    &Screen::menuActionOk, kButtonTypeNone)
                        : KvButtonSprite::create(screen, "check.png", &Screen::menuActionOk, kButtonTypeNone);
        ASSERT_NE(top, nullptr);
        top->setTag(3);
        top->setPosition(480, 320);
        screen->contentNode->addChild(top);
        screen->calls.clear();
        tap(480, 320);
        frame();
        // When both get the touch, the upper button is served first, hence "ok 3" before "plain".
        EXPECT_EQ(screen->calls, c.belowSeesIt ? (Calls{"ok 3", "plain"}) : Calls{"ok 3"});
        top->removeFromParent();
        under->removeFromParent();
    }
}

TEST_F(Button, SetSpriteFrameSwapsTheFace) {
    KvButtonSprite* b = button("btn_autospin.png", {480, 320});
    b->setSpriteFrame("btn_stop.png");
    EXPECT_TRUE(b->isFrameDisplayed(SpriteFrameCache::shared().spriteFrameByName("btn_stop.png")));
}

TEST_F(Button, OffTheStageItIsNotRegisteredAndItsQueuedCallWaitsForTheStage) {
    auto& dispatcher = Director::shared().getTouchDispatcher();
    KvButtonSprite* b = button("btn_close.png", {100, 100});
    EXPECT_TRUE(dispatcher.isRegistered(b));
    // Holds the button while it has no parent; without this reference the removal could destroy
    // it.
    RefPtr<KvButtonSprite> keep(b);
    b->removeFromParentAndCleanup(false);
    EXPECT_FALSE(dispatcher.isRegistered(b));
    b->forceAction(); // a new screen pressing a picture before it is shown
    // Frames passing off the stage neither run the queued call nor drop it. It runs on the first
    // frame after the button is added again.
    frames(2);
    EXPECT_EQ(screen->calls, Calls{});
    screen->contentNode->addChild(b);
    frame();
    EXPECT_EQ(screen->calls, Calls{"ok 1"});
}

TEST_F(Button, ContainerEnablesAndTintsOnlyItsButtons) {
    RefPtr<KvButtonContainer> group = KvButtonContainer::create(); // kept by the screen that fills it
    KvButtonSprite* a = button("btn_plus.png", {100, 100});
    KvButtonSprite* b = button("btn_minus.png", {300, 100});
    Sprite* plain = Sprite::createWithSpriteFrameName("btn_close.png");
    group->addObject(a);
    // The container takes objects that are not buttons, even ones that are not nodes, so setEnable
    // and setColor have to pick out the buttons and step over the rest.
    group->addObject(String::create("not a node"));
    group->addObject(plain);
    group->addObject(b);
    group->setEnable(false);
    EXPECT_FALSE(a->isEnable());
    EXPECT_FALSE(b->isEnable());
    group->setColor({120, 120, 120});
    EXPECT_EQ(a->getColor(), (Color3B{120, 120, 120}));
    EXPECT_EQ(b->getColor(), (Color3B{120, 120, 120}));
    EXPECT_EQ(plain->getColor(), colors::white);
    tap(100, 100);
    frame();
    EXPECT_EQ(screen->calls, Calls{});
    group->setEnable(true);
    tap(100, 100);
    frame();
    EXPECT_EQ(screen->calls, Calls{"ok 1"});
}

} // namespace
