/*
 * Builds a tappable picture and drives the frame animation of its separate head sprite. The
 * animation's tag marks it as running, so starting is harmless to repeat, and stopping clears the
 * way for a new start.
 */
#include "ui/ThemeSprite.h"

#include "engine/IntervalActions.h"
#include "engine/SpriteFrameCache.h"

#include <cstdio>

using namespace engine;

namespace {
constexpr int kTagHeadAnimation = 3990;
constexpr int kHeadFrames = 30;
constexpr float kHeadFrameTime = 0.25f;
constexpr unsigned kHeadRepeats = 1000000;
constexpr char kTapSound[] = "sounds/click.mp3";

// For prefix "a_" and i = 3 this gives "a_3.png"; numbers are not zero-padded.
std::string headFrameName(const std::string& prefix, int i) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", i);
    return prefix + number + ".png";
}
} // namespace

ThemeSprite* ThemeSprite::createWithFile(KvButtonCallback callback, const std::string& imageFile,
                                         kButtonType type) {
    auto* t = new ThemeSprite;
    // initButton runs only if the image loaded, and either failure releases the new object.
    if (!t->initWithFile(imageFile) || !t->initButton(std::move(callback), false, nullptr, type)) {
        t->release();
        return nullptr;
    }
    t->soundEffect = kTapSound;
    t->swallowsTouches = true;
    t->autorelease();
    return t;
}

bool ThemeSprite::touchBegan(Touch* touch) {
    if (isLocked)
        return false;
    return KvButtonSprite::touchBegan(touch);
}

void ThemeSprite::runHeadAnimation() {
    // The tag check keeps a repeated call from stacking a second animation on the head.
    if (headPrefix.empty() || !headSprite || headSprite->getActionByTag(kTagHeadAnimation))
        return;
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < kHeadFrames; ++i) {
        SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName(headFrameName(headPrefix, i));
        // Numbering must have no gaps: if frame 5 is missing, only 0 to 4 play.
        if (!f)
            break;
        frames.push_back(f);
    }
    if (frames.empty())
        return;
    // A full set lasts 30 x 0.25 = 7.5 s, so a million repeats run for about 86 days, endless in
    // practice.
    Action* animation =
        Repeat::create(Animate::create(Animation::create(frames, kHeadFrameTime)), kHeadRepeats);
    animation->setTag(kTagHeadAnimation);
    headSprite->runAction(animation);
}

void ThemeSprite::stopHeadAnimation() {
    if (!headSprite)
        return;
    // Stops every action on the head, not just the tagged one. With an empty prefix the current
    // picture stays.
    headSprite->stopAllActions();
    if (!headPrefix.empty())
        headSprite->setDisplayFrameWithName(headFrameName(headPrefix, 0));
}
