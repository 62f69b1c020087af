/*
 * Creates the promotion button from an image file or a cached frame and handles its stage entry
 * and touch release. Both factories store the priority before returning the button, because
 * onEnter reads it when it registers with the touch dispatcher.
 */
#include "KvLib/KvPromoButton.h"

#include "engine/Director.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TouchDispatcher.h"

using namespace engine;

KvPromoButton* KvPromoButton::createPromoWithFile(KvButtonCallback callback, bool inScrollView,
                                                  KvScrollView* scrollView, const std::string& imageFile,
                                                  kButtonType type, int touchPriority) {
    auto* b = new KvPromoButton;
    if (!b->initWithFile(imageFile) || !b->initButton(std::move(callback), inScrollView, scrollView, type)) {
        b->release();
        return nullptr;
    }
    b->touchPriority = touchPriority;
    b->autorelease();
    return b;
}

KvPromoButton* KvPromoButton::createPromoWithFrame(KvButtonCallback callback, bool inScrollView,
                                                   KvScrollView* scrollView, const std::string& frameName,
                                                   kButtonType type, int touchPriority) {
    // Looked up before anything is allocated, so a missing frame leaves nothing to release.
    SpriteFrame* frame = SpriteFrameCache::shared().spriteFrameByName(frameName);
    if (!frame)
        return nullptr;
    auto* b = new KvPromoButton;
    if (!b->initWithSpriteFrame(frame) ||
        !b->initButton(std::move(callback), inScrollView, scrollView, type)) {
        b->release();
        return nullptr;
    }
    // As the game's button: a list must see the touch too, or a drag begun on a button would not scroll.
    b->swallowsTouches = !inScrollView;
    b->touchPriority = touchPriority;
    b->autorelease();
    return b;
}

// Goes straight to Sprite::onEnter, past any handler of KvButtonSprite, so this registration with
// the button's own priority takes its place.
void KvPromoButton::onEnter() {
    Director::shared().getTouchDispatcher().addTargetedDelegate(this, touchPriority, swallowsTouches);
    Sprite::onEnter();
}

// Clearing isTouched makes a repeated end event return at the top until it is set again.
void KvPromoButton::touchEnded(Touch*) {
    if (!isTouched)
        return;
    unselected();
    queueCallback();
    isTouched = false;
}
