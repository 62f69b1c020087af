/*
 * Shows one reel symbol, finding its pictures by a name built from the machine and symbol numbers,
 * and plays its win highlight. The creators set both numbers, and setType changes the symbol
 * number together with the picture. runAnimation starts actions on separate nodes: the frame
 * animation on the symbol itself, the blinking on the box and the laps on the trails. The
 * animation flag stays set until stopAnimation, even after box and trails are gone.
 */
#include "slot/SlotSprite.h"

#include "core/Helpers.h"
#include "engine/ActionEase.h"
#include "engine/CallFunc.h"
#include "engine/ParticleSystem.h"
#include "engine/SpriteFrameCache.h"
#include "protocol/PayLines.h"

#include <cstdio>
#include <vector>

namespace {
constexpr int kFirstAnimatedSymbol = 10; // 10 top symbol, 11 scatter, 12 wild, 13 bonus
constexpr int kAnimationFrames = 10;     // frame indexes 0 to 9
constexpr float kAnimationFrameSeconds = 0.15f;
// With all ten frames present this plays for 10 x 0.15 s x 10 = 15 s, far longer than the box and
// trails, unless stopAnimation ends it.
constexpr unsigned kAnimationLoops = 10;

constexpr const char* kBoxFrame = "s_box.png";
// The box is shown, hidden and shown again, 3 x 0.5 s, which equals kFireSeconds; change the two
// together.
constexpr float kBoxBlinkSeconds = 0.5f;

constexpr const char* kFireParticle = "particle_fire.plist";
constexpr float kFireSeconds = 1.5f;
constexpr float kFireLegSeconds = kFireSeconds / 4; // one lap of the box per emission
constexpr int kFireZOrder = 40;

// The box is loaded as a sheet frame when the effect sheet is there, else as the loose image.
engine::Sprite* createBox() {
    if (engine::SpriteFrameCache::shared().spriteFrameByName(kBoxFrame))
        return engine::Sprite::createWithSpriteFrameName(kBoxFrame);
    return engine::Sprite::create(kBoxFrame);
}
} // namespace

std::string SlotSprite::frameName(int themeId, int symbolId, int frame) {
    // With 32-bit numbers the longest name has 44 characters, 11 fixed ones and three numbers of
    // up to 11, so nothing is cut off.
    char name[64];
    std::snprintf(name, sizeof name, "slot_%d_%d_%d.png", themeId, symbolId, frame);
    return name;
}

SlotSprite* SlotSprite::createWithSpriteFrameName(int themeId, int symbolId) {
    auto* sprite = new SlotSprite;
    if (!sprite->initWithSpriteFrameName(themeId, symbolId)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

SlotSprite* SlotSprite::createWithoutArt(int theme, int symbol) {
    auto* sprite = new SlotSprite;
    sprite->init();
    sprite->setContentSize({kSymbolSize, kSymbolSize});
    // Both numbers are kept although there is no picture, because setType builds the next frame
    // name from themeId.
    sprite->themeId = theme;
    sprite->symbolId = symbol;
    sprite->autorelease();
    return sprite;
}

bool SlotSprite::initWithSpriteFrameName(int theme, int symbol) {
    engine::SpriteFrame* still =
        engine::SpriteFrameCache::shared().spriteFrameByName(frameName(theme, symbol, 0));
    if (!still || !initWithSpriteFrame(still))
        return false;
    themeId = theme;
    symbolId = symbol;
    animation = false;
    return true;
}

void SlotSprite::setType(int symbol) {
    symbolId = symbol;
    setDisplayFrameWithName(frameName(themeId, symbolId, 0));
}

void SlotSprite::runAnimation(int line) {
    animation = true;

    if (symbolId >= kFirstAnimatedSymbol) {
        std::vector<engine::SpriteFrame*> frames;
        // A missing frame is skipped, so a gap shortens the cycle instead of preventing it.
        for (int i = 0; i < kAnimationFrames; ++i)
            if (auto* f =
                    engine::SpriteFrameCache::shared().spriteFrameByName(frameName(themeId, symbolId, i)))
                frames.push_back(f);
        if (!frames.empty())
            runAction(engine::Animate::create(
                engine::Animation::create(frames, kAnimationFrameSeconds, kAnimationLoops)));
    }

    const engine::Size size = getContentSize();
    const engine::Vec2 centre(size.width / 2, size.height / 2);
    // Without a box picture the trails run round the symbol's own edge.
    engine::Size boxSize(size.width, size.height);
    if (engine::Sprite* box = createBox()) {
        boxSize = box->getContentSize();
        box->setPosition(centre);
        box->setColor(getLineColor(line));
        addChild(box);
        // The sequence runs on the box, so the call-backs are methods of the symbol but receive
        // the box as their node; the symbol itself does not blink.
        box->runAction(engine::Sequence::create({
            engine::DelayTime::create(kBoxBlinkSeconds),
            engine::CallFuncN::create(this, &SlotSprite::setVisibleFalse),
            engine::DelayTime::create(kBoxBlinkSeconds),
            engine::CallFuncN::create(this, &SlotSprite::setVisibleTrue),
            engine::DelayTime::create(kBoxBlinkSeconds),
            engine::CallFuncN::create(this, &SlotSprite::destroy),
        }));
    }

    // Two flames run round the box in opposite directions, one lap in their emission time.
    const float w = boxSize.width, h = boxSize.height;
    struct Trail {
        int tag;
        engine::Vec2 start;
        engine::Vec2 legs[4];
    };
    // Both paths go up the left side and down the right, one from the lower left corner and one
    // from the upper right, so the flames stay diagonally opposite. The legs of a path add up to
    // zero, which brings it back to its start; each leg takes 0.375 s.
    const Trail trails[] = {
        {kTagFireTrailClockwise, {centre.x - w / 2, centre.y - h / 2}, {{0, h}, {w, 0}, {0, -h}, {-w, 0}}},
        {kTagFireTrailCounter, {centre.x + w / 2, centre.y + h / 2}, {{0, -h}, {-w, 0}, {0, h}, {w, 0}}},
    };
    const float rate = getScreenRate();
    for (const Trail& trail : trails) {
        engine::ParticleSystem* fire = engine::ParticleSystem::create(kFireParticle);
        if (!fire)
            continue;
        fire->setDuration(kFireSeconds);
        fire->setAutoRemoveOnFinish(true);
        // The node scale and the enlarged sizes cancel out: at a rate of 2, a start size of 20
        // becomes 40 and is drawn at half scale as 20. The rate must not be 0.
        fire->setScale(1 / rate);
        fire->setStartSize(fire->getStartSize() * rate);
        fire->setStartSizeVar(fire->getStartSizeVar() * rate);
        fire->setEndSize(fire->getEndSize() * rate);
        fire->setEndSizeVar(fire->getEndSizeVar() * rate);
        fire->setPosition(trail.start);
        addChild(fire, kFireZOrder, trail.tag);
        fire->runAction(engine::Sequence::create({
            engine::MoveBy::create(kFireLegSeconds, trail.legs[0]),
            engine::MoveBy::create(kFireLegSeconds, trail.legs[1]),
            engine::MoveBy::create(kFireLegSeconds, trail.legs[2]),
            engine::MoveBy::create(kFireLegSeconds, trail.legs[3]),
        }));
    }
}

void SlotSprite::stopAnimation() {
    // This ends the actions of the symbol alone, not those of its children. The frame animation
    // may be cut off at any frame, so the still image is put back.
    stopAllActions();
    setDisplayFrameWithName(frameName(themeId, symbolId, 0));
    animation = false;
    // The trails stop emitting and remove themselves once their flames are out; the box ends its own
    // blinking.
    for (auto& child : getChildren()) {
        const int tag = child->getTag();
        if (tag == kTagFireTrailClockwise || tag == kTagFireTrailCounter)
            if (auto* fire = dynamic_cast<engine::ParticleSystem*>(child.get()))
                fire->stopSystem();
    }
}

engine::Color3B SlotSprite::getLineColor(int line) {
    const PayLines::LineColor c = PayLines::lineColor(line);
    return {c.r, c.g, c.b};
}

void SlotSprite::setVisibleFalse(engine::Node* node) {
    if (node)
        node->setVisible(false);
}

void SlotSprite::setVisibleTrue(engine::Node* node) {
    if (node)
        node->setVisible(true);
}

void SlotSprite::destroy(engine::Node* node) {
    if (node)
        node->removeFromParentAndCleanup(true);
}

void SlotSprite::onExit() {
    // The base class's onExit is not called, so anything added there does not reach the symbols.
    m_running = false;
}
