// The spin cycle of the machine: from the spin button to the settled reels and what follows them (the
// next automatic or free spin, a free-spin series, a bonus game), and the hand-over to the bonus games
// and the double-up and back.

#include "slot/GameScene.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "protocol/ResponseData.h"
#include "slot/BetRules.h"
#include "slot/BonusHandOver.h"
#include "slot/SlotPanel.h"
#include "slot/SlotSprite.h"
#include "ui/ModalLayer.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr float kReelSoundDelay = 0.3f;
constexpr float kShrinkSeconds = 0.5f;
// Must stay longer than kShrinkSeconds: the popup is destroyed when this time is up, and its
// background needs the first half second to shrink away.
constexpr float kPopupCloseSeconds = 1.0f;
constexpr float kNextSpinAfterWin = 2.0f;
constexpr float kNextSpinAfterNoWin = 1.5f;
constexpr float kFirstFreeSpinDelay = 2.0f;
constexpr float kBonusGameDelay = 3.0f;
// Shared by the free-spin bar and by the slide to a bonus game and back, so a change here alters
// all of these.
constexpr float kSlideSeconds = 0.5f;
constexpr float kReturnDelay = 0.3f;
constexpr float kSpinAfterReturn = 1.0f;
// A wider win label is scaled down to this width in didSpinStop.
constexpr float kWinLabelMaxWidth = 128;

// The free-spin bar slides down from above the window.
constexpr float kFreeSpinBarX = 480, kFreeSpinBarHiddenY = 640, kFreeSpinBarShownY = 560;
constexpr int kZFreeSpinBar = 2;
// Positions inside the bar, whose children the text and the counter are, so they travel with it as
// it slides.
struct FreeSpinBarLayout {
    float textX, textY, counterX, counterY;
};
// Entering a machine with free spins waiting, and a series begun by a spin, place the bar's text and
// counter a few points apart.
constexpr FreeSpinBarLayout kFreeSpinBarAtEntry = {130, 30, 55, 30};
constexpr FreeSpinBarLayout kFreeSpinBarAfterSpin = {136, 30, 56, 30};

// The free-spin summary.
constexpr int kZPopupContent = 20;
constexpr float kSummaryCountX = 384, kSummaryCountY = 276;
constexpr float kSummaryWinX = 400, kSummaryWinY = 144;
constexpr float kSummaryCloseY = 30;
constexpr float kPopInDelay = 0.5f;

constexpr const char* kSpinIdleFrames[] = {"btn_spin_0.png", "btn_spin_1.png", "btn_spin_2.png",
                                           "btn_spin_3.png"};
constexpr float kSpinIdleFrameSeconds = 0.2f;
// One round of the four idle frames takes 0.8 seconds, so a million rounds last about nine days,
// which is endless for a waiting button.
constexpr unsigned kForeverRepeats = 1000000;

// Overshoots to 1.1, dips to 0.95 and settles at full size, 0.35 seconds in all. The node has to
// start at scale 0 for it to seem to pop out of nothing.
engine::FiniteTimeAction* popIn() {
    return engine::Sequence::create({
        engine::ScaleTo::create(0.15f, 1.1f),
        engine::ScaleTo::create(0.1f, 0.95f),
        engine::ScaleTo::create(0.1f, 1.0f),
    });
}

// The pattern is a printf format that must take exactly one int. With "bgm_%d.mp3" and machine 7
// the result is the writable path followed by "data/bgm_7.mp3". A formatted name longer than 127
// characters is cut off.
std::string dataPath(const char* pattern, int machine) {
    char name[128];
    std::snprintf(name, sizeof name, pattern, machine);
    return engine::FileUtils::shared().getWritablePath() + "data/" + name;
}

} // namespace

void GameScene::playEffect(const char* path) {
    if (StaticVars::s_isSoundOn)
        engine::AudioEngine::shared().playEffect(path, false);
}

// ---- Controls ---------------------------------------------------------------------------------------

void GameScene::lockControls() {
    // The line and bet buttons share the plus and minus art. A button that was not created is null
    // and is passed over.
    const std::pair<KvButtonSprite*, const char*> controls[] = {
        {lineMinusButton, "btn_minus_dis.png"}, {linePlusButton, "btn_plus_dis.png"},
        {betMinusButton, "btn_minus_dis.png"},  {betPlusButton, "btn_plus_dis.png"},
        {betMaxButton, "btn_betmax_dis.png"},
    };
    for (auto [button, frame] : controls)
        if (button) {
            button->setEnable(false);
            button->setSpriteFrame(frame);
        }
    if (autoSpinButton) {
        // During auto-spin this is the one control left enabled, so that the player can end the
        // series of spins while the reels turn. The caller must have set isAutoSpin before
        // locking.
        autoSpinButton->setSpriteFrame(isAutoSpin ? "btn_stop.png" : "btn_autospin_dis.png");
        autoSpinButton->setEnable(isAutoSpin);
    }
    if (spinButton) {
        spinButton->setEnable(false);
        // The idle animation has to end before the grey frame is set, or its next step would put a
        // lit frame back on the disabled button.
        spinButton->stopActionByTag(kTagSpinIdleAction);
        spinButton->setSpriteFrame("btn_spin_dis.png");
    }
}

void GameScene::unlockControls() {
    const std::pair<KvButtonSprite*, const char*> controls[] = {
        {lineMinusButton, "btn_minus.png"}, {linePlusButton, "btn_plus.png"},
        {betMinusButton, "btn_minus.png"},  {betPlusButton, "btn_plus.png"},
        {betMaxButton, "btn_betmax.png"},
    };
    for (auto [button, frame] : controls)
        if (button) {
            button->setEnable(true);
            button->setSpriteFrame(frame);
        }
    if (autoSpinButton) {
        autoSpinButton->setEnable(true);
        // While auto-spin is on its button stays the stop button between the spins.
        autoSpinButton->setSpriteFrame(isAutoSpin ? "btn_stop.png" : "btn_autospin.png");
    }
    if (spinButton) {
        spinButton->setEnable(true);
        // Unlocking can happen twice in a row, as when endBonusGame unlocks and then calls
        // finishFreeSpin. Removing the earlier animation first keeps two of them from running on
        // the button together.
        spinButton->stopActionByTag(kTagSpinIdleAction);
        std::vector<engine::SpriteFrame*> frames;
        for (const char* name : kSpinIdleFrames)
            if (auto* f = engine::SpriteFrameCache::shared().spriteFrameByName(name))
                frames.push_back(f);
        engine::Action* idle = spinButton->runAction(engine::Repeat::create(
            engine::Animate::create(engine::Animation::create(frames, kSpinIdleFrameSeconds)),
            kForeverRepeats));
        idle->setTag(kTagSpinIdleAction);
    }
}

// ---- Buttons ----------------------------------------------------------------------------------------

void GameScene::menuActionSpin(engine::Ref*) {
    // In a plain manual spin the button doubles as a stop button, which stopSpin enables once the
    // result is known. A press then hurries the reels to their end and disables the button, so one
    // spin is stopped once. In any other state the press goes on to startSpin, which does its own
    // checks.
    if (!isAutoSpin && !isMiniGameOpen && !isFreeSpin && slotPanel && slotPanel->isSpinning()) {
        slotPanel->forceStop();
        spinButton->setEnable(false);
        spinButton->setSpriteFrame("btn_spin_dis.png");
        return;
    }
    startSpin();
}

void GameScene::menuActionAutoSpin(engine::Ref* button) {
    if (KvButtonSprite::pressedWhileOff(button))
        return;
    if (isAutoSpin) {
        isAutoSpin = false;
        if (autoSpinButton)
            autoSpinButton->setSpriteFrame("btn_autospin.png");
        return;
    }
    isAutoSpin = true;
    if (autoSpinButton)
        autoSpinButton->setSpriteFrame("btn_stop.png");
    startSpin();
}

// The conditions are checked when the delay ends, not now: startSpin does nothing if the reels are
// turning or a mini game is open by then.
void GameScene::scheduleSpin(float delay) {
    runAction(engine::Sequence::create({
        engine::DelayTime::create(delay),
        engine::CallFunc::create(this, &GameScene::startSpin),
    }));
}

// ---- One spin ---------------------------------------------------------------------------------------

void GameScene::closeOldestPopup() {
    // Takes the first child tagged as a popup and returns at once, so each spin closes at most
    // one. Returning also means the child list is not walked any further after a popup has been
    // put to close.
    for (auto& child : getChildren()) {
        if (child->getTag() != kTagPopup)
            continue;
        // Closing: no longer counted as open, so the next spin closes the next popup.
        child->setTag(engine::kNodeTagInvalid);
        if (auto* popup = dynamic_cast<CommonLayer*>(child.get()))
            if (engine::Node* bg = popup->contentNode->getChildByTag(kTagPopupBackground))
                bg->runAction(engine::EaseBackIn::create(engine::ScaleTo::create(kShrinkSeconds, 0)));
        // The background shrinks in half a second while the layer itself stays for a full second,
        // then is destroyed.
        child->runAction(engine::Sequence::create({
            engine::DelayTime::create(kPopupCloseSeconds),
            engine::CallFuncN::create(this, &CommonLayer::destroy),
        }));
        return;
    }
}

void GameScene::startSpin() {
    if ((slotPanel && slotPanel->isSpinning()) || isMiniGameOpen || bonusPending)
        return;
    if (!isFreeSpin && (long long)user().coins < (long long)lines * bet) {
        menuActionBuyCoins(nullptr);
        if (isAutoSpin)
            menuActionAutoSpin(nullptr);
        unlockControls();
        return;
    }
    closeOldestPopup();

    stopWinAnimation();
    startExpParticle();
    slotPanel->startSpin();
    runAction(engine::Sequence::create({
        engine::DelayTime::create(kReelSoundDelay),
        engine::CallFunc::create(this, &GameScene::playReelSound),
    }));

    if (doubleButton) {
        doubleButton->stopAllActions();
        doubleButton->setEnable(false);
        doubleButton->runAction(engine::Sequence::create({
            engine::EaseBackIn::create(engine::ScaleTo::create(kShrinkSeconds, 0)),
            engine::CallFuncN::create(this, &CommonLayer::setVisibleFalse),
        }));
    }
    lockControls();
    for (SlotSprite* symbol : slotPanel->getResultSprites())
        symbol->stopAnimation();

    const UserPacket& u = user();
    HttpUtil::SharedUtil()->requestData(engine::CallFuncO::create(this, &GameScene::onResponse_PlayGame),
                                        Payload::playResult(u.userId, themeId, lines, bet, u.checkCode),
                                        kRequestPlayResult, spinTimeoutSeconds);
}

void GameScene::onResponse_PlayGame(ResponseData* data) {
    // A reply the machine cannot show as it stands is a failed spin too: nothing is read past its lists.
    if (!isResponseOK(data) || !data->packet->slotResult ||
        !SpinResult::isPlayable(*data->packet->slotResult)) {
        networkError();
        releaseResponseData(data);
        return;
    }
    const ResponsePacket& reply = *data->packet;
    if (!isFreeSpin) {
        coinLabel->stopAllActions();
        const long long shown = std::max(0LL, (long long)user().coins - (long long)lines * bet);
        coinLabel->setString(toScoreString(shown));
        fitCoinLabels();
    }
    winLabel->setString("0");

    StaticVars::setUserPacket(reply.user.get());
    slotResult = reply.slotResult->copy();
    if (ThemePacket* t = theme(); t && isJackpotMachine()) {
        t->jackpotLastPrize = slotResult->jackpotLastPrize;
        t->jackpotLastWinDay = slotResult->jackpotLastWinDay;
    }
    releaseResponseData(data);
    // A reply that wins a bonus game keeps the player for it, also while the reels stop: leaving would
    // forfeit the game.
    const ThemePacket* t = theme();
    bonusPending = slotResult->bonusCount >= 1 && t && BonusHandOver::hasBonusGame(t->bonusGameType);
    if (leaveAfterReply != kStay) {
        const int to = leaveAfterReply;
        leaveAfterReply = kStay;
        if (!bonusPending) {
            leaveNow(to);
            return;
        }
    }
    stopSpin();
}

// Hands the symbols to the reels, which call didSpinStop when they have settled. Level,
// experience, jackpot and free-spin counters are updated right away, without waiting for the
// reels. slotResult must be set.
void GameScene::stopSpin() {
    slotPanel->stopSpin(slotResult->resultData, this, &GameScene::didSpinStop);
    // The same conditions as in menuActionSpin: the button is offered as a stop button exactly
    // where a press is taken as one.
    if (!isAutoSpin && !isMiniGameOpen && !isFreeSpin && spinButton) {
        spinButton->setSpriteFrame("btn_spin_stop.png");
        spinButton->setEnable(true);
    }
    if (slotResult->levelUp)
        showLevelUp();
    setExpProgressTo(BetRules::expPercent(user()));
    if (ThemePacket* t = theme(); t && isJackpotMachine()) {
        t->jackpotCoin = slotResult->jackpotCoin;
        if (jackpotLabel)
            jackpotLabel->setNumberWithAnimate(toScoreString(t->jackpotCoin));
    }
    // The user data was replaced before this call, so the counter shows what is left after this
    // spin. The totals feed the summary: free spins winning 0, 50 and 120 add up to 3 spins and
    // 170 coins. A free spin that hits the jackpot is left out of them.
    if (isFreeSpin && !slotResult->isGetJackpot) {
        if (engine::Node* bar = contentNode->getChildByTag(kTagFreeSpinBar))
            if (auto* counter = dynamic_cast<KvNumberSprite*>(bar->getChildByTag(kTagFreeSpinCounter)))
                counter->setString(itoa(freeSpinsLeft()));
        freeSpinTotalWin += slotResult->totalScore;
        freeSpinCount += 1;
    }
}

void GameScene::didSpinStop(engine::Node*) {
    const SlotResultPacket& r = *slotResult;
    coinLabel->setNumberWithAnimate(toScoreString(std::max(0, user().coins)));
    winLabel->setString(toScoreString(r.totalScore));
    const float width = winLabel->getContentSize().width;
    winLabel->setScale(width > kWinLabelMaxWidth ? kWinLabelMaxWidth / width : 1);

    const ThemePacket* t = theme();
    // A trigger on a machine that has no bonus game plays on as a spin without one.
    bonusFollows = r.bonusCount >= 1 && t && BonusHandOver::hasBonusGame(t->bonusGameType);

    wins.clear();
    winIndex = -2;
    if (!r.winImageCount.empty()) {
        wins = SpinResult::buildWins(r);
        if (r.totalScore > 0) {
            offerDouble();
            switch (SpinResult::celebrationFor(r, lines, bet)) {
            case SpinResult::Celebration::Jackpot:
                showJackpotResult();
                break;
            case SpinResult::Celebration::FiveOfAKind:
                startFiveOfAKindEffect();
                break;
            case SpinResult::Celebration::BigWin:
                startBigWinEffect();
                break;
            case SpinResult::Celebration::Win:
                playEffect("sounds/win.mp3");
                break;
            case SpinResult::Celebration::None:
                break;
            }
        }
    }

    if (bonusFollows) {
        playEffect("sounds/bonus.mp3");
        if (doubleButton)
            doubleButton->setEnable(false);
        // The spin button stopped the reels of the spin that won the game; until the game opens it is
        // locked with the other controls, and no spin starts that the game would slide in over.
        bonusPending = true;
        lockControls();
        runAction(engine::Sequence::create({
            engine::DelayTime::create(kBonusGameDelay),
            engine::CallFunc::create(this, &GameScene::startBonusGame),
        }));
    } else {
        continueWithoutBonus();
    }

    nextWinAnimation();
    unschedule(&GameScene::winAnimationTimer);
    schedule(&GameScene::winAnimationTimer, kWinStepSeconds);
}

// Free spins come first, then auto-spin, then the return to manual play. Auto-spin stays switched
// on through a free-spin series and resumes after its last spin.
void GameScene::continueWithoutBonus() {
    const float pause = slotResult && slotResult->totalScore > 0 ? kNextSpinAfterWin : kNextSpinAfterNoWin;
    if (freeSpinsLeft() >= 1) {
        if (isFreeSpin) {
            scheduleSpin(pause);
        } else {
            beginFreeSpinSeries(false);
            // The spin button stopped the reels of the spin that won the series; until the first free
            // spin it is locked with the other controls rather than offering a stop with nothing to stop.
            lockControls();
            scheduleSpin(kFirstFreeSpinDelay);
        }
        return;
    }
    // Also the end of an ordinary manual spin: with no free-spin bar on the screen, finishFreeSpin
    // merely clears the flag and unlocks the controls.
    if (!isAutoSpin) {
        finishFreeSpin();
        return;
    }
    isFreeSpin = false;
    slideOutFreeSpinBar();
    unlockControls();
    scheduleSpin(pause);
}

// ---- Free-spin series -------------------------------------------------------------------------------

void GameScene::beginFreeSpinSeries(bool fromEntry) {
    if (isFreeSpin)
        return;
    // Set before the art is loaded, so that a missing bar image costs the display but not the
    // series.
    isFreeSpin = true;
    playEffect("sounds/scatter.mp3");
    engine::Sprite* bar = engine::Sprite::createWithSpriteFrameName("freespin_bar.png");
    if (!bar)
        return;
    const FreeSpinBarLayout& at = fromEntry ? kFreeSpinBarAtEntry : kFreeSpinBarAfterSpin;
    bar->setPosition(kFreeSpinBarX, kFreeSpinBarHiddenY);
    contentNode->addChild(bar, kZFreeSpinBar, kTagFreeSpinBar);
    if (engine::Sprite* text = engine::Sprite::createWithSpriteFrameName("txt_freespin.png")) {
        text->setPosition(at.textX, at.textY);
        bar->addChild(text);
    }
    if (KvNumberSprite* counter = KvNumberSprite::create(kNumberTypeFreeSpin, itoa(freeSpinsLeft()), false)) {
        // Anchored at its right edge, so the number grows to the left, away from the text, when it
        // has more digits.
        counter->setAnchorPoint({1, 0.5f});
        counter->setPosition(at.counterX, at.counterY);
        bar->addChild(counter, 0, kTagFreeSpinCounter);
    }
    bar->runAction(engine::MoveTo::create(kSlideSeconds, {kFreeSpinBarX, kFreeSpinBarShownY}));
}

// The bar marks a series that was shown. Without one there is nothing to remove and no summary,
// which lets callers use this after any spin.
void GameScene::slideOutFreeSpinBar() {
    engine::Node* bar = contentNode->getChildByTag(kTagFreeSpinBar);
    if (!bar)
        return;
    bar->setTag(engine::kNodeTagInvalid); // leaving: a new series makes a bar of its own
    bar->runAction(engine::Sequence::create({
        engine::MoveTo::create(kSlideSeconds, {kFreeSpinBarX, kFreeSpinBarHiddenY}),
        engine::CallFuncN::create(this, &CommonLayer::destroy),
    }));
    showFreeSpinResult();
}

void GameScene::finishFreeSpin() {
    isFreeSpin = false;
    slideOutFreeSpinBar();
    unlockControls();
    if (isAutoSpin)
        scheduleSpin(kNextSpinAfterWin);
}

void GameScene::showFreeSpinResult() {
    ModalLayer* modal = ModalLayer::create();
    if (!modal)
        return;
    addChild(modal, kZOrderPopup);
    engine::Sprite* bg = engine::Sprite::createWithSpriteFrameName("freespin_popup_bg.png");
    if (!bg)
        bg = engine::Sprite::create("freespin_popup_bg.png");
    if (!bg)
        return;
    bg->setPosition(kCentreX, kCentreY);
    bg->setScale(0);
    modal->contentNode->addChild(bg, kZPopupContent);
    if (KvNumberSprite* count = KvNumberSprite::create("freespin_popup_o_", itoa(freeSpinCount), false)) {
        count->setPosition(kSummaryCountX, kSummaryCountY);
        bg->addChild(count);
    }
    if (KvNumberSprite* won =
            KvNumberSprite::create(kNumberTypeFreeSpinPopupYellow, itoa(freeSpinTotalWin), false)) {
        won->setPosition(kSummaryWinX, kSummaryWinY);
        bg->addChild(won);
    }
    // Cleared once the labels have taken their text, so that the next series counts from zero.
    freeSpinCount = 0;
    freeSpinTotalWin = 0;
    if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
            modal, "btn_freespin_back.png", &ModalLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(bg->getContentSize().width / 2, kSummaryCloseY);
        bg->addChild(close);
    }
    // The count, the win and the close button are children of the background and grow with it. The
    // popup is at rest 0.85 seconds after this call.
    bg->runAction(engine::Sequence::create({engine::DelayTime::create(kPopInDelay), popIn()}));
}

// ---- Bonus games and the double-up ------------------------------------------------------------------

void GameScene::slideInMiniGame(CommonLayer* layer) {
    // The layer becomes a sibling of the machine, not a child, because the machine itself moves
    // out and is hidden. With a width of 960, the machine goes from 0 to -960 while the layer goes
    // from 960 to 0, side by side over half a second.
    const float width = engine::Director::shared().getWinSizeInPixels().width;
    layer->setPosition(width, 0);
    getParent()->addChild(layer, kZOrderMiniGame);
    runAction(engine::Sequence::create({
        engine::MoveTo::create(kSlideSeconds, {-width, 0}),
        engine::CallFuncN::create(this, &CommonLayer::setVisibleFalse),
    }));
    layer->runAction(engine::MoveTo::create(kSlideSeconds, {0, 0}));
}

void GameScene::startBonusGame() {
    bonusPending = false;
    if (doubleButton && doubleButton->isEnable()) {
        doubleButton->setEnable(false);
        doubleButton->runAction(engine::Sequence::create({
            engine::EaseBackIn::create(engine::ScaleTo::create(kShrinkSeconds, 0)),
            engine::CallFuncN::create(this, &CommonLayer::setVisibleFalse),
        }));
    }
    const ThemePacket* t = theme();
    CommonLayer* game =
        t && getParent() ? BonusHandOver::createBonusGame(this, t->bonusGameType, themeId) : nullptr;
    if (!game) {
        // The game could not be opened after all: the spin ends as one without a bonus game, and a
        // machine that has one says so.
        if (t && BonusHandOver::hasBonusGame(t->bonusGameType))
            BonusHandOver::showBonusGameUnavailable(this);
        bonusFollows = false;
        continueWithoutBonus();
        return;
    }
    isMiniGameOpen = true;
    slideInMiniGame(game);
}

void GameScene::menuActionDouble(engine::Ref* button) {
    // The offer ends when the next spin starts: a press that ends after it would open the double-up for
    // the last win while the new spin is on its way (and its bonus game could open over it).
    if (KvButtonSprite::pressedWhileOff(button) || isMiniGameOpen || !getParent())
        return;
    CommonLayer* game = BonusHandOver::createDoubleGame(this);
    if (!game)
        return;
    if (doubleButton && doubleButton->isEnable()) {
        doubleButton->setEnable(false);
        doubleButton->runAction(engine::Sequence::create({
            engine::EaseBackIn::create(engine::ScaleTo::create(kShrinkSeconds, 0)),
            engine::CallFuncN::create(this, &CommonLayer::setVisibleFalse),
        }));
    }
    isMiniGameOpen = true;
    slideInMiniGame(game);
}

void GameScene::endBonusGame(engine::Node*) {
    engine::AudioEngine::shared().playBackgroundMusic(dataPath("bgm_%d.mp3", themeId), true);
    coinLabel->stopAllActions();
    refreshCoin();
    refreshCoin();
    isMiniGameOpen = false;
    const bool spinsLeft = freeSpinsLeft() >= 1;
    // With free spins left the series goes on by itself at the bet and lines it began with: its controls
    // stay locked until it ends. Without them, finishing the series unlocks the controls and schedules the
    // next automatic spin itself; a second one would open the coin shop a second time over the first when
    // the coins ran short.
    if (spinsLeft)
        lockControls();
    else
        finishFreeSpin();
    std::vector<engine::FiniteTimeAction*> back = {
        engine::DelayTime::create(kReturnDelay),
        engine::CallFuncN::create(this, &CommonLayer::setVisibleTrue),
        engine::MoveTo::create(kSlideSeconds, {0, 0}),
    };
    if (spinsLeft) {
        back.push_back(engine::DelayTime::create(kSpinAfterReturn));
        back.push_back(engine::CallFunc::create(this, &GameScene::startSpin));
    }
    runAction(engine::Sequence::create(back));
}
