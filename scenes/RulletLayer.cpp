/*
 * Runs the bonus wheel over the lobby: it drops in, spins once to a drawn segment, sends the prize
 * for collection and shows a card with the amount. The prize is settled when the spin button is
 * pressed, and the animation merely ends at the matching angle. From there control passes through
 * callbacks: the end of the turn calls stopSpin, which starts the collection and shows the card,
 * whose back button calls close. The reward member carries the amount between these steps, and the
 * lobby is tested for null at each use.
 */
#include "scenes/RulletLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/IntervalActions.h"
#include "engine/Random.h"
#include "engine/TouchDispatcher.h"
#include "scenes/MainScene.h"
#include "scenes/RulletPrize.h"

#include <array>
#include <cstdio>

using namespace engine;

namespace {

constexpr int kTouchPriority = -128;
constexpr uint8_t kDimOpacity = 100;

constexpr int kTagBackground = 301;
constexpr int kTagDisc = 302;
constexpr int kTagArrow = 303;
constexpr int kTagSpinButton = 306;

constexpr Size kWheelSize{960, 640};
// A 640-high wheel centred at y 960 has its lower edge at 640, just above the area it comes to
// rest in.
constexpr Vec2 kWheelAbove{480, 960};
constexpr Vec2 kCentre{480, 320};

// The wheel drops in from above the screen and settles with a small bounce.
struct Move {
    float seconds;
    Vec2 to;
};
// Passes the resting height of 320 by 20 units, rebounds 20 above it, then settles.
constexpr std::array<Move, 3> kDropIn = {{{0.5f, {480, 300}}, {0.1f, {480, 340}}, {0.1f, {480, 320}}}};

struct Part {
    const char* frame;
    int tag;
    Vec2 position;
    Vec2 anchor;
};
constexpr int kPartZ = 1;
constexpr std::array<Part, 3> kParts = {{
    {"rullet_cirbg.png", kTagBackground, kCentre, {0.5f, 0.5f}},
    {"rullet_contents.png", kTagDisc, kCentre, {0.5f, 0.5f}},
    {"rullet_arrow.png", kTagArrow, {480, 608}, {0.5f, 1}},
}};
constexpr const char* kSpinFrame = "btn_rullet_spin.png";
constexpr const char* kSpinDisabledFrame = "btn_rullet_spin_disable.png";
constexpr const char* kSpinSound = "sounds/wheel_spin.mp3";

// Two five-second halves: speeding up, then slowing down onto the drawn angle.
constexpr float kHalfTurnDegrees = 1800;
constexpr float kHalfTurnSeconds = 5;

constexpr const char* kCardFrame = "rullet_goodluck_bg.png";
constexpr int kCardZ = 2;
constexpr const char* kBackFrame = "btn_common_back.png";
constexpr Vec2 kBackPosition{277.5f, 50};
constexpr int kBackZ = 3;
constexpr const char* kPrizeFrameFormat = "rullet_%d.png";
constexpr Vec2 kPrizePosition{470, 210};
constexpr float kCardDelay = 1;
struct Scale {
    float seconds;
    float to;
};
constexpr std::array<Scale, 3> kCardPop = {{{0.3f, 1.1f}, {0.2f, 0.9f}, {0.1f, 1}}};

} // namespace

RulletLayer* RulletLayer::create(MainScene* lobby) {
    auto* layer = new RulletLayer;
    if (!layer->init(lobby)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool RulletLayer::init(MainScene* lobby) {
    if (!CommonLayer::init())
        return false;
    setOpacity(kDimOpacity);
    this->lobby = lobby;
    reward = 0;

    // The parts are children of this one node, so they move together and are placed in its own 960
    // by 640 space.
    Node* wheel = Node::create();
    wheel->setContentSize(kWheelSize);
    wheel->setAnchorPoint({0.5f, 0.5f});
    contentNode->addChild(wheel);
    wheel->setPosition(kWheelAbove);
    std::vector<FiniteTimeAction*> drop;
    for (const Move& m : kDropIn)
        drop.push_back(MoveTo::create(m.seconds, m.to));
    wheel->runAction(Sequence::create(drop));
    wheelNode = wheel;

    for (const Part& p : kParts) {
        Sprite* part = Sprite::createWithSpriteFrameName(p.frame);
        if (!part)
            return false;
        part->setAnchorPoint(p.anchor);
        part->setPosition(p.position);
        wheel->addChild(part, kPartZ, p.tag);
    }
    KvButtonSprite* spin = KvButtonSprite::createWithSpriteFrameName(
        this, kSpinFrame, &RulletLayer::menuActionSpin, kButtonTypeShrink);
    if (!spin)
        return false;
    spin->setPosition(kCentre);
    wheel->addChild(spin, kPartZ, kTagSpinButton);

    scheduleUpdate();
    return true;
}

void RulletLayer::onEnter() {
    // Modal, so nothing the lobby shows beneath (even a button it makes while the wheel is open)
    // reacts until the wheel is closed.
    Director::shared().getTouchDispatcher().addModalDelegate(this, kTouchPriority);
    CommonLayer::onEnter();
}

void RulletLayer::onExit() {
    // Pairs with the registration in onEnter, so touches are held back only while the wheel is on
    // stage.
    Director::shared().getTouchDispatcher().removeDelegate(this);
    CommonLayer::onExit();
}

// Claims a touch that falls inside the layer. boundingBox is in the parent's coordinates, so the
// touch is converted to that space first.
bool RulletLayer::touchBegan(Touch* touch) {
    Node* parent = getParent();
    return parent && boundingBox().containsPoint(parent->convertTouchToNodeSpace(touch));
}

void RulletLayer::menuActionSpin(Ref* sender) {
    // None of the later steps clears isSpinning, so one layer gives one prize.
    if (isSpinning)
        return;
    if (auto* button = dynamic_cast<KvButtonSprite*>(sender)) {
        button->setEnable(false);
        button->setSpriteFrame(kSpinDisabledFrame);
    }
    isSpinning = true;
    // Two statements fix the order of the draws; as arguments of one call their order would be
    // unspecified.
    uint32_t roll = Random::shared().next();
    uint32_t side = Random::shared().next();
    RulletPrize::Prize prize = RulletPrize::drawPrize(roll, side);
    reward = prize.reward;
    startSpin(getAngle(prize.segment));
}

float RulletLayer::getAngle(int segment) {
    return RulletPrize::getAngle(segment, Random::shared().next());
}

void RulletLayer::startSpin(float angle) {
    if (StaticVars::s_isSoundOn)
        AudioEngine::shared().playEffect(kSpinSound, false);
    Node* disc = wheelNode ? wheelNode->getChildByTag(kTagDisc) : nullptr;
    if (!disc)
        return;
    // The first half makes five full turns and the second stops angle degrees short of five more:
    // for 90, 1800 + 1710 = 3510, or nine turns and 270 degrees. stopSpin comes last in the
    // sequence, so nothing is revealed while the disc turns.
    disc->runAction(Sequence::create({
        EaseSineIn::create(RotateBy::create(kHalfTurnSeconds, kHalfTurnDegrees)),
        EaseSineOut::create(RotateBy::create(kHalfTurnSeconds, kHalfTurnDegrees - angle)),
        CallFunc::create(this, &RulletLayer::stopSpin),
    }));
}

// The collection is requested before the card appears, so it does not wait for the player to press
// back.
void RulletLayer::stopSpin() {
    if (MainScene* scene = lobby.get())
        scene->requestCollectBonus(reward);
    showReward();
}

void RulletLayer::showReward() {
    Sprite* card = Sprite::createWithSpriteFrameName(kCardFrame);
    if (!card || !wheelNode)
        return;
    card->setPosition(kCentre);
    // Zero scale keeps the card and its back button out of sight through the delay that starts the
    // pop.
    card->setScale(0);
    wheelNode->addChild(card, kCardZ);

    if (KvButtonSprite* back = KvButtonSprite::createWithSpriteFrameName(
            this, kBackFrame, &RulletLayer::close, kButtonTypeBounce)) {
        back->setPosition(kBackPosition);
        card->addChild(back, kBackZ);
    }
    char name[32];
    // A reward of 200 selects rullet_200.png.
    std::snprintf(name, sizeof name, kPrizeFrameFormat, reward);
    if (Sprite* amount = Sprite::createWithSpriteFrameName(name)) {
        // Anchored at its right edge, so wider amounts extend to the left.
        amount->setAnchorPoint({1, 0.5f});
        amount->setPosition(kPrizePosition);
        card->addChild(amount);
    }
    std::vector<FiniteTimeAction*> pop{DelayTime::create(kCardDelay)};
    for (const Scale& s : kCardPop)
        pop.push_back(ScaleTo::create(s.seconds, s.to));
    card->runAction(Sequence::create(pop));
}

void RulletLayer::close(Ref*) {
    // Both locals are taken before the removal, which may drop the last reference to this layer;
    // no member is touched afterwards. The strong reference keeps the lobby alive through
    // wheelClosed, and a repeated close finds no parent and reports nothing.
    RefPtr<MainScene> scene(lobby.get());
    const bool open = getParent() != nullptr;
    removeFromParentAndCleanup(true);
    if (scene && open)
        scene->wheelClosed();
}
