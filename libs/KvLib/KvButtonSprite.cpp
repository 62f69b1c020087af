/*
 * Turns touches from the dispatcher into taps. A touch accepted by touchBegan sets isTouched and
 * starts the press feedback; leaving the button or scrolling the list too far clears the flag, and
 * touchEnded queues the callback only if it is still set. The callback is never called directly:
 * it becomes an action run on the button itself. Two flags decide whether touches count: enable is
 * the current state, userEnabled what setEnable last asked for. Swallowing is read on stage entry,
 * so it has to be settled before then.
 */
#include "KvLib/KvButtonSprite.h"

#include "KvLib/KvScrollView.h"
#include "core/StaticVars.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/IntervalActions.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TouchDispatcher.h"

#include <cmath>
#include <vector>

using namespace engine;

namespace {

constexpr int kButtonTouchPriority = -128;
constexpr char kDefaultTapSound[] = "sounds/click.mp3";
// A list that scrolls further than this while a finger is on one of its buttons is being dragged.
constexpr float kScrollDragLimit = 20;
constexpr float kFeedbackStep = 0.1f;

constexpr float kShrinkScale = 0.8f;
constexpr Color3B kDarkenColor{200, 200, 200};
constexpr float kGrowScale = 1.1f;
constexpr float kSquashScaleY = 0.8f;
constexpr float kBouncePress[] = {0.75f, 0.85f, 0.77f, 0.83f, 0.80f};
constexpr float kBounceRelease[] = {1.05f, 0.95f, 1.03f, 0.97f, 1.00f};

Sequence* bounce(const float (&scales)[5]) {
    std::vector<FiniteTimeAction*> steps;
    for (float s : scales)
        steps.push_back(ScaleTo::create(kFeedbackStep, s));
    return Sequence::create(steps);
}

} // namespace

CallFunc* KvButtonCallback::makeAction(Ref* button) const {
    // m_make captured the target as a plain pointer, so the weak reference must be checked before
    // it is called.
    if (!m_make || !m_target.get())
        return nullptr;
    CallFunc* action = m_make();
    // Only the variant that takes an argument is given the button; a plain CallFunc calls its
    // method with nothing.
    if (dynamic_cast<CallFuncO*>(action))
        action->setObject(button);
    return action;
}

KvButtonSprite* KvButtonSprite::createWithFile(KvButtonCallback callback, bool inScrollView,
                                               KvScrollView* scrollView, const std::string& imageFile,
                                               kButtonType type) {
    auto* b = new KvButtonSprite;
    if (!b->initWithFile(imageFile) || !b->initButton(std::move(callback), inScrollView, scrollView, type)) {
        // The object still has the one reference from new, so this release destroys it;
        // autorelease is reached only on success.
        b->release();
        return nullptr;
    }
    b->autorelease();
    return b;
}

KvButtonSprite* KvButtonSprite::createWithFrame(KvButtonCallback callback, bool inScrollView,
                                                KvScrollView* scrollView, const std::string& frameName,
                                                kButtonType type) {
    SpriteFrame* frame = SpriteFrameCache::shared().spriteFrameByName(frameName);
    // Checked before anything is allocated, so a missing frame leaves nothing to release.
    if (!frame)
        return nullptr;
    auto* b = new KvButtonSprite;
    if (!b->initWithSpriteFrame(frame) ||
        !b->initButton(std::move(callback), inScrollView, scrollView, type)) {
        b->release();
        return nullptr;
    }
    b->soundEffect = kDefaultTapSound;
    // In a list the list must see the touch too, or dragging it by a button would not scroll it.
    b->swallowsTouches = !inScrollView;
    b->autorelease();
    return b;
}

bool KvButtonSprite::initButton(KvButtonCallback cb, bool inList, KvScrollView* list, kButtonType type) {
    // Goes through the override, so the anchor copy that rect() uses is set along with the
    // sprite's own.
    setAnchorPoint({0.5f, 0.5f});
    isTouched = false;
    enable = true;
    userEnabled = true;
    callback = std::move(cb);
    inScrollView = inList;
    scrollView = list;
    buttonType = type;
    return true;
}

void KvButtonSprite::setEnable(bool flag) {
    enable = flag;
    userEnabled = flag;
}

void KvButtonSprite::setVisible(bool visible) {
    // After setEnable(false), hiding and showing leaves enable false. With userEnabled true,
    // hiding makes it false and showing makes it true again.
    if (userEnabled)
        enable = visible;
    Sprite::setVisible(visible);
}

void KvButtonSprite::setAnchorPoint(const Vec2& point) {
    // Kept for rect(), which must agree with the anchor the sprite is drawn around.
    anchor = point;
    Sprite::setAnchorPoint(point);
}

void KvButtonSprite::setSpriteFrame(const std::string& frameName) {
    setDisplayFrameWithName(frameName);
}

Rect KvButtonSprite::rect() const {
    Size s = getContentSize();
    // A 100 x 40 button with anchor (0.5, 0.5) gives {-50, -20, 100, 40}, matching the
    // anchor-relative point that containsTouchLocation tests.
    return {-s.width * anchor.x, -s.height * anchor.y, s.width, s.height};
}

bool KvButtonSprite::containsTouchLocation(Touch* touch) const {
    return rect().containsPoint(convertTouchToNodeSpaceAR(touch));
}

bool KvButtonSprite::isInRect(Touch* touch) const {
    KvScrollView* list = scrollView.get();
    // False also when the list has gone, so a button marked as living in a list then refuses new
    // touches.
    return list && list->containsTouchLocation(touch);
}

float KvButtonSprite::scrollOffsetY() const {
    KvScrollView* list = scrollView.get();
    return list ? list->getOffset().y : 0;
}

void KvButtonSprite::queueCallback() {
    // makeAction returns null for an empty callback or a target that has gone; then nothing is
    // run.
    if (CallFunc* action = callback.makeAction(this))
        runAction(action);
}

void KvButtonSprite::forceAction() {
    queueCallback();
    isTouched = false;
}

void KvButtonSprite::forceCancel() {
    // A disabled button gets no release feedback here, but its pending tap is dropped all the
    // same.
    if (enable)
        unselected();
    isTouched = false;
}

void KvButtonSprite::selected() {
    switch (buttonType) {
    case kButtonTypeShrink:
        runAction(ScaleTo::create(kFeedbackStep, kShrinkScale));
        break;
    case kButtonTypeDarken:
        setColor(kDarkenColor);
        break;
    case kButtonTypeGrow:
        setScale(kGrowScale);
        break;
    case kButtonTypeBounce:
        runAction(bounce(kBouncePress));
        break;
    case kButtonTypeSquash:
        runAction(ScaleTo::create(kFeedbackStep, 1.0f, kSquashScaleY));
        break;
    default:
        break;
    }
}

// Must undo each case of selected(). It returns to fixed values, scale 1 and white, not to those
// the button had before the press.
void KvButtonSprite::unselected() {
    switch (buttonType) {
    case kButtonTypeShrink:
        runAction(ScaleTo::create(kFeedbackStep, 1.0f));
        break;
    case kButtonTypeDarken:
        setColor(colors::white);
        break;
    case kButtonTypeGrow:
        setScale(1.0f);
        break;
    case kButtonTypeBounce:
        runAction(bounce(kBounceRelease));
        break;
    case kButtonTypeSquash:
        runAction(ScaleTo::create(kFeedbackStep, 1.0f, 1.0f));
        break;
    default:
        break;
    }
}

void KvButtonSprite::onEnter() {
    Director::shared().getTouchDispatcher().addTargetedDelegate(this, kButtonTouchPriority, swallowsTouches);
    Sprite::onEnter();
}

void KvButtonSprite::onExit() {
    Director::shared().getTouchDispatcher().removeDelegate(this);
    Sprite::onExit();
}

bool KvButtonSprite::touchBegan(Touch* touch) {
    Node* parent = getParent();
    // The bounding box is tested in the parent's space, the content rectangle further down in the
    // button's own; a touch must pass both.
    if (!parent || !boundingBox().containsPoint(parent->convertTouchToNodeSpace(touch)))
        return false;
    if (!enable)
        return false;
    if (inScrollView && !isInRect(touch)) {
        isTouched = false;
        return false;
    }
    if (!containsTouchLocation(touch)) {
        isTouched = false;
        return false;
    }
    isTouched = true;
    // The reference point for the drag test in touchMoved.
    if (scrollView.get())
        startOffsetY = scrollOffsetY();
    selected();
    return true;
}

void KvButtonSprite::touchMoved(Touch* touch) {
    // Leaving ends the tap for good: isTouched is not set again if the finger comes back, so
    // touchEnded returns early.
    if (isTouched && !containsTouchLocation(touch)) {
        unselected();
        isTouched = false;
        return;
    }
    // With a start offset of 100, an offset of 120 still counts as a tap and 121 cancels it.
    // Movement in either direction counts.
    if (scrollView.get() && std::fabs(startOffsetY - scrollOffsetY()) > kScrollDragLimit) {
        unselected();
        isTouched = false;
    }
}

void KvButtonSprite::touchEnded(Touch*) {
    if (!isTouched)
        return;
    // Before the enable test, so a button turned off during the press does not stay shrunk or
    // dark.
    unselected();
    // Turned off (or hidden) while the finger was down: the screen has moved on (a spin started, a
    // purchase went out), and the press does nothing.
    if (!enable) {
        isTouched = false;
        return;
    }
    if (StaticVars::s_isSoundOn && !soundEffect.empty())
        AudioEngine::shared().playEffect(soundEffect, false);
    queueCallback();
    isTouched = false;
}

void KvButtonSprite::touchCancelled(Touch*) {
    unselected();
    isTouched = false;
}
