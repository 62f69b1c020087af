/*
 * Builds and runs the lobby. init lays out the gallery and the two bars from the tables below;
 * then a one-second clock drives the bonus and the sale, and a thirty-second sync refreshes
 * timers, messages and jackpots. Replies are stored in the shared account record or the machine
 * list first, and the labels are redrawn from there. goGameScene is the way into a machine and is
 * run again after a download, a bonus collection or a gift request it had to wait for.
 * giftInboxId, bonusState, m_collectRequest and m_machineAfterCollection carry that state between
 * callbacks.
 */
#include "scenes/MainScene.h"

#include "KvLib/KvButtonContainer.h"
#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvGameList.h"
#include "KvLib/KvHttpClient.h"
#include "KvLib/KvNumberSprite.h"
#include "KvLib/KvScrollView.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/IntervalActions.h"
#include "engine/LabelTTF.h"
#include "engine/Log.h"
#include "engine/ProgressTimer.h"
#include "engine/Random.h"
#include "engine/SpriteFrameCache.h"
#include "engine/UserDefault.h"
#include "engine/Values.h"
#include "overlays/SettingLayer.h"
#include "overlays/ShopLayer.h"
#include "overlays/SocialLayer.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "scenes/ProfilePicture.h"
#include "scenes/RulletLayer.h"
#include "scenes/ThemeData.h"
#include "slot/GameScene.h"
#include "ui/GalleryView.h"
#include "ui/ModalLayer.h"
#include "ui/ScissorSprite.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

using namespace engine;
using LobbyRules::BonusState;

namespace {

using Handler = void (MainScene::*)(Ref*);

constexpr const char* kLog = "MainScene";
constexpr const char* kWheelSheet = "rullet.plist";
constexpr const char* kLobbyMusic = "sounds/bgm_lobby.mp3";
constexpr const char* kBonusCoinSound = "sounds/bonus_coin.mp3";
constexpr const char* kTextFont = "Arial Rounded MT Bold";
constexpr const char* kBitmapFont = "Verdana-bold-30.fnt";

// z-orders on the content node, and of what goes on the lobby layer itself.
constexpr int kZBackground = 1;
constexpr int kZGameList = 2;
constexpr int kZClip = 3;
constexpr int kZBar = 6;
constexpr int kZBlind = 20;
constexpr int kZGiftText = 30;
constexpr int kZFlyingCoin = 100;
constexpr int kZOverlay = 10; // popups and overlays on the lobby layer
constexpr int kZWheel = 30;
// The wheel is looked up by this tag on the lobby layer itself, not on contentNode. Finding it
// there is how goGameScene and the bonus clock know that a collection is still being played.
constexpr int kTagBonusWheel = 3986;

// Timings.
constexpr float kBonusTickSeconds = 1.0f;
constexpr float kSyncSeconds = 30.0f;
constexpr int kSyncTimeout = 10;
constexpr int kRequestTimeout = 30;

// ---- Machines -----------------------------------------------------------------------------------

constexpr Vec2 kCentre{480, 320};
constexpr Vec2 kGameListPosition{900, 520};
constexpr float kClipWidth = 750;
constexpr Size kGallerySize{960, 450};
constexpr Vec2 kGalleryPosition{0, 115};
constexpr int kZItemJackpot = 2;
constexpr float kJackpotRaise = 12;
constexpr float kLockY = 110;
constexpr float kLockTextY = 36;
constexpr float kLockTextSize = 20;
constexpr const char* kLockFrame = "icon_lock.png";
constexpr const char* kUnlockFormat = "Unlocks at Lv %d";
constexpr const char* kComingSoonText = "More\nComing Soon";
// Has to agree with kHeadPrefixes, where type 3 picks entry 2, "t_jackpot". Machines of this type
// show an amount above their picture, have it refreshed by the sync and are withdrawn from the
// gallery while a gift is placed.
constexpr int kThemeTypeJackpot = 3;

// Head label of a machine by its type (1 to 5); other types have none.
constexpr std::array<const char*, 5> kHeadPrefixes = {"t_bonusgame", "t_scatter", "t_jackpot", "t_highroller",
                                                      "t_wild"};

// The arrows sit 10 points inside the window's edges, whatever margin the window leaves.
constexpr const char* kLeftArrow = "btn_lobby_left.png";
constexpr const char* kRightArrow = "btn_lobby_right.png";
constexpr float kArrowInset = 10;

// Download progress on a machine's picture.
constexpr int kTagDownloadBackground = 3988;
// Shared by the progress text and the failure message, so clearDownloadState removes whichever of
// the two is showing.
constexpr int kTagDownloadText = 3989;
constexpr const char* kDownloadBackground = "downloading_bg.png";
constexpr const char* kDownloadBarFrame = "downloading_bar.png";
constexpr const char* kDownloadingText = "Downloading...";
constexpr const char* kDownloadFailedText = "Download failed\nTap to try again";
constexpr float kDownloadTextScale = 0.5f;

// ---- Top bar (y 610) ------------------------------------------------------------------------------

struct ButtonRow {
    const char* frame;
    Vec2 position;
    int z;
    kButtonType type;
    Handler handler;
};

// Serves two tables that are read differently: kTopBarFrames names frames of a loaded sheet and
// has its anchors applied, while kLeaderImages names image files and only its positions and
// z-orders are read.
struct FrameRow {
    const char* frame;
    Vec2 position;
    int z;
    Vec2 anchor;
};
constexpr std::array<ButtonRow, 3> kTopBarButtons = {{
    {"btn_buy.png", {287, 610}, 6, kButtonTypeBounce, &MainScene::menuActionBuyCoins},
    {"btn_gem_plus.png", {788, 610}, 10, kButtonTypeBounce, &MainScene::menuActionBuyGems},
    {"btn_setting.png", {921, 610}, 6, kButtonTypeBounce, &MainScene::menuActionSetting},
}};

constexpr std::array<FrameRow, 4> kTopBarFrames = {{
    {"moneybar.png", {170, 610}, 5, {0.5f, 0.5f}},
    {"level_star.png", {370, 610}, 6, {0.5f, 0.5f}},
    {"expbar_bg.png", {370, 610}, 5, {0, 0.5f}},
    {"gem_bar.png", {724.5f, 610}, 5, {0.5f, 0.5f}},
}};

enum class Shown { Coins, Level, Exp, Gems };
// The anchor decides which way a number grows. Experience is anchored at its right edge, so with x
// 585 and a width of 180 it takes up 405 to 585 at most; gems are anchored at the left, from 686
// to 750 at most.
struct NumberRow {
    Shown value;
    Vec2 position;
    int z;
    kNumberType type;
    bool separators;
    Vec2 anchor;
    float maxWidth; // 0: any width
};
constexpr std::array<NumberRow, 4> kTopBarNumbers = {{
    {Shown::Coins, {245, 610}, 15, kNumberTypeWhite, true, {1, 0.5f}, 166},
    {Shown::Level, {370, 606}, 7, kNumberTypeLevel, false, {0.5f, 0.5f}, 0},
    {Shown::Exp, {585, 610}, 7, kNumberTypeWhite, true, {1, 0.5f}, 180},
    {Shown::Gems, {686, 610}, 7, kNumberTypeWhite, true, {0, 0.5f}, 64},
}};
// The same limits as in the Coins and Gems rows above. buildTopBar fits by the rows and
// refreshCoin by these two constants, so a change to one needs the other changed as well.
constexpr float kCoinWidth = 166;
constexpr float kGemWidth = 64;

constexpr const char* kExpBarFrame = "expbar.png";
// The same point, with the same left-middle anchor, as expbar_bg.png in kTopBarFrames, so that the
// fill and its ground start at one edge. Moving one means moving the other.
constexpr Vec2 kExpBarPosition{370, 610};
constexpr int kZExpBar = 5;

// ---- Bottom bar -------------------------------------------------------------------------------------

// In the order they are made: the social button with the inbox badge, then the sale button, the
// promotion popup and the player panel, then the other two, then the bonus button (buildBottomBar).
struct BottomRow {
    ButtonRow button;
    // The MainScene field that receives the finished button, which lets one helper fill three
    // different fields. The field is left as it was when the button cannot be made.
    RefPtr<KvButtonSprite> MainScene::*member;
};
// Entry 0 has to stay the social button: buildBottomBar makes it by its index before the rest,
// because the message badge and the player panel are added to it as children and do nothing
// without it.
constexpr std::array<BottomRow, 3> kBottomBarButtons = {{
    {{"btn_social.png", {160, 48.5f}, kZBar, kButtonTypeBounce, &MainScene::menuActionSocial},
     &MainScene::socialButton},
    {{"btn_leaderboard.png", {380, 52.5f}, kZBar, kButtonTypeBounce, &MainScene::menuActionLeaderBoard},
     &MainScene::leaderBoardButton},
    {{"btn_earn_coin.png", {576, 52.5f}, kZBar, kButtonTypeBounce, &MainScene::menuActionEarnCoin},
     &MainScene::earnCoinButton},
}};

// ---- Player panel on the social button -----------------------------------------------------------

constexpr Vec2 kBadgePosition{90, 90};
constexpr Vec2 kBadgeUp{90, 95};
// One way of the bob. Up and down together take 1 second, so kBadgeBobs repeats last about eleven
// and a half days, in practice as long as the lobby is open.
constexpr float kBadgeBobSeconds = 0.5f;
constexpr unsigned kBadgeBobs = 1000000;
constexpr int kZBadge = 2;
constexpr float kBadgeTextScale = 0.8f;
constexpr Color3B kBadgeTextWhite{255, 255, 255};
constexpr Color3B kBadgeTextGold{255, 216, 0};
constexpr const char* kBadgeFew = "socialmsg_bg1.png";  // 1 to 9 messages
constexpr const char* kBadgeMany = "socialmsg_bg2.png"; // 10 and more
constexpr Vec2 kPanelPicture{49, 53};
constexpr Vec2 kPanelName{120, 44};
constexpr const char* kGuestName = "Guest";
constexpr float kGuestNameSize = 30;
constexpr float kNameSizeBudget = 300; // font size x name length in bytes
constexpr float kNameRightMargin = 10; // the name keeps this far inside the button's right edge

// ---- Bonus and sale --------------------------------------------------------------------------------

constexpr Vec2 kBonusPosition{840, 57.5f};
constexpr const char* kBonusCountingFrame = "btn_specialbonus.png";
constexpr const char* kBonusCollectFrame = "btn_collect_bonus.png";
constexpr const char* kBonusTimePrefix = "time_";
constexpr Vec2 kBonusTimePosition{119.5f, 50};
// Sized by LobbyRules::kBonusBarCount. If that count grew without a new name here, the extra entry
// would be a null pointer handed to the sprite factory.
constexpr std::array<const char*, LobbyRules::kBonusBarCount> kBonusBarFrames = {
    "bonus_bar_left.png", "bonus_bar_center.png", "bonus_bar_center.png", "bonus_bar_center.png",
    "bonus_bar_right.png"};
constexpr float kBonusBarX = 23.5f;
// Puts the five bars at x 23.5, 71.5, 119.5, 167.5 and 215.5; the middle one stands right under
// the countdown, whose x is also 119.5.
constexpr float kBonusBarStep = 48;
constexpr float kBonusBarY = 10;
constexpr const char* kBonusNotification = "BONUS COINS available now to collect!";

constexpr const char* kFlyingCoinFrame = "money.png";
constexpr Vec2 kFlyingCoinFrom{800, 100};
constexpr Vec2 kFlyingCoinTo{44, 611};
constexpr float kFlyingCoinSeconds = 1;
constexpr float kFlyingCoinFadeSeconds = 0.3f;
constexpr float kFlyingCoinEndScale = 2;

constexpr Vec2 kSalePosition{154, 564};
constexpr const char* kSaleFrameFormat = "btn_sale_%d.png";
// The frames are numbered from 0, so the names run from btn_sale_0.png to btn_sale_4.png, and one
// loop lasts 5 x 0.2 = 1 second.
constexpr int kSaleFrames = 5;
constexpr float kSaleFrameSeconds = 0.2f;
constexpr unsigned kSaleLoops = 1000000;
constexpr const char* kSaleTimePrefix = "sale_";
constexpr Vec2 kSaleTimePosition{86, 24};

// ---- Gift of free spins ----------------------------------------------------------------------------

constexpr int kTagBlind = 3990;
constexpr int kTagGiftText = 3991;
constexpr const char* kBlindImage = "blind.png";
constexpr uint8_t kBlindOpacity = 220;
constexpr const char* kGiftText = "Choose a slot for free spins";
constexpr Vec2 kGiftTextPosition{480, 50};

// ---- Review and promotion ----------------------------------------------------------------------

constexpr const char* kReviewTitle = "Rate this game!";
constexpr const char* kNoReview = "no_review";
constexpr const char* kPromotionOkFrame = "btn_event_ok.png";
constexpr float kPromotionOkY = 64;
constexpr float kCloseInset = 20;
constexpr const char* kCloseFrame = "btn_close.png";

// ---- Leaderboard -------------------------------------------------------------------------------------

constexpr const char* kLeaderBackground = "leader_bg1.png";
constexpr Vec2 kLeaderBackgroundPosition{480, 290};
constexpr std::array<FrameRow, 2> kLeaderImages = {{
    {"leader_bg2.png", {385, 256}, 0, {0.5f, 0.5f}},
    {"leader_title.png", {385, 545}, 9, {0.5f, 0.5f}},
}};
constexpr Vec2 kLeaderClose{770, 545};
constexpr int kZLeaderClose = 10;
constexpr Size kLeaderListSize{730, 476};
constexpr Vec2 kLeaderListPosition{385, 256};
constexpr float kLeaderRowGap = 5;
constexpr Size kLeaderRowSize{730, 92};
constexpr Vec2 kRankPosition{51, 46};
constexpr int kMedalRanks = 3;
constexpr const char* kMedalFormat = "medal_%d.png";
constexpr const char* kRankPrefix = "leader_";
constexpr Vec2 kLeaderBarPosition{440, 46};
constexpr const char* kLeaderBarTop = "leader_bar1.png";
constexpr const char* kLeaderBarRest = "leader_bar2.png";
constexpr Vec2 kLeaderPicture{136, 46};
// Lifts the masked picture 4 points above the centre of its ring. changePicture applies the same
// lift, so a picture fetched for a leaderboard row lands where a cached one would have been.
constexpr Vec2 kMaskRaise{0, 4};
constexpr float kLeaderTextSize = 32;
constexpr Color3B kLeaderTextColour{50, 50, 50};
// This and kLeaderLevel are in the coordinates of the bar, not of the row, since both labels are
// children of the bar.
constexpr Vec2 kLeaderName{48, 48};
constexpr Vec2 kLeaderLevel{532, 48};
constexpr const char* kLeaderLevelFormat = "Lv. %d";

// ---- Earn-coins and connect popups ---------------------------------------------------------------------

constexpr const char* kEarnCoinBackground = "earncoin_bg.png";
constexpr Vec2 kEarnCoinClose{611, 499};
struct EarnCoinRow {
    const char* frame;
    float y;
    float yWithoutFreeCoins; // where it goes when the free-coin button is not offered
    Handler handler;
};
constexpr float kEarnCoinX = 305.5f;
// With the free-coin button the popup holds four buttons 106 points apart: 386, 280, 174 and
// kFreeCoinY at 68. Without it, three are spread 156 points apart: 386, 230 and 74. A changed
// height has to keep both columns even.
constexpr std::array<EarnCoinRow, 3> kEarnCoinButtons = {{
    {"btn_collect_gift.png", 386, 386, &MainScene::menuActionEarnCoin_gift},
    {"btn_facebook_connect.png", 280, 230, &MainScene::menuActionConnectFacebook},
    {"btn_buycoin.png", 174, 74, &MainScene::menuActionEarnCoin_buy},
}};
// Index of the connect button in kEarnCoinButtons. menuActionEarnCoin disables and greys that
// entry when the account already has a facebookId, so reordering the table means changing this
// number.
constexpr size_t kEarnCoinConnectRow = 1;
constexpr const char* kFreeCoinFrame = "btn_freecoin.png";
constexpr float kFreeCoinY = 68;
constexpr Color3B kGreyedOut{120, 120, 120};

constexpr int kTagConnectPopup = 3987;
constexpr const char* kConnectBackground = "connect_facebook.png";
constexpr Vec2 kConnectClose{724, 499};
constexpr const char* kConnectFrame = "btn_connect.png";
constexpr Vec2 kConnectButton{362, 60};

// Popups open with one pop-in on their background.
constexpr float kPopInFade = 0.3f;
struct PopStep {
    float seconds;
    float scale;
};
// From the scale of 0 that popIn sets, the popup overshoots to 1.1, dips to 0.95 and settles at 1,
// in 0.35 seconds altogether. The last step has to end at 1, since nothing sets the scale
// afterwards.
constexpr std::array<PopStep, 3> kPopIn = {{{0.15f, 1.1f}, {0.1f, 0.95f}, {0.1f, 1.0f}}};

constexpr int kZGameListOverlay = 100; // the cross-promotion list, on contentNode

// ---- Helpers ----------------------------------------------------------------------------------------

UserPacket* user() {
    // The pointer is borrowed from StaticVars and may be null. The methods ask for it afresh and
    // test it, and none of them keeps it in a field.
    return StaticVars::s_userPacket.get();
}
int userId() {
    // With no account, 0 goes out as the user id, so that payloads can be built without a null
    // check of their own.
    return user() ? user()->userId : 0;
}

void playEffect(const char* path) {
    if (StaticVars::s_isSoundOn)
        AudioEngine::shared().playEffect(path, false);
}

// Shrinks a node evenly to maxWidth and never enlarges it: 200 wide with a limit of 166 gives a
// scale of 0.83, while 100 wide gives 1. The scale is set outright, so a number that becomes
// shorter returns to full size. A maxWidth of 0 means no limit.
void fitWidth(Node* node, float maxWidth) {
    float width = node->getContentSize().width;
    node->setScale(maxWidth > 0 && width > maxWidth ? maxWidth / width : 1);
}

std::string dataPath(const std::string& name) {
    return FileUtils::shared().getWritablePath() + "data/" + name;
}

// Machine 7 is read from data/machine7.png under the writable path, so the pictures are files that
// have to be put there before the lobby is built. A missing one makes makeThemeItem return null.
std::string itemPicture(int themeId) {
    return dataPath("machine" + std::to_string(themeId) + ".png");
}

LabelTTF* textLabel(const std::string& text, float size) {
    return LabelTTF::create(text, kTextFont, size);
}

// The callers take a null result to mean that this one button is left out, and go on building the
// rest of the screen.
KvButtonSprite* frameButton(MainScene* lobby, const char* frame, Handler handler, kButtonType type) {
    return KvButtonSprite::createWithSpriteFrameName(lobby, frame, handler, type);
}

// Types count from 1 and the array from 0: type 1 gives "t_bonusgame" and type 5 "t_wild". Types 0
// and 6 give an empty string, on which makeThemeItem adds neither head nor jackpot amount.
const char* headPrefixFor(int themeType) {
    return themeType >= 1 && themeType <= int(kHeadPrefixes.size()) ? kHeadPrefixes[size_t(themeType - 1)]
                                                                    : "";
}

} // namespace

// ---- Creation -----------------------------------------------------------------------------------------

MainScene* MainScene::create() {
    return createLayer<MainScene>();
}

// When the lobby cannot be made, the caller still gets a scene, but an empty one.
Scene* MainScene::scene() {
    Scene* scene = Scene::create();
    if (MainScene* lobby = create())
        scene->addChild(lobby);
    return scene;
}

MainScene::MainScene() {
    SpriteFrameCache::shared().addSpriteFramesWithFile(kWheelSheet);
}

MainScene::~MainScene() = default;

bool MainScene::init() {
    if (!CommonLayer::init())
        return false;
    setTag(kTagLobbyLayer);
    // Has to exist before the build methods below, which add their buttons to it. The group is
    // switched off as one while a gift is placed or a machine waits for a bonus collection.
    buttons = KvButtonContainer::create();
    // -1 means that no gift is being placed; the tests elsewhere are "below 0" and "0 or more", so
    // 0 counts as a real inbox entry.
    giftInboxId = -1;
    // Machine ids count from 1, so machine n is entry n - 1, both here and in the calls to
    // ThemeData. Ids that arrive in replies are checked against the size of this list before they
    // are used as an index.
    themes = StaticVars::s_themePacket;

    if (Sprite* background = Sprite::create("lobby_bg.jpg")) {
        background->setPosition(kCentre);
        contentNode->addChild(background, kZBackground);
    }
    if (auto* gameList = KvButtonSprite::create(this, "moxbay_promo/btn_gamelist.png",
                                                &MainScene::showGameList, kButtonTypeShrink)) {
        gameList->setPosition(kGameListPosition);
        contentNode->addChild(gameList, kZGameList);
        buttons->addObject(gameList);
    }
    buildGallery();
    buildTopBar();
    buildBottomBar();

    schedule(&MainScene::updateBonusTime, kBonusTickSeconds);
    checkPromotion();
    return true;
}

// The gallery sits in a holder of the design size, and the holder in a clipping sprite, so
// pictures that slide beyond the window are cut off. The items are one per machine in id order,
// then the coming-soon picture; the arrows go on contentNode, outside the clip.
void MainScene::buildGallery() {
    ScissorSprite* clip = ScissorSprite::create({scaleFactor * kClipWidth, scaleFactor * designHeight});
    clip->setPosition(kCentre);
    contentNode->addChild(clip, kZClip);
    gallery = GalleryView::create(kGallerySize);
    gallery->setPosition(kGalleryPosition);
    Sprite* holder = Sprite::create();
    holder->setContentSize({designWidth, designHeight});
    holder->addChild(gallery);
    Size clipSize = clip->getContentSize();
    // Half of the clip's own size centres the holder in the window, whatever scaleFactor made that
    // size.
    holder->setPosition(clipSize.width / 2, clipSize.height / 2);
    clip->addChildNode(holder);

    // Called with the present number of machines before goGameScene or themeDownloadFinish reads
    // or writes a version.
    initThemeData(int(themes.size()));
    for (int themeId = 1; themeId <= int(themes.size()); ++themeId) {
        if (ThemeSprite* item = makeThemeItem(themeId))
            gallery->addTheme(item);
        else // the lobby artwork lacks this machine's picture: it cannot be shown or played
            log(kLog, LogLevel::Error, "no picture for machine %d", themeId);
    }
    if (ThemeSprite* soon = ThemeSprite::create(this, dataPath("machine_comingsoon.png"),
                                                static_cast<Handler>(nullptr), kButtonTypeDarken)) {
        Size size = soon->getContentSize();
        if (Sprite* lock = Sprite::createWithSpriteFrameName(kLockFrame)) {
            lock->setPosition(size.width / 2, kLockY);
            soon->addChild(lock);
        }
        soon->setEnable(false);
        // Besides marking the picture, this keeps endGiftState from enabling it when it happens to
        // stand in the middle of the gallery.
        soon->isLocked = true;
        if (LabelTTF* text = textLabel(kComingSoonText, kLockTextSize)) {
            text->setPosition(size.width / 2, kLockTextY);
            soon->addChild(text);
        }
        gallery->addTheme(soon);
    }
    int last = UserDefault::shared().getIntegerForKey(SettingsKeys::kTheme);
    // The setting holds a machine id, the gallery wants a position from 0: a saved 4 becomes 3. A
    // value below 1, as before the first machine was opened, starts at the first picture.
    gallery->setIndex(last >= 1 ? last - 1 : 0);

    float gap = getScreenGap().width;
    struct Arrow {
        const char* frame;
        Handler handler;
        bool left;
    };
    for (const Arrow& a : {Arrow{kLeftArrow, &MainScene::menuActionMoveThemeToLeft, true},
                           Arrow{kRightArrow, &MainScene::menuActionMoveThemeToRight, false}}) {
        KvButtonSprite* arrow = frameButton(this, a.frame, a.handler, kButtonTypeShrink);
        if (!arrow)
            continue;
        float w = arrow->getContentSize().width;
        // Half the gap lies on either side of the design area, so it is taken off on the left and
        // added on the right. With an arrow 60 wide and a gap of 40, the left centre is at 10 + 30
        // - 20 = 20 and the right one at designWidth - 20.
        float x = a.left ? kArrowInset + w / 2 - gap / 2 : designWidth - w / 2 - kArrowInset + gap / 2;
        arrow->setPosition(x, kCentre.y);
        // The arrows are deliberately absent from the buttons group: switching that group off for
        // a gift leaves them working, so the player can still leaf through the machines to choose
        // one.
        contentNode->addChild(arrow, kZBar);
    }
}

ThemeSprite* MainScene::makeThemeItem(int themeId) {
    const ThemePacket& t = *themes[size_t(themeId - 1)];
    ThemeSprite* item =
        ThemeSprite::create(this, itemPicture(themeId), &MainScene::menuActionGoGameScene, kButtonTypeDarken);
    if (!item)
        return nullptr;
    item->themeId = themeId;
    item->themeKind = t.themeType;
    Size size = item->getContentSize();

    item->headPrefix = headPrefixFor(t.themeType);
    if (!item->headPrefix.empty()) {
        if (t.themeType == kThemeTypeJackpot) {
            if (KvNumberSprite* jackpot =
                    KvNumberSprite::create("jp_", "$" + toScoreString(t.jackpotCoin), true)) {
                jackpot->setPosition(size.width / 2, size.height + kJackpotRaise);
                // The tag is how onResponse_SyncData finds this label again to write a new amount
                // into it.
                item->addChild(jackpot, kZItemJackpot, kTagJackpotLabel);
            }
        }
        if (Sprite* head = Sprite::createWithSpriteFrameName(item->headPrefix + "0.png")) {
            head->setPosition(size.width / 2, size.height + head->getContentSize().height / 2);
            item->addChild(head);
            item->headSprite = head;
        }
    }

    // Decided once, while the item is built. A player of level 4 finds a machine with open level 5
    // locked and labelled "Unlocks at Lv 5"; at level 5 it is open. Without an account the level
    // counts as 0, which locks any machine with an open level above 0.
    int level = user() ? user()->level : 0;
    if (level < t.themeOpenLevel) {
        if (Sprite* lock = Sprite::createWithSpriteFrameName(kLockFrame)) {
            lock->setPosition(size.width / 2, kLockY);
            item->addChild(lock);
        }
        item->setEnable(false);
        item->isLocked = true;
        char text[64];
        std::snprintf(text, sizeof text, kUnlockFormat, t.themeOpenLevel);
        if (LabelTTF* label = textLabel(text, kLockTextSize)) {
            label->setPosition(size.width / 2, kLockTextY);
            item->addChild(label);
        }
    }
    return item;
}

void MainScene::buildTopBar() {
    for (const ButtonRow& row : kTopBarButtons) {
        KvButtonSprite* button = frameButton(this, row.frame, row.handler, row.type);
        if (!button)
            continue;
        button->setPosition(row.position);
        contentNode->addChild(button, row.z);
        buttons->addObject(button);
        // Recognised by its handler instead of its row number, so the table can be reordered
        // freely.
        if (row.handler == &MainScene::menuActionSetting)
            settingButton = button;
    }
    for (const FrameRow& row : kTopBarFrames) {
        if (Sprite* sprite = Sprite::createWithSpriteFrameName(row.frame)) {
            sprite->setAnchorPoint(row.anchor);
            sprite->setPosition(row.position);
            contentNode->addChild(sprite, row.z);
        }
    }

    // A copy used only while building. With no account the default values are shown, so the bar is
    // complete either way.
    const UserFields account = user() ? UserFields(*user()) : UserFields();
    for (const NumberRow& row : kTopBarNumbers) {
        std::string text;
        switch (row.value) {
        case Shown::Coins:
            text = toScoreString(std::max(account.coins, 0));
            break;
        case Shown::Level:
            text = std::to_string(account.level);
            break;
        case Shown::Exp:
            text = toScoreString(account.exp);
            break;
        case Shown::Gems:
            text = toScoreString(account.gems);
            break;
        }
        KvNumberSprite* number = KvNumberSprite::create(row.type, text, row.separators);
        if (!number)
            continue;
        number->setAnchorPoint(row.anchor);
        number->setPosition(row.value == Shown::Coins ? Vec2(layoutFactor * row.position.x, row.position.y)
                                                      : row.position);
        fitWidth(number, row.maxWidth);
        contentNode->addChild(number, row.z);
        // Only these two labels are kept, because refreshCoin rewrites only coins and gems. The
        // level and the experience stay as they were built until the next lobby is made.
        if (row.value == Shown::Coins)
            coinLabel = number;
        else if (row.value == Shown::Gems)
            gemLabel = number;
    }

    if (Sprite* fill = Sprite::createWithSpriteFrameName(kExpBarFrame)) {
        ProgressTimer* bar = ProgressTimer::create(fill);
        bar->setType(ProgressTimerType::Bar);
        // A midpoint at the left edge and a change rate on x alone make the bar grow from left to
        // right at its full height.
        bar->setMidpoint({0, 0.5f});
        bar->setBarChangeRate({1, 0});
        bar->setAnchorPoint({0, 0.5f});
        bar->setPosition(kExpBarPosition);
        // A level without a span of experience (max not above min) shows an empty bar rather than a
        // division by zero.
        int span = account.maxExp - account.minExp;
        // The share of the current level: with minExp 1000, maxExp 3000 and exp 1500 it is 500 x
        // 100 / 2000 = 25 percent. The difference becomes a float before it is multiplied, so a
        // large one cannot overflow an int. The clamp below covers an exp outside its own level's
        // span.
        float percent = span > 0 ? float(account.exp - account.minExp) * 100 / float(span) : 0;
        bar->setPercentage(std::clamp(percent, 0.0f, 100.0f));
        contentNode->addChild(bar, kZExpBar, kTagExpBar);
    }
}

void MainScene::buildBottomBar() {
    auto addButton = [this](const BottomRow& row) {
        KvButtonSprite* button = frameButton(this, row.button.frame, row.button.handler, row.button.type);
        if (!button)
            return;
        button->setPosition(row.button.position);
        contentNode->addChild(button, row.button.z);
        buttons->addObject(button);
        this->*row.member = button;
    };
    addButton(kBottomBarButtons[0]);
    showMessageBadge(true);

    if (user() && user()->dailyEvent > 0) {
        // The button has to come first, since addSaleCountdown looks it up by its tag. A sale
        // already running when the lobby is built gets the animated button; one that starts later
        // is made by updateBonusTime without the animation.
        buildSaleButton(true);
        addSaleCountdown();
        if (LobbyRules::saleOpensByItself(Random::shared().next()))
            if (auto* sale = dynamic_cast<KvButtonSprite*>(contentNode->getChildByTag(kTagSaleButton)))
                sale->forceAction();
    }
    if (PromotionPacket* promotion = StaticVars::s_promotionPacket.get()) {
        if (LobbyRules::promotionOpens(promotion->openProbability, Random::shared().next())) {
            // showPromotion gives up on a picture that is not in the cache, so loading it has to
            // come before.
            if (!promotion->picture.empty())
                loadEventImage(promotion->picture);
            showPromotion();
        }
    }
    buildPlayerPanel();
    for (size_t i = 1; i < kBottomBarButtons.size(); ++i)
        addButton(kBottomBarButtons[i]);
    buildBonusButton();
}

// A cached picture is masked and shown at once. Otherwise an empty sprite marks the place, and
// fetchPicture hands it over as the node that changePicture will replace. A GIF gets the empty
// sprite too but is not fetched, and a cached file that does not load is fetched again.
void MainScene::buildPlayerPanel() {
    if (!socialButton || !user())
        return;
    const UserPacket& account = *user();
    if (!account.facebookPic.empty()) {
        const std::string& url = account.facebookPic;
        bool gif = ProfilePicture::isGif(url);
        Sprite* picture = !gif && ProfilePicture::isCached(url)
                              ? Sprite::create(ProfilePicture::cachedPicturePath(url))
                              : nullptr;
        Sprite* mask = picture ? Sprite::createWithSpriteFrameName(ProfilePicture::kMaskFrame) : nullptr;
        if (picture && mask) {
            picture->setPosition(kPanelPicture);
            mask->setPosition(kPanelPicture);
            if (Sprite* masked = maskedSpriteWithSprite(picture, mask)) {
                masked->setScale(ProfilePicture::kMaskedScale);
                socialButton->addChild(masked);
            }
        } else {
            Sprite* placeholder = Sprite::create();
            placeholder->setPosition(kPanelPicture);
            socialButton->addChild(placeholder);
            if (!gif)
                fetchPicture(url, placeholder);
        }
    }
    // The name is fitted by its length in bytes; a very long one still gets a readable size.
    std::string name = account.facebookName.empty() ? kGuestName : account.facebookName;
    // Whole-number division: 10 bytes give size 30, 16 bytes 18, and 301 bytes would give 0, which
    // max raises to 1. Bytes are counted, not letters, so a name in a script that needs several
    // bytes per letter comes out smaller. The empty name is dealt with first, which also keeps 0
    // out of the divisor.
    float size = account.facebookName.empty()
                     ? kGuestNameSize
                     : float(std::max(int(kNameSizeBudget) / int(account.facebookName.size()), 1));
    if (LabelTTF* label = textLabel(name, size)) {
        label->setAnchorPoint({0, 0.5f});
        label->setPosition(kPanelName);
        // Sized by its length alone, a name of wide letters would run on under the leaderboard button.
        fitWidth(label, socialButton->getContentSize().width - kPanelName.x - kNameRightMargin);
        socialButton->addChild(label);
    }
}

// ---- Stage -----------------------------------------------------------------------------------------

void MainScene::onEnter() {
    CommonLayer::onEnter();
    AudioEngine::shared().playBackgroundMusic(kLobbyMusic, true);
    UserDefault& settings = UserDefault::shared();
    if (LobbyRules::reviewPromptDue(settings.getIntegerForKey(SettingsKeys::kPlayCount),
                                    settings.getBoolForKey(SettingsKeys::kDidReview),
                                    [] { return Random::shared().next(); }))
        getReviewAlertMessage();
    // Paired with the unschedule in onExit, so the sync runs only while the lobby is on stage. The
    // bonus clock is separate and starts in init.
    schedule(&MainScene::syncData, kSyncSeconds);
}

void MainScene::onExit() {
    // The group is null from here on, which is why methods that may run after the build test
    // buttons before using it.
    buttons = nullptr;
    AudioEngine::shared().stopBackgroundMusic(true);
    AudioEngine::shared().stopAllEffects();
    unschedule(&MainScene::syncData);
    CommonLayer::onExit();
}

// Shows the account's coins and gems at once, without animation. Each label is fitted again after
// its text changes, since a longer number may need a smaller scale and a shorter one gets its full
// size back.
void MainScene::refreshCoin() {
    if (!user())
        return;
    if (coinLabel) {
        coinLabel->setString(toScoreString(user()->coins));
        fitWidth(coinLabel, kCoinWidth);
    }
    if (gemLabel) {
        gemLabel->setString(toScoreString(user()->gems));
        fitWidth(gemLabel, kGemWidth);
    }
}

// ---- Machines ----------------------------------------------------------------------------------------

void MainScene::menuActionMoveThemeToLeft(Ref*) {
    if (gallery)
        gallery->moveToLeft();
}

void MainScene::menuActionMoveThemeToRight(Ref*) {
    if (gallery)
        gallery->moveToRight();
}

// Opens the machine in the middle of the gallery, whichever picture sent the press. The picture
// and the gallery are disabled first, so that a second tap cannot start the same machine or
// download twice; a failed download and a refused gift enable them again.
void MainScene::menuActionGoGameScene(Ref* sender) {
    if (auto* picture = dynamic_cast<KvButtonSprite*>(sender))
        picture->setEnable(false);
    gallery->setEnable(false);
    ThemeSprite* centre = gallery->getCenter();
    if (centre && centre->themeId > 0) {
        goGameScene(centre->themeId);
        return;
    }
    // Nothing in the middle to open: the gallery stays usable.
    gallery->setEnable(true);
    if (auto* picture = dynamic_cast<ThemeSprite*>(sender); picture && !picture->isLocked)
        picture->setEnable(true);
}

// Searches by id because a position in the gallery is not reliably themeId - 1: a machine without
// a picture is skipped when the gallery is built, and jackpot machines are taken out during a
// gift. Null is a normal answer, and the callers go on without a picture.
ThemeSprite* MainScene::themeItem(int themeId) const {
    if (!gallery)
        return nullptr;
    for (ThemeSprite* item : gallery->getThemes())
        if (item && item->themeId == themeId)
            return item;
    // A jackpot machine taken out of the gallery while a gift is placed is still the machine whose
    // download may end meanwhile.
    for (const auto& hidden : m_giftHiddenThemes)
        if (hidden.second && hidden.second->themeId == themeId)
            return hidden.second.get();
    return nullptr;
}

// Runs its checks from the start on each call: the machine exists, its files are current, no gift
// is being placed and no collection is under way. Whatever it waits for calls it again at the end,
// so a condition that changed meanwhile is noticed.
void MainScene::goGameScene(int themeId) {
    ThemePacket* theme =
        themeId >= 1 && themeId <= int(themes.size()) ? themes[size_t(themeId - 1)].get() : nullptr;
    if (!theme) {
        log(kLog, LogLevel::Error, "machine %d is not in the lobby", themeId);
        if (gallery)
            gallery->setEnable(true);
        return;
    }
    // A recorded version 2 against themeVersion 3 starts a download; equal or newer goes on.
    // themeDownloadFinish comes back here once the record is up to date.
    if (getThemeVersion(themeId - 1) < theme->themeVersion) {
        startDownload(themeItem(themeId), themeId);
        return;
    }
    if (giftInboxId < 0) {
        if (m_collectRequest || getChildByTag(kTagBonusWheel)) {
            // The reply is dropped once the lobby has gone: the service would have paid the bonus and
            // restarted its timer, and the session would still show neither. The machine opens after it,
            // and after the bonus wheel (a download can end while it turns), once the wheel is closed.
            m_machineAfterCollection = themeId;
            if (buttons)
                buttons->setEnable(false);
            return;
        }
        // Saved before the scene changes, so that buildGallery finds this machine and the next
        // lobby opens on it.
        UserDefault::shared().setIntegerForKey(SettingsKeys::kTheme, themeId);
        UserDefault::shared().flush();
        if (Scene* machine = GameScene::scene(themeId)) {
            Director::shared().replaceScene(machine);
            m_leaving = true;
        }
        return;
    }
    // With a gift pending the service is asked first. giftInboxId keeps its value until the
    // answer: onResponse_AllowGift either clears it and comes back to goGameScene, or ends the
    // gift state.
    startIndicator();
    HttpUtil::SharedUtil()->requestData(CallFuncO::create(this, &MainScene::onResponse_AllowGift),
                                        Payload::allowGift(userId(), giftInboxId, themeId),
                                        kRequestAllowGift);
}

// A machine without a picture in the gallery is downloaded just the same; item and bar are then
// null and no progress is shown.
void MainScene::startDownload(ThemeSprite* item, int themeId) {
    const ThemePacket& theme = *themes[size_t(themeId - 1)];
    ProgressTimer* bar = nullptr;
    if (item) {
        // A retry starts on a picture that still carries the last failure's message and ground,
        // which would otherwise lie under the new ones.
        clearDownloadState(item);
        Size size = item->getContentSize();
        Vec2 middle{size.width / 2, size.height / 2};
        if (Sprite* background = Sprite::createWithSpriteFrameName(kDownloadBackground)) {
            background->setPosition(middle);
            item->addChild(background, 0, kTagDownloadBackground);
        }
        if (Sprite* fill = Sprite::createWithSpriteFrameName(kDownloadBarFrame)) {
            bar = ProgressTimer::create(fill);
            bar->setType(ProgressTimerType::Bar);
            bar->setMidpoint({0, 0.5f});
            bar->setBarChangeRate({1, 0});
            bar->setPercentage(0);
            bar->setPosition(middle);
            item->addChild(bar, 0, kTagDownloadBar);
        }
        if (LabelBMFont* text = LabelBMFont::create(kDownloadingText, kBitmapFont)) {
            text->setScale(kDownloadTextScale);
            text->setPosition(middle);
            item->addChild(text, 0, kTagDownloadText);
        }
    }
    if (socialButton)
        socialButton->setEnable(false);
    // The machine id travels with the request as its user object, and both handlers read it back
    // from there. They therefore do not depend on which machine is in the middle when the download
    // ends.
    KvHttpClient::sharedInstance()->startAsyncDownloadAndUnzip(
        CallFuncO::create(this, &MainScene::themeDownloadFinish), theme.themeUrl, Integer::create(themeId),
        theme.themeChecksum, bar, CallFuncO::create(this, &MainScene::themeDownloadFailed));
}

void MainScene::clearDownloadState(ThemeSprite* item) {
    if (!item)
        return;
    // Loops on each tag until nothing is found, because getChildByTag hands back one node at a
    // time.
    for (int tag : {kTagDownloadBackground, kTagDownloadBar, kTagDownloadText})
        while (Node* node = item->getChildByTag(tag))
            item->removeChild(node, true);
}

void MainScene::themeDownloadFinish(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    auto* id = download ? dynamic_cast<Integer*>(download->userObject.get()) : nullptr;
    if (!id)
        return;
    int themeId = id->getValue();
    if (themeId < 1 || themeId > int(themes.size()))
        return;
    // Has to be recorded before goGameScene is called below, which compares the same two numbers
    // again and would start the download anew on an old record.
    setThemeVersion(themeId - 1, themes[size_t(themeId - 1)]->themeVersion);
    clearDownloadState(themeItem(themeId));
    if (getThemeVersion(themeId - 1) < themes[size_t(themeId - 1)]->themeVersion) {
        // The record could not keep the version (it has no entry for this machine): open the
        // machine anyway rather than download it again and again.
        log(kLog, LogLevel::Warn, "machine %d: its version cannot be recorded", themeId);
        // Brings the wanted version down to the recorded one so that the comparison in goGameScene
        // passes: with 0 on record and 3 wanted, 3 becomes 0, and 0 is not below 0.
        themes[size_t(themeId - 1)]->themeVersion = getThemeVersion(themeId - 1);
    }
    goGameScene(themeId);
}

void MainScene::themeDownloadFailed(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    auto* id = download ? dynamic_cast<Integer*>(download->userObject.get()) : nullptr;
    int themeId = id ? id->getValue() : 0;
    log(kLog, LogLevel::Warn, "machine %d: download failed (%d)", themeId,
        download ? int(download->downloadError) : -1);
    ThemeSprite* item = themeItem(themeId);
    if (item) {
        // The bar gives way to the message, on the bar's dark ground so it reads on any picture.
        for (int tag : {kTagDownloadBar, kTagDownloadText})
            while (Node* node = item->getChildByTag(tag))
                item->removeChild(node, true);
        Size size = item->getContentSize();
        if (LabelBMFont* text =
                LabelBMFont::create(kDownloadFailedText, kBitmapFont, 0, TextAlignment::Center)) {
            text->setScale(kDownloadTextScale);
            text->setPosition(size.width / 2, size.height / 2);
            item->addChild(text, 0, kTagDownloadText);
        }
        // The tap that the message asks for takes the ordinary route: the recorded version is
        // still the old one, so goGameScene starts the download again, and startDownload clears
        // this message.
        item->setEnable(true);
    }
    if (gallery)
        gallery->setEnable(true);
    // During a gift the social button stays off like the rest of its group; endGiftState turns the
    // whole group on again.
    if (socialButton && giftInboxId < 0)
        socialButton->setEnable(true);
}

void MainScene::initThemeData(int count) {
    ThemeData::initThemeData(count);
}

int MainScene::getThemeVersion(int index) {
    return ThemeData::getThemeVersion(index);
}

void MainScene::setThemeVersion(int index, int version) {
    ThemeData::setThemeVersion(index, version);
}

// ---- Bonus ---------------------------------------------------------------------------------------------

void MainScene::buildBonusButton() {
    float bonusDate = user() ? user()->bonusDate : 0;
    bonusState = LobbyRules::initialBonusState(bonusDate);
    bool counting = bonusState == BonusState::CountingDown;
    KvButtonSprite* button = frameButton(this, counting ? kBonusCountingFrame : kBonusCollectFrame,
                                         &MainScene::menuActionCollectBonus, kButtonTypeBounce);
    if (!button)
        return;
    button->setPosition(kBonusPosition);
    button->setTag(counting ? kTagBonusCountingDown : kTagBonusCollectable);
    contentNode->addChild(button, kZBar);
    buttons->addObject(button);
    bonusButton = button;
    // A bonus that is already due needs neither a countdown nor a reminder, so the collectable
    // button is finished at this point.
    if (counting) {
        button->setEnable(false);
        showBonusCountdown();
        scheduleBonusNotification();
    }
}

// Rebuilds the button's face from nothing. Removing the children first means that a call after a
// collection does not leave an old set of bars and digits under the new one, and bonusTimeLabel is
// replaced along with them.
void MainScene::showBonusCountdown() {
    if (!bonusButton || !user())
        return;
    bonusButton->removeAllChildren();
    bonusTimeLabel =
        KvNumberSprite::create(kBonusTimePrefix, LobbyRules::formatCountdown(user()->bonusDate), false);
    if (bonusTimeLabel) {
        bonusTimeLabel->setPosition(kBonusTimePosition);
        bonusButton->addChild(bonusTimeLabel);
    }
    for (int i = 0; i < LobbyRules::kBonusBarCount; ++i) {
        Sprite* bar = Sprite::createWithSpriteFrameName(kBonusBarFrames[size_t(i)]);
        if (!bar)
            continue;
        bar->setPosition(kBonusBarX + kBonusBarStep * float(i), kBonusBarY);
        // With a collectCount of 3, bars 0, 1 and 2 are bright and bars 3 and 4 are dimmed.
        if (!LobbyRules::isBonusBarFull(i, user()->collectCount))
            bar->setOpacity(LobbyRules::kDimBarOpacity);
        bonusButton->addChild(bar);
    }
}

void MainScene::scheduleBonusNotification() {
    if (!user() || !UserDefault::shared().getBoolForKey(SettingsKeys::kIsNotificationOn))
        return;
    // Clearing first leaves a single reminder standing however often this runs. It clears all of
    // the application's local notifications, so a reminder of another kind set earlier would go as
    // well.
    VelLibController::sharedController()->cancelAllLocalNotifications();
    VelLibController::sharedController()->addLocalNotification(kBonusNotification, user()->bonusDate);
}

// The order of a tick matters: first a collection whose exchange was cancelled is given back, then
// the bonus clock advances, then the sale clock. tickBonus and tickSale change the account's own
// timers, so calling either from a second place would make time run twice as fast.
void MainScene::updateBonusTime() {
    UserPacket* account = user();
    if (!account)
        return;
    if (bonusState == BonusState::Collecting && !m_collectRequest && !getChildByTag(kTagBonusWheel)) {
        // The collection's exchange was cancelled (an overlay closed): its reply never comes, nor does
        // the end of its busy indicator.
        stopIndicator();
        bonusState = LobbyRules::finishCollect(false);
        // While a gift is placed the button stays disabled although its state is Collectable;
        // endGiftState enables it from that state later.
        if (bonusButton)
            bonusButton->setEnable(giftInboxId < 0);
        openMachineAfterCollection();
    }
    // From a bonusDate of 2, the first tick shows 00:00:01, the second reaches 0 and shows nothing
    // new, and the third makes the button collectable.
    LobbyRules::BonusTick bonus = LobbyRules::tickBonus(account->bonusDate, bonusState);
    if (bonus.showCountdown && bonusTimeLabel)
        bonusTimeLabel->setString(LobbyRules::formatCountdown(account->bonusDate));
    if (bonus.becomesCollectable && bonusButton) {
        bonusButton->removeAllChildren();
        // The label was among the children just removed. Clearing the pointer keeps later ticks
        // from writing to a label that is off the screen.
        bonusTimeLabel = nullptr;
        bonusButton->setSpriteFrame(kBonusCollectFrame);
        bonusButton->setEnable(giftInboxId < 0);
    }

    Node* sale = contentNode->getChildByTag(kTagSaleButton);
    switch (LobbyRules::tickSale(account->dailyEvent, saleTimeLabel != nullptr)) {
    case LobbyRules::SaleTick::Remove:
        // There may be no button to remove, for instance when no sale has run since the lobby was
        // built. One that exists leaves the group before it leaves its parent, so the group does
        // not go on switching a button that is gone.
        if (sale) {
            if (buttons)
                buttons->removeObject(sale);
            sale->removeFromParentAndCleanup(true);
        }
        saleTimeLabel = nullptr;
        break;
    case LobbyRules::SaleTick::Show:
        // Used without a null check: tickSale was told through its second argument whether the
        // countdown exists, and Show is its answer only for one that does.
        saleTimeLabel->setString(LobbyRules::formatCountdown(account->dailyEvent));
        break;
    case LobbyRules::SaleTick::Create:
        // The button can be there without its countdown, when the number sprite could not be made.
        // Then only the countdown is tried again.
        if (!sale)
            buildSaleButton(false);
        addSaleCountdown();
        break;
    }
}

void MainScene::buildSaleButton(bool animated) {
    char frame[32];
    std::snprintf(frame, sizeof frame, kSaleFrameFormat, 0);
    KvButtonSprite* sale = frameButton(this, frame, &MainScene::menuActionEvent, kButtonTypeGrow);
    if (!sale)
        return;
    sale->setPosition(kSalePosition);
    contentNode->addChild(sale, kZBar, kTagSaleButton);
    if (buttons)
        buttons->addObject(sale);
    if (giftInboxId >= 0) // made while the player chooses a machine for a gift: as disabled as the rest
        sale->setEnable(false);
    if (!animated)
        return;
    // Frames that the cache lacks are left out and just shorten the loop; with none at all the
    // button keeps its first face and stands still.
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < kSaleFrames; ++i) {
        std::snprintf(frame, sizeof frame, kSaleFrameFormat, i);
        if (SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName(frame))
            frames.push_back(f);
    }
    if (!frames.empty())
        sale->runAction(
            Repeat::create(Animate::create(Animation::create(frames, kSaleFrameSeconds)), kSaleLoops));
}

// The countdown becomes a child of the button and disappears with it, after which updateBonusTime
// resets saleTimeLabel. If the number sprite cannot be made, the field stays null and the next
// tick tries again.
void MainScene::addSaleCountdown() {
    auto* sale = contentNode->getChildByTag(kTagSaleButton);
    if (!sale || !user())
        return;
    saleTimeLabel =
        KvNumberSprite::create(kSaleTimePrefix, LobbyRules::formatCountdown(user()->dailyEvent), false);
    if (!saleTimeLabel)
        return;
    saleTimeLabel->setAnchorPoint({0, 0.5f});
    saleTimeLabel->setPosition(kSaleTimePosition);
    sale->addChild(saleTimeLabel);
}

void MainScene::menuActionCollectBonus(Ref*) {
    UserPacket* account = user();
    // A finger on the bonus lifted in the frame a machine was opened: the lobby goes at the end of the
    // frame, and the collection's reply with it.
    if (!account || m_leaving || !LobbyRules::beginCollect(account->bonusDate, bonusState))
        return;
    if (bonusButton)
        bonusButton->setEnable(false);
    // At a collectCount of 5 the wheel opens and no request leaves from here. The state stays
    // Collecting meanwhile; if the wheel goes and no request is out, the next tick of
    // updateBonusTime gives the bonus back.
    if (LobbyRules::collectsWithWheel(account->collectCount)) {
        if (RulletLayer* wheel = RulletLayer::create(this)) {
            addChild(wheel, kZWheel, kTagBonusWheel);
            return;
        }
        log(kLog, LogLevel::Error, "the bonus wheel cannot be shown");
        // beginCollect has already moved the state to Collecting, so it is taken back at once and
        // the player can press again.
        bonusState = LobbyRules::finishCollect(false);
        if (bonusButton)
            bonusButton->setEnable(true);
        return;
    }
    requestCollectBonus(LobbyRules::kBonusCoins);
}

void MainScene::requestCollectBonus(int coins) {
    startIndicator();
    CallFuncO* handler = CallFuncO::create(this, &MainScene::onResponse_CollectBonus);
    // Noted before the request leaves, so that goGameScene and the bonus clock see a collection
    // under way from its first moment. While this is set, a machine the player picks is put off
    // until the reply.
    m_collectRequest = handler;
    HttpUtil::SharedUtil()->requestData(handler, Payload::resetBonusTime(userId(), coins),
                                        kRequestResetBonusTime);
}

void MainScene::onResponse_CollectBonus(ResponseData* response) {
    // Cleared before anything else, since openMachineAfterCollection at the end leads to
    // goGameScene, which would put the machine off once more if the request still seemed to be
    // out.
    m_collectRequest = nullptr;
    stopIndicator();
    bool ok = isResponseOK(response);
    bonusState = LobbyRules::finishCollect(ok);
    if (!ok) {
        // The player can try again: the button is collectable once more.
        if (bonusButton)
            bonusButton->setEnable(giftInboxId < 0);
        releaseResponseData(response);
        openMachineAfterCollection();
        return;
    }
    playEffect(kBonusCoinSound);
    if (Sprite* coin = Sprite::createWithSpriteFrameName(kFlyingCoinFrame)) {
        coin->setPosition(kFlyingCoinFrom);
        contentNode->addChild(coin, kZFlyingCoin);
        // The coin flies for 1 second, then fades and doubles in size together for 0.3 seconds,
        // and the last step hides it.
        coin->runAction(Sequence::create({
            MoveTo::create(kFlyingCoinSeconds, kFlyingCoinTo),
            Spawn::create({FadeOut::create(kFlyingCoinFadeSeconds),
                           ScaleTo::create(kFlyingCoinFadeSeconds, kFlyingCoinEndScale)}),
            CallFuncN::create(this, &CommonLayer::setVisibleFalse),
        }));
    }
    // Has to come before the steps below: the reminder reads the new bonusDate from the account,
    // the label the new coins, and showBonusCountdown the new collectCount.
    StaticVars::setUserPacket(response->packet->user.get());
    scheduleBonusNotification();
    if (coinLabel && user())
        coinLabel->setNumberWithAnimate(toScoreString(user()->coins));
    if (bonusButton) {
        bonusButton->setSpriteFrame(kBonusCountingFrame);
        bonusButton->setTag(kTagBonusCountingDown);
        bonusButton->setEnable(false);
        showBonusCountdown();
    }
    // Released once the last value has been read from it and before a waiting machine may replace
    // the scene.
    releaseResponseData(response);
    openMachineAfterCollection();
}

// With a request still out nothing is done here, because its reply opens the waiting machine. The
// wheel has to be off the layer before this is called, or goGameScene would still find its tag and
// put the machine off again.
void MainScene::wheelClosed() {
    if (!m_collectRequest)
        openMachineAfterCollection();
}

void MainScene::openMachineAfterCollection() {
    const int themeId = m_machineAfterCollection;
    // Cleared before it is used: goGameScene may put the same machine off again and write its id
    // here, and clearing afterwards would lose that. 0 means that no machine is waiting.
    m_machineAfterCollection = 0;
    if (themeId > 0)
        goGameScene(themeId);
}

// ---- Gift of free spins ----------------------------------------------------------------------------

void MainScene::onGiftAllowed(int inboxId) {
    // Puts the lobby into the state of choosing a machine for a gift; endGiftState undoes these
    // steps. Buttons made or enabled in the meantime have to look at giftInboxId themselves, as
    // the sale and bonus buttons do.
    if (buttons)
        buttons->setEnable(false);
    // Free spins cannot be spent on jackpot machines.
    if (gallery) {
        // Runs backwards so that a removal does not shift the positions still to be visited, and
        // puts each find at the front of the list. With jackpot machines at 2 and 5, 5 is taken
        // first and 2 placed before it. endGiftState then inserts 2 and after it 5, so both return
        // to their old positions.
        for (int i = int(gallery->getThemeCount()) - 1; i >= 0; --i) {
            ThemeSprite* item = gallery->getThemeAtIndex(i);
            if (item && item->themeKind == kThemeTypeJackpot) {
                // The list takes its reference before the gallery gives the item up, so the
                // picture outlives its removal.
                m_giftHiddenThemes.emplace(m_giftHiddenThemes.begin(), i, item);
                gallery->removeThemeAtIndex(i);
            }
        }
    }
    giftInboxId = inboxId;
    // A gift allowed while another is still being placed finds the blind and the text already
    // there, and only giftInboxId changes.
    if (!contentNode->getChildByTag(kTagBlind)) {
        if (Sprite* blind = Sprite::create(kBlindImage)) {
            blind->setPosition(kCentre);
            blind->setOpacity(kBlindOpacity);
            contentNode->addChild(blind, kZBlind, kTagBlind);
        }
    }
    // The inbox can be reached through the gift button of the earn-coins popup, which would
    // otherwise stay in front of the gallery the player now has to choose from.
    removeChildByTag(kTagEarnCoinPopup, true);
    if (!contentNode->getChildByTag(kTagGiftText)) {
        if (LabelBMFont* text = LabelBMFont::create(kGiftText, kBitmapFont)) {
            text->setPosition(kGiftTextPosition);
            contentNode->addChild(text, kZGiftText, kTagGiftText);
        }
    }
}

void MainScene::onResponse_AllowGift(ResponseData* response) {
    stopIndicator();
    int machine = 0;
    if (isResponseOK(response)) {
        if (response->packet->user)
            StaticVars::setUserPacket(response->packet->user.get());
        // The machine to open is the one the reply names, as the third part of its message:
        // "a?b?7" gives machine 7. Fewer parts or text that is no number leave 0, which fails the
        // range check below and counts as a refusal.
        std::vector<std::string> parts = split(response->packet->result->message, '?');
        if (parts.size() >= 3)
            machine = std::atoi(parts[2].c_str());
    }
    releaseResponseData(response);
    if (machine >= 1 && machine <= int(themes.size())) {
        // Cleared before goGameScene, which would otherwise take the gift for still pending and
        // send the same request again.
        giftInboxId = -1;
        goGameScene(machine);
        return;
    }
    // Not redeemed: the gift stays in the inbox, so the lobby goes back to normal and the player can
    // redeem it again from there.
    endGiftState();
}

void MainScene::endGiftState() {
    giftInboxId = -1;
    contentNode->removeChildByTag(kTagBlind, true);
    contentNode->removeChildByTag(kTagGiftText, true);
    if (buttons)
        buttons->setEnable(true);
    // Comes after the group was switched on, because that also enabled a bonus button that is
    // counting down or collecting. Here it is set back to what its state allows.
    if (bonusButton)
        bonusButton->setEnable(bonusState == BonusState::Collectable);
    if (gallery) {
        // The jackpot machines come back to their places, around the machine in the middle.
        if (!m_giftHiddenThemes.empty()) {
            // Held as a pointer, not as a position, because the insertions move it: a middle
            // machine at 2 stands at 3 once a jackpot machine is back at 1. The search below then
            // gives the gallery its new position.
            RefPtr<ThemeSprite> centre = gallery->getCenter();
            for (auto& [index, item] : m_giftHiddenThemes)
                gallery->insertThemeAtIndex(index, item.get());
            m_giftHiddenThemes.clear();
            auto& items = gallery->getThemes();
            if (auto at = std::find(items.begin(), items.end(), centre); centre && at != items.end())
                gallery->setIndex(int(at - items.begin()));
            gallery->didScrollEnded();
        }
        gallery->setEnable(true);
        // The machine chosen for the gift was disabled by menuActionGoGameScene when it was
        // pressed. Only the picture in the middle is enabled, and a locked one stays off.
        for (ThemeSprite* item : gallery->getThemes())
            if (item && item == gallery->getCenter() && !item->isLocked)
                item->setEnable(true);
    }
}

// ---- Review ------------------------------------------------------------------------------------------

void MainScene::getReviewAlertMessage() {
    VelLibController* host = VelLibController::sharedController();
    // The service supplies the words of the prompt, so nothing is shown until the text has arrived
    // in showReviewAlert.
    KvHttpClient::sharedInstance()->startAsyncLoad(
        CallFuncO::create(this, &MainScene::showReviewAlert), nullptr,
        GameConfig::current().gameServiceUrl + Payload::kPathGetReview,
        Payload::getReviewBody(host->getDeviceLanguage(), host->getBundleID(), userId()), nullptr,
        kRequestTimeout);
}

void MainScene::showReviewAlert(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    if (!download)
        return;
    std::string text(download->text());
    if (text.empty() || text == kNoReview)
        return;
    // Only OK has a handler. After "Later", or when the service sent no text, kDidReview stays
    // unset and a later visit to the lobby may ask again.
    VelLibController::sharedController()->showAlert(
        kReviewTitle, text, "OK", CallFunc::create(this, &MainScene::goReview), "Later", nullptr);
}

void MainScene::goReview() {
    getReviewReward();
    // Written to storage before the player is sent out of the application, which may not be
    // resumed. Once it is set, reviewPromptDue no longer holds.
    UserDefault::shared().setBoolForKey(SettingsKeys::kDidReview, true);
    UserDefault::shared().flush();
    VelLibController* host = VelLibController::sharedController();
    host->openURL(host->getReviewURL(), false);
}

void MainScene::getReviewReward() {
    startIndicator();
    VelLibController* host = VelLibController::sharedController();
    HttpUtil::SharedUtil()->requestData(
        CallFuncO::create(this, &MainScene::onResponse_GetReviewReward),
        Payload::setRewardFromGame(userId(), Payload::kRewardKindReview, host->getAppVersion(),
                                   host->getDeviceLanguage(), host->getBundleID()),
        kRequestSetRewardFromGame);
}

void MainScene::onResponse_GetReviewReward(ResponseData* response) {
    stopIndicator();
    if (isResponseOK(response)) {
        StaticVars::setUserPacket(response->packet->user.get());
        refreshCoin();
    }
    releaseResponseData(response);
}

// ---- Promotion -----------------------------------------------------------------------------------------

void MainScene::showPromotion() {
    PromotionPacket* promotion = StaticVars::s_promotionPacket.get();
    if (!promotion || promotion->picture.empty() || !ProfilePicture::isCached(promotion->picture))
        return;
    ModalLayer* popup = ModalLayer::create();
    // Loaded before the popup is attached to the lobby, so a cached file that is no readable
    // picture ends here without leaving an empty modal layer on the screen.
    Sprite* picture = popup ? Sprite::create(ProfilePicture::cachedPicturePath(promotion->picture)) : nullptr;
    if (!picture)
        return;
    picture->setPosition(kCentre);
    popup->contentNode->addChild(picture);
    Size size = picture->getContentSize();
    if (auto* close = KvButtonSprite::createWithSpriteFrameName(
            popup, kCloseFrame, &ModalLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(size.width - kCloseInset, size.height - kCloseInset);
        picture->addChild(close);
    }
    if (KvButtonSprite* ok =
            frameButton(this, kPromotionOkFrame, &MainScene::menuActionPromotionOK, kButtonTypeBounce)) {
        ok->setPosition(size.width / 2, kPromotionOkY);
        picture->addChild(ok);
    }
    addChild(popup, kZOverlay);
}

void MainScene::menuActionPromotionOK(Ref*) {
    PromotionPacket* promotion = StaticVars::s_promotionPacket.get();
    if (!promotion)
        return;
    // The choice is reported first and the store is opened by the callback. moveToStore does not
    // look at what the report brought.
    KvHttpClient::sharedInstance()->startAsyncLoad(
        CallFuncO::create(this, &MainScene::moveToStore), nullptr,
        GameConfig::current().promotionServiceUrl + Payload::kPathSetPromotionGame,
        Payload::setPromotionGameBody(VelLibController::sharedController()->getDeviceID(),
                                      promotion->promotionGameId),
        nullptr, kRequestTimeout);
}

void MainScene::moveToStore(Ref*) {
    // Read again instead of being carried along, since the packet may have gone while the report
    // was on its way.
    if (PromotionPacket* promotion = StaticVars::s_promotionPacket.get())
        VelLibController::sharedController()->openURL(promotion->url, false);
}

// ---- Sync --------------------------------------------------------------------------------------------

void MainScene::syncData() {
    KvHttpClient::sharedInstance()->startAsyncLoad(
        CallFuncO::create(this, &MainScene::onResponse_SyncData), nullptr,
        GameConfig::current().gameServiceUrl + Payload::kPathSyncLobbyData,
        Payload::syncLobbyDataBody(userId()), nullptr, kSyncTimeout);
}

// Works on the plain body of a download, not on a ResponseData. Nothing is changed until the body
// has parsed as an object and its status is 0; any other reply is dropped silently and the next
// sync, 30 seconds later, tries again.
void MainScene::onResponse_SyncData(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    if (!download || download->text().empty() || !user())
        return;
    // This overload of Parse reads up to a terminating zero, which the copy's c_str() supplies.
    const std::string body(download->text());
    rapidjson::Document doc;
    doc.Parse(body.c_str());
    if (doc.HasParseError() || !doc.IsObject())
        return;
    auto result = doc.FindMember("result_packet");
    if (result == doc.MemberEnd() || !result->value.IsObject())
        return;
    auto status = result->value.FindMember("status");
    if (status == result->value.MemberEnd() || !status->value.IsInt() || status->value.GetInt() != 0)
        return;

    // A number the service sends as text; 0 when the member is missing or of another kind.
    auto textNumber = [&doc](const char* key) -> long long {
        auto it = doc.FindMember(key);
        return it != doc.MemberEnd() && it->value.IsString() ? std::atoll(it->value.GetString()) : 0;
    };
    // textNumber gives 0 for a missing member as well, so a 0 cannot be told from no answer. The
    // three values are therefore taken only when positive, and otherwise the account keeps what it
    // has.
    if (int messages = int(textNumber("message_count")); messages > 0) {
        user()->msgCount = messages;
        refreshMessageCount();
    }
    // Both timers are written straight into the account, and the next tick of updateBonusTime
    // counts on from there, so no label is touched here. A sale that starts this way gets its
    // button from the Create answer of tickSale.
    if (long long bonusDate = textNumber("bonus_date"); bonusDate > 0)
        user()->bonusDate = float(bonusDate);
    if (long long dailyEvent = textNumber("daily_event"); dailyEvent > 0)
        user()->dailyEvent = float(dailyEvent);

    auto jackpots = doc.FindMember("jackpot_packet");
    if (jackpots == doc.MemberEnd() || !jackpots->value.IsArray())
        return;
    for (const auto& entry : jackpots->value.GetArray()) {
        if (!entry.IsObject())
            continue;
        auto id = entry.FindMember("theme_id");
        auto reward = entry.FindMember("theme_jackpot_reward");
        if (id == entry.MemberEnd() || reward == entry.MemberEnd() || !id->value.IsString() ||
            !reward->value.IsString())
            continue;
        // An entry that cannot be used is skipped on its own and the others still count. Text that
        // is no number becomes 0 and fails the range check.
        int themeId = std::atoi(id->value.GetString());
        if (themeId < 1 || themeId > int(themes.size()))
            continue;
        themes[size_t(themeId - 1)]->jackpotCoin = std::atoll(reward->value.GetString());
    }
    if (!gallery)
        return;
    // Labels are written from the amounts just stored. A jackpot machine withdrawn for a gift is
    // not in this list: its amount is kept in themes, and its label catches up with a later sync.
    for (ThemeSprite* item : gallery->getThemes()) {
        if (!item || item->themeKind != kThemeTypeJackpot || item->themeId < 1 ||
            item->themeId > int(themes.size()))
            continue;
        if (auto* label = dynamic_cast<KvNumberSprite*>(item->getChildByTag(kTagJackpotLabel)))
            label->setString("$" + toScoreString(themes[size_t(item->themeId - 1)]->jackpotCoin));
    }
}

// ---- Leaderboard ---------------------------------------------------------------------------------------

void MainScene::popIn(Node* background) {
    background->setScale(0);
    std::vector<FiniteTimeAction*> steps;
    for (const PopStep& s : kPopIn)
        steps.push_back(ScaleTo::create(s.seconds, s.scale));
    background->runAction(Spawn::create({FadeIn::create(kPopInFade), Sequence::create(steps)}));
}

void MainScene::menuActionLeaderBoard(Ref*) {
    // A second press taken in with the first (two taps in one frame) would stack a second popup, which
    // the replies and the close, going by the tag, would mistake for the first.
    if (getChildByTag(kTagLeaderBoardPopup))
        return;
    ModalLayer* popup = ModalLayer::create();
    Sprite* background = popup ? Sprite::create(kLeaderBackground) : nullptr;
    if (!background)
        return;
    popup->setTag(kTagLeaderBoardPopup);
    background->setPosition(kLeaderBackgroundPosition);
    popup->contentNode->addChild(background);
    for (const FrameRow& row : kLeaderImages) {
        if (Sprite* image = Sprite::create(row.frame)) {
            image->setPosition(row.position);
            background->addChild(image, row.z);
        }
    }
    // Goes to the lobby's closeLeaderBoard and not to the popup's own close, because the list
    // pointer has to be cleared and the requests cancelled along with it.
    if (KvButtonSprite* close =
            frameButton(this, kCloseFrame, &MainScene::closeLeaderBoard, kButtonTypeBounce)) {
        close->setPosition(kLeaderClose);
        background->addChild(close, kZLeaderClose);
    }
    leaderBoardList = KvScrollView::create(
        scaleFactor, {layoutFactor * kLeaderListSize.width, layoutFactor * kLeaderListSize.height},
        kLeaderRowGap);
    if (leaderBoardList) {
        leaderBoardList->setPosition(layoutFactor * kLeaderListPosition.x,
                                     layoutFactor * kLeaderListPosition.y);
        background->addChild(leaderBoardList);
    }
    addChild(popup, kZOverlay);
    popIn(background);

    // This is the popup's indicator, not the lobby's, so onResponse_LeaderBoard has to find the
    // popup by its tag to stop it.
    popup->startIndicator();
    HttpUtil::SharedUtil()->requestData(CallFuncO::create(this, &MainScene::onResponse_LeaderBoard),
                                        Payload::getLeaderBoard(), kRequestGetLeaderBoard);
}

void MainScene::onResponse_LeaderBoard(ResponseData* response) {
    auto* popup = dynamic_cast<CommonLayer*>(getChildByTag(kTagLeaderBoardPopup));
    if (popup)
        popup->stopIndicator();
    // A reply for a popup that has been closed fills nothing and fetches nothing.
    if (!popup || !leaderBoardList || !isResponseOK(response)) {
        releaseResponseData(response);
        return;
    }
    int rank = 0;
    for (const RefPtr<LeaderPacket>& leader : response->packet->leaders) {
        // The rank is the place in the reply, counted from 1, so leaders who are level with each
        // other still get different ranks. Ranks 1 to 3 show medal_1.png to medal_3.png, rank 4
        // and below a number.
        ++rank;
        Sprite* row = Sprite::create();
        row->setContentSize(kLeaderRowSize);

        Node* mark = nullptr;
        if (rank <= kMedalRanks) {
            char frame[32];
            std::snprintf(frame, sizeof frame, kMedalFormat, rank);
            mark = Sprite::createWithSpriteFrameName(frame);
        } else {
            mark = KvNumberSprite::create(kRankPrefix, std::to_string(rank), false);
        }
        if (mark) {
            mark->setPosition(kRankPosition);
            row->addChild(mark);
        }
        if (Sprite* bar = Sprite::create(rank <= kMedalRanks ? kLeaderBarTop : kLeaderBarRest)) {
            bar->setPosition(kLeaderBarPosition);
            row->addChild(bar);
            if (LabelTTF* name = textLabel(leader->name, kLeaderTextSize)) {
                name->setColor(kLeaderTextColour);
                name->setAnchorPoint({0, 0.5f});
                name->setPosition(kLeaderName);
                bar->addChild(name);
            }
            char level[32];
            std::snprintf(level, sizeof level, kLeaderLevelFormat, leader->level);
            if (LabelTTF* text = textLabel(level, kLeaderTextSize)) {
                text->setColor(kLeaderTextColour);
                text->setAnchorPoint({1, 0.5f});
                text->setPosition(kLeaderLevel);
                bar->addChild(text);
            }
        }

        const std::string& url = leader->facebookPic;
        bool gif = ProfilePicture::isGif(url);
        // A cached file that does not load (a fetch that brought something else than a picture) is
        // fetched again like a missing one, instead of leaving an empty ring for good.
        Sprite* picture = !url.empty() && !gif && ProfilePicture::isCached(url)
                              ? Sprite::create(ProfilePicture::cachedPicturePath(url))
                              : nullptr;
        // Without an address the row gets the no-picture frame for good. A cached picture is
        // masked under its ring at once. In the remaining case the same frame serves as a
        // placeholder that changePicture replaces later, except for a GIF, which is not fetched
        // and keeps it.
        if (url.empty()) {
            if (Sprite* none = Sprite::createWithSpriteFrameName(ProfilePicture::kNoPictureFrame)) {
                none->setPosition(kLeaderPicture);
                row->addChild(none, 1);
            }
        } else if (picture) {
            if (Sprite* ring = Sprite::createWithSpriteFrameName(ProfilePicture::kRingFrame)) {
                ring->setPosition(kLeaderPicture);
                row->addChild(ring, 1);
            }
            Sprite* mask = Sprite::createWithSpriteFrameName(ProfilePicture::kMaskFrame);
            if (mask) {
                picture->setPosition(kLeaderPicture + kMaskRaise);
                mask->setPosition(kLeaderPicture + kMaskRaise);
                if (Sprite* masked = maskedSpriteWithSprite(picture, mask)) {
                    masked->setScale(ProfilePicture::kMaskedScale);
                    // The z-orders, ring 1 and picture 2, are repeated in changePicture, so rows
                    // completed later look like these.
                    row->addChild(masked, 2);
                }
            }
        } else if (Sprite* placeholder = Sprite::createWithSpriteFrameName(ProfilePicture::kNoPictureFrame)) {
            placeholder->setPosition(kLeaderPicture);
            row->addChild(placeholder, 2);
            if (!gif)
                fetchPicture(url, placeholder);
        }
        leaderBoardList->addChildNode(row);
    }
    releaseResponseData(response);
}

// The list pointer is cleared with the popup that held the list; a late reply takes the null for a
// closed leaderboard. The cancellation reaches beyond the leaderboard's own requests, which is why
// exchangesCancelled has to follow it.
void MainScene::closeLeaderBoard(Ref*) {
    removeChildByTag(kTagLeaderBoardPopup, true);
    leaderBoardList = nullptr;
    KvHttpClient::sharedInstance()->cancelAllAsyncLoad();
    exchangesCancelled();
}

void MainScene::exchangesCancelled() {
    // Cancelling stops every pending exchange of the game's client, not only the pictures: what was
    // waiting on one must not wait for ever. The indicator only ever waits for such exchanges (the
    // pictures, the bonus, the sale popup's request ...).
    m_pendingPictures = 0;
    m_collectRequest = nullptr; // its reply is never delivered now, though the handler goes only later
    stopIndicator();
    // A wheel still on the screen keeps the collection going, so the bonus is given back only when
    // there is none. As elsewhere, the button stays disabled during a gift.
    if (bonusState == BonusState::Collecting && !getChildByTag(kTagBonusWheel)) {
        bonusState = LobbyRules::finishCollect(false);
        if (bonusButton)
            bonusButton->setEnable(giftInboxId < 0);
    }
    openMachineAfterCollection();
}

// ---- Profile pictures ----------------------------------------------------------------------------------

Sprite* MainScene::maskedSpriteWithSprite(Sprite* picture, Sprite* mask) {
    return ProfilePicture::maskedSpriteWithSprite(picture, mask);
}

// One indicator serves any number of fetches, and m_pendingPictures counts those still out: with
// three pictures missing it reaches 3, and the indicator stops when the third has ended. The
// placeholder travels as the user object, which tells changePicture what to replace.
void MainScene::fetchPicture(const std::string& url, Node* placeholder) {
    ++m_pendingPictures;
    startIndicator();
    KvHttpClient::sharedInstance()->startAsyncLoad(CallFuncO::create(this, &MainScene::changePicture),
                                                   nullptr, url, "", placeholder,
                                                   ProfilePicture::kFetchTimeout);
}

void MainScene::pictureFetchEnded() {
    // exchangesCancelled sets the count to 0, and a callback that still arrived after that would
    // take it to -1. The next two fetches would then bring it only to 1, and the indicator would
    // stop while one of them was still out.
    if (m_pendingPictures > 0)
        --m_pendingPictures;
    if (m_pendingPictures == 0)
        stopIndicator();
}

void MainScene::changePicture(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    if (!download)
        return;
    std::string_view body = download->text();
    // The body goes into the cache first and the sprite is made from that file, so the next lobby
    // or leaderboard finds it there. If no sprite can be made from it, the placeholder stays.
    if (!body.empty() && ProfilePicture::writeCachedPicture(download->fileName,
                                                            std::vector<uint8_t>(body.begin(), body.end()))) {
        auto* placeholder = dynamic_cast<Node*>(download->userObject.get());
        std::string path =
            FileUtils::shared().getWritablePath() + ProfilePicture::kCacheFolder + download->fileName;
        Sprite* picture = placeholder ? Sprite::create(path) : nullptr;
        Sprite* mask = picture ? Sprite::createWithSpriteFrameName(ProfilePicture::kMaskFrame) : nullptr;
        if (picture && mask) {
            picture->setPosition(placeholder->getPosition() + kMaskRaise);
            mask->setPosition(placeholder->getPosition() + kMaskRaise);
            // The parent is fetched before the placeholder is removed, which cuts that link. A
            // placeholder that no longer has a parent gets no picture, but the file stays in the
            // cache for the next time.
            if (Node* parent = placeholder->getParent()) {
                if (Sprite* ring = Sprite::createWithSpriteFrameName(ProfilePicture::kRingFrame)) {
                    ring->setPosition(placeholder->getPosition());
                    parent->addChild(ring, 1);
                }
                placeholder->removeFromParentAndCleanup(true);
                if (Sprite* masked = maskedSpriteWithSprite(picture, mask)) {
                    masked->setScale(ProfilePicture::kMaskedScale);
                    parent->addChild(masked, 2);
                }
            }
        }
    }
    // Whatever the fetch brought, it has ended: the indicator turns only while fetches are out.
    pictureFetchEnded();
}

// ---- Player panel ----------------------------------------------------------------------------------

void MainScene::showMessageBadge(bool atCreation) {
    // Builds the badge and also refreshes it. A refresh reuses the sprite and changes only its
    // frame and number. When the first message arrives after the lobby was built, the refresh
    // makes the badge itself, with a gold number and without the bobbing.
    if (!socialButton || !user())
        return;
    int count = user()->msgCount;
    if (count < 1) {
        if (messageBadge && messageBadge->getParent())
            messageBadge->removeFromParentAndCleanup(true);
        // Both pointers are cleared together because the number is a child of the badge. The next
        // message then builds a new pair.
        messageBadge = nullptr;
        messageCountLabel = nullptr;
        return;
    }
    const char* frame = count > 9 ? kBadgeMany : kBadgeFew;
    if (!messageBadge) {
        messageBadge = Sprite::createWithSpriteFrameName(frame);
        if (!messageBadge)
            return;
        socialButton->addChild(messageBadge, kZBadge);
    } else {
        messageBadge->setDisplayFrameWithName(frame);
    }
    messageBadge->setPosition(kBadgePosition);
    if (!messageCountLabel) {
        messageCountLabel = LabelBMFont::create(std::to_string(count), kBitmapFont);
        if (!messageCountLabel)
            return;
        messageCountLabel->setScale(kBadgeTextScale);
        messageCountLabel->setColor(atCreation ? kBadgeTextWhite : kBadgeTextGold);
        messageBadge->addChild(messageCountLabel);
    } else {
        messageCountLabel->setString(std::to_string(count));
    }
    // Centred anew on each call, since the frames for few and for many messages may differ in
    // size.
    Size badge = messageBadge->getContentSize();
    messageCountLabel->setPosition(badge.width / 2, badge.height / 2);
    if (atCreation)
        messageBadge->runAction(
            Repeat::create(Sequence::create({MoveTo::create(kBadgeBobSeconds, kBadgeUp),
                                             MoveTo::create(kBadgeBobSeconds, kBadgePosition)}),
                           kBadgeBobs));
}

void MainScene::refreshMessageCount() {
    showMessageBadge(false);
}

// ---- Menus -----------------------------------------------------------------------------------------------

void MainScene::menuActionEarnCoin(Ref*) {
    // A second press taken in with the first (two taps in one frame) would stack a second popup, which
    // the screens its buttons open, closing the popup by its tag, would leave over them.
    if (getChildByTag(kTagEarnCoinPopup))
        return;
    ModalLayer* popup = ModalLayer::create();
    Sprite* background = popup ? Sprite::create(kEarnCoinBackground) : nullptr;
    if (!background)
        return;
    popup->setTag(kTagEarnCoinPopup);
    background->setPosition(kCentre);
    popup->contentNode->addChild(background);
    // Closed by the ModalLayer itself, unlike the leaderboard: the lobby keeps no pointer into
    // this popup and has no request out for it.
    if (auto* close = KvButtonSprite::createWithSpriteFrameName(
            popup, kCloseFrame, &ModalLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(kEarnCoinClose);
        background->addChild(close);
    }
    bool freeCoins = StaticVars::s_freeCoinVisible;
    for (size_t i = 0; i < kEarnCoinButtons.size(); ++i) {
        const EarnCoinRow& row = kEarnCoinButtons[i];
        KvButtonSprite* button = frameButton(this, row.frame, row.handler, kButtonTypeBounce);
        if (!button)
            continue;
        button->setPosition(kEarnCoinX, freeCoins ? row.y : row.yWithoutFreeCoins);
        if (i == kEarnCoinConnectRow && user() && !user()->facebookId.empty()) {
            button->setEnable(false);
            button->setColor(kGreyedOut);
        }
        background->addChild(button);
    }
    if (freeCoins) {
        if (KvButtonSprite* free =
                frameButton(this, kFreeCoinFrame, &MainScene::showGameList, kButtonTypeBounce)) {
            free->setPosition(kEarnCoinX, kFreeCoinY);
            background->addChild(free);
        }
    }
    addChild(popup, kZOverlay);
    popIn(background);
}

// Shown in place of the social screen when no session is open. The social button and the gift
// button of the earn-coins popup both lead here.
void MainScene::openConnectPopup() {
    if (getChildByTag(kTagConnectPopup))
        return;
    ModalLayer* popup = ModalLayer::create();
    Sprite* background = popup ? Sprite::create(kConnectBackground) : nullptr;
    if (!background)
        return;
    popup->setTag(kTagConnectPopup);
    background->setPosition(kCentre);
    popup->contentNode->addChild(background);
    if (auto* close = KvButtonSprite::createWithSpriteFrameName(
            popup, kCloseFrame, &ModalLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(kConnectClose);
        background->addChild(close);
    }
    if (KvButtonSprite* connect =
            frameButton(this, kConnectFrame, &MainScene::menuActionConnectFacebook, kButtonTypeBounce)) {
        connect->setPosition(kConnectButton);
        background->addChild(connect);
    }
    addChild(popup, kZOverlay);
    popIn(background);
}

void MainScene::menuActionConnectFacebook(Ref*) {
    // After the login the game goes back to the loading screen, since the account may now be a
    // different one and its records have to be fetched anew.
    VelLibController::sharedController()->FBLogin(CallFunc::create(this, &MainScene::goLoadingScene), true);
}

void MainScene::addOverlay(Node* overlay) {
    // Accepts null, so the menu handlers can pass on the result of a create that failed without a
    // check of their own.
    if (overlay)
        addChild(overlay, kZOverlay);
}

void MainScene::menuActionSocial(Ref*) {
    if (!VelLibController::sharedController()->isFBSessionOpened()) {
        openConnectPopup();
        return;
    }
    // Made a second time by a press taken in with the first (two taps in one frame), the screen would
    // cancel the first one's request, which would then stay under it, empty and busy for ever.
    if (!hasChildOfClass<SocialLayer>())
        addOverlay(SocialLayer::create(kTagSocialTabFriends));
}

void MainScene::menuActionEarnCoin_gift(Ref*) {
    if (!VelLibController::sharedController()->isFBSessionOpened()) {
        openConnectPopup();
        return;
    }
    if (!hasChildOfClass<SocialLayer>())
        addOverlay(SocialLayer::create(kTagSocialTabInbox));
}

void MainScene::menuActionEarnCoin_buy(Ref* button) {
    menuActionBuyCoins(button);
}

void MainScene::menuActionSetting(Ref*) {
    if (!hasChildOfClass<SettingLayer>())
        addOverlay(SettingLayer::create());
}

// A second shop, made by a press taken in with the first (two taps in one frame), would stack on the
// first, and its close would seem to do nothing: one is enough.
void MainScene::menuActionBuyCoins(Ref*) {
    if (!hasChildOfClass<ShopLayer>())
        addOverlay(ShopLayer::create(kShopTabCoins));
}

void MainScene::menuActionBuyGems(Ref*) {
    if (!hasChildOfClass<ShopLayer>())
        addOverlay(ShopLayer::create(kShopTabGems));
}

void MainScene::showGameList(Ref*) {
    // A press taken in with the first (two taps in one frame) would stack a second list, with a
    // request of its own, on the first: the first one's close would seem to do nothing.
    if (contentNode->hasChildOfClass<KvGameList>())
        return;
    VelLibController* host = VelLibController::sharedController();
    const GameConfig& config = GameConfig::current();
    // Both callbacks receive the pressed button, and the game it stands for is read from that
    // button's user object.
    KvGameList* list = KvGameList::create(
        config.promotionServiceUrl, host->getDeviceID(), config.promotionGameId, host->getPlatform(),
        KvOrientation::OrientationLandscape, KvButtonCallback(this, &MainScene::onInstallGame),
        KvButtonCallback(this, &MainScene::onPlayGame));
    if (!list)
        return;
    // Opened from the earn-coins popup, the list would sit under it, out of reach: the popup goes.
    removeChildByTag(kTagEarnCoinPopup, true);
    list->setPosition(designWidth / 2, designHeight / 2);
    contentNode->addChild(list, kZGameListOverlay);
}

void MainScene::onInstallGame(Ref* button) {
    auto* node = dynamic_cast<Node*>(button);
    // Passes no scheme, since installing leads to the download address. onPlayGame passes the
    // game's schemes and falls back to the same address when none of them starts.
    if (auto* game = node ? dynamic_cast<KvGameListPacket*>(node->getUserObject()) : nullptr)
        openGameFromList(game->downloadUrl, "");
}

void MainScene::onPlayGame(Ref* button) {
    auto* node = dynamic_cast<Node*>(button);
    if (auto* game = node ? dynamic_cast<KvGameListPacket*>(node->getUserObject()) : nullptr)
        openGameFromList(game->downloadUrl, game->urlScheme);
}

void MainScene::openGameFromList(const std::string& downloadUrl, const std::string& urlSchemes) {
    VelLibController* host = VelLibController::sharedController();
    // Tries the schemes in their order and stops at the first that starts: with "a,b", b is tried
    // only when a did not run, and the download address is opened only after both failed.
    for (const std::string& name : split(urlSchemes, ','))
        if (host->runApplication(name))
            return;
    log(kLog, LogLevel::Info, "%s", downloadUrl.c_str());
    host->openURL(downloadUrl, false);
}
