#include "scenes/LoadingScene.h"

#include "KvLib/KvHttpClient.h"
#include "KvLib/KvURL.h"
#include "bridge/VelLibController.h"
#include "core/GameApp.h"
#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/IntervalActions.h"
#include "engine/LabelTTF.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/TouchDispatcher.h"
#include "engine/UserDefault.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "scenes/MainScene.h"

#include <rapidjson/document.h>

#include <array>
#include <cstdlib>
#include <vector>

using engine::Vec2;

namespace {

// ---- Layout --------------------------------------------------------------------------------------

constexpr int kTagLoadingScene = 1001;

constexpr const char* kIntroSheet = "intro.plist";
constexpr const char* kIntroTexture = "intro.pvr.ccz";

struct Background {
    const char* image;
    Vec2 position;
    int z;
};
// The intro items use z 1 to 11, so they pass over the first picture and under the second. The
// status text at 30 and the sparkles at 100 lie above both.
constexpr Background kBackgrounds[] = {
    {"intro_bg_1.jpg", {480, 320}, 0},
    {"intro_bg_2.png", {480, 264}, 20},
};

// How an intro item moves once it has appeared.
enum class IntroMotion {
    MoveBackOut, // move to `to` in `duration`, overshooting and settling
    MoveSineIn,  // move to `to` in `duration`, starting slowly
    ChipDrop,    // move to `to` turning, then jump to `jumpTo` turning
    CoinJump,    // sine-in move to `to`, then jump to `jumpTo` tilting, then gone
    LogoPop,     // grow from nothing, then a wobble
};

// One row of the intro; a row with count n stands for n items, item i waiting delay + i * delayStep
// and ending its first move at to + (0, i * toStepY).
struct IntroItem {
    const char* frame;
    Vec2 start;
    int z;
    float delay;
    IntroMotion motion;
    Vec2 to;
    float duration;
    // The jump fields are read for ChipDrop and CoinJump only; other rows leave them at their
    // defaults.
    Vec2 jumpTo{};
    float jumpHeight = 0;
    int jumps = 0;
    int count = 1;
    float delayStep = 0;
    float toStepY = 0;
};

constexpr IntroItem kIntroItems[] = {
    {"intro_item11.png", {230, 230}, 1, 1.0f, IntroMotion::MoveBackOut, {111, 340}, 0.7f},
    {"intro_item10.png", {358, 213}, 2, 1.0f, IntroMotion::MoveBackOut, {158, 428}, 0.5f},
    {"intro_item3.png", {400, 800}, 6, 1.0f, IntroMotion::ChipDrop, {400, 500}, 0.5f, {250, 440}, 40, 2},
    {"intro_item4.png", {480, 800}, 7, 1.5f, IntroMotion::ChipDrop, {480, 500}, 0.5f, {326, 440}, 20, 2},
    {"intro_item7.png", {352, 306.5f}, 3, 0.7f, IntroMotion::MoveBackOut, {304, 501.5f}, 1.0f},
    {"intro_item6.png", {388.5f, 287}, 4, 0.5f, IntroMotion::MoveBackOut, {356.5f, 517}, 1.0f},
    {"intro_item5.png", {411.5f, 332}, 5, 0.8f, IntroMotion::MoveBackOut, {420.5f, 483}, 1.0f},
    {"intro_item2.png",
     {510, 760},
     6,
     0.5f,
     IntroMotion::MoveSineIn,
     {510, 460},
     0.5f,
     {},
     0,
     0,
     5,
     0.1f,
     11},
    {"intro_item2.png",
     {575, 760},
     6,
     0.55f,
     IntroMotion::MoveSineIn,
     {575, 460},
     0.5f,
     {},
     0,
     0,
     5,
     0.1f,
     11},
    {"intro_item2.png", {575, 760}, 6, 1.05f, IntroMotion::CoinJump, {575, 515}, 0.5f, {688, 320}, 80, 1},
    {"intro_item2.png",
     {750, 760},
     6,
     0.55f,
     IntroMotion::MoveSineIn,
     {750, 366},
     0.5f,
     {},
     0,
     0,
     7,
     0.1f,
     11},
    {"intro_item1.png", {675, 457}, 8, 0.5f, IntroMotion::LogoPop, {}, 0.5f},
    {"intro_item8.png", {670, 246}, 10, 0.5f, IntroMotion::MoveBackOut, {830, 421}, 0.5f},
    {"intro_item9.png", {740, 282}, 11, 0.8f, IntroMotion::MoveBackOut, {844, 358}, 0.5f},
};

// The turns of the chips and the flying coin, and the logo's wobble.
constexpr float kChipTurnWhileFalling = -30;
// Added to the 30 degrees turned while falling this makes a full circle of 360, so the chip ends
// upright.
constexpr float kChipTurnWhileJumping = -330;
// Shorter than the 1.0 second jump, so the chip has stopped turning 0.2 seconds before it lands.
constexpr float kChipJumpTurnDuration = 0.8f;
constexpr float kJumpDuration = 1.0f;
constexpr float kCoinTilt = 30;
constexpr float kCoinTiltDuration = 0.2f;
struct Wobble {
    float angle;
    float duration;
};
// The angles are absolute, not added up: RotateTo swings to 15, across to -15 and back to 0. The
// last entry must stay 0 or the logo is left crooked.
constexpr Wobble kLogoWobble[] = {{15, 0.1f}, {-15, 0.2f}, {0, 0.1f}};

constexpr const char* kStatusFont = "Arial Rounded MT Bold";
constexpr float kStatusFontSize = 24;
constexpr Vec2 kStatusPosition{480, 20};
constexpr engine::Color3B kStatusColour{255, 255, 255};
constexpr int kStatusZ = 30;

// Sparkles: a burst of 7, one every 0.2 s, each fading in and out.
constexpr const char* kSparkleFrame = "intro_effect.png";
constexpr int kSparkleCount = 7;
constexpr int kSparkleZ = 100;
// Long enough for a burst to finish before the next: the seventh sparkle starts after 6 * 0.2 =
// 1.2 seconds and is gone after another 0.6, at 1.8.
constexpr float kSparkleInterval = 2.0f;
constexpr float kSparkleStagger = 0.2f;
constexpr float kSparkleFade = 0.3f;

// The intro plays this long before the sequence starts.
constexpr float kIntroDuration = 1.5f;
// The sale popup opens this long after the lobby when a sale is running.
constexpr float kSalePopupDelay = 0.5f;

// ---- Texts ---------------------------------------------------------------------------------------

constexpr const char* kTextLoading = "Loading...";
constexpr const char* kTextConnecting = "Connecting to server...";
constexpr const char* kTextConnectingSocial = "Connecting to Facebook server...";
constexpr const char* kTextDownloading = "Downloading update data...";
constexpr const char* kTextDownloadFailed = "Downloading update data failed. Tap to try again.";
constexpr const char* kTextLoadingResources = "Loading game resources...";
constexpr const char* kTextNetworkError = "Network error..";

// The cross-promotion registration is not waited for; it gives up after this long.
constexpr int kSetUserGameTimeoutSeconds = 15;

// Five retries over the whole scene; the sixth failure gives up.
constexpr int kMaxRetries = 4;

// The lobby artwork packaged with the application, good for this lobby version.
constexpr const char* kPackagedLobbyArchive = "machine.zip";
// Must match the contents of the archive, because takeLobbyRecord stores this number as the
// installed version once the archive is unpacked.
constexpr int kPackagedLobbyVersion = 2;

int g_introSheetUsers = 0; // loading screens alive: the last one to go drops the intro sheet

// Builds the whole movement of an item, jumps included. The end point is a parameter because the
// items of a stack each stop at a different height, while item.to holds only the lowest.
engine::FiniteTimeAction* firstMotion(const IntroItem& item, Vec2 to) {
    using namespace engine;
    switch (item.motion) {
    case IntroMotion::MoveBackOut:
        return EaseBackOut::create(MoveTo::create(item.duration, to));
    case IntroMotion::MoveSineIn:
        return EaseSineIn::create(MoveTo::create(item.duration, to));
    case IntroMotion::ChipDrop:
        // Two stages in sequence, each moving and turning at the same time; the second starts from
        // where the fall ended.
        return Sequence::create(
            {Spawn::create(
                 {MoveTo::create(item.duration, to), RotateBy::create(item.duration, kChipTurnWhileFalling)}),
             Spawn::create({JumpTo::create(kJumpDuration, item.jumpTo, item.jumpHeight, item.jumps),
                            RotateBy::create(kChipJumpTurnDuration, kChipTurnWhileJumping)})});
    case IntroMotion::CoinJump:
        return Sequence::create(
            {EaseSineIn::create(MoveTo::create(item.duration, to)),
             Spawn::create({JumpTo::create(kJumpDuration, item.jumpTo, item.jumpHeight, item.jumps),
                            RotateTo::create(kCoinTiltDuration, kCoinTilt)})});
    case IntroMotion::LogoPop: {
        // Growing to 1.0 works only because buildIntro has set the logo's scale to 0 beforehand.
        std::vector<FiniteTimeAction*> steps{EaseBackOut::create(ScaleTo::create(item.duration, 1.0f))};
        for (const Wobble& w : kLogoWobble)
            steps.push_back(RotateTo::create(w.duration, w.angle));
        return Sequence::create(steps);
    }
    }
    return nullptr;
}

std::string dataFolder() {
    return engine::FileUtils::shared().getWritablePath() + "data/";
}

// The raw reply of a request read with getJsonPacket, parsed again; null when there is none.
bool parseRaw(const ResponseData* response, rapidjson::Document& doc) {
    if (!response || !response->packet || response->packet->rawJson.empty())
        return false;
    // Parse copies the strings it reads into the document, so doc stays usable after the response
    // is released. Both reply handlers that call this depend on it.
    doc.Parse(response->packet->rawJson.data());
    return !doc.HasParseError() && doc.IsObject();
}

// Null stands for a missing key and for a value of another type alike. FindMember is used because
// operator[] asserts on a key that is not there.
const rapidjson::Value* object(const rapidjson::Value& parent, const char* key) {
    auto it = parent.FindMember(key);
    return it != parent.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

// The pointer belongs to the document and is good only as long as that lives. A number is not
// text: {"force_upgrade": 1} reads as missing, {"force_upgrade": "1"} gives "1".
const char* text(const rapidjson::Value& parent, const char* key) {
    auto it = parent.FindMember(key);
    return it != parent.MemberEnd() && it->value.IsString() ? it->value.GetString() : nullptr;
}

} // namespace

// ---- Version test --------------------------------------------------------------------------------

bool isNewerVersion(const std::string& version, const std::string& appVersion) {
    // Missing parts count as 0, a part without leading digits is 0, and parts after the third are
    // ignored: "2.1" becomes {2, 1, 0}.
    auto triple = [](const std::string& v) {
        std::vector<std::string> parts = split(v, '.');
        std::array<int, 3> t{};
        for (size_t i = 0; i < t.size() && i < parts.size(); ++i)
            t[i] = std::atoi(parts[i].c_str());
        return t;
    };
    // Arrays compare from the left as numbers, so 1.10.0 is newer than 1.9.9, which a comparison
    // of the texts would get wrong. Equal versions give false.
    return triple(appVersion) < triple(version);
}

// True when the given version is ahead of the installed application, that is, when there is
// something to update to.
bool isNewestVersion(const std::string& version) {
    return isNewerVersion(version, VelLibController::sharedController()->getAppVersion());
}

// ---- Creation and intro --------------------------------------------------------------------------

LoadingScene::LoadingScene() {
    // The count goes up in the first operand and so on every construction. The second test loads
    // the sheet again when it has been dropped while another loading screen was alive.
    if (g_introSheetUsers++ == 0 || !engine::SpriteFrameCache::shared().isSheetLoaded(kIntroSheet))
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(kIntroSheet);
}

// In a restart the new screen is constructed before the old one is destroyed, so the count runs 1,
// 2, 1 and the sheet stays loaded.
LoadingScene::~LoadingScene() {
    // A loading screen that starts a new one (a restart) must not take the sheet from under it.
    if (--g_introSheetUsers == 0) {
        engine::SpriteFrameCache::shared().removeSpriteFramesFromFile(kIntroSheet);
        // The frames and their texture sit in separate caches, so both have to be dropped to give
        // the memory back.
        engine::TextureCache::shared().removeTextureForKey(kIntroTexture);
    }
}

LoadingScene* LoadingScene::create() {
    auto* layer = new LoadingScene;
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// When the layer fails to initialise the result is an empty scene, not null, so the caller still
// has a scene to pass on.
engine::Scene* LoadingScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    if (LoadingScene* layer = create())
        scene->addChild(layer);
    return scene;
}

bool LoadingScene::init() {
    if (!CommonLayer::init())
        return false;
    setTag(kTagLoadingScene);
    buildIntro();

    // Made before the start sequence is set up, because its steps change the text without testing
    // the pointer.
    statusLabel = engine::LabelTTF::create(kTextLoading, kStatusFont, kStatusFontSize);
    statusLabel->setPosition(kStatusPosition);
    statusLabel->setColor(kStatusColour);
    contentNode->addChild(statusLabel, kStatusZ);

    schedule(&LoadingScene::runEffect, kSparkleInterval);
    // The chain starts while the intro is still moving: the jumping coin, for one, needs 1.05 +
    // 0.5 + 1.0 = 2.55 seconds.
    runAction(engine::Sequence::create({engine::DelayTime::create(kIntroDuration),
                                        engine::CallFunc::create(this, &LoadingScene::startRestorePaylog)}));
    return true;
}

void LoadingScene::buildIntro() {
    using namespace engine;
    for (const Background& b : kBackgrounds) {
        if (Sprite* s = Sprite::create(b.image)) {
            s->setPosition(b.position);
            contentNode->addChild(s, b.z);
        }
    }
    for (const IntroItem& item : kIntroItems) {
        for (int i = 0; i < item.count; ++i) {
            Sprite* s = Sprite::createWithSpriteFrameName(item.frame);
            if (!s)
                continue;
            s->setPosition(item.start);
            s->setVisible(false);
            if (item.motion == IntroMotion::LogoPop)
                s->setScale(0);
            contentNode->addChild(s, item.z);
            const Vec2 to = item.to + Vec2{0, item.toStepY * static_cast<float>(i)};
            // Wait, show, move. The sprite already stands at its start position but hidden, so it
            // must be made visible after its delay and before the motion begins.
            std::vector<FiniteTimeAction*> steps{
                DelayTime::create(item.delay + item.delayStep * static_cast<float>(i)),
                CallFuncN::create(this, &CommonLayer::setVisibleTrue), firstMotion(item, to)};
            if (item.motion == IntroMotion::CoinJump)
                steps.push_back(CallFuncN::create(this, &CommonLayer::destroy));
            s->runAction(Sequence::create(steps));
        }
    }
}

void LoadingScene::runEffect(float) {
    using namespace engine;
    for (int i = 0; i < kSparkleCount; ++i) {
        Sprite* s = Sprite::createWithSpriteFrameName(kSparkleFrame);
        if (!s)
            return;
        const auto x = static_cast<float>(Random::effects().next() % static_cast<uint32_t>(designWidth));
        const auto y = static_cast<float>(Random::effects().next() % static_cast<uint32_t>(designHeight));
        s->setPosition(Vec2{x, y});
        s->setOpacity(0);
        contentNode->addChild(s, kSparkleZ);
        s->runAction(Sequence::create({DelayTime::create(kSparkleStagger * static_cast<float>(i)),
                                       FadeIn::create(kSparkleFade), FadeOut::create(kSparkleFade),
                                       CallFuncN::create(this, &CommonLayer::destroy)}));
    }
}

// ---- Touches: only a failed download takes them ----------------------------------------------------

void LoadingScene::onEnter() {
    CommonLayer::onEnter();
    engine::Director::shared().getTouchDispatcher().addTargetedDelegate(this, 0, false);
}

void LoadingScene::onExit() {
    // Undoes the registration made in onEnter, so the dispatcher does not go on calling a layer
    // that has left the stage.
    engine::Director::shared().getTouchDispatcher().removeDelegate(this);
    CommonLayer::onExit();
}

bool LoadingScene::touchBegan(engine::Touch*) {
    return m_downloadFailed;
}

void LoadingScene::touchEnded(engine::Touch*) {
    if (!m_downloadFailed)
        return;
    // Cleared before the restart. With two fingers down both touches were accepted; the first to
    // lift starts the download, and the second then fails the test above.
    m_downloadFailed = false;
    startLobbyDownload();
}

// ---- Start sequence ------------------------------------------------------------------------------

void LoadingScene::startRestorePaylog() {
    // The chain waits here until the host calls back, and nothing is asked of the server before
    // that.
    VelLibController::sharedController()->restorePaylog(
        engine::CallFunc::create(this, &LoadingScene::finishRestorePaylog));
}

void LoadingScene::finishRestorePaylog() {
    startIndicator();
    registPromotion();
    checkServerAndUpdate();
}

void LoadingScene::registPromotion() {
    const GameConfig& config = GameConfig::current();
    const std::string body =
        Payload::setUserGameBody(VelLibController::sharedController()->getDeviceID(), config.promotionGameId);
    // No handler is passed, so neither a reply nor a failure affects the steps that follow.
    KvHttpClient::sharedInstance()->startAsyncLoad(nullptr, nullptr,
                                                   config.promotionServiceUrl + Payload::kPathSetUserGame,
                                                   body, nullptr, kSetUserGameTimeoutSeconds);
}

void LoadingScene::checkServerAndUpdate() {
    statusLabel->setString(kTextConnecting);
    VelLibController* host = VelLibController::sharedController();
    HttpUtil::SharedUtil()->requestData(
        engine::CallFuncO::create(this, &LoadingScene::onResponse_CheckServerAndUpdate),
        Payload::checkMaintainanceData(host->getDeviceLanguage(), host->getBundleID()),
        kRequestCheckMaintainanceData);
}

void LoadingScene::retryOrGiveUp(void (LoadingScene::*retry)()) {
    // The test comes before the count: from 0, the values 0 to 4 each allow one more try and 5
    // ends with the error text. The counter is shared by the three steps that retry, and a retry
    // goes out at once, without a pause.
    if (retryCount > kMaxRetries) {
        statusLabel->setString(kTextNetworkError);
        return;
    }
    ++retryCount;
    (this->*retry)();
}

void LoadingScene::onResponse_CheckServerAndUpdate(ResponseData* response) {
    rapidjson::Document doc;
    // A reply that counts as OK but whose raw text is not a JSON object is treated as a failure
    // and uses up a retry.
    if (!isResponseOK(response) || !parseRaw(response, doc)) {
        releaseResponseData(response);
        retryOrGiveUp(&LoadingScene::checkServerAndUpdate);
        return;
    }
    releaseResponseData(response);
    VelLibController* host = VelLibController::sharedController();

    // Maintenance is looked at before updates and ends the chain: the one labelled button quits,
    // and the return keeps the login from starting.
    if (const rapidjson::Value* maintain = object(doc, "maintain_notice")) {
        if (const char* notice = text(*maintain, "notice")) {
            host->showAlert("", notice, "", nullptr, "OK",
                            engine::CallFunc::create(this, &LoadingScene::quit));
            return;
        }
    }
    if (const rapidjson::Value* update = object(doc, "update_notice")) {
        const char* notice = text(*update, "notice");
        const char* url = text(*update, "url");
        const char* version = text(*update, "version");
        const char* force = text(*update, "force_upgrade");
        // Kept in members because updateAllow runs when the alert is answered, after this function
        // and its document are gone.
        updateUrl = url ? url : "";
        forceUpgrade = force && std::atoi(force) != 0;
        if (version && isNewestVersion(version)) {
            auto* update = engine::CallFunc::create(this, &LoadingScene::updateAllow);
            // A forced update offers Quit as the other choice. Otherwise Later carries on with the
            // login, as happens when the version is not newer.
            if (forceUpgrade)
                host->showAlert("Update", notice ? notice : "", "Update", update, "Quit",
                                engine::CallFunc::create(this, &LoadingScene::quit));
            else
                host->showAlert("Update", notice ? notice : "", "Update", update, "Later",
                                engine::CallFunc::create(this, &LoadingScene::showLoginUI));
            return;
        }
    }
    showLoginUI();
}

void LoadingScene::updateAllow() {
    VelLibController::sharedController()->openURL(updateUrl, forceUpgrade);
}

void LoadingScene::quit() {
    GameApp::quit(0);
}

void LoadingScene::showLoginUI() {
    VelLibController* host = VelLibController::sharedController();
    // With false the session is restored silently; loginFB passes true to allow the dialog. This
    // callback and either branch below can all arrive at loginUser, where m_loginSent lets only
    // the first one send.
    host->FBLogin(engine::CallFunc::create(this, &LoadingScene::loginUser), false);
    if (host->isFBSessionOpened())
        loginFB();
    else
        loginUser();
}

void LoadingScene::loginFB() {
    statusLabel->setString(kTextConnectingSocial);
    VelLibController::sharedController()->FBLogin(engine::CallFunc::create(this, &LoadingScene::loginUser),
                                                  true);
}

void LoadingScene::loginUser() {
    // Several ways lead here at once: the silent session restore calls back, and so may the login with
    // the dialog that follows it. One login answers them all; a relogin or a retry sends the next.
    if (m_loginSent)
        return;
    m_loginSent = true;
    statusLabel->setString(kTextLoading);
    startIndicator();
    VelLibController* host = VelLibController::sharedController();
    HttpUtil::SharedUtil()->requestData(engine::CallFuncO::create(this, &LoadingScene::onResponse_LoginUser),
                                        Payload::loginUser(host->getDeviceID(), host->getDeviceModel(),
                                                           host->getOSVersion(), host->getDeviceLanguage(),
                                                           host->getBundleID(), host->getAppVersion(),
                                                           host->getFacebookToken()),
                                        kRequestLoginUser);
}

void LoadingScene::onResponse_LoginUser(ResponseData* response) {
    if (!isResponseOK(response)) {
        releaseResponseData(response);
        // Must be cleared before the retry: with the flag still set loginUser would return at its
        // first test and the chain would stop.
        m_loginSent = false;
        retryOrGiveUp(&LoadingScene::loginUser);
        return;
    }
    ResponsePacket* packet = response->packet.get();
    VelLibController* host = VelLibController::sharedController();

    // A social session whose player the service does not know yet: log in to the network again.
    if (host->isFBSessionOpened() && packet->user && packet->user->facebookId.empty()) {
        releaseResponseData(response);
        // The next login comes through the callback of loginFB, and loginUser would ignore it if
        // the flag stayed set.
        m_loginSent = false;
        host->FBLogout(engine::CallFunc::create(this, &LoadingScene::loginFB));
        return;
    }

    StaticVars::s_freeCoinVisible = packet->freeCoinVisible;
    // Parts that the reply leaves out do not erase what is stored; only those present replace it.
    if (packet->event) {
        StaticVars::setEventPacket(packet->event.get());
        // The download blocks, so the picture is in the cache before the lobby opens, and
        // showEvent shows nothing without it.
        if (!packet->event->picture.empty())
            loadEventImage(packet->event->picture);
    }
    if (packet->promotion) {
        StaticVars::setPromotionPacket(packet->promotion.get());
        if (!packet->promotion->picture.empty())
            loadEventImage(packet->promotion->picture);
    }
    if (!packet->themes.empty())
        StaticVars::setThemePackets(packet->themes);
    if (packet->user)
        StaticVars::setUserPacket(packet->user.get());
    // Takes a reference of its own, since the packet that holds the record is released on the next
    // line.
    engine::RefPtr<LobbyPacket> lobby = packet->lobby;
    releaseResponseData(response);

    if (lobby)
        takeLobbyRecord(lobby.get());
    else
        checkReward();
}

void LoadingScene::takeLobbyRecord(const LobbyPacket* lobby) {
    // Stored first because startLobbyDownload and lobbyDownloadFinish read the record from
    // StaticVars, not from this argument.
    StaticVars::setLobbyPacket(lobby);
    engine::UserDefault& settings = engine::UserDefault::shared();
    const int stored = settings.getIntegerForKey(SettingsKeys::kLobbyVersion);
    // With 0 stored and version 2 offered the packaged archive is unpacked. With 0 stored and 3
    // offered, or 2 stored and 3 offered, the artwork is downloaded. With 3 stored and 3 or 2
    // offered nothing is fetched.
    if (stored == 0 && lobby->lobbyVersion == kPackagedLobbyVersion) {
        // A missing or broken packaged archive leaves the version at 0, so the next start tries again.
        const std::string path = engine::FileUtils::shared().fullPathForFilename(kPackagedLobbyArchive);
        std::string folder = path;
        // unzip takes folder and file name apart, so the name is cut from the full path:
        // "res/machine.zip" leaves "res/".
        replaceString(folder, kPackagedLobbyArchive, "");
        if (engine::FileUtils::shared().isFileExist(path) &&
            unzip(folder, kPackagedLobbyArchive, dataFolder())) {
            settings.setIntegerForKey(SettingsKeys::kLobbyVersion, kPackagedLobbyVersion);
            settings.flush();
        }
        checkReward();
    } else if (stored < lobby->lobbyVersion) {
        // The reward check is not called here; lobbyDownloadFinish does that once the artwork is
        // in place.
        startLobbyDownload();
    } else {
        checkReward();
    }
}

void LoadingScene::startLobbyDownload() {
    const LobbyPacket* lobby = StaticVars::s_lobbyPacket.get();
    if (!lobby)
        return;
    statusLabel->setString(kTextDownloading);
    startIndicator();
    KvHttpClient::sharedInstance()->startAsyncDownloadAndUnzip(
        engine::CallFuncO::create(this, &LoadingScene::lobbyDownloadFinish), lobby->lobbyImageUrl, nullptr,
        lobby->lobbyImageChecksum, nullptr,
        engine::CallFuncO::create(this, &LoadingScene::lobbyDownloadFailed));
}

void LoadingScene::lobbyDownloadFinish(KvURL*) {
    engine::UserDefault& settings = engine::UserDefault::shared();
    // The version is written only now, after the download has finished, so a start broken off
    // earlier still finds the old number and downloads again.
    settings.setIntegerForKey(SettingsKeys::kLobbyVersion,
                              StaticVars::s_lobbyPacket ? StaticVars::s_lobbyPacket->lobbyVersion : 0);
    settings.flush();
    checkReward();
}

void LoadingScene::lobbyDownloadFailed(KvURL* download) {
    engine::log("LoadingScene", engine::LogLevel::Warn, "lobby download failed (%d)",
                download ? static_cast<int>(download->downloadError) : -1);
    stopIndicator();
    statusLabel->setString(kTextDownloadFailed);
    // From here touches are accepted, and a tap calls startLobbyDownload again. These attempts do
    // not pass through retryOrGiveUp, so they have no limit.
    m_downloadFailed = true;
}

void LoadingScene::checkReward() {
    statusLabel->setString(kTextLoadingResources);
    startIndicator();
    VelLibController* host = VelLibController::sharedController();
    const int userId = StaticVars::s_userPacket ? StaticVars::s_userPacket->userId : 0;
    HttpUtil::SharedUtil()->requestData(
        engine::CallFuncO::create(this, &LoadingScene::onResponse_CheckReward),
        Payload::getRewardInfo(userId, host->getAppVersion(), host->getDeviceLanguage(), host->getBundleID()),
        kRequestGetRewardInfo);
}

void LoadingScene::onResponse_CheckReward(ResponseData* response) {
    rapidjson::Document doc;
    // A failure repeats only the reward check; the login and the artwork are not done again.
    if (!isResponseOK(response) || !parseRaw(response, doc)) {
        releaseResponseData(response);
        retryOrGiveUp(&LoadingScene::checkReward);
        return;
    }
    releaseResponseData(response);
    if (const rapidjson::Value* reward = object(doc, "reward_packet")) {
        // The flag is expected as text: "1" offers the reward, while "0", an empty text or a bare
        // JSON number does not. Without a description there is no offer either.
        const char* hasReward = text(*reward, "has_reward");
        const char* description = text(*reward, "description");
        if (hasReward && std::atoi(hasReward) > 0 && description) {
            // Both answers end in the lobby: Later goes there directly, Allow by way of getReward
            // and its reply.
            VelLibController::sharedController()->showAlert(
                "Reward", description, "Allow", engine::CallFunc::create(this, &LoadingScene::getReward),
                "Later", engine::CallFunc::create(this, &LoadingScene::rewardLater));
            return;
        }
    }
    goMainScene();
}

void LoadingScene::getReward() {
    startIndicator();
    VelLibController* host = VelLibController::sharedController();
    const int userId = StaticVars::s_userPacket ? StaticVars::s_userPacket->userId : 0;
    HttpUtil::SharedUtil()->requestData(
        engine::CallFuncO::create(this, &LoadingScene::onResponse_GetReward),
        Payload::setRewardFromGame(userId, Payload::kRewardKindStartUp, host->getAppVersion(),
                                   host->getDeviceLanguage(), host->getBundleID()),
        kRequestSetRewardFromGame);
}

void LoadingScene::onResponse_GetReward(ResponseData* response) {
    // A claim that failed still opens the lobby, without the reward.
    if (isResponseOK(response) && response->packet->user)
        StaticVars::setUserPacket(response->packet->user.get());
    // The new account has been stored by now, and the response is released before the lobby is
    // built and this scene replaced.
    releaseResponseData(response);
    goMainScene();
}

void LoadingScene::rewardLater() {
    goMainScene();
}

void LoadingScene::goMainScene() {
    engine::Scene* lobby = MainScene::scene();
    engine::Director::shared().replaceScene(lobby);
    // A dailyEvent above 0 means that a sale has time left. The child count is tested because the
    // lobby scene could be empty, and front() needs at least one child.
    if (StaticVars::s_userPacket && StaticVars::s_userPacket->dailyEvent > 0 &&
        lobby->getChildrenCount() > 0) {
        // The delayed popup runs as an action of the lobby's own layer, since this loading layer
        // leaves together with its scene. As in runningScreen, the first child is taken to be the
        // screen.
        if (auto* layer = dynamic_cast<CommonLayer*>(lobby->getChildren().front().get()))
            layer->runAction(
                engine::Sequence::create({engine::DelayTime::create(kSalePopupDelay),
                                          engine::CallFuncN::create(layer, &CommonLayer::menuActionEvent)}));
    }
}
