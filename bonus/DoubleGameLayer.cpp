/*
 * Runs the double-up game, where a spin's win is staked on the colour or suit of the next card.
 * init lays the table with five open cards, and touchOn opens the buttons once the deck has fanned
 * out. menuActionBet settles a guess at once and lets the animation catch up; its sequence ends in
 * touchOn after a win or gameFailed after a loss. The player then guesses on, takes the win, gives
 * up with next or pays gems with again. Both endings go through sendResult, whose reply leads to
 * close. Until then the stake and the gems spent are kept only in this layer.
 */
#include "bonus/DoubleGameLayer.h"

#include "KvLib/KvButtonContainer.h"
#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "bonus/BonusGameLayer.h"
#include "bonus/DoubleGameCard.h"
#include "bonus/DoubleUpRules.h"
#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/IntervalActions.h"
#include "engine/LabelBMFont.h"
#include "engine/SpriteFrameCache.h"
#include "overlays/ShopLayer.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "protocol/ScrambledInt.h"
#include "slot/GameScene.h"
#include "ui/ModalLayer.h"

using namespace engine;

namespace {

constexpr Color4B kTableColor{0, 101, 0, 255};

struct Decor {
    const char* file;
    Vec2 at;
    bool blinks;
};
// These share one order, so the rows are also the drawing order: the table first, and each
// blinking picture before the one that lies on it.
constexpr Decor kDecor[] = {
    {"double_bg.jpg", {480, 320}, false},   {"double_win.png", {480, 586}, false},
    {"double_2x_bg.png", {442, 172}, true}, {"double_2x.png", {442, 172}, false},
    {"double_4x_bg.png", {908, 260}, true}, {"double_4x.png", {908, 260}, false},
};
constexpr float kBlinkTime = 0.2f;
constexpr uint8_t kBlinkOpacity = 128;
// Endless in practice: a million blinks of 0.4 s last 400,000 s, more than four days.
constexpr unsigned kForever = 1000000;

constexpr Vec2 kAmountAt{550, 586};
constexpr float kAmountScale = 0.8f;
constexpr const char* kAmountFont = "Verdana-bold-50.fnt";

// The bet buttons draw attention one after the other, every 5 s, a frame every 0.15 s.
struct BetButton {
    // The tag is the guess itself: menuActionBet hands it to DoubleUpRules::factor.
    int tag;
    const char* frame;
    Vec2 at;
    const char* animation; // frame pattern, 0 .. frames - 1, then frame 0 again
    int frames;
    float animationDelay;
};
constexpr BetButton kBetButtons[] = {
    {DoubleUpRules::kGuessBlack, "btn_black_0.png", {124.5f, 131.5f}, "btn_black_%d.png", 5, 0.0f},
    {DoubleUpRules::kGuessRed, "btn_red_0.png", {330, 85.5f}, "btn_red_%d.png", 5, 0.75f},
    {DoubleUpRules::kGuessDiamond, "btn_diamond_0.png", {549.5f, 77.5f}, "btn_diamond_%d.png", 4, 1.5f},
    {DoubleUpRules::kGuessClover, "btn_clover_0.png", {668.5f, 92.5f}, "btn_clover_%d.png", 4, 2.1f},
    {DoubleUpRules::kGuessHeart, "btn_heart_0.png", {789.5f, 116.5f}, "btn_heart_%d.png", 4, 2.7f},
    {DoubleUpRules::kGuessSpade, "btn_spade_0.png", {906.5f, 158.5f}, "btn_spade_%d.png", 4, 3.3f},
};
constexpr Vec2 kTakeWinAt{150, 392};
constexpr float kButtonFrameTime = 0.15f;
// Leaves room for a whole round: the last button starts at 3.3 s and shows 5 frames of 0.15 s, so
// it is done at 4.05 s.
constexpr float kButtonAnimationInterval = 5.0f;
constexpr unsigned kButtonAnimationRepeats = 1000;
constexpr Color3B kButtonsOff{200, 200, 200};
constexpr int kZDecor = 1, kZButton = 2, kZCard = 2;

// Cards: the deck waits at the centre, then fans out rightwards from x 350; turned cards lie in a row at
// the right.
constexpr Vec2 kDeckAt{480, 388};
constexpr float kFanX = 350, kFanStep = 5, kFanMoveTime = 0.25f, kFanWait = 0.25f;
constexpr int kDealtCards = 5;
constexpr float kHistoryX = 926, kHistoryStep = 50, kHistoryScale = 0.5f;
// Turned cards get 100, 101 and so on, above the deck's order of 2, and a newer card covers the
// older ones.
constexpr int kHistoryZBase = 100;
constexpr size_t kHistoryShiftFrom = 8;
constexpr float kHistoryShiftWait = 2.0f, kHistoryShiftTime = 0.5f;
constexpr float kStartDelay = 0.5f;
constexpr float kNewDeckDelay = 3.0f;
constexpr float kTurnFirstTime = 1.0f, kTurnSecondTime = 0.5f;
constexpr float kToHistoryTime = 0.5f, kShrinkWait = 0.2f, kShrinkTime = 0.25f;
constexpr float kCountInterval = 0.001f;

// The lost popup.
constexpr int kZPopup = 10, kZOnModal = 1;
constexpr const char* kLostPanel = "double_popup_bad.png";
constexpr Vec2 kPanelAt{480, 320};
constexpr Vec2 kRetryTextAt{308, 190};
constexpr float kRetryTextScale = 0.7333f;
constexpr const char* kRetryFont = "Verdana-bold-30.fnt";
constexpr Vec2 kNextAt{420, 84}, kAgainAt{196, 84};
constexpr float kLostCloseWait = 1.0f, kLostShrinkTime = 0.5f;

// The win popup.
constexpr const char* kWinPanel = "double_popup_good.png";
constexpr int kZWinPopup = 1000;
constexpr Vec2 kCoinAt{204, 208}, kWinAmountAt{334, 208};
constexpr float kWinAmountWidth = 170;
constexpr float kWinPopupWait = 1.0f;
constexpr float kRewardSoundDelay = 1.0f;
constexpr Vec2 kBackAt{305, 70};
// Lights chase round the popup's frame, a point every 0.1 s: the upper edge left to right, down the
// right side, the lower edge right to left.
constexpr Vec2 kLightPath[] = {
    {188, 249}, {211, 249}, {234, 249}, {257, 249}, {280, 249}, {304, 249}, {327, 249},
    {350, 249}, {373, 249}, {396, 249}, {419, 249}, {435, 235}, {437, 221}, {437, 208},
    {437, 194}, {435, 180}, {419, 166}, {396, 166}, {373, 166}, {350, 166}, {327, 166},
    {304, 166}, {280, 166}, {257, 166}, {234, 166}, {211, 166}, {188, 166},
};
// `start` is an index into kLightPath. The path has 27 points, so starts of 0, 9 and 18 keep the
// three lights evenly spaced, and a full round takes 2.7 s.
struct Light {
    size_t start;
    float scale;
};
constexpr Light kLights[] = {{0, 1.0f}, {9, 0.7f}, {18, 0.7f}};
constexpr float kLightStep = 0.1f;

constexpr float kPopGrowTime = 0.15f, kPopShrinkTime = 0.1f, kPopSettleTime = 0.1f;
constexpr float kBackGrowTime = 0.1f, kBackShrinkTime = 0.05f, kBackSettleTime = 0.05f;
constexpr float kCloseWait = 0.3f, kCloseSlideTime = 0.5f;

constexpr const char* kMusic = "sounds/double_bgm.mp3";
constexpr const char* kCardSound = "sounds/cardopen.mp3";
constexpr const char* kFailSound = "sounds/bonus_fail.mp3";
constexpr const char* kSuccessSound = "sounds/bonus_success.mp3";
constexpr const char* kRewardSound = "sounds/rewards.mp3";

void playEffect(const char* path) {
    if (StaticVars::s_isSoundOn)
        AudioEngine::shared().playEffect(path, false);
}

std::string format(const char* pattern, int value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

ActionInterval* popIn(float grow, float shrink, float settle) {
    return Sequence::create(
        {ScaleTo::create(grow, 1.1f), ScaleTo::create(shrink, 0.95f), ScaleTo::create(settle, 1.0f)});
}

} // namespace

// The new layer starts with one reference, which is released on failure and handed to the
// autorelease pool on success. The caller has to add the layer to a parent to keep it.
DoubleGameLayer* DoubleGameLayer::create(GameScene* scene) {
    auto* layer = new DoubleGameLayer;
    if (!layer->init(scene)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool DoubleGameLayer::init(GameScene* scene) {
    if (!CommonLayer::init())
        return false;
    setColor({kTableColor.r, kTableColor.g, kTableColor.b});
    setOpacity(kTableColor.a);

    gameScene = scene;
    // m_spinWin stays at this value, as sendResult measures the gain against it; the stake is the
    // copy that changes. Without a scene or a slot result both start at 0, and menuActionTakeWin
    // refuses a stake below 1.
    m_spinWin = scene && scene->getSlotResult() ? scene->getSlotResult()->totalScore : 0;
    stake = convertToEncString(m_spinWin);
    shownAmount = m_spinWin;
    roundCount = 0;
    gemsDelta = 0;
    retryPrice = DoubleUpRules::kFirstRetryPrice;
    // Holds the six bet buttons and the take-win button, so that touchOn and touchOff can switch
    // them together.
    buttons = KvButtonContainer::create();
    if (!buttons)
        return false;

    for (const Decor& d : kDecor)
        if (Sprite* s = Sprite::create(d.file)) {
            s->setPosition(d.at);
            if (d.blinks)
                s->runAction(Repeat::create(Sequence::create({FadeTo::create(kBlinkTime, kBlinkOpacity),
                                                              FadeTo::create(kBlinkTime, 255)}),
                                            kForever));
            contentNode->addChild(s, kZDecor);
        }

    amountLabel = LabelBMFont::create("", kAmountFont);
    if (amountLabel) {
        amountLabel->setAnchorPoint({0, 0.5f});
        amountLabel->setPosition(kAmountAt);
        amountLabel->setScale(kAmountScale);
        amountLabel->setColor(colors::white);
        contentNode->addChild(amountLabel, kZButton);
    }
    showAmount(shownAmount);

    // A missing button makes init fail and create return nullptr, while missing decor or a missing
    // amount label is simply left out.
    for (const BetButton& b : kBetButtons) {
        KvButtonSprite* button = KvButtonSprite::createWithSpriteFrameName(
            this, b.frame, &DoubleGameLayer::menuActionBet, kButtonTypeBounce);
        if (!button)
            return false;
        button->setTag(b.tag);
        button->setPosition(b.at);
        contentNode->addChild(button, kZButton);
        buttons->addObject(button);
    }
    KvButtonSprite* takeWin = KvButtonSprite::createWithSpriteFrameName(
        this, "btn_takewin.png", &DoubleGameLayer::menuActionTakeWin, kButtonTypeBounce);
    if (!takeWin)
        return false;
    takeWin->setTag(kTagTakeWin);
    takeWin->setPosition(kTakeWinAt);
    contentNode->addChild(takeWin, kZButton);
    buttons->addObject(takeWin);

    buildDeck();
    // These cards leave the deck for good, so they cannot come up as guesses from it. They lie at
    // x 926, 876, 826, 776 and 726, the newest furthest left, and m_newestRestX ends at 726, from
    // which the first guess finds its place at 676.
    for (int i = 0; i < kDealtCards && !deck.empty(); ++i) {
        RefPtr<DoubleGameCard> card = deck.back();
        changeCard(card.get());
        reorderCard(card.get());
        card->setScale(kHistoryScale);
        card->setPositionX(kHistoryX - kHistoryStep * float(history.size()));
        m_newestRestX = card->getPositionX();
        deck.pop_back();
        history.push_back(card);
    }

    // The buttons stay off for the 0.5 s before startGame and the 0.75 s of the fan-out; the
    // touchOn at its end turns them on.
    touchOff();
    runAction(Sequence::create(
        {DelayTime::create(kStartDelay), CallFunc::create(this, &DoubleGameLayer::startGame)}));
    return true;
}

void DoubleGameLayer::onEnter() {
    CommonLayer::onEnter();
    AudioEngine::shared().playBackgroundMusic(kMusic, true);
}

int DoubleGameLayer::stakeAmount() const {
    return convertToDecInteger(stake);
}

void DoubleGameLayer::showAmount(int amount) {
    if (amountLabel)
        amountLabel->setString(format("$%d", amount));
}

// Appends to `deck` and adds the sprites in the same order, so the card drawn on top is also
// deck.back(), the next one to be taken. A card that cannot be created is left out.
void DoubleGameLayer::buildDeck() {
    for (const Card& c : DoubleUpRules::buildDeck()) {
        DoubleGameCard* card = DoubleGameCard::create(c);
        if (!card)
            continue;
        card->setPosition(kDeckAt);
        contentNode->addChild(card, kZCard);
        deck.push_back(card);
    }
}

// Gathers the cards at x 350 and spreads them 5 points apart by index, so card 10 ends at x 400. A
// delay marks a new deck, which stays hidden until the delay is over. Each card ends with its own
// call to touchOn; the calls after the first set the same state again.
void DoubleGameLayer::fanOutDeck(float delay) {
    for (size_t i = 0; i < deck.size(); ++i) {
        DoubleGameCard* card = deck[i].get();
        const float y = card->getPositionY();
        std::vector<FiniteTimeAction*> steps;
        if (delay > 0) {
            card->setVisible(false);
            steps.push_back(DelayTime::create(delay));
            steps.push_back(CallFuncN::create(this, &CommonLayer::setVisibleTrue));
        }
        steps.push_back(MoveTo::create(kFanMoveTime, {kFanX, y}));
        steps.push_back(DelayTime::create(kFanWait));
        steps.push_back(MoveTo::create(kFanMoveTime, {kFanX + kFanStep * float(i), y}));
        // Has to come before touchOn, which returns early as long as m_dealing is set.
        if (delay > 0)
            steps.push_back(CallFunc::create(this, &DoubleGameLayer::deckShown));
        steps.push_back(CallFunc::create(this, &DoubleGameLayer::touchOn));
        card->runAction(Sequence::create(steps));
    }
}

void DoubleGameLayer::startGame() {
    fanOutDeck(0);
    // Called directly for the first round, because the schedule below waits a full interval before
    // its first call.
    startAnimateButton();
    schedule(&DoubleGameLayer::startAnimateButton, kButtonAnimationInterval, kButtonAnimationRepeats);
}

void DoubleGameLayer::startAnimateButton() {
    auto& frames = SpriteFrameCache::shared();
    for (const BetButton& b : kBetButtons) {
        Node* button = contentNode->getChildByTag(b.tag);
        if (!button)
            continue;
        std::vector<SpriteFrame*> sequence;
        // Runs one step past the last frame and wraps round: 4 frames give 0, 1, 2, 3, 0, so the
        // button ends on its resting picture.
        for (int i = 0; i <= b.frames; ++i)
            if (SpriteFrame* f = frames.spriteFrameByName(format(b.animation, i % b.frames)))
                sequence.push_back(f);
        if (sequence.empty())
            continue;
        button->runAction(Sequence::create({DelayTime::create(b.animationDelay),
                                            Animate::create(Animation::create(sequence, kButtonFrameTime))}));
    }
}

void DoubleGameLayer::touchOn() {
    // A lost card's popup decides what comes next; a new deck may finish fanning out behind it, and the
    // lost card must not be taken as a win.
    if (getChildByTag(kTagLostPopup))
        return;
    // After the last counted round the win is taken for the player. The null button says that this
    // is no tap, so menuActionTakeWin does not ask whether its button is on, which at this point
    // it is not.
    if (roundCount >= DoubleUpRules::kCountedRounds) {
        menuActionTakeWin(nullptr);
        return;
    }
    // A guess takes the deck's top card: the buttons wait until a new deck is shown.
    if (m_dealing)
        return;
    buttons->setColor(colors::white);
    buttons->setEnable(true);
    // After a retry the player must guess again before taking the win; until then the button looks off.
    if (m_mustGuess)
        if (auto* takeWin = dynamic_cast<KvButtonSprite*>(contentNode->getChildByTag(kTagTakeWin))) {
            takeWin->setEnable(false);
            takeWin->setColor(kButtonsOff);
        }
}

void DoubleGameLayer::deckShown() {
    m_dealing = false;
}

void DoubleGameLayer::touchOff() {
    buttons->setColor(kButtonsOff);
    buttons->setEnable(false);
}

// CallFuncN passes a plain node, hence the cast; a node that is not a card is ignored.
void DoubleGameLayer::changeCard(Node* node) {
    if (auto* card = dynamic_cast<DoubleGameCard*>(node))
        card->turn();
}

// Reads the size of the history before the card joins it, so it must be called ahead of push_back:
// with five cards lying there, the next one gets order 105.
void DoubleGameLayer::reorderCard(DoubleGameCard* card) {
    contentNode->reorderChild(card, kHistoryZBase + int(history.size()));
}

// The outcome is fixed before anything moves: stake, round count and decks change here, and the
// actions only show it and then reopen the table or bring up the lost popup.
void DoubleGameLayer::menuActionBet(KvButtonSprite* button) {
    // A guess needs a card to turn and enabled buttons (two fingers can complete two taps in one frame).
    if (!button || !button->isEnable() || deck.empty() || m_resultSent)
        return;
    touchOff();
    m_mustGuess = false;
    ++roundCount;
    // Moves on with every guess, won or lost, and then stays until the next one, so the lost popup
    // names the same price that again() charges.
    retryPrice = DoubleUpRules::nextRetryPrice(retryPrice);
    playEffect(kCardSound);

    RefPtr<DoubleGameCard> card = deck.back();
    reorderCard(card.get());
    // A factor of 0 means a lost card and leaves the stake untouched: again() lets the player go
    // on with it, while next() sets it to 0.
    const int factor = DoubleUpRules::factor(button->getTag(), card->card());
    if (factor > 0)
        stake = convertToEncString(DoubleUpRules::multiplyStake(stakeAmount(), factor));

    // Beside where the newest turned card comes to rest: the row may still be moving up when the
    // buttons come back.
    const DoubleGameCard* newest = history.empty() ? nullptr : history.back().get();
    const Vec2 target =
        newest ? Vec2{m_newestRestX - kHistoryStep, newest->getPositionY()} : Vec2{kHistoryX, kDeckAt.y};
    // The card turns to 90 degrees, where it stands edge-on and changeCard can swap the picture
    // unseen, then goes on from 270 to 360 and moves to the row, 1 + 0.5 + 0.5 = 2 s in all.
    // touchOn may take the win before animateMoney has counted up; that is fine for the popup,
    // which shows the stake and not shownAmount.
    m_newestRestX = target.x;
    card->runAction(Sequence::create({
        OrbitCamera::create(kTurnFirstTime, 1, 0, 0, 90, 0, 0),
        CallFuncN::create(this, &DoubleGameLayer::changeCard),
        OrbitCamera::create(kTurnSecondTime, 1, 0, 270, 90, 0, 0),
        Spawn::create({MoveTo::create(kToHistoryTime, target),
                       Sequence::create(
                           {DelayTime::create(kShrinkWait), ScaleTo::create(kShrinkTime, kHistoryScale)})}),
        factor > 0 ? CallFunc::create(this, &DoubleGameLayer::touchOn)
                   : CallFunc::create(this, &DoubleGameLayer::gameFailed),
        CallFunc::create(this, &DoubleGameLayer::animateMoney),
    }));

    deck.pop_back();
    history.push_back(card);
    // From the eighth turned card on, the row makes room at the left. The third guess lands at x
    // 576 and is shifted to 626, so the fourth aims at 576 again. The shift waits 2 s, exactly as
    // long as the turn, so the new card, already in the history, has landed and moves along with
    // the others.
    if (history.size() >= kHistoryShiftFrom) {
        for (const auto& h : history)
            h->runAction(Sequence::create({DelayTime::create(kHistoryShiftWait),
                                           MoveBy::create(kHistoryShiftTime, {kHistoryStep, 0})}));
        m_newestRestX += kHistoryStep;
    }
    // The turned card calls touchOn after 2 s, but the new deck only appears after 3 s and is
    // spread at 3.75 s. m_dealing keeps the buttons off in between.
    if (deck.empty()) {
        buildDeck();
        m_dealing = true;
        fanOutDeck(kNewDeckDelay);
    }
}

// The first call comes from the turned card's sequence. The method then schedules itself and stops
// once the shown amount has reached the stake; a lost card leaves the stake alone and so adds
// nothing to count.
void DoubleGameLayer::animateMoney() {
    const int target = stakeAmount();
    if (shownAmount >= target) {
        unschedule(&DoubleGameLayer::animateMoney);
        return;
    }
    shownAmount += DoubleUpRules::countUpStep(target - shownAmount);
    showAmount(shownAmount);
    if (!isScheduled(&DoubleGameLayer::animateMoney))
        schedule(&DoubleGameLayer::animateMoney, kCountInterval);
}

void DoubleGameLayer::gameFailed() {
    playEffect(kFailSound);
    ModalLayer* modal = ModalLayer::create();
    Sprite* panel = Sprite::create(kLostPanel);
    if (!modal || !panel)
        return;
    // While a child carries this tag, touchOn returns at once and the buttons behind the popup
    // stay off.
    modal->setTag(kTagLostPopup);
    panel->setTag(kTagLostPanel);
    panel->setPosition(kPanelAt);
    modal->contentNode->addChild(panel, kZOnModal);
    if (LabelBMFont* text = LabelBMFont::create(
            format("Or use %d gems to retry this Double game!", retryPrice), kRetryFont)) {
        text->setPosition(kRetryTextAt);
        text->setScale(kRetryTextScale);
        panel->addChild(text);
    }
    // Both buttons are kept in fields so that the handler of one can turn off the other. The panel
    // holds them, so again() clears the fields when the popup goes.
    nextButton = KvButtonSprite::createWithSpriteFrameName(this, "btn_double_next.png",
                                                           &DoubleGameLayer::next, kButtonTypeBounce);
    againButton = KvButtonSprite::createWithSpriteFrameName(this, "btn_double_again.png",
                                                            &DoubleGameLayer::again, kButtonTypeBounce);
    if (nextButton) {
        nextButton->setPosition(kNextAt);
        panel->addChild(nextButton);
    }
    if (againButton) {
        againButton->setPosition(kAgainAt);
        panel->addChild(againButton);
    }
    addChild(modal, kZPopup);
}

void DoubleGameLayer::next(KvButtonSprite* button) {
    // Two fingers can complete taps on both popup buttons in one frame; the first one decides.
    if (KvButtonSprite::pressedWhileOff(button))
        return;
    // Set before the report, which would otherwise be worked out from the stake the lost card left
    // in place.
    stake = convertToEncString(0);
    if (nextButton)
        nextButton->setEnable(false);
    if (againButton)
        againButton->setEnable(false);
    // No win popup is open on this path, so the reply closes the game directly.
    sendResult();
}

void DoubleGameLayer::again(KvButtonSprite* button) {
    if (KvButtonSprite::pressedWhileOff(button))
        return;
    const int gems = StaticVars::s_userPacket ? StaticVars::s_userPacket->gems : 0;
    // Gems spent on retries are not yet taken from the account; gemsDelta holds them as a negative
    // number until the report. With 30 gems on the account and 10 spent, 20 are left, so a price
    // of 25 opens the shop and the lost popup stays for another try.
    if ((long long)gems + gemsDelta < retryPrice) {
        openGemShop();
        return;
    }
    if (nextButton)
        nextButton->setEnable(false);
    if (againButton)
        againButton->setEnable(false);
    nextButton = againButton = nullptr; // they go with the popup
    gemsDelta -= retryPrice;
    // The lost round is given back and does not count towards kCountedRounds.
    --roundCount;
    if (auto* modal = static_cast<ModalLayer*>(getChildByTag(kTagLostPopup))) {
        modal->setTag(kNodeTagInvalid); // a popup on its way out is not the open one
        if (Node* panel = modal->contentNode->getChildByTag(kTagLostPanel))
            panel->runAction(EaseBackIn::create(ScaleTo::create(kLostShrinkTime, 0)));
        modal->runAction(Sequence::create(
            {DelayTime::create(kLostCloseWait), CallFuncN::create(this, &CommonLayer::destroy)}));
    }
    showAmount(shownAmount);
    // After a retry a card must be guessed again: taking the win waits for that guess.
    m_mustGuess = true;
    // Comes last, because it needs the popup's tag cleared and m_mustGuess set. If a new deck is
    // still being dealt it returns, and the deck's own calls open the buttons later.
    touchOn();
}

void DoubleGameLayer::openGemShop() {
    // Two fingers can complete taps on the retry in one frame: one shop over the lost popup.
    if (hasChildOfClass<ShopLayer>())
        return;
    // Shares the order of the lost popup but is added later, so it is drawn above it.
    if (ShopLayer* shop = ShopLayer::create(kShopTabGems))
        addChild(shop, kZPopup);
}

void DoubleGameLayer::menuActionTakeWin(KvButtonSprite* button) {
    // Taken once: the fifth card and a new deck's fan-out can both ask for it. From the button, only
    // while it is on: a guess tapped in the same frame has turned the buttons off and its card decides.
    if (m_resultSent || contentNode->getChildByTag(kTagWinPopup) || (button && !button->isEnable()))
        return;
    // At least one guess must stand. A retry takes its lost round back, so losing and retrying the
    // first round does not count as one.
    if (roundCount < 1 || stakeAmount() < 1)
        return;
    playEffect(kSuccessSound);
    touchOff();
    scheduleOnce(&DoubleGameLayer::playRewardSound, kRewardSoundDelay);

    Sprite* panel = Sprite::create(kWinPanel);
    if (panel) {
        // This panel hangs under contentNode, unlike the lost popup, so it has to be looked up
        // there. The tag blocks a second taking and shows the reply where the back button goes.
        panel->setTag(kTagWinPopup);
        panel->setPosition(kPanelAt);
        panel->setScale(0);
        contentNode->addChild(panel, kZWinPopup);
        for (const Light& l : kLights) {
            Sprite* light = Sprite::create("double_2.png");
            if (!light)
                continue;
            light->setScale(l.scale);
            const size_t n = std::size(kLightPath);
            light->setPosition(kLightPath[l.start]);
            std::vector<FiniteTimeAction*> steps;
            // Steps through the path from the point after the start and wraps at the end: the
            // light from 9 visits 10 to 26, then 0 to 9. It finishes where it began, so the next
            // repeat joins on without a jump.
            for (size_t k = 1; k <= n; ++k) {
                const Vec2 p = kLightPath[(l.start + k) % n];
                steps.push_back(DelayTime::create(kLightStep));
                // The point is captured by value because the call runs long after this loop has
                // ended.
                steps.push_back(CallFuncN::create([p](Node* node) { node->setPosition(p); }));
            }
            light->runAction(Repeat::create(Sequence::create(steps), kForever));
            panel->addChild(light);
        }
        if (Sprite* coin = Sprite::create("icon_double_coin.png")) {
            coin->setPosition(kCoinAt);
            panel->addChild(coin);
        }
        if (KvNumberSprite* amount =
                KvNumberSprite::create(kNumberTypeBonusYellow, std::to_string(stakeAmount()), false)) {
            amount->setPosition(kWinAmountAt);
            const float width = amount->getContentSize().width;
            // Only wide numbers are shrunk: one of 340 points is drawn at half size to fit 170,
            // and a narrower one keeps its size.
            if (width > kWinAmountWidth)
                amount->setScale(kWinAmountWidth / width);
            panel->addChild(amount);
        }
        panel->runAction(Sequence::create(
            {DelayTime::create(kWinPopupWait), popIn(kPopGrowTime, kPopShrinkTime, kPopSettleTime)}));
    }
    // Sent after the panel is in place, as the reply looks for it; without a panel the reply
    // closes the game.
    sendResult();
}

void DoubleGameLayer::playRewardSound() {
    playEffect(kRewardSound);
}

void DoubleGameLayer::sendResult() {
    if (m_resultSent)
        return;
    // Not lowered again, so a game reports once. It also stops further guesses and a second taking
    // of the win.
    m_resultSent = true;
    const int userId = StaticVars::s_userPacket ? StaticVars::s_userPacket->userId : 0;
    startIndicator();
    HttpUtil::SharedUtil()->requestData(
        CallFuncO::create(this, &DoubleGameLayer::onResponse_SendResult),
        Payload::finishBonusGame(userId, DoubleUpRules::netGain(stakeAmount(), m_spinWin), gemsDelta,
                                 Payload::kBonusGameKindDoubleUp),
        kRequestFinishBonusGame);
}

void DoubleGameLayer::onResponse_SendResult(ResponseData* data) {
    stopIndicator();
    // A failed report is not the player's to handle: the account stays as it was and the game closes.
    if (isResponseOK(data) && data->packet->user) {
        // Stored first, so that logTaken shows the balance the service answered.
        StaticVars::setUserPacket(data->packet->user.get());
        BonusGameLayer::logTaken(Payload::kBonusGameKindDoubleUp,
                                 DoubleUpRules::netGain(stakeAmount(), m_spinWin), gemsDelta);
    }
    // With the win popup open the player leaves by its back button. Without one, as after next(),
    // the game closes by itself, and null stands for the missing button.
    if (Node* panel = contentNode->getChildByTag(kTagWinPopup)) {
        if (KvButtonSprite* back = KvButtonSprite::createWithSpriteFrameName(
                this, "btn_double_back.png", &DoubleGameLayer::close, kButtonTypeBounce)) {
            back->setTag(kTagBackButton);
            back->setPosition(kBackAt);
            back->setScale(0);
            panel->addChild(back);
            back->runAction(popIn(kBackGrowTime, kBackShrinkTime, kBackSettleTime));
        }
    } else {
        close(nullptr);
    }
    // Last, since the user packet read above belongs to this data.
    releaseResponseData(data);
}

void DoubleGameLayer::close(KvButtonSprite* button) {
    // Two fingers can complete taps on the back button in one frame: the machine comes back once.
    if (KvButtonSprite::pressedWhileOff(button))
        return;
    // Null when the reply closes the game without a tap.
    if (button)
        button->setEnable(false);
    const float away = Director::shared().getWinSizeInPixels().width;
    // The layer slides out to the right and is destroyed after 0.8 s, while endBonusGame runs as
    // an action of its own and does not wait for the slide.
    runAction(Sequence::create({DelayTime::create(kCloseWait), MoveTo::create(kCloseSlideTime, {away, 0}),
                                CallFuncN::create(this, &CommonLayer::destroy)}));
    if (gameScene)
        runAction(CallFuncN::create(gameScene, &GameScene::endBonusGame));
}
