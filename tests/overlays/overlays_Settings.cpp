// The settings panel: its switches take effect at once and outlive a restart, the notification switch
// tells the service and the host, and the social button logs in or out through the host and starts
// the session again.
#include "OverlayFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "bridge/VelLibController.h"
#include "core/GameApp.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "overlays/SettingLayer.h"
#include "protocol/GameConfig.h"
#include "scenes/CommonLayer.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace engine;

namespace {

constexpr const char* kOn = "btn_setting_on.png";
constexpr const char* kOff = "btn_setting_off.png";
constexpr const char* kNotification = "BONUS COINS available now to collect!";

class Settings : public overlaytest::OverlayTest {
protected:
    // The panel over a plain screen, popped in.
    SettingLayer* open() {
        SettingLayer* layer = showAlone(SettingLayer::create());
        frames(30);
        return layer;
    }
    // The switch (or other button) whose centre is at this point of the panel.
    KvButtonSprite* buttonAt(SettingLayer* layer, Vec2 onPanel) {
        for (Node* n : find(layer, [](Node* n) { return dynamic_cast<KvButtonSprite*>(n) != nullptr; }))
            if (n->getPosition() == onPanel)
                return static_cast<KvButtonSprite*>(n);
        return nullptr;
    }
    static std::string frameOf(KvButtonSprite* b) { return b ? b->getDisplayFrameName() : "(none)"; }
    static bool stored(const char* key) {
        // What a restart reads: the file, not the store's memory.
        UserDefault::shared().setFilePath(UserDefault::shared().getFilePath());
        return UserDefault::shared().getBoolForKey(key);
    }
};

// Each button on the panel at its place, the switches showing their flags and the social button the
// session as it is when the panel opens.
TEST_F(Settings, PanelShowsTheFlagsTheSessionTheCodeAndTheSupportAddress) {
    struct Case {
        bool music, sound, notification, session;
    };
    for (const Case c : {Case{true, false, true, false}, Case{false, true, false, true}}) {
        SCOPED_TRACE(c.session ? "session open" : "no session");
        StaticVars::s_isMusicOn = c.music;
        StaticVars::s_isSoundOn = c.sound;
        StaticVars::s_isNotificationOn = c.notification;
        setHostFlag("sessionOpen", c.session);
        SettingLayer* layer = open();
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->className(), "SettingLayer");
        const std::pair<Vec2, std::string> expected[] = {
            {{534, 462}, "btn_close.png"},
            {{423.5f, 354}, c.session ? "btn_logout.png" : "btn_login.png"},
            {{423.5f, 286}, c.music ? kOn : kOff},
            {{423.5f, 222}, c.sound ? kOn : kOff},
            {{423.5f, 158}, c.notification ? kOn : kOff},
        };
        for (const auto& [at, frame] : expected)
            EXPECT_EQ(frameOf(buttonAt(layer, at)), frame) << at.x << "," << at.y;
        shot(c.session ? "session" : "no_session");

        std::vector<std::pair<std::string, Vec2>> labels;
        for (Node* n : find(layer, [](Node* n) { return dynamic_cast<LabelBMFont*>(n) != nullptr; }))
            labels.push_back({static_cast<LabelBMFont*>(n)->getString(), n->getPosition()});
        ASSERT_FALSE(StaticVars::s_userPacket->userCode.empty());
        EXPECT_EQ(labels, (std::vector<std::pair<std::string, Vec2>>{
                              {GameConfig::current().supportAddress, {168, 42}},
                              {StaticVars::s_userPacket->userCode, {230, 96}}}));
    }
}

TEST_F(Settings, MusicGoesSilentWithoutStoppingAndTheSwitchesSurviveARestart) {
    UserDefault::shared().setIntegerForKey(SettingsKeys::kPlayCount, 1); // not the first start
    UserDefault::shared().flush();
    StaticVars::s_isMusicOn = true;
    StaticVars::s_isSoundOn = true;
    audio().playBackgroundMusic("sounds/bgm_lobby.mp3", true);
    SettingLayer* layer = open();
    KvButtonSprite* music = buttonAt(layer, {423.5f, 286});
    KvButtonSprite* sound = buttonAt(layer, {423.5f, 222});

    tapNode(music);
    EXPECT_FALSE(StaticVars::s_isMusicOn);
    EXPECT_EQ(frameOf(music), kOff);
    EXPECT_EQ(audio().getBackgroundMusicVolume(), 0.0f);
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    EXPECT_FALSE(stored(SettingsKeys::kIsMusicOn));

    tapNode(sound);
    EXPECT_FALSE(StaticVars::s_isSoundOn);
    EXPECT_EQ(frameOf(sound), kOff);
    EXPECT_EQ(audio().getEffectsVolume(), 0.0f);
    EXPECT_FALSE(stored(SettingsKeys::kIsSoundOn));

    // A restart reads the switches back and sets the volumes from them.
    GameApp::setFirstSceneFactory([] { return Scene::create(); });
    audio().setBackgroundMusicVolume(1);
    audio().setEffectsVolume(1);
    StaticVars::s_isMusicOn = StaticVars::s_isSoundOn = true;
    GameApp().applicationDidFinishLaunching();
    GameApp::setFirstSceneFactory(nullptr);
    EXPECT_FALSE(StaticVars::s_isMusicOn);
    EXPECT_FALSE(StaticVars::s_isSoundOn);
    EXPECT_EQ(audio().getBackgroundMusicVolume(), 0.0f);
    EXPECT_EQ(audio().getEffectsVolume(), 0.0f);

    // On again: the same track comes back at 0.5, never started again.
    layer = open();
    audio().clear();
    tapNode(buttonAt(layer, {423.5f, 286}));
    tapNode(buttonAt(layer, {423.5f, 222}));
    EXPECT_TRUE(StaticVars::s_isMusicOn);
    EXPECT_EQ(audio().getBackgroundMusicVolume(), 0.5f);
    EXPECT_EQ(audio().getEffectsVolume(), 1.0f);
    EXPECT_TRUE(audio().paths("playBackgroundMusic").empty());
    EXPECT_TRUE(stored(SettingsKeys::kIsMusicOn));
    EXPECT_TRUE(stored(SettingsKeys::kIsSoundOn));
}

// Through the desktop host: turning notifications off sends the empty token and cancels the bonus
// notification; turning them on sends the token and schedules exactly one, after the bonus time.
TEST_F(Settings, NotificationSwitchTellsTheServiceAndTheDesktopHost) {
    useFakeGameService();
    useDesktopHost("push-7f3a");
    setSystemProperty("slotgame.bundleId", "com.kvgames.slots");
    setSystemProperty("slotgame.appVersion", "1.2.0");
    StaticVars::s_userPacket->bonusDate = 1234;
    StaticVars::s_isNotificationOn = false;
    SettingLayer* layer = open();
    KvButtonSprite* notifications = buttonAt(layer, {423.5f, 158});
    const std::string device = VelLibController::sharedController()->getDeviceID();
    ASSERT_FALSE(device.empty());

    tapNode(notifications);
    ASSERT_TRUE(runUntil([&] { return gameRequests("/push/setApnsToken").size() == 1; }));
    EXPECT_EQ(gameRequests("/push/setApnsToken")[0].payload,
              device + "::push-7f3a::com.kvgames.slots::" +
                  VelLibController::sharedController()->getDeviceLanguage() + "::1.2.0");
    EXPECT_EQ(gameRequests("/push/setApnsToken")[0].body.rfind("apnsInfo=", 0), 0u);
    EXPECT_EQ(desktopNotifications(), (std::vector<std::string>{std::string("1234.0\t") + kNotification}));
    EXPECT_TRUE(stored(SettingsKeys::kIsNotificationOn));
    EXPECT_EQ(frameOf(notifications), kOn);

    tapNode(notifications);
    ASSERT_TRUE(runUntil([&] { return gameRequests("/push/setApnsToken").size() == 2; }));
    const std::string off = gameRequests("/push/setApnsToken")[1].payload;
    EXPECT_EQ(off.substr(0, device.size() + 4), device + "::::") << off;
    EXPECT_TRUE(desktopNotifications().empty());
    EXPECT_FALSE(stored(SettingsKeys::kIsNotificationOn));
    EXPECT_FALSE(StaticVars::s_isNotificationOn);
    // The host keeps what a scripted run checks in the writable folder: nothing is pending now.
    std::ifstream file(FileUtils::shared().getWritablePath() + "notifications.txt");
    ASSERT_TRUE(file.good());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "");
}

// The host hears of the switch in order: the registration, then the cancel; no new notification when
// switched off. A failed post changes nothing: the switch keeps its state.
TEST_F(Settings, NotificationsOffUnregistersAndCancelsEvenWhenThePostFails) {
    useFakeGameService();
    service.reply("/slot/push/setApnsToken", "", 500);
    StaticVars::s_isNotificationOn = true;
    SettingLayer* layer = open();
    hostCalls();
    tapNode(buttonAt(layer, {423.5f, 158}));
    ASSERT_TRUE(runUntil([&] { return gameRequests("/push/setApnsToken").size() == 1; }));
    frames(5);
    std::vector<std::string> calls;
    for (const std::string& c : hostCalls())
        if (c.find("Notification") != std::string::npos)
            calls.push_back(c);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"registGCMNotification(false)", "cancelAllLocalNotifications()"}));
    EXPECT_FALSE(StaticVars::s_isNotificationOn);
    EXPECT_EQ(frameOf(buttonAt(layer, {423.5f, 158})), kOff);
}

// Logged out, the button logs in with the dialog; logged in, it logs out. Either way the host's answer
// brings the loading scene back, which logs in again.
TEST_F(Settings, SocialButtonLogsInOrOutAndStartsAgainFromTheLoadingScene) {
    for (bool session : {false, true}) {
        SCOPED_TRACE(session ? "log out" : "log in");
        setHostFlag("sessionOpen", session);
        setHostText("socialToken", "tok-ava-7c1e4f");
        SettingLayer* layer = open();
        hostCalls();
        tapNode(buttonAt(layer, {423.5f, 354}));
        frame();
        std::vector<std::string> social;
        for (const std::string& c : hostCalls())
            if (c.rfind("FB", 0) == 0)
                social.push_back(c);
        EXPECT_EQ(social, std::vector<std::string>{session ? "FBLogout()" : "FBLogin(true)"});
        EXPECT_EQ(screenClass(), "LoadingScene");
    }
}

// Through the desktop host and the test social network: logged out, the button logs in as the account
// of the token (remembered for the next start); logged in, it shows logout and logs out (forgotten).
TEST_F(Settings, TheDesktopHostLogsInAndOutOfTheTestSocialNetwork) {
    useDesktopHost();
    setSystemProperty("slotgame.socialFixture", GameConfig::current().socialFixture);
    setSystemProperty("slotgame.socialToken", "tok-ava-7c1e4f");
    VelLibController* host = VelLibController::sharedController();
    const std::string remembered = FileUtils::shared().getWritablePath() + "social_session";
    struct Case {
        const char* shows;
        bool openAfter;
    };
    for (const Case c : {Case{"btn_login.png", true}, Case{"btn_logout.png", false}}) {
        SCOPED_TRACE(c.shows);
        SettingLayer* layer = open();
        KvButtonSprite* social = buttonAt(layer, {423.5f, 354});
        EXPECT_EQ(frameOf(social), c.shows);
        tapNode(social);
        frame();
        EXPECT_EQ(screenClass(), "LoadingScene");
        EXPECT_EQ(host->isFBSessionOpened(), c.openAfter);
        EXPECT_EQ(host->getFacebookToken(), c.openAfter ? "tok-ava-7c1e4f" : "");
        EXPECT_EQ(std::filesystem::exists(remembered), c.openAfter);
    }
}

// Two taps on the social button taken in within one frame (a frame held up) ask the host once: the
// first already leaves for the loading scene, so the second must not undo its login or logout.
TEST_F(Settings, TwoTapsOnTheSocialButtonTakenInTogetherLogInOrOutOnce) {
    useDesktopHost();
    setSystemProperty("slotgame.socialFixture", GameConfig::current().socialFixture);
    setSystemProperty("slotgame.socialToken", "tok-ava-7c1e4f");
    VelLibController* host = VelLibController::sharedController();
    for (bool openAfter : {true, false}) {
        SCOPED_TRACE(openAfter ? "log in" : "log out");
        SettingLayer* layer = open();
        const Vec2 social = designPosition(buttonAt(layer, {423.5f, 354}));
        tap(social.x, social.y, 0);
        tap(social.x, social.y, 1);
        frames(2);
        EXPECT_EQ(screenClass(), "LoadingScene");
        EXPECT_EQ(host->isFBSessionOpened(), openAfter);
    }
}

// A modal panel: the screen below gets no touch while it is open; the close button removes it.
TEST_F(Settings, PanelHoldsTheTouchesUntilClosed) {
    struct Below : CommonLayer {
        static Below* create() { return createLayer<Below>(); }
        void tapped() { ++taps; }
        int taps = 0;
    };
    Scene* scene = Scene::create();
    Below* below = Below::create();
    scene->addChild(below);
    KvButtonSprite* under =
        KvButtonSprite::createWithSpriteFrameName(below, "btn_close.png", &Below::tapped, kButtonTypeBounce);
    under->setPosition(60, 60);
    below->contentNode->addChild(under);
    SettingLayer* layer = SettingLayer::create();
    below->addChild(layer, 10);
    Director::shared().replaceScene(scene);
    frames(30);
    // The veil: black at 100 over the whole window, drawn over the screen below.
    const auto veil = renderer.drawsOf(layer);
    ASSERT_EQ(veil.size(), 1u);
    EXPECT_EQ(veil[0].quad.color.a, 100);
    EXPECT_EQ(veil[0].quad.corners[3], Vec2(960, 640));

    tapAt({60, 60});
    EXPECT_EQ(below->taps, 0);
    tapNode(buttonAt(layer, {534, 462}));
    frame();
    EXPECT_EQ(first<SettingLayer>(), nullptr);
    tapAt({60, 60});
    EXPECT_EQ(below->taps, 1);
}

} // namespace
