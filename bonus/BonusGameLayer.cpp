/*
 * Carries a pick game from its start popup to the reported win, with the game itself plugged in
 * between. The start button leads through startGame to the subclass's beginGame; the game then
 * builds up totalScore, and showEndPopup shows it and calls sendResult. The reply arrives in
 * onResponse_SendResult, which adds the back button, opens the connection error or offers a retry
 * that goes through sendResult again. Popups are found by tag among the layer's direct children,
 * not through stored pointers, so their tags and parents must stay as they are.
 */
#include "bonus/BonusGameLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "bonus/BonusRules.h"
#include "core/StaticVars.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/IntervalActions.h"
#include "engine/LabelTTF.h"
#include "engine/Log.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "protocol/ScrambledInt.h"
#include "slot/GameScene.h"
#include "ui/ModalLayer.h"

using namespace engine;

namespace {

// Orders count only between siblings: the popups are children of the layer itself, the background
// hangs under contentNode, and kZOnPanel ranks nodes inside a popup's panel.
constexpr int kZBackground = 0;
constexpr int kZStartPopup = 5;
constexpr int kZEndPopup = 10;
constexpr int kZOnPanel = 1;

// Popups grow in from nothing once their wait is over.
constexpr float kStartPopupWait = 0.5f;
// With the settle step the entrance takes 0.15 + 0.1 + 0.1 = 0.35 s, overshooting to 1.1 and
// dipping to 0.95 before it rests at 1.
constexpr float kPopGrowTime = 0.15f, kPopGrowScale = 1.1f;
constexpr float kPopShrinkTime = 0.1f, kPopShrinkScale = 0.95f;
constexpr float kPopSettleTime = 0.1f;
constexpr float kEndPopupFadeTime = 0.3f;
constexpr float kBackGrowTime = 0.1f, kBackShrinkTime = 0.05f, kBackSettleTime = 0.05f;
constexpr float kRevealFadeTime = 0.5f;
constexpr float kRewardSoundDelay = 3.0f;
// The layer is destroyed 0.3 + 0.5 = 0.8 s after the back button is tapped.
constexpr float kCloseWait = 0.3f, kCloseSlideTime = 0.5f;
constexpr float kStartButtonY = 60;
constexpr Color3B kRevealGrey{128, 128, 128};

constexpr const char* kRewardSound = "sounds/rewards.mp3";

// The retry offer on the end popup, where the back button would be, with its note above it.
constexpr float kRetryTextRise = 52;
constexpr const char* kRetryText = "Your win could not be sent.\nTap RETRY to send it again.";
constexpr const char* kPopupFont = "Arial Rounded MT Bold";
constexpr float kRetryTextSize = 18;
constexpr Color3B kRetryTextColor = colors::white;
constexpr Color3B kUnavailableTextColor{41, 41, 41};

// The note that a machine's bonus game cannot be played, shaped like the connection-error popup.
constexpr const char* kUnavailableTitle = "Bonus Game";
constexpr const char* kUnavailableMessage = "This machine's bonus game\ncould not be started.";
constexpr Vec2 kUnavailableTitleAt{308, 336};
constexpr Vec2 kUnavailableMessageAt{308, 260};
constexpr Vec2 kUnavailableButtonAt{308, 60};
constexpr Color3B kUnavailableTitleColor{226, 96, 0};
constexpr int kZUnavailable = 10000;

// The pattern must hold exactly one int conversion: "bonus_bg_%d.jpg" with machine 7 gives
// "bonus_bg_7.jpg". Text beyond 255 characters is cut off.
std::string format(const char* pattern, int value) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// Gives only the scales to reach, so the node must be set to scale 0 beforehand if it is to grow
// from nothing.
ActionInterval* popIn() {
    return Sequence::create({ScaleTo::create(kPopGrowTime, kPopGrowScale),
                             ScaleTo::create(kPopShrinkTime, kPopShrinkScale),
                             ScaleTo::create(kPopSettleTime, 1.0f)});
}

} // namespace

// The balance is read from the stored user packet, so the reply's packet has to be stored before
// this is called; otherwise the line shows the old balance. Without a packet it shows 0.
void BonusGameLayer::logTaken(int kind, long long coins, long long gems) {
    const UserPacket* u = StaticVars::s_userPacket.get();
    engine::log("BonusGame", LogLevel::Info,
                "game %d reported %lld coins and %lld gems; the account holds %d coins", kind, coins, gems,
                u ? u->coins : 0);
}

// Fails only when the common layer does: a missing background picture leaves the game without one.
// The total is enciphered here so that total() has something to decipher before the first win is
// added.
bool BonusGameLayer::init(GameScene* scene, int machine) {
    if (!CommonLayer::init())
        return false;
    gameScene = scene;
    themeId = machine;
    totalScore = convertToEncString(0);
    const std::string data = FileUtils::shared().getWritablePath() + "data/";
    if (Sprite* background = Sprite::create(data + format("bonus_bg_%d.jpg", themeId))) {
        background->setPosition(center());
        contentNode->addChild(background, kZBackground);
    }
    return true;
}

// A missing record is answered here because BonusRules::refusal is handed the record's fields and
// needs one to read from.
std::string BonusGameLayer::refusalFor(int machine, int bonusGameType) {
    const ThemePacket* record = StaticVars::themeForMachine(machine);
    if (!record)
        return "no record for the machine";
    return BonusRules::refusal(record->fields(), record->bonusGamePosition->fields(), machine, bonusGameType);
}

// Being static, it has no game layer to work with: the panel is centred by the measurements of
// `screen`, and the OK button calls the modal it sits on. Without the modal or the panel picture
// nothing is shown; a missing title, message or button only leaves that part out.
void BonusGameLayer::showUnavailablePopup(CommonLayer* screen) {
    if (!screen)
        return;
    ModalLayer* modal = ModalLayer::create();
    Sprite* panel = Sprite::create("popup_bg.png");
    if (!modal || !panel)
        return;
    panel->setPosition(screen->designWidth * 0.5f, screen->designHeight * 0.5f);
    modal->contentNode->addChild(panel);
    if (LabelTTF* title = LabelTTF::create(kUnavailableTitle, kPopupFont, 36)) {
        title->setPosition(kUnavailableTitleAt);
        title->setColor(kUnavailableTitleColor);
        panel->addChild(title);
    }
    if (LabelTTF* message =
            LabelTTF::create(kUnavailableMessage, kPopupFont, 22, {}, TextAlignment::Center)) {
        // Anchored at its top edge, the text hangs down from y 260, so a longer message grows
        // towards the button and not into the title.
        message->setAnchorPoint({0.5f, 1.0f});
        message->setPosition(kUnavailableMessageAt);
        message->setColor(kUnavailableTextColor);
        panel->addChild(message);
    }
    if (KvButtonSprite* ok = KvButtonSprite::createWithSpriteFrameName(
            modal, "btn_popup_okay.png", &ModalLayer::menuActionClose, kButtonTypeBounce)) {
        ok->setPosition(kUnavailableButtonAt);
        panel->addChild(ok);
    }
    screen->addChild(modal, kZUnavailable);
}

// The popups and the report rely on a record being there; refusalFor tells a caller beforehand
// when there is none.
ThemePacket* BonusGameLayer::theme() const {
    return StaticVars::themeForMachine(themeId);
}

int BonusGameLayer::total() const {
    return convertToDecInteger(totalScore);
}

// The total is kept only in enciphered form, so an addition deciphers it, adds and enciphers the
// sum: from 40, adding 25 stores 65 enciphered.
void BonusGameLayer::addToTotal(int value) {
    setTotal(total() + value);
}

void BonusGameLayer::setTotal(int value) {
    totalScore = convertToEncString(value);
}

// The sound setting is read when the effect is due, so the reward sound stays silent if sound was
// turned off while it was waiting.
void BonusGameLayer::playEffect(const char* path) {
    if (StaticVars::s_isSoundOn)
        AudioEngine::shared().playEffect(path, false);
}

void BonusGameLayer::onEnter() {
    CommonLayer::onEnter();
    AudioEngine::shared().playBackgroundMusic(
        FileUtils::shared().getWritablePath() + format("data/bgm_%d.mp3", themeId), true);
}

// ---- Start popup ------------------------------------------------------------------------------

void BonusGameLayer::showStartPopup(const StartPopupStyle& style) {
    ModalLayer* modal = ModalLayer::create();
    if (!modal)
        return;
    // startGame looks for this tag among the layer's own children, which is why the modal is not
    // put under contentNode.
    modal->setTag(kTagStartPopup);
    addChild(modal, kZStartPopup);
    Sprite* panel = Sprite::create(FileUtils::shared().getWritablePath() +
                                   format("data/bonus_start_popup_bg_%d.png", themeId));
    if (!panel)
        panel = Sprite::create(); // the start button must exist even without the picture
    panel->setPosition(center());
    // The start button becomes a child of the panel and scales with it: nothing shows for 0.5 s,
    // then both pop in together.
    panel->setScale(0);
    modal->contentNode->addChild(panel, style.panelZ);
    KvButtonSprite* start = KvButtonSprite::createWithSpriteFrameName(
        this, format("btn_bonus_start_%d.png", themeId), &BonusGameLayer::startGame, kButtonTypeBounce);
    if (start) {
        // Both positions are in the panel's own coordinates. On a picture 600 wide the centred
        // button sits at (300, 60).
        start->setPosition(style.buttonAtRecordPoint
                               ? theme()->bonusGamePosition->startButton
                               : Vec2{panel->getContentSize().width / 2, kStartButtonY});
        panel->addChild(start, kZOnPanel);
    }
    panel->runAction(Sequence::create({DelayTime::create(kStartPopupWait), popIn()}));
}

void BonusGameLayer::startGame(KvButtonSprite* button) {
    if (button)
        button->setEnable(false);
    // Removing the popup also makes the start happen once: a second tap finds nothing under the
    // tag and does not reach beginGame.
    if (Node* popup = getChildByTag(kTagStartPopup)) {
        removeChild(popup, true);
        beginGame();
    }
}

// ---- End popup and report ---------------------------------------------------------------------

void BonusGameLayer::showEndPopup(const EndPopupStyle& style) {
    // The 3 s run from the opening of the popup, whatever the service's reply takes.
    scheduleOnce(&BonusGameLayer::playRewardSound, kRewardSoundDelay);

    const ThemePacket* record = theme();
    const BonusGamePosition& position = *record->bonusGamePosition;
    const int win = total();
    // This unit is for display; sendResult works out the reported amount separately. The product
    // below is widened before multiplying, since 3,000,000 x 1,000 is already above the int limit
    // of 2,147,483,647.
    const int unit = BonusRules::shownUnit(gameScene->getBet(), record->themeType, record->themeLimitLine);
    const long long shownWin = (long long)win * unit;

    ModalLayer* modal = ModalLayer::create();
    if (modal) {
        modal->setTag(kTagEndPopup);
        addChild(modal, kZEndPopup);
        Sprite* panel = Sprite::create(FileUtils::shared().getWritablePath() +
                                       format("data/bonus_end_popup_bg_%d.png", themeId));
        if (!panel)
            panel = Sprite::create();
        panel->setPosition(center());
        panel->setScale(0);
        // The reply and the retry reach the panel by this tag to add or remove their buttons.
        panel->setTag(kTagEndPanel);
        modal->contentNode->addChild(panel, style.panelZ);

        // A total of 12 with a unit of 50 reads "12x50=600" here, and the sum is drawn once more
        // as 600 alone.
        const std::string detail =
            std::to_string(win) + "x" + std::to_string(unit) + "=" + std::to_string(shownWin);
        if (KvNumberSprite* line = KvNumberSprite::create(kNumberTypeBonusWhite, detail, false)) {
            line->setPosition(position.endRewardDetail);
            panel->addChild(line, kZOnPanel);
        }
        if (KvNumberSprite* sum =
                KvNumberSprite::create(kNumberTypeBonusYellow, std::to_string(shownWin), false)) {
            // The left anchor keeps the first digit at the record's point, and longer numbers run
            // to the right.
            sum->setAnchorPoint({0, 0.5f});
            sum->setPosition(position.endRewardTotal);
            panel->addChild(sum, kZOnPanel);
        }
        FiniteTimeAction* entrance = popIn();
        if (style.fade)
            entrance = Spawn::create({FadeTo::create(kEndPopupFadeTime, 255), entrance});
        panel->runAction(Sequence::create({DelayTime::create(style.wait), entrance}));
    }
    // Outside the block above, so the win is reported even when the popup could not be created.
    sendResult();
}

void BonusGameLayer::sendResult() {
    if (m_reportSent)
        return;
    // Raised before the request goes out, so a second retry tap in the same frame sends nothing.
    // Only a reply that never came lowers it again.
    m_reportSent = true;
    const ThemePacket* record = theme();
    const long long amount =
        BonusRules::reportedAmount(total(), gameScene->getBet(), record->themeType, record->themeLimitLine);
    // Kept for the log line, because the amount depends on the bet at the moment of sending.
    m_reported = amount;
    const int userId = StaticVars::s_userPacket ? StaticVars::s_userPacket->userId : 0;
    startIndicator();
    HttpUtil::SharedUtil()->requestData(CallFuncO::create(this, &BonusGameLayer::onResponse_SendResult),
                                        Payload::finishBonusGame(userId, amount, 0, gameKind()),
                                        kRequestFinishBonusGame);
}

void BonusGameLayer::onResponse_SendResult(ResponseData* data) {
    stopIndicator();
    Node* modal = getChildByTag(kTagEndPopup);
    Node* panel = modal ? static_cast<ModalLayer*>(modal)->contentNode->getChildByTag(kTagEndPanel) : nullptr;
    if (isResponseOK(data)) {
        // Stored before logTaken reads the balance. A reply without a user leaves the account
        // packet as it was.
        if (data->packet->user)
            StaticVars::setUserPacket(data->packet->user.get());
        logTaken(gameKind(), m_reported, 0);
        KvButtonSprite* back =
            panel ? KvButtonSprite::createWithSpriteFrameName(this, format("btn_bonus_back_%d.png", themeId),
                                                              &BonusGameLayer::close, kButtonTypeBounce)
                  : nullptr;
        // The way out is added only now that the service has taken the win, so the player cannot
        // leave by it while the report is under way.
        if (back) {
            back->setTag(kTagBackButton);
            back->setPosition(theme()->bonusGamePosition->endButton);
            back->setScale(0);
            panel->addChild(back, kZOnPanel);
            back->runAction(Sequence::create({ScaleTo::create(kBackGrowTime, kPopGrowScale),
                                              ScaleTo::create(kBackShrinkTime, kPopShrinkScale),
                                              ScaleTo::create(kBackSettleTime, 1.0f)}));
        }
    } else if (data && data->packet) {
        // The service read the report and refused it: sending it again would not help, and the restart
        // of the connection-error popup shows the account as the service keeps it.
        networkError();
    } else {
        // Nothing came back: the win stays on the popup and can be sent again.
        m_reportSent = false;
        // The flag above has to be down before the new button can be tapped, or sendResult would
        // return at once. An offer already on the panel is kept, not doubled.
        if (panel && !panel->getChildByTag(kTagRetryButton)) {
            const Vec2 at = theme()->bonusGamePosition->endButton;
            if (KvButtonSprite* retry = KvButtonSprite::createWithSpriteFrameName(
                    this, "btn_bonus_retry.png", &BonusGameLayer::menuActionRetry, kButtonTypeBounce)) {
                retry->setTag(kTagRetryButton);
                retry->setPosition(at);
                panel->addChild(retry, kZOnPanel);
            }
            if (LabelTTF* text =
                    LabelTTF::create(kRetryText, kPopupFont, kRetryTextSize, {}, TextAlignment::Center)) {
                text->setTag(kTagRetryText);
                text->setColor(kRetryTextColor);
                text->setPosition(at.x, at.y + kRetryTextRise);
                panel->addChild(text, kZOnPanel);
            }
        }
    }
    releaseResponseData(data);
}

void BonusGameLayer::menuActionRetry(KvButtonSprite* button) {
    Node* modal = getChildByTag(kTagEndPopup);
    Node* panel = modal ? static_cast<ModalLayer*>(modal)->contentNode->getChildByTag(kTagEndPanel) : nullptr;
    // The old offer goes first, because another lost reply adds a new one only when no retry
    // button is on the panel.
    if (panel) {
        panel->removeChildByTag(kTagRetryButton);
        panel->removeChildByTag(kTagRetryText);
    }
    sendResult();
}

void BonusGameLayer::close(KvButtonSprite* button) {
    // Two fingers can complete taps on the back button in one frame: the machine comes back once.
    if (KvButtonSprite::pressedWhileOff(button))
        return;
    if (button)
        button->setEnable(false);
    const float away = Director::shared().getWinSizeInPixels().width;
    // The slide and the call to endBonusGame are separate actions, so the machine is told without
    // waiting for the layer to leave.
    runAction(Sequence::create({DelayTime::create(kCloseWait), MoveTo::create(kCloseSlideTime, {away, 0}),
                                CallFuncN::create(this, &CommonLayer::destroy)}));
    if (gameScene)
        runAction(CallFuncN::create(gameScene, &GameScene::endBonusGame));
}

void BonusGameLayer::playRewardSound() {
    playEffect(kRewardSound);
}

// A score of 0 or less leaves the box without a number.
void BonusGameLayer::revealValue(Node* box, int score, bool grey) {
    if (!box || score <= 0)
        return;
    KvNumberSprite* number =
        KvNumberSprite::create(format("bonus_win_%d_", themeId), std::to_string(score), false);
    if (!number)
        return;
    const Size size = box->getContentSize();
    number->setPosition(size.width / 2, size.height / 2);
    box->addChild(number);
    // The digits are sprites of their own, so opacity and tint are set on each one, and each gets
    // its own action. Greying runs beside the fade and ends with it.
    for (const auto& digit : number->getChildren()) {
        digit->setOpacity(0);
        FiniteTimeAction* fade = FadeTo::create(kRevealFadeTime, 255);
        if (grey)
            fade = Spawn::create(
                {fade, TintTo::create(kRevealFadeTime, kRevealGrey.r, kRevealGrey.g, kRevealGrey.b)});
        digit->runAction(fade);
    }
}
