/*
 * Builds a modal panel of buttons and labels over a dark veil and applies each press at once. The
 * switch handlers share one pattern: flip the global flag, change the button's picture, act on the
 * audio engine or the host, then store the flag. Since the flags live in StaticVars, a panel
 * opened later shows the current state without reading the store. The login button instead hands
 * the host a callback that leads to the loading scene, and further presses are ignored from then
 * on.
 */
#include "overlays/SettingLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpClient.h"
#include "bridge/VelLibController.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/LabelBMFont.h"
#include "engine/Sprite.h"
#include "engine/UserDefault.h"
#include "overlays/OverlaySupport.h"
#include "protocol/GameConfig.h"
#include "protocol/Payloads.h"

#include <string>

using namespace engine;

namespace {

constexpr const char* kPanelImage = "setting_bg.png";
constexpr Vec2 kPanelPosition{480, 320};
// The panel's layer within the content node; the value below orders buttons and labels within the
// panel, whose positions are in the panel's own coordinates.
constexpr int kPanelZ = 1;
constexpr int kOnPanelZ = 2;

constexpr const char* kCloseFrame = "btn_close.png";
constexpr Vec2 kClosePosition{534, 462};
constexpr const char* kLoginFrame = "btn_login.png";
constexpr const char* kLogoutFrame = "btn_logout.png";
constexpr Vec2 kLoginPosition{423.5f, 354};

constexpr const char* kSwitchOnFrame = "btn_setting_on.png";
constexpr const char* kSwitchOffFrame = "btn_setting_off.png";

// The three switches, top to bottom: where each sits, the flag it shows and its handler.
struct Switch {
    Vec2 position;
    bool* flag;
    void (SettingLayer::*handler)(KvButtonSprite*);
};
// Holds pointers to the flags, not their values, so init reads the state at the moment the panel
// is built. A further switch needs an entry here and a handler of the same signature.
constexpr Switch kSwitches[] = {
    {{423.5f, 286}, &StaticVars::s_isMusicOn, &SettingLayer::menuActionMusic},
    {{423.5f, 222}, &StaticVars::s_isSoundOn, &SettingLayer::menuActionSound},
    {{423.5f, 158}, &StaticVars::s_isNotificationOn, &SettingLayer::menuActionNotification},
};

// The support line and the player's code, in the bitmap font.
constexpr const char* kFont = "Verdana-bold-30.fnt";
constexpr Color3B kTextColour{43, 43, 43};
// Anchored at the middle of the left edge, so a longer text grows to the right from its position.
constexpr Vec2 kTextAnchor{0, 0.5f};
constexpr Vec2 kSupportPosition{168, 42};
constexpr float kSupportScale = 0.7f;
constexpr Vec2 kUserCodePosition{230, 96};

// Switching the music on sets this fixed level; the volume before it was switched off is not
// remembered.
constexpr float kMusicVolumeOn = 0.5f;
constexpr float kEffectsVolumeOn = 1.0f;
constexpr int kPushTimeoutSeconds = 30;
constexpr const char* kBonusNotification = "BONUS COINS available now to collect!";

const char* switchFrame(bool on) {
    return on ? kSwitchOnFrame : kSwitchOffFrame;
}

// Flushes at each change, so a choice is written out even if the app is ended soon after.
void storeFlag(const char* key, bool value) {
    UserDefault& settings = UserDefault::shared();
    settings.setBoolForKey(key, value);
    settings.flush();
}

// A label that cannot be made is left out, and the panel opens without it.
void addLabel(Node* panel, const std::string& text, Vec2 position, float scale) {
    LabelBMFont* label = LabelBMFont::create(text, kFont);
    if (!label)
        return;
    label->setScale(scale);
    label->setAnchorPoint(kTextAnchor);
    label->setColor(kTextColour);
    label->setPosition(position);
    panel->addChild(label, kOnPanelZ);
}

} // namespace

SettingLayer* SettingLayer::create() {
    return createLayer<SettingLayer>();
}

bool SettingLayer::init() {
    if (!CommonLayer::init())
        return false;
    setOpacity(OverlaySupport::kBackdropOpacity);

    Sprite* panel = Sprite::create(kPanelImage);
    if (!panel)
        return false; // a veil without its panel could not even be closed
    panel->setPosition(kPanelPosition);
    contentNode->addChild(panel, kPanelZ);

    // The buttons become children of the panel, so they scale with it during the pop-in. Each
    // calls its handler on this layer.
    auto addButton = [&](const char* frame, Vec2 position, void (SettingLayer::*handler)(KvButtonSprite*),
                         kButtonType type) {
        if (KvButtonSprite* b = KvButtonSprite::createWithSpriteFrameName(this, frame, handler, type)) {
            b->setPosition(position);
            panel->addChild(b, kOnPanelZ);
        }
    };
    addButton(kCloseFrame, kClosePosition, &SettingLayer::menuActionClose, kButtonTypeBounce);
    // The picture shows the session as it is when the panel opens.
    const bool sessionOpen = VelLibController::sharedController()->isFBSessionOpened();
    addButton(sessionOpen ? kLogoutFrame : kLoginFrame, kLoginPosition, &SettingLayer::menuActionLogin,
              kButtonTypeBounce);
    for (const Switch& s : kSwitches)
        addButton(switchFrame(*s.flag), s.position, s.handler, kButtonTypeDarken);

    addLabel(panel, GameConfig::current().supportAddress, kSupportPosition, kSupportScale);
    // Without a user packet there is no code to show, and the label is made with an empty text.
    addLabel(panel, StaticVars::s_userPacket ? StaticVars::s_userPacket->userCode : "", kUserCodePosition, 1);

    OverlaySupport::popIn(panel);
    return true;
}

// Modal registration follows the stage: entering adds it and leaving removes it, so the two calls
// must stay paired.
void SettingLayer::onEnter() {
    OverlaySupport::enterModal(this);
    CommonLayer::onEnter();
}

void SettingLayer::onExit() {
    OverlaySupport::exitModal(this);
    CommonLayer::onExit();
}

// Claiming a touch inside the layer is what keeps it from the screen below, as the layer is
// registered as swallowing. No further handling of the touch follows here.
bool SettingLayer::touchBegan(Touch* touch) {
    return OverlaySupport::touchInside(this, touch);
}

// Removal can drop the last reference to this layer, so nothing that uses its members may come
// after the call.
void SettingLayer::menuActionClose(KvButtonSprite*) {
    removeFromParentAndCleanup(true);
}

void SettingLayer::menuActionLogin(KvButtonSprite*) {
    // One request: a second press taken in with the first (two taps in one frame) would find the
    // session already changed and undo it.
    if (m_leaving)
        return;
    // Set before the host is called, so the guard already holds if the session changes during the
    // call. It is not cleared here; a newly opened panel starts with it false.
    m_leaving = true;
    // Either way the session starts again from the loading scene, which logs in with the new state.
    CallFunc* restart = CallFunc::create(this, &CommonLayer::goLoadingScene);
    VelLibController* host = VelLibController::sharedController();
    if (host->isFBSessionOpened())
        host->FBLogout(restart);
    else
        host->FBLogin(restart, true);
}

// The flag is flipped first, and the picture, the volume and the stored value all follow from that
// one result, so they cannot disagree. Without a button the switch still works, and only the
// picture is skipped.
void SettingLayer::menuActionMusic(KvButtonSprite* button) {
    const bool on = StaticVars::s_isMusicOn = !StaticVars::s_isMusicOn;
    if (button)
        button->setSpriteFrame(switchFrame(on));
    // The track keeps playing, silent while the switch is off.
    AudioEngine::shared().setBackgroundMusicVolume(on ? kMusicVolumeOn : 0.0f);
    storeFlag(SettingsKeys::kIsMusicOn, on);
}

void SettingLayer::menuActionSound(KvButtonSprite* button) {
    const bool on = StaticVars::s_isSoundOn = !StaticVars::s_isSoundOn;
    if (button)
        button->setSpriteFrame(switchFrame(on));
    AudioEngine::shared().setEffectsVolume(on ? kEffectsVolumeOn : 0.0f);
    storeFlag(SettingsKeys::kIsSoundOn, on);
}

// Works like the other switches, with the push service and the local reminder in place of a
// volume. The service's answer is not awaited, so the flag is stored as chosen even when the
// request fails.
void SettingLayer::menuActionNotification(KvButtonSprite* button) {
    const bool on = StaticVars::s_isNotificationOn = !StaticVars::s_isNotificationOn;
    if (button)
        button->setSpriteFrame(switchFrame(on));
    VelLibController* host = VelLibController::sharedController();
    host->registGCMNotification(on);

    // Switched off, the service is told with an empty token. Nobody waits for its answer.
    const std::string body =
        Payload::setApnsTokenBody(host->getDeviceID(), on ? host->getRemoteNotificationToken() : "",
                                  host->getBundleID(), host->getDeviceLanguage(), host->getAppVersion());
    KvHttpClient::sharedInstance()->startAsyncLoad(
        nullptr, nullptr, GameConfig::current().gameServiceUrl + Payload::kPathSetApnsToken, body, nullptr,
        kPushTimeoutSeconds);

    // Cancelling comes first in both cases, so switching off and on again leaves one reminder
    // instead of adding another. It covers all local notifications, not just the bonus one.
    // Without a user packet the reminder is given date 0.
    host->cancelAllLocalNotifications();
    if (on)
        host->addLocalNotification(kBonusNotification,
                                   StaticVars::s_userPacket ? StaticVars::s_userPacket->bonusDate : 0);
    storeFlag(SettingsKeys::kIsNotificationOn, on);
}
