// Start-up and lifecycle, reached the way the phone reaches them: the host's surface class is loaded in a
// real JVM (which loads the game's library and runs JNI_OnLoad), and each surface creation calls the
// native renderer start with the surface's size and the host class.
#include "EngineFixture.h"
#include "TestJvm.h"

#include "bridge/CallbackHandles.h"
#include "bridge/JavaVmHolder.h"
#include "bridge/VelLibController.h"
#include "core/GameApp.h"
#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "scenes/CommonLayer.h"

#include "engine/Application.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/UserDefault.h"
#include "protocol/GameConfig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace bridgetest;

namespace {

// JNI looks classes up by names with slashes, not dots.
constexpr const char* kSurface = "com/kvgames/slots/SlotSurface";

// Set once by the environment below and shared by the tests, since JNI supports only one VM in a
// process.
JavaVM* g_vm = nullptr;
// Recorded during the environment's set-up, because StartUp::SetUp stores the VM by hand and would
// hide whether the library load did so.
bool g_libraryLoadStoredTheVm = false;

// One JVM for the run. The first use of the surface class loads the library, whose load must store the VM.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_vm = createJvm();
        ASSERT_NE(g_vm, nullptr);
        // Empties the holder first, so that finding the VM there later can only be the work of the
        // library load.
        JavaVmHolder::setJavaVM(nullptr);
        JNIEnv* env = attachedEnv(g_vm);
        jclass surface = env->FindClass(kSurface);
        ASSERT_NE(surface, nullptr);
        // Calling a static method requires the class to be initialised, which makes this a real
        // first use. The returned name is not needed, so its local reference is dropped at once.
        jmethodID name = env->GetStaticMethodID(surface, "hostClassName", "()Ljava/lang/String;");
        env->DeleteLocalRef(env->CallStaticObjectMethod(surface, name));
        // A library that fails to load shows up as a pending Java exception. DeleteLocalRef is
        // among the few JNI calls allowed while one is pending, so the check may follow it.
        ASSERT_FALSE(env->ExceptionCheck()) << "the surface class did not load the library";
        env->DeleteLocalRef(surface);
        g_libraryLoadStoredTheVm = JavaVmHolder::getJavaVM() == g_vm;
    }
};

// Registered during static initialisation, before any test runs. GoogleTest owns the environment
// and deletes it; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

// What the first scene saw when launch made it.
struct FirstSceneProbe {
    int made = 0;
    // -1 is not a real volume, so a factory that was never called cannot pass the volume checks.
    float musicVolume = -1;
    float effectsVolume = -1;
    size_t soundsPreloadedBefore = 0;
};
FirstSceneProbe g_probe;

// Counts the calls recorded since the log was last cleared. The cast is unchecked and holds only
// while the shared engine is the fixture's recording one.
size_t countCalls(const std::string& op) {
    auto& audio = static_cast<engine::RecordingAudio&>(engine::AudioEngine::shared());
    size_t n = 0;
    for (const auto& c : audio.calls())
        n += c.op == op ? 1 : 0;
    return n;
}

// Stands in for the game's own first scene. It reads the audio state at the moment the launch asks
// for a scene, since a later reading could not tell whether the volumes were set before or after
// that.
engine::Scene* probeScene() {
    ++g_probe.made;
    g_probe.musicVolume = engine::AudioEngine::shared().getBackgroundMusicVolume();
    g_probe.effectsVolume = engine::AudioEngine::shared().getEffectsVolume();
    g_probe.soundsPreloadedBefore = countCalls("preloadEffect");
    return engine::Scene::create();
}

class StartUp : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // No view and an interval of 1/30 are not what a launch leaves behind, so the later checks
        // for a view and for 1/60 show that the launch set them.
        engine::Director::shared().setHasView(false);
        engine::Director::shared().setAnimationInterval(1.0 / 30);
        StaticVars::reset();
        // The factory has to be in place before surfaceCreated, which is what makes the launch ask
        // for the first scene.
        GameApp::setFirstSceneFactory(&probeScene);
        g_probe = {};
        // Stored by hand so that the other tests do not depend on the library load having done it;
        // the first test checks that by itself.
        JavaVmHolder::setJavaVM(g_vm);
        aimServicesAtAClosedPort();
    }
    void TearDown() override {
        // The configuration is shared by the whole process, so the default is loaded again and
        // later tests do not keep the closed port.
        GameConfig::load(GameConfig::defaultPath());
        if (m_closedPort >= 0)
            ::close(m_closedPort);
        // Null puts the game's own first scene back, as LoadingSceneIsTheFirstScene shows.
        GameApp::setFirstSceneFactory(nullptr);
        engine::Director::shared().setHasView(false);
        // The caches are shared as well. Emptying them means that the preload checks see only what
        // their own launch loaded.
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
        // Each callback handle a test handed out must have been given back by now.
        EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 0u);
        EngineTest::TearDown();
    }

    JNIEnv* env() const { return attachedEnv(g_vm); }

    // What the start-up sends (the promotion check on coming back) goes to a loopback port this test
    // holds bound without listening, so it is refused there instead of reaching a service someone runs
    // on the configured port.
    void aimServicesAtAClosedPort() {
        m_closedPort = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(m_closedPort, 0);
        // The port stays 0, so the system picks a free one when binding, and getsockname then
        // reads back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(m_closedPort, reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(::getsockname(m_closedPort, reinterpret_cast<sockaddr*>(&address), &size), 0);
        std::ifstream in(GameConfig::defaultPath());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The replacement works on the raw text, so each service written with this host and port
        // is moved. The literal must match the default configuration exactly, or nothing is
        // changed. ntohs is needed because the socket address holds the port in network byte
        // order.
        replaceString(text, "127.0.0.1:18080", "127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
        const std::string config = tempDir() + "game.json";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded.
        std::ofstream(config) << text;
        std::string error;
        ASSERT_TRUE(GameConfig::load(config, &error)) << error;
    }
    // Negative means that no socket is open; 0 would be a valid descriptor. The socket stays open
    // until tear-down, so no other program can take the port during the test.
    int m_closedPort = -1;

    // The host's surface exists: what the launcher does when its window (or, headless, its software
    // surface) is ready.
    void surfaceCreated(int width, int height) {
        // The signature asks for two Java ints and no result, hence the casts to jint.
        ASSERT_TRUE(callStaticVoid(env(), kSurface, "onSurfaceCreated", "(II)V", jint(width), jint(height)));
    }

    // A new process over the same writable folder: the settings are read from disk again.
    void restartProcess() {
        // Only the director, the settings and the audio log start over. The JVM stays, and g_probe
        // is not cleared, so its scene count runs on across restarts unless a test resets it.
        engine::Director::shared().reset();
        engine::Director::shared().setHasView(false);
        engine::UserDefault::shared().setFilePath(engine::UserDefault::shared().getFilePath());
        audio().clear();
    }

    // Sets the system property that names the host class, or clears it when name is null. The
    // property belongs to the whole JVM, so a test that sets it must clear it again before others
    // start.
    void setHostClassProperty(const char* name) {
        JNIEnv* e = env();
        jclass system = e->FindClass("java/lang/System");
        jmethodID set = e->GetStaticMethodID(system, name ? "setProperty" : "clearProperty",
                                             name ? "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"
                                                  : "(Ljava/lang/String;)Ljava/lang/String;");
        jstring key = e->NewStringUTF("slotgame.hostClass");
        jstring value = name ? e->NewStringUTF(name) : nullptr;
        // Both System methods return the previous value as an object, so one kind of call serves
        // for both and the result is dropped as a local reference.
        e->DeleteLocalRef(name ? e->CallStaticObjectMethod(system, set, key, value)
                               : e->CallStaticObjectMethod(system, set, key));
        EXPECT_FALSE(e->ExceptionCheck());
        if (value)
            e->DeleteLocalRef(value);
        e->DeleteLocalRef(key);
        e->DeleteLocalRef(system);
    }
};

TEST_F(StartUp, LibraryLoadOfTheSurfaceClassStoresTheVm) {
    EXPECT_TRUE(g_libraryLoadStoredTheVm);
}

TEST_F(StartUp, FirstSurfaceLaunchesWithEveryDefaultAndTheNextStartCountsTwo) {
    surfaceCreated(1136, 640);
    engine::Director& d = engine::Director::shared();
    EXPECT_TRUE(d.hasView());
    EXPECT_EQ(d.getFrameSize(), engine::Size(1136, 640));
    EXPECT_EQ(d.getAnimationInterval(), 1.0 / 60);
    EXPECT_FALSE(d.isDisplayStats());
    EXPECT_NE(engine::Application::shared(), nullptr);
    // No property is set in this test, so this is the default host class.
    EXPECT_EQ(VelLibController::getHostClassName(), "com/kvgames/slots/SlotHost");
    ASSERT_EQ(g_probe.made, 1);
    EXPECT_NE(d.getRunningScene(), nullptr);

    engine::UserDefault& settings = engine::UserDefault::shared();
    EXPECT_EQ(settings.getIntegerForKey(SettingsKeys::kPlayCount), 1);
    for (const char* key :
         {SettingsKeys::kIsMusicOn, SettingsKeys::kIsSoundOn, SettingsKeys::kIsNotificationOn})
        EXPECT_TRUE(settings.getBoolForKey(key)) << key;
    // A missing key could read as false too, so hasKey is checked as well to show that the default
    // was really written.
    EXPECT_TRUE(settings.hasKey(SettingsKeys::kDidTutorial));
    EXPECT_FALSE(settings.getBoolForKey(SettingsKeys::kDidTutorial));
    EXPECT_FALSE(settings.hasKey(SettingsKeys::kLobbyVersion));
    EXPECT_TRUE(StaticVars::s_isMusicOn && StaticVars::s_isSoundOn && StaticVars::s_isNotificationOn);
    EXPECT_EQ(g_probe.musicVolume, 0.5f);
    EXPECT_EQ(g_probe.effectsVolume, 1.0f);

    // Preloads: the sheets and the pay lines before the first scene, the sounds after it, in order.
    for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist", "bonus.plist", "effect.plist"})
        EXPECT_TRUE(engine::SpriteFrameCache::shared().isSheetLoaded(sheet)) << sheet;
    // Three of the pay line textures stand for the whole set.
    for (int line : {1, 17, 30})
        EXPECT_NE(engine::TextureCache::shared().textureForKey("lines/line_" + std::to_string(line) + ".png"),
                  nullptr)
            << line;
    EXPECT_TRUE(engine::TextureCache::shared().archivesHavePremultipliedAlpha());
    EXPECT_EQ(g_probe.soundsPreloadedBefore, 0u);
    std::vector<std::string> sounds;
    // Keeps only the preloads, in the order they were made, so the comparison below checks order
    // as well as content.
    for (const auto& c : audio().calls())
        if (c.op == "preloadEffect")
            sounds.push_back(c.path);
    EXPECT_EQ(sounds, (std::vector<std::string>{
                          "sounds/big_win.mp3",       "sounds/buy_success.mp3", "sounds/increase.mp3",
                          "sounds/decrease.mp3",      "sounds/spin_button.mp3", "sounds/bonus.mp3",
                          "sounds/scatter.mp3",       "sounds/wild.mp3",        "sounds/win.mp3",
                          "sounds/levelup.mp3",       "sounds/bonus_coin.mp3",  "sounds/click.mp3",
                          "sounds/spin_stop.mp3",     "sounds/reel_spin.mp3",   "sounds/jackpot_reel.mp3",
                          "sounds/gang_reel.mp3",     "sounds/sphinx_reel.mp3", "sounds/wheel_spin.mp3",
                          "sounds/bonus_success.mp3", "sounds/bonus_fail.mp3",  "sounds/cardopen.mp3",
                          "sounds/jackpot_win.mp3",   "sounds/rewards.mp3"}));

    // The test itself does not flush between the starts, so the count can reach 2 and then 3 only
    // from what the game saved. The launch must also run again in full, which the second scene
    // shows.
    restartProcess();
    surfaceCreated(1136, 640);
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kPlayCount), 2);
    EXPECT_EQ(g_probe.made, 2);
    restartProcess();
    surfaceCreated(1136, 640);
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kPlayCount), 3);
}

TEST_F(StartUp, LoadingSceneIsTheFirstScene) {
    GameApp::setFirstSceneFactory(nullptr);
    surfaceCreated(1136, 640);
    engine::Scene* scene = engine::Director::shared().getRunningScene();
    ASSERT_NE(scene, nullptr);
    // Needed before front() below, which must not be called on an empty list.
    ASSERT_GE(scene->getChildrenCount(), 1u);
    EXPECT_STREQ(scene->getChildren().front()->className(), "LoadingScene");
}

TEST_F(StartUp, StoredSettingsSetTheVolumesBeforeTheFirstScene) {
    struct Case {
        // Music that is on plays at 0.5 and sound effects at 1; either one is 0 when switched off.
        // The notification flag affects neither volume.
        bool music, sound, notification;
        float musicVolume, effectsVolume;
    } cases[] = {{false, true, true, 0, 1}, {true, false, false, 0.5f, 0}, {false, false, true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.music << c.sound << c.notification);
        engine::UserDefault& settings = engine::UserDefault::shared();
        // A count of 5 makes this a later start, so the launch must keep the stored switches,
        // write no defaults and raise the count to 6.
        settings.setIntegerForKey(SettingsKeys::kPlayCount, 5);
        settings.setBoolForKey(SettingsKeys::kIsMusicOn, c.music);
        settings.setBoolForKey(SettingsKeys::kIsSoundOn, c.sound);
        settings.setBoolForKey(SettingsKeys::kIsNotificationOn, c.notification);
        // restartProcess reads the settings from disk again, so values that are still only in
        // memory would be lost.
        settings.flush();
        restartProcess();
        // The probe is cleared for each case, or the volumes from the previous one could pass for
        // this launch's.
        g_probe = {};
        surfaceCreated(960, 640);
        EXPECT_EQ(g_probe.musicVolume, c.musicVolume);
        EXPECT_EQ(g_probe.effectsVolume, c.effectsVolume);
        EXPECT_EQ(StaticVars::s_isMusicOn, c.music);
        EXPECT_EQ(StaticVars::s_isSoundOn, c.sound);
        EXPECT_EQ(StaticVars::s_isNotificationOn, c.notification);
        EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kPlayCount), 6);
        EXPECT_FALSE(engine::UserDefault::shared().hasKey(SettingsKeys::kDidTutorial))
            << "defaults are for the first start only";
    }
}

// Heard the come-to-foreground notification.
class Listener : public engine::Node {
public:
    // The node is autoreleased, so a test must add it to a parent before the pool drains if it is
    // to live on.
    static Listener* create() {
        auto* l = new Listener;
        l->autorelease();
        return l;
    }
    // The unused parameter is there to fit the observer signature.
    void heard(engine::Ref*) { ++count; }
    int count = 0;
};

TEST_F(StartUp, SurfaceMadeAgainReloadsTexturesAndLaunchesNothing) {
    surfaceCreated(1136, 640);
    engine::Director& d = engine::Director::shared();
    engine::Scene* first = d.getRunningScene();
    engine::Application* application = engine::Application::shared();
    engine::Texture2D* line = engine::TextureCache::shared().textureForKey("lines/line_1.png");
    ASSERT_NE(line, nullptr);
    // Kept as a number because the reload changes the same texture object; its old version could
    // not be read afterwards.
    const uint64_t version = line->getVersion();
    auto* listener = Listener::create();
    first->addChild(listener);
    engine::NotificationCenter::shared().addObserver(listener, &Listener::heard,
                                                     engine::kEventComeToForeground);
    // Drops the launch's own preloads, so the count of 0 below speaks only about the second
    // surface.
    audio().clear();

    // The size differs from the first on purpose: the frame size checked below must stay 1136 by
    // 640.
    surfaceCreated(800, 480);
    EXPECT_GT(line->getVersion(), version) << "the file is read again into the same texture";
    EXPECT_EQ(listener->count, 1);
    EXPECT_EQ(g_probe.made, 1) << "no second launch";
    EXPECT_EQ(d.getRunningScene(), first);
    // No scene may be waiting to replace the running one either, since that would be a second
    // launch one frame later.
    EXPECT_EQ(d.getNextScene(), nullptr);
    EXPECT_EQ(engine::Application::shared(), application);
    EXPECT_EQ(d.getFrameSize(), engine::Size(1136, 640));
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kPlayCount), 1);
    EXPECT_EQ(countCalls("preloadEffect"), 0u);
    // The observer is taken off while the listener is still alive, before tear-down.
    engine::NotificationCenter::shared().removeAllObservers(listener);
}

// A test's own host class has the native callbacks once the surface start named it.
class Probe : public engine::Node {
public:
    static Probe* create() {
        auto* p = new Probe;
        p->autorelease();
        return p;
    }
    void done() { ++calls; }
    int calls = 0;
};

TEST_F(StartUp, NativeCallbacksAreRegisteredOnTheHostClassNamed) {
    // The property must be set before the surface is created, because that is when the host class
    // is named. It is cleared right after, and the name must hold without it.
    setHostClassProperty(kRecordingHost);
    surfaceCreated(1136, 640);
    setHostClassProperty(nullptr);
    EXPECT_EQ(VelLibController::getHostClassName(), kRecordingHost);

    auto* probe = Probe::create();
    // The running scene becomes the owner of the probe, which keeps it alive until the callback
    // has run.
    engine::Director::shared().getRunningScene()->addChild(probe);
    // The callback travels through Java as a plain 64-bit number. Running it must also give the
    // handle back, since tear-down expects none outstanding.
    int64_t handle = CallbackHandles::shared().retain(engine::CallFunc::create(probe, &Probe::done));
    ASSERT_TRUE(callStaticVoid(env(), kRecordingHost, "callExecute", "(J)V", jlong(handle)))
        << "the recording host's nativeExecute has no native code behind it";
    // The count is read only after a frame has run.
    frame();
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(StartUp, BackgroundStopsFramesAndSoundAndForegroundBringsThemBack) {
    surfaceCreated(1136, 640);
    engine::Application* application = engine::Application::shared();
    ASSERT_NE(application, nullptr);
    // Clears what the launch recorded, so the list compared below holds only the pause and resume
    // calls.
    audio().clear();
    application->applicationDidEnterBackground();
    EXPECT_FALSE(engine::Director::shared().isAnimating());
    const uint64_t frames = engine::Director::shared().getTotalFrames();
    // Asks for a frame while the director is stopped; the total must not move.
    frame();
    EXPECT_EQ(engine::Director::shared().getTotalFrames(), frames);
    application->applicationWillEnterForeground();
    EXPECT_TRUE(engine::Director::shared().isAnimating());
    std::vector<std::string> ops;
    for (const auto& c : audio().calls())
        ops.push_back(c.op);
    // The exact list also rules out extra calls, such as music started anew in place of being
    // resumed.
    EXPECT_EQ(ops, (std::vector<std::string>{"pauseBackgroundMusic", "pauseAllEffects",
                                             "resumeBackgroundMusic", "resumeAllEffects"}));
}

// Scenes the game could be showing when it comes back.
engine::Scene* emptyScene() {
    return engine::Scene::create();
}
// This scene and the next hold the same two kinds of layer and differ only in order, so the pair
// shows that it is the first child that decides.
engine::Scene* screenFirst() {
    auto* scene = engine::Scene::create();
    scene->addChild(CommonLayer::create());
    scene->addChild(engine::Layer::create());
    return scene;
}
engine::Scene* screenSecond() {
    auto* scene = engine::Scene::create();
    scene->addChild(engine::Layer::create());
    scene->addChild(CommonLayer::create());
    return scene;
}

TEST_F(StartUp, ComingBackChecksForAPromotionRewardOnlyWithAScreenInFront) {
    struct Case {
        const char* name;
        GameApp::SceneFactory scene;
        size_t checks;
    } cases[] = {
        {"a common layer first", &screenFirst, 1},
        {"a common layer second", &screenSecond, 0},
        {"an empty scene", &emptyScene, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a first launch of its own, as a second surface on a running game would
        // not call the factory.
        restartProcess();
        GameApp::setFirstSceneFactory(c.scene);
        surfaceCreated(960, 640);
        engine::Application* application = engine::Application::shared();
        ASSERT_NE(application, nullptr);
        application->applicationDidEnterBackground();
        // Anything logged by the launch or by going to the background must not count as part of
        // the check.
        clearLog();
        application->applicationWillEnterForeground();
        // The check's first step is the device id it sends.
        EXPECT_EQ(countLog("java_getDeviceID"), c.checks);
        frames(3);
    }
}

TEST_F(StartUp, QuitKeepsTheFirstStatusAskedFor) {
    // The quit status is static and outlives a test, so it is cleared at both ends.
    GameApp::clearQuit();
    EXPECT_FALSE(GameApp::quitStatus());
    GameApp::quit();
    // quit() without an argument asks for status 0, and the 3 that follows must not replace it.
    GameApp::quit(3);
    EXPECT_EQ(GameApp::quitStatus(), 0);
    GameApp::clearQuit();
    EXPECT_FALSE(GameApp::quitStatus());
}

} // namespace
