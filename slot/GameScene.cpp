/*
 * Builds a slot machine's screen and runs its bet controls, menus, overlays and timers. Creation
 * reads the machine's record and the account from StaticVars, lets BetRules work out the allowed
 * lines and the starting bet, and then lays out the content node from the tables of positions. The
 * bet and line handlers change the scene's own `bet` and `lines`, and showBetAndLines copies them
 * to the labels. Account and jackpot values live in the shared session: two timers count the sale
 * down and ask the service for news, and the displays follow from there. The numbers must be set
 * before the layout is built, because badges and labels read them.
 */
#include "slot/GameScene.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpClient.h"
#include "KvLib/KvNumberSprite.h"
#include "KvLib/KvURL.h"
#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/ProgressTimer.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/UserDefault.h"
#include "overlays/SettingLayer.h"
#include "overlays/ShopLayer.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "slot/BetRules.h"
#include "slot/BonusHandOver.h"
#include "slot/PayoutLayer.h"
#include "slot/ScreenLinks.h"
#include "slot/SlotPanel.h"
#include "slot/SlotSprite.h"
#include "ui/ScissorSprite.h"

#include <rapidjson/document.h>

#include <cstdio>

namespace {

// ---- Layout, in design points of the 960 x 640 content node ----------------------------------------

struct SpriteSpec {
    const char* frame;
    float x, y;
    int z;
    // The centre by default. The experience bar's background sets 0 and 0.5 instead, so its left
    // edge sits at x 440, exactly where the filling bar of buildLayout starts.
    float anchorX = 0.5f, anchorY = 0.5f;
};

// Top bar decoration.
constexpr SpriteSpec kTopBar[] = {
    {"moneybar_s.png", 261, 610, 5},
    {"level_star.png", 440, 610, 6},
    {"expbar_bg_s.png", 440, 610, 5, 0, 0.5f},
    {"gem_bar.png", 724.5f, 610, 5},
};
// Bottom bar of ordinary machines, and the win meter of every machine.
constexpr SpriteSpec kBetBars[] = {
    {"bar_line.png", 94, 83, 15},
    {"bar_bet.png", 270, 83, 15},
    {"bar_total.png", 464, 83, 15},
};
// Kept apart from kBetBars because buildLayout adds it after the jackpot branch, for both kinds of
// machine.
constexpr SpriteSpec kWinBar = {"bar_win.png", 682, 83, 15};
// Bottom bar of jackpot machines.
constexpr SpriteSpec kJackpotBar[] = {
    {"jackpot_progressive.png", 162.5f, 56.5f, 15},
    {"jackpot_winner.png", 438.5f, 56.5f, 15},
    {"jackpot_tospin.png", 682, 30, 15},
};
// Position of the last-winner panel in kJackpotBar, which buildJackpotBar hangs the ticker on. It
// must follow any reordering of that array.
constexpr int kJackpotWinnerIndex = 1;

// Unlike SpriteSpec, the anchor has no default, since it decides which way a number grows. With
// anchorX 1 the right edge stays put and added digits extend to the left; with 0 the number grows
// to the right.
struct LabelSpec {
    float x, y;
    int z;
    float anchorX, anchorY;
};
constexpr LabelSpec kCoinLabel = {325, 610, 15, 1, 0.5f};
constexpr LabelSpec kGemLabel = {686, 610, 7, 0, 0.5f};
constexpr LabelSpec kLevelLabel = {440, 606, 7, 0.5f, 0.5f};
constexpr LabelSpec kLineLabel = {150, 83, 15, 1, 0.5f};
constexpr LabelSpec kBetLabel = {324, 83, 15, 1, 0.5f};
constexpr LabelSpec kTotalBetLabel = {548, 83, 15, 1, 0.5f};
constexpr LabelSpec kWinLabel = {764, 83, 15, 1, 0.5f};
constexpr LabelSpec kJackpotLabel = {280, 30, 15, 1, 0.5f};
constexpr LabelSpec kFixedCostLabel = {655, 31, 15, 1, 0.5f};
constexpr float kFixedCostScale = 0.8f;
constexpr const char* kFixedCostFont = "Verdana-bold-30.fnt";

// Widest the coin number may be drawn before fitCoinLabels shrinks it; its right edge is fixed at
// x 325, so without a limit a long amount would run on to the left.
constexpr float kCoinLabelMaxWidth = 142;
constexpr float kGemLabelMaxWidth = 64;

// The experience bar.
constexpr float kExpBarX = 440, kExpBarY = 610;
constexpr int kExpBarZ = 5;

// Reels behind their clip window; the background below, the machine's frame above.
constexpr float kReelWindowX = 480, kReelWindowY = 345;
constexpr float kReelWindowWidth = 960, kReelWindowHeight = 450;
constexpr int kZReelWindow = 2;
constexpr int kZBackground = 1;
constexpr int kZFrame = 4;
// Between the reels (2) and the machine's frame (4), so a pay line crosses the symbols but passes
// under the frame. showSelectedLines puts the overlays back to this value.
constexpr int kZLineOverlay = 3;

// Pay-line badges: two columns of 15, the line each badge names from the top down.
constexpr int kBadgeLines[30] = {4,  28, 2,  24, 20, 16, 10, 1,  11, 17, 13, 21, 3,  29, 5,
                                 14, 26, 18, 12, 9,  22, 6,  30, 7,  23, 8,  19, 25, 27, 15};
constexpr float kBadgeLeftX = 50, kBadgeRightX = 906, kBadgeTopY = 554, kBadgeStep = 30;
constexpr float kLockLeftX = 20, kLockRightX = 936;
constexpr int kZBadge = 5;
constexpr engine::Color3B kGreyed = {128, 128, 128};

// Sale button and its countdown.
constexpr float kSaleX = 254, kSaleY = 564;
constexpr int kZSale = 6;
constexpr float kSaleTimeX = 86, kSaleTimeY = 24;
constexpr float kSaleFrameSeconds = 0.2f;
// A large finite count for engine::Repeat. With five frames of 0.2 seconds a pass takes one
// second, so the sale animation lasts about eleven and a half days.
constexpr unsigned kForeverRepeats = 1000000;

// Jackpot ticker.
constexpr float kTickerWidth = 260, kTickerHeight = 46;
constexpr float kTickerClipY = 29;
constexpr int kZTickerWindow = 2;
constexpr float kTickerY = 23;
constexpr float kTickerPointsPerSecond = 50;
constexpr const char* kTickerFont = "Arial Rounded MT Bold";
constexpr float kTickerFontSize = 20;

// Spare width needed on each side before the settings button is added. The button's centre is at x
// 1000, 40 points outside the 960-point design area.
constexpr float kSettingMinHalfGap = 80;
constexpr int kSyncTimeoutSeconds = 10;
// Must stay at one second: updateBonusTime takes 1 off the countdown at each call and does not
// look at the time that really passed.
constexpr float kSaleTickSeconds = 1.0f;

// The pattern must hold exactly one conversion, and it must take an int, as snprintf cannot check
// it here. Results longer than 255 characters are cut.
std::string format(const char* pattern, int value) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Drops the fraction and splits the rest: 3725.9 becomes 3725, which is 1 hour, 125 / 60 = 2
// minutes and 5 seconds, so "01:02:05". Hours do not wrap at a day: 90000 gives "25:00:00".
std::string saleTime(float seconds) {
    const int s = int(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
    return text;
}

// Applies the anchor and position but not the z order, which the caller has to pass to addChild.
// Null when no sprite could be made, so callers test the result and leave that picture out.
engine::Sprite* frameSprite(const SpriteSpec& spec) {
    engine::Sprite* s = engine::Sprite::createWithSpriteFrameName(spec.frame);
    if (s) {
        s->setAnchorPoint({spec.anchorX, spec.anchorY});
        s->setPosition(spec.x, spec.y);
    }
    return s;
}

void place(engine::Node* node, const LabelSpec& spec) {
    node->setAnchorPoint({spec.anchorX, spec.anchorY});
    node->setPosition(spec.x, spec.y);
}

// Names without a frame in the cache are skipped, so the animation gets shorter instead of holding
// a null frame. The order of the names is kept.
engine::Animation* frameAnimation(const char* const* names, size_t count, float delay) {
    std::vector<engine::SpriteFrame*> frames;
    for (size_t i = 0; i < count; ++i)
        if (auto* f = engine::SpriteFrameCache::shared().spriteFrameByName(names[i]))
            frames.push_back(f);
    return engine::Animation::create(frames, delay);
}

} // namespace

namespace {
constexpr const char* kSoundDecrease = "sounds/decrease.mp3";
constexpr const char* kSoundIncrease = "sounds/increase.mp3";
constexpr const char* kSoundSpinButton = "sounds/spin_button.mp3";
} // namespace

// ---- Creation ---------------------------------------------------------------------------------------

engine::Scene* GameScene::scene(int themeId) {
    GameScene* layer = create(themeId);
    if (!layer)
        return nullptr;
    engine::Scene* s = engine::Scene::create();
    s->addChild(layer);
    return s;
}

// Initialisation can fail, so it runs before autorelease: up to that point this function owns the
// layer and may delete it directly. Once autoreleased, it belongs to the pool and needs a parent
// to keep it alive.
GameScene* GameScene::create(int themeId) {
    auto* layer = new GameScene;
    if (!layer->initGameScene(themeId)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Lets callers read the account without a null test: with no session account they get a
// default-made packet that lasts for the whole run. Code that writes to the account has to test
// StaticVars::s_userPacket itself, as updateBonusTime does.
const UserPacket& GameScene::user() const {
    static const UserPacket kNoAccount;
    return StaticVars::s_userPacket ? *StaticVars::s_userPacket : kNoAccount;
}

// Looked up again on each call and may be null, so callers test it. The sync reply writes new
// jackpot amounts through the same lookup, which is how they show up here.
ThemePacket* GameScene::theme() const {
    return StaticVars::themeForMachine(themeId);
}

bool GameScene::isJackpotMachine() const {
    const ThemePacket* t = theme();
    return t && t->themeType == kThemeTypeJackpot;
}

// Turns the -1 of an account without a counter for this machine into 0. Code that must tell "no
// counter" from "none left" has to call freeSpinsEntry directly, as the starting bet does.
int GameScene::freeSpinsLeft() const {
    return std::max(0, BetRules::freeSpinsEntry(user(), themeId));
}

// themeId has to be set first, since theme(), user-dependent limits and file names all build on
// it. A machine without a record makes this return false before any frames are loaded, and create
// then deletes the layer.
bool GameScene::initGameScene(int machine) {
    if (!CommonLayer::init())
        return false;
    themeId = machine;
    ThemePacket* t = theme();
    if (!t)
        return false;
    const std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
    // Loaded before buildLayout, which asks the cache for frames by name. onExit removes the same
    // plist's frames again.
    engine::SpriteFrameCache::shared().addSpriteFramesWithFile(data + format("theme%d.plist", themeId));

    const UserPacket& u = user();
    const bool jackpot = isJackpotMachine();
    maxLines = BetRules::maxLines(StaticVars::s_limitLineInfo, u.level, t->themeLimitLine);
    betTable = BetRules::betTable(StaticVars::s_maxBetInfo, u.level, jackpot, t->fixedCost);
    // A jackpot machine always counts one line, so lines times bet equals its single fixed cost.
    lines = jackpot ? 1 : maxLines;
    const int stored = engine::UserDefault::shared().getIntegerForKey(SettingsKeys::lastBetKey(themeId));
    bet =
        BetRules::initialBet(betTable, jackpot, BetRules::freeSpinsEntry(u, themeId), t->themeBetMin, stored);

    buildLayout(*t);

    // Waiting free spins start without a press. This comes last because a spin needs the panel,
    // labels and buttons that buildLayout makes.
    if (freeSpinsLeft() > 0) {
        beginFreeSpinSeries(true);
        startSpin();
    }
    return true;
}

// Top bar buttons (press feedback bounce, the default click).
const GameScene::ButtonSpec GameScene::kTopButtons[4] = {
    {"btn_gem_plus.png", &GameScene::menuActionBuyGems, 788, 610, 10, kButtonTypeBounce, nullptr, nullptr},
    {"btn_buy.png", &GameScene::menuActionBuyCoins, 368, 610, 10, kButtonTypeBounce, nullptr, nullptr},
    {"btn_payouts.png", &GameScene::menuActionPayout, 894.5f, 610, 10, kButtonTypeBounce, nullptr,
     &GameScene::payoutButton},
    {"btn_lobby.png", &GameScene::menuActionLobby, 63.5f, 610, 10, kButtonTypeBounce, nullptr,
     &GameScene::lobbyButton},
};
// Only on windows whose spare width leaves room for it beside the design area.
const GameScene::ButtonSpec GameScene::kSettingButton = {
    "btn_setting.png", &GameScene::menuActionSetting, 1000, 610, 10, kButtonTypeBounce, nullptr, nullptr};
// Bet and line controls of ordinary machines.
const GameScene::ButtonSpec GameScene::kControls[6] = {
    {"btn_minus.png", &GameScene::menuActionLineMinus, 56, 30, 10, kButtonTypeDarken, kSoundDecrease,
     &GameScene::lineMinusButton},
    {"btn_plus.png", &GameScene::menuActionLinePlus, 131, 30, 10, kButtonTypeDarken, kSoundIncrease,
     &GameScene::linePlusButton},
    {"btn_minus.png", &GameScene::menuActionBetMinus, 232, 30, 10, kButtonTypeDarken, kSoundDecrease,
     &GameScene::betMinusButton},
    {"btn_plus.png", &GameScene::menuActionBetPlus, 307, 30, 10, kButtonTypeDarken, kSoundIncrease,
     &GameScene::betPlusButton},
    {"btn_betmax.png", &GameScene::menuActionBetMax, 464, 30, 10, kButtonTypeBounce, kSoundSpinButton,
     &GameScene::betMaxButton},
    {"btn_autospin.png", &GameScene::menuActionAutoSpin, 682, 30, 10, kButtonTypeBounce, nullptr,
     &GameScene::autoSpinButton},
};
const GameScene::ButtonSpec GameScene::kSpinButton = {
    "btn_spin_0.png", &GameScene::menuActionSpin, 873, 55, 10, kButtonTypeBounce,
    kSoundSpinButton, &GameScene::spinButton};
const GameScene::ButtonSpec GameScene::kDoubleButton = {
    "btn_double_0.png",      &GameScene::menuActionDouble, 873, 160, 6, kButtonTypeBounce, nullptr,
    &GameScene::doubleButton};

// Turns one table row into a button on the content node. A null sound leaves the button's default
// click in place, and `member`, when given, points to the scene's field that receives the button.
// If no button could be made, that field is left untouched and null comes back.
KvButtonSprite* GameScene::addButton(const ButtonSpec& spec) {
    KvButtonSprite* button =
        KvButtonSprite::createWithSpriteFrameName(this, spec.frame, spec.action, kButtonType(spec.type));
    if (!button)
        return nullptr;
    if (spec.sound)
        button->setSoundEffect(spec.sound);
    button->setPosition(spec.x, spec.y);
    contentNode->addChild(button, spec.z);
    if (spec.member)
        this->*spec.member = button;
    return button;
}

// Called once, after bet, lines and maxLines are known. Jackpot machines get a fixed-cost bar in
// place of the line, bet and total labels, which is why the line and bet handlers test
// totalBetLabel before doing anything.
void GameScene::buildLayout(const ThemePacket& t) {
    const std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
    const UserPacket& u = user();
    const bool jackpot = isJackpotMachine();

    // The 30 pay-line overlays, hidden until lines are shown.
    for (int line = 1; line <= 30; ++line) {
        engine::Sprite* overlay = engine::Sprite::create(format("lines/line_%d.png", line));
        if (overlay) {
            overlay->setPosition(kCentreX, kCentreY);
            overlay->setVisible(false);
            contentNode->addChild(overlay, kZLineOverlay);
        }
        // Pushed even when null, so that index line - 1 keeps matching the line number. Skipping a
        // picture that did not load would shift all later lines in getLineSprite and
        // showSelectedLines.
        lineSprites.push_back(overlay);
    }

    // The reels behind a window of three rows; the window is sized in screen points.
    ScissorSprite* window =
        ScissorSprite::create({scaleFactor * kReelWindowWidth, scaleFactor * kReelWindowHeight});
    window->setPosition(kReelWindowX, kReelWindowY);
    contentNode->addChild(window, kZReelWindow);
    slotPanel = SlotPanel::create(themeId);
    slotPanel->setPosition(window->getContentSize().width / 2, window->getContentSize().height / 2);
    window->addChildNode(slotPanel);

    if (engine::Sprite* bg = engine::Sprite::create(data + format("bg_%d_1.jpg", themeId))) {
        bg->setPosition(kCentreX, kCentreY);
        contentNode->addChild(bg, kZBackground);
    }
    const std::string framePath = data + format("bg_%d_2.png", themeId);
    // The frame picture is optional, so the file is looked for before it is loaded; the machine
    // then simply shows no frame above its reels.
    if (engine::FileUtils::shared().isFileExist(framePath))
        if (engine::Sprite* frame = engine::Sprite::create(framePath)) {
            frame->setPosition(kCentreX, kCentreY);
            contentNode->addChild(frame, kZFrame);
        }

    buildPayLineBadges(t);

    // Top bar.
    for (const SpriteSpec& spec : kTopBar)
        if (engine::Sprite* s = frameSprite(spec))
            contentNode->addChild(s, spec.z);
    if (KvNumberSprite* level = KvNumberSprite::create(kNumberTypeLevel, itoa(u.level), false)) {
        place(level, kLevelLabel);
        contentNode->addChild(level, kLevelLabel.z, kTagLevelNumber);
    }
    if (engine::Sprite* fill = engine::Sprite::createWithSpriteFrameName("expbar_s.png")) {
        engine::ProgressTimer* bar = engine::ProgressTimer::create(fill);
        bar->setType(engine::ProgressTimerType::Bar);
        // Midpoint x 0 together with a change rate of 1 across and 0 down makes the bar fill from
        // its left edge at full height: at 25 percent the left quarter shows.
        bar->setMidpoint({0, 0.5f});
        bar->setBarChangeRate({1, 0});
        bar->setAnchorPoint({0, 0.5f});
        bar->setPosition(kExpBarX, kExpBarY);
        bar->setPercentage(BetRules::expPercent(u));
        contentNode->addChild(bar, kExpBarZ, kTagExpBar);
    }
    gemLabel = KvNumberSprite::create(kNumberTypeWhite, toScoreString(u.gems), true);
    place(gemLabel, kGemLabel);
    contentNode->addChild(gemLabel, kGemLabel.z);

    if (u.dailyEvent > 0)
        buildSaleButton(true);
    // Scheduled even when no sale is running: a later sync can set dailyEvent, and the next tick
    // then builds the button.
    schedule(&GameScene::updateBonusTime, kSaleTickSeconds);

    for (const ButtonSpec& spec : kTopButtons)
        addButton(spec);
    // The gap counts both sides, hence the half. A total gap of 160 gives exactly 80 and still
    // leaves the button out.
    if (getScreenGap().width / 2 > kSettingMinHalfGap)
        addButton(kSettingButton);

    if (!jackpot)
        for (const ButtonSpec& spec : kControls)
            addButton(spec);

    if (addButton(kSpinButton))
        unlockControls(); // starts the spin button's idle animation
    // addButton has stored the button in doubleButton through the row's member pointer, so the
    // field can be used in this block. The button starts off, hidden and at scale 0.
    if (addButton(kDoubleButton)) {
        doubleButton->setEnable(false);
        doubleButton->setVisible(false);
        doubleButton->setScale(0);
    }

    coinLabel = KvNumberSprite::create(kNumberTypeWhite, toScoreString(u.coins), true);
    place(coinLabel, kCoinLabel);
    contentNode->addChild(coinLabel, kCoinLabel.z);
    fitCoinLabels();

    if (jackpot) {
        buildJackpotBar(t);
    } else {
        for (const SpriteSpec& spec : kBetBars)
            if (engine::Sprite* s = frameSprite(spec))
                contentNode->addChild(s, spec.z);
        lineLabel = KvNumberSprite::create(kNumberTypeWhite, itoa(lines), false);
        betLabel = KvNumberSprite::create(kNumberTypeWhite, itoa(bet), false);
        totalBetLabel = KvNumberSprite::create(kNumberTypeWhite, itoa(lines * bet), false);
        const std::pair<KvNumberSprite*, LabelSpec> labels[] = {
            {lineLabel, kLineLabel}, {betLabel, kBetLabel}, {totalBetLabel, kTotalBetLabel}};
        for (auto& [label, spec] : labels) {
            place(label, spec);
            contentNode->addChild(label, spec.z);
        }
    }
    if (engine::Sprite* s = frameSprite(kWinBar))
        contentNode->addChild(s, kWinBar.z);
    winLabel = KvNumberSprite::create(kNumberTypeYellow, "0", true);
    place(winLabel, kWinLabel);
    contentNode->addChild(winLabel, kWinLabel.z);
}

// Needs maxLines. A machine whose badge frame is not in the cache gets no badges at all, and the
// rest of the layout goes on.
void GameScene::buildPayLineBadges(const ThemePacket& t) {
    const std::string badgeFrame = format("payout_%d.png", themeId);
    if (!engine::SpriteFrameCache::shared().spriteFrameByName(badgeFrame))
        return;
    for (int j = 0; j < 30; ++j) {
        const bool left = j < 15;
        const float y = kBadgeTopY - kBadgeStep * float(j % 15);
        const int line = kBadgeLines[j];
        engine::Sprite* badge = engine::Sprite::createWithSpriteFrameName(badgeFrame);
        badge->setPosition(left ? kBadgeLeftX : kBadgeRightX, y);
        contentNode->addChild(badge, kZBadge);
        KvNumberSprite* number = KvNumberSprite::create("line_", itoa(line), false);
        if (number) {
            number->setPosition(badge->getContentSize().width / 2, badge->getContentSize().height / 2);
            badge->addChild(number);
        }
        if (line > t.themeLimitLine) {
            if (number)
                number->setVisible(false);
            badge->setColor(kGreyed);
        } else if (line > maxLines) {
            badge->setColor(kGreyed);
            if (number)
                number->setColor(kGreyed);
            if (engine::Sprite* lock = engine::Sprite::createWithSpriteFrameName("num_lock.png")) {
                lock->setPosition(left ? kLockLeftX : kLockRightX, y);
                contentNode->addChild(lock, kZBadge);
            }
        } else {
            badge->setColor(SlotSprite::getLineColor(line));
        }
    }
}

void GameScene::buildJackpotBar(const ThemePacket& t) {
    engine::Sprite* winner = nullptr;
    for (size_t i = 0; i < std::size(kJackpotBar); ++i)
        if (engine::Sprite* s = frameSprite(kJackpotBar[i])) {
            contentNode->addChild(s, kJackpotBar[i].z);
            if (i == kJackpotWinnerIndex)
                winner = s;
        }
    jackpotLabel = KvNumberSprite::create(kNumberTypeYellow, toScoreString(t.jackpotCoin), true);
    place(jackpotLabel, kJackpotLabel);
    contentNode->addChild(jackpotLabel, kJackpotLabel.z);
    if (engine::LabelBMFont* cost = engine::LabelBMFont::create(itoa(t.fixedCost), kFixedCostFont)) {
        place(cost, kFixedCostLabel);
        cost->setScale(kFixedCostScale);
        contentNode->addChild(cost, kFixedCostLabel.z);
    }
    // Without the panel there is nothing to hang the ticker on; the prize and cost labels made
    // above stay.
    if (!winner)
        return;
    // The ticker scrolls through a narrow window on the last-winner panel.
    ScissorSprite* window = ScissorSprite::create({scaleFactor * kTickerWidth, scaleFactor * kTickerHeight});
    window->setPosition(winner->getContentSize().width / 2, kTickerClipY);
    winner->addChild(window, kZTickerWindow);
    // The window is sized in screen points, while this holder keeps the design size of 260 x 46.
    // The ticker is its child, so changeRecentWinner can work in design points with the parent's
    // width.
    engine::Node* holder = engine::Node::create();
    holder->setContentSize({kTickerWidth, kTickerHeight});
    holder->setAnchorPoint({0.5f, 0.5f});
    holder->setPosition(window->getContentSize().width / 2, window->getContentSize().height / 2);
    window->addChildNode(holder);
    jackpotTicker = engine::LabelTTF::create("0", kTickerFont, kTickerFontSize);
    jackpotTicker->setAnchorPoint({1, 0.5f});
    holder->addChild(jackpotTicker, 0, kTagJackpotTicker);
    // Must come after the ticker is in the holder, because the first pass reads the parent's
    // width.
    changeRecentWinner();
}

// Finds the button by its tag and makes it if it is not there, then adds a new countdown label.
// Call it only while saleTimeLabel is null, as both callers do, or a second label would be laid
// over the first.
void GameScene::buildSaleButton(bool animate) {
    KvButtonSprite* sale = dynamic_cast<KvButtonSprite*>(contentNode->getChildByTag(kTagSaleButton));
    if (!sale) {
        sale = KvButtonSprite::createWithSpriteFrameName(this, "btn_sale_0.png",
                                                         &CommonLayer::menuActionEvent, kButtonTypeGrow);
        if (!sale)
            return;
        sale->setPosition(kSaleX, kSaleY);
        contentNode->addChild(sale, kZSale, kTagSaleButton);
        if (animate) {
            const char* frames[] = {"btn_sale_0.png", "btn_sale_1.png", "btn_sale_2.png", "btn_sale_3.png",
                                    "btn_sale_4.png"};
            sale->runAction(engine::Repeat::create(
                engine::Animate::create(frameAnimation(frames, std::size(frames), kSaleFrameSeconds)),
                kForeverRepeats));
        }
    }
    saleTimeLabel = KvNumberSprite::create("sale_", saleTime(user().dailyEvent), false);
    if (saleTimeLabel) {
        saleTimeLabel->setAnchorPoint({0, 0.5f});
        saleTimeLabel->setPosition(kSaleTimeX, kSaleTimeY);
        sale->addChild(saleTimeLabel);
    }
}

// ---- Displays ---------------------------------------------------------------------------------------

void GameScene::fitCoinLabels() {
    // The scale is worked out afresh from the content size each time, so a label returns to full
    // size when its number gets shorter. A coin number 200 wide is drawn at 142 / 200 = 0.71.
    for (auto [label, maxWidth] :
         {std::pair{coinLabel, kCoinLabelMaxWidth}, std::pair{gemLabel, kGemLabelMaxWidth}}) {
        if (!label)
            continue;
        const float width = label->getContentSize().width;
        label->setScale(width > maxWidth ? maxWidth / width : 1);
    }
}

void GameScene::visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld) {
    // The fit holds wherever the labels change, also on each step of a count-up, which the action
    // manager takes after every timer of the frame.
    fitCoinLabels();
    // Draws the children, so the fit has to be done by now to show in this same frame.
    CommonLayer::visit(renderer, parentToWorld);
}

void GameScene::refreshCoin() {
    const UserPacket& u = user();
    if (coinLabel)
        coinLabel->setString(toScoreString(u.coins));
    if (gemLabel)
        gemLabel->setString(toScoreString(u.gems));
    fitCoinLabels();
}

void GameScene::showBetAndLines() {
    if (lineLabel)
        lineLabel->setString(itoa(lines));
    if (betLabel)
        betLabel->setString(itoa(bet));
    // Widened before multiplying: 30 lines at a bet of 100000000 make 3000000000, which does not
    // fit an int.
    if (totalBetLabel)
        totalBetLabel->setString(lltoa((long long)lines * bet));
}

// Lines count from 1. Numbers outside the list, such as 0 or 31, give null, and so does a line
// whose picture did not load, so callers must test the result.
engine::Sprite* GameScene::getLineSprite(int line) const {
    return line >= 1 && size_t(line) <= lineSprites.size() ? lineSprites[size_t(line) - 1] : nullptr;
}

// ---- Lines and bets ---------------------------------------------------------------------------------

void GameScene::showSelectedLines() {
    // The win timer is stopped first so that it cannot run again over what is reset below. Symbols
    // then stop moving, and each overlay drops its actions and returns to its usual z order. With
    // lines at 9, overlays 1 to 9 show and the others are hidden.
    unschedule(&GameScene::winAnimationTimer);
    if (slotPanel)
        for (SlotSprite* symbol : slotPanel->getResultSprites())
            if (symbol->isAnimation())
                symbol->stopAnimation();
    for (size_t i = 0; i < lineSprites.size(); ++i)
        if (engine::Sprite* overlay = lineSprites[i]) {
            overlay->stopAllActions();
            contentNode->reorderChild(overlay, kZLineOverlay);
            overlay->setVisible(int(i) < lines);
        }
}

// Does nothing for a button that is off, at the allowed maximum, or on a jackpot machine, where
// totalBetLabel does not exist. The number changes before the displays are refreshed, since both
// refreshes read `lines`.
void GameScene::menuActionLinePlus(engine::Ref* button) {
    if (KvButtonSprite::pressedWhileOff(button) || lines >= maxLines || !totalBetLabel)
        return;
    ++lines;
    showBetAndLines();
    showSelectedLines();
}

void GameScene::menuActionLineMinus(engine::Ref* button) {
    if (KvButtonSprite::pressedWhileOff(button) || lines <= 1 || !totalBetLabel)
        return;
    --lines;
    showBetAndLines();
    showSelectedLines();
}

void GameScene::menuActionBetPlus(engine::Ref* button) {
    if (KvButtonSprite::pressedWhileOff(button) || !totalBetLabel)
        return;
    // A bet at the end of the table comes back unchanged, so this handler needs no limit of its
    // own.
    bet = BetRules::betPlus(betTable, bet);
    showBetAndLines();
}

void GameScene::menuActionBetMinus(engine::Ref* button) {
    if (KvButtonSprite::pressedWhileOff(button) || !totalBetLabel)
        return;
    bet = BetRules::betMinus(betTable, bet);
    showBetAndLines();
}

// Sets both numbers and spins at once, with no second press. The coins are read at the moment of
// the press, so the choice fits the current balance, and showBetAndLines copes with labels that do
// not exist.
void GameScene::menuActionBetMax(engine::Ref* button) {
    if (KvButtonSprite::pressedWhileOff(button))
        return;
    const BetRules::Choice choice = BetRules::betMax(betTable, maxLines, user().coins, isJackpotMachine());
    bet = choice.bet;
    lines = choice.lines;
    showBetAndLines();
    startSpin();
}

// ---- Menus ------------------------------------------------------------------------------------------

void GameScene::menuActionLobby(engine::Ref*) {
    leave(kToLobby);
}

// Has three outcomes: the request is dropped, kept for later, or carried out now. A kept request
// is a single value, so pressing again while waiting just replaces the destination.
void GameScene::leave(int to) {
    // The reply has won a bonus game, which opens once the reels have settled; leaving now would forfeit
    // it (the service keeps it waiting for a result that never comes). The player can leave once it is
    // played.
    if (bonusPending)
        return;
    // Until its reply is in, what a spin took and won is known only to the service, and a reply that
    // comes after the machine has gone is dropped: the session, and the lobby, would keep the account
    // as it was before the spin. The machine leaves as soon as the reply has been taken in.
    if (slotPanel && slotPanel->isSpinning() && !slotPanel->isResultReady()) {
        leaveAfterReply = to;
        return;
    }
    // Reels that are still turning do not hold the player back here, as long as the reply is in.
    leaveNow(to);
}

void GameScene::goMainScene() {
    if (engine::Scene* lobby = ScreenLinks::lobbyScene())
        engine::Director::shared().replaceScene(lobby);
}

// Two presses taken in within one frame (two fingers, or a frame held up), or a spin the coins cannot
// pay while the shop is open, would stack a second overlay of the kind over the first: one is enough.

void GameScene::menuActionPayout(engine::Ref*) {
    if (hasChildOfClass<PayoutLayer>())
        return;
    if (PayoutLayer* table = PayoutLayer::create(this))
        addChild(table);
}

void GameScene::menuActionSetting(engine::Ref*) {
    if (hasChildOfClass<SettingLayer>())
        return;
    if (engine::Node* settings = ScreenLinks::settingLayer())
        addChild(settings, kZOrderOverlay);
}

void GameScene::menuActionBuyCoins(engine::Ref*) {
    if (hasChildOfClass<ShopLayer>())
        return;
    if (engine::Node* shop = ScreenLinks::shopLayer(kShopTabCoins))
        addChild(shop, kZOrderOverlay);
}

void GameScene::menuActionBuyGems(engine::Ref*) {
    if (hasChildOfClass<ShopLayer>())
        return;
    if (engine::Node* shop = ScreenLinks::shopLayer(kShopTabGems))
        addChild(shop, kZOrderOverlay);
}

// ---- Timers -----------------------------------------------------------------------------------------

void GameScene::updateBonusTime(float) {
    if (!StaticVars::s_userPacket)
        return;
    // A reference into the session's account, so the countdown is kept there and not in this
    // scene.
    float& left = StaticVars::s_userPacket->dailyEvent;
    left -= 1;
    const int s = int(left);
    // A value of 1.5 falls to 0.5, which counts as 0 and ends the sale. Later ticks go on below
    // zero harmlessly for the display, until a sync sets a new time.
    if (s < 1) {
        contentNode->removeChildByTag(kTagSaleButton);
        // The label was a child of the removed button, so the pointer must not be used again. Null
        // also tells a later tick to build a new button.
        saleTimeLabel = nullptr;
        return;
    }
    if (saleTimeLabel)
        saleTimeLabel->setString(saleTime(left));
    else
        buildSaleButton(false);
}

void GameScene::onEnter() {
    CommonLayer::onEnter();
    const std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
    engine::AudioEngine::shared().playBackgroundMusic(data + format("bgm_%d.mp3", themeId), true);
    schedule(&GameScene::syncData, kSyncSeconds);
    engine::TextureCache::shared().removeUnusedTextures();
}

// Undoes what initGameScene and onEnter set up. The sprite frames are loaded in initGameScene and
// not in onEnter, so entering the same scene object again would not bring them back.
void GameScene::onExit() {
    const std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
    engine::SpriteFrameCache::shared().removeSpriteFramesFromFile(data + format("theme%d.plist", themeId));
    engine::TextureCache::shared().removeTextureForKey(data + format("theme%d.pvr.ccz", themeId));
    engine::AudioEngine::shared().stopBackgroundMusic(true);
    engine::AudioEngine::shared().stopAllEffects();
    unschedule(&GameScene::syncData);
    CommonLayer::onExit();
}

void GameScene::syncData(float) {
    const std::string url = GameConfig::current().gameServiceUrl + Payload::kPathSyncLobbyData;
    KvHttpClient::sharedInstance()->startAsyncLoad(
        engine::CallFuncO::create(this, &GameScene::onResponse_SyncData), nullptr, url,
        Payload::syncLobbyDataBody(user().userId), nullptr, kSyncTimeoutSeconds);
}

// A reply that is empty, is not a JSON object or reports a status other than 0 changes nothing;
// the values held stay until the next sync. The object test must come before getResultData and the
// member lookups, which work on an object.
void GameScene::onResponse_SyncData(KvURL* request) {
    if (!request || request->data.empty())
        return;
    // Copied to a string because Parse reads up to a terminating zero.
    const std::string body(request->text());
    rapidjson::Document doc;
    doc.Parse(body.c_str());
    if (doc.HasParseError() || !doc.IsObject())
        return;
    if (HttpUtil::getResultData(doc)->status != 0)
        return;
    // The numbers arrive as JSON text: "12" gives 12, while an absent key or a bare 12 gives 0.
    // The callers take over values above 0 only, so 0 means keeping what is held.
    auto textInt = [&](const char* key) -> long long {
        auto it = doc.FindMember(key);
        return it != doc.MemberEnd() && it->value.IsString() ? std::atoll(it->value.GetString()) : 0;
    };
    if (StaticVars::s_userPacket) {
        UserPacket& u = *StaticVars::s_userPacket;
        if (int n = int(textInt("message_count")); n > 0)
            u.msgCount = n;
        if (int n = int(textInt("bonus_date")); n > 0)
            u.bonusDate = float(n);
        if (int n = int(textInt("daily_event")); n > 0)
            u.dailyEvent = float(n);
    }
    auto jackpots = doc.FindMember("jackpot_packet");
    if (jackpots != doc.MemberEnd() && jackpots->value.IsArray())
        for (const auto& entry : jackpots->value.GetArray()) {
            // Malformed entries are skipped one by one, so the others in the list still count.
            if (!entry.IsObject())
                continue;
            auto id = entry.FindMember("theme_id");
            auto reward = entry.FindMember("theme_jackpot_reward");
            if (id == entry.MemberEnd() || reward == entry.MemberEnd() || !id->value.IsString() ||
                !reward->value.IsString())
                continue;
            // Updates the record of each machine the session knows, not just the one on screen.
            if (ThemePacket* machine = StaticVars::themeForMachine(std::atoi(id->value.GetString())))
                machine->jackpotCoin = std::atoll(reward->value.GetString());
        }
    // Placed after the loop so that it counts to the new amount. Ordinary machines have no
    // jackpotLabel and skip it.
    if (jackpotLabel && theme())
        jackpotLabel->setNumberWithAnimate(toScoreString(theme()->jackpotCoin));
}

// Runs one pass of the ticker and is called again by the last step of its own sequence. Each pass
// reads the record afresh; if the record is gone, it returns without a new sequence and the
// scrolling ends.
void GameScene::changeRecentWinner() {
    const ThemePacket* t = theme();
    if (!jackpotTicker || !t)
        return;
    char text[512];
    std::snprintf(
        text, sizeof text,
        "$%d TO SPIN!          Last Jackpot Prize : %s          Time elapsed from last Jackpot win : %s",
        t->fixedCost, t->jackpotLastPrize.c_str(), t->jackpotLastWinDay.c_str());
    // Set before measuring, since the width below is that of the new text. The buffer holds 511
    // characters, and longer text is cut.
    jackpotTicker->setString(text);
    const float width = jackpotTicker->getContentSize().width;
    const float parentWidth = jackpotTicker->getParent()->getContentSize().width;
    jackpotTicker->stopAllActions();
    // The anchor is the text's right end, so this puts its left end at the window's right edge,
    // and the move to 0 takes it fully out on the left. A text 1000 wide starts at 1260 and takes
    // 1000 / 50 = 20 seconds, as only its own width sets the time.
    jackpotTicker->setPosition(parentWidth + width, kTickerY);
    jackpotTicker->runAction(engine::Sequence::create({
        engine::MoveTo::create(width / kTickerPointsPerSecond, {0, kTickerY}),
        engine::CallFunc::create(this, &GameScene::changeRecentWinner),
    }));
}
