// The desktop host class the launcher runs the game with: it has every host method with the exact
// signature the bridge looks up, declares the native callbacks, and answers like a host should.
#include "BridgeFixture.h"

#include "bridge/CallbackHandles.h"
#include "bridge/JniSupport.h"
#include "bridge/NativeCallbacks.h"
#include "bridge/VelLibController.h"
#include "protocol/GameConfig.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/utsname.h>

using namespace bridgetest;

namespace {

// Returns the file's bytes unchanged, whitespace and line ends included, or an empty string when
// the file cannot be opened.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Points the bridge at the desktop host in place of the recording host and gives it a writable
// folder inside the test's temporary directory. Calls made through the bridge here run the desktop
// host's own Java code.
class DesktopHost : public BridgeTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because it makes the recording host the host class
        // and the next line replaces that choice.
        BridgeTest::SetUp();
        VelLibController::setHostClassName(kDesktopHost);
        setSystemProperty("slotgame.writablePath", tempDir() + "host/");
    }
    void TearDown() override {
        // The scripted choice lives in a static of the Java class and the JVM is shared by the
        // suite, so without this reset it would answer alerts in later tests.
        jstring none = nullptr;
        EXPECT_TRUE(callStaticVoid(env(), kDesktopHost, "setAlertChoice", "(Ljava/lang/String;)V", none));
        BridgeTest::TearDown();
    }
    void setAlertChoice(const char* choice) {
        jstring s = env()->NewStringUTF(choice);
        EXPECT_TRUE(callStaticVoid(env(), kDesktopHost, "setAlertChoice", "(Ljava/lang/String;)V", s));
        // A thread attached from native code has no returning Java frame to drop its local
        // references, so they are deleted by hand.
        env()->DeleteLocalRef(s);
    }

    VelLibController* bridge = VelLibController::sharedController();
};

TEST_F(DesktopHost, HasEveryHostMethodWithItsExactSignature) {
    struct Method {
        const char* name;
        const char* signature;
    };
    const Method methods[] = {
        {"isFBSessionOpened", "()Z"},
        {"FBLogin", "(ZJ)V"},
        {"FBLogout", "(J)V"},
        {"FBRequestDialog", "(Ljava/lang/String;Ljava/lang/String;J)V"},
        {"FBPublishFeed",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"getFacebookToken", "()Ljava/lang/String;"},
        {"getDeviceID", "()Ljava/lang/String;"},
        {"getOSVersion", "()Ljava/lang/String;"},
        {"getDeviceModel", "()Ljava/lang/String;"},
        {"getDeviceLanguage", "()Ljava/lang/String;"},
        {"getBundleID", "()Ljava/lang/String;"},
        {"getAppVersion", "()Ljava/lang/String;"},
        {"getGCMToken", "()Ljava/lang/String;"},
        {"registGCMNotification", "(Z)V"},
        {"addLocalNotification", "(Ljava/lang/String;F)V"},
        {"cancelAllLocalNotifications", "()V"},
        {"openURL", "(Ljava/lang/String;Z)V"},
        {"runApplication", "(Ljava/lang/String;)Z"},
        {"purchase", "(Ljava/lang/String;IJ)V"},
        {"showAlert", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;JLjava/lang/String;J)V"},
        {"isNetworkReachable", "(J)V"},
        {"startTimer", "()V"},
        {"stopTimer", "()D"},
        {"preloadMultiEffect", "([Ljava/lang/String;J)V"},
    };
    JNIEnv* e = env();
    jclass host = e->FindClass(kDesktopHost);
    ASSERT_NE(host, nullptr);
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        // GetMethodID finds instance methods only, which is what the bridge calls.
        EXPECT_NE(e->GetMethodID(host, m.name, m.signature), nullptr);
        // A failed lookup leaves a NoSuchMethodError pending, and further lookups are not allowed
        // in that state. Clearing it lets the loop report all missing methods instead of stopping
        // at the first.
        e->ExceptionClear();
    }
    e->DeleteLocalRef(host);
    // Its native callbacks are declared with the signatures the library registers.
    EXPECT_TRUE(registerNativeCallbacks(kDesktopHost));
}

TEST_F(DesktopHost, DeviceIdIsStableAndKeptInTheWritableFolder) {
    // The first call has to create the id, since the folder is new. The second must return the
    // same text, and the file must hold exactly that text without a line end.
    std::string id = bridge->getDeviceID();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(bridge->getDeviceID(), id);
    EXPECT_EQ(readFile(tempDir() + "host/device_id"), id);

    // Another start with a device id already stored reuses it.
    std::filesystem::create_directories(tempDir() + "other/");
    // The stored line ends with a newline but the expected id does not, so the host has to trim
    // what it reads. The temporary stream closes at the end of this statement, which puts the text
    // on disk before the host looks.
    std::ofstream(tempDir() + "other/device_id") << "stored-device-id\n";
    setSystemProperty("slotgame.writablePath", tempDir() + "other/");
    EXPECT_EQ(bridge->getDeviceID(), "stored-device-id");
}

TEST_F(DesktopHost, IdentityComesFromTheLaunchersSettingsAndTheJvm) {
    const GameConfig& config = GameConfig::current();
    // The platform is derived from the bundle id, so using the configured Amazon id here also
    // makes getPlatform answer "amazon".
    setSystemProperty("slotgame.bundleId", config.amazonBundleId);
    setSystemProperty("slotgame.appVersion", "9.8.7");
    EXPECT_EQ(bridge->getBundleID(), config.amazonBundleId);
    EXPECT_EQ(bridge->getPlatform(), "amazon");
    EXPECT_EQ(bridge->getAppVersion(), "9.8.7");
    // The JVM's own view of the machine: the kernel release, the system's name and its processor.
    utsname machine{};
    ASSERT_EQ(uname(&machine), 0);
    EXPECT_EQ(bridge->getOSVersion(), machine.release);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // model begins with the system name and a space. The processor name after it is left open.
    EXPECT_EQ(bridge->getDeviceModel().rfind(std::string(machine.sysname) + " ", 0), 0u)
        << bridge->getDeviceModel();
    EXPECT_FALSE(bridge->getDeviceLanguage().empty());
    // The property is changed after the language has already been read once, so the new answer
    // shows that the host does not keep the first value.
    setSystemProperty("user.language", "fr");
    EXPECT_EQ(bridge->getDeviceLanguage(), "fr");
}

TEST_F(DesktopHost, AlertPressesTheScriptedButtonAndReleasesTheOther) {
    struct Case {
        const char* choice;
        int firstRuns;
        int secondRuns;
    };
    // Each row gives the scripted choice and how often each button's callback must run. With
    // "none" neither runs, yet both handles still have to come back.
    const Case cases[] = {{"first", 1, 0}, {"second", 0, 1}, {"none", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        setAlertChoice(c.choice);
        // New targets are made for each case so their counters start at 0, and they join the scene
        // so that they are alive when the frame runs the callback.
        auto* first = Probe::create();
        auto* second = Probe::create();
        probe->addChild(first);
        probe->addChild(second);
        bridge->showAlert("Title", "Message", "OK", engine::CallFunc::create(first, &Probe::done), "Cancel",
                          engine::CallFunc::create(second, &Probe::done));
        // Checked before the frame: the handles are returned during showAlert itself, although the
        // pressed button's action has yet to run.
        EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 0u);
        frame();
        EXPECT_EQ(first->calls, c.firstRuns);
        EXPECT_EQ(second->calls, c.secondRuns);
    }
}

// Headless, an alert stays until the launcher presses one of its buttons for a script.
TEST_F(DesktopHost, AlertWaitsForItsAnswerAndPressesTheButtonAsked) {
    // Reads the alert now on show as title, message, first button and second button, or as an
    // empty vector when the Java side returns null.
    auto current = [this]() {
        std::vector<std::string> out;
        JNIEnv* e = env();
        jclass alerts = e->FindClass("com/kvgames/slots/DesktopAlerts");
        jmethodID m = e->GetStaticMethodID(alerts, "current", "()[Ljava/lang/String;");
        auto texts = static_cast<jobjectArray>(e->CallStaticObjectMethod(alerts, m));
        EXPECT_FALSE(e->ExceptionCheck());
        for (jsize i = 0; texts && i < e->GetArrayLength(texts); ++i) {
            auto s = static_cast<jstring>(e->GetObjectArrayElement(texts, i));
            EXPECT_FALSE(e->ExceptionCheck());
            out.push_back(jni::toStdString(e, s));
            e->DeleteLocalRef(s);
        }
        e->DeleteLocalRef(texts);
        e->DeleteLocalRef(alerts);
        return out;
    };
    // Presses button 1 or 2 of the alert on show. An empty result means the press was accepted;
    // otherwise the text says why it was not.
    auto answer = [this](int button) {
        JNIEnv* e = env();
        jclass alerts = e->FindClass("com/kvgames/slots/DesktopAlerts");
        jmethodID m = e->GetStaticMethodID(alerts, "answer", "(I)Ljava/lang/String;");
        auto why = static_cast<jstring>(e->CallStaticObjectMethod(alerts, m, jint(button)));
        EXPECT_FALSE(e->ExceptionCheck());
        std::string out = jni::toStdString(e, why);
        e->DeleteLocalRef(why);
        e->DeleteLocalRef(alerts);
        return out;
    };
    auto* update = Probe::create();
    auto* later = Probe::create();
    auto* ok = Probe::create();
    // Parenting keeps the three targets alive through the frames below; a callback whose target
    // has gone would be dropped and its counter would stay 0.
    for (auto* p : {update, later, ok})
        probe->addChild(p);

    EXPECT_TRUE(current().empty());
    EXPECT_EQ(answer(1), "no alert is shown");
    bridge->showAlert("Update", "Version 1.3.0 is out", "Update",
                      engine::CallFunc::create(update, &Probe::done), "Later",
                      engine::CallFunc::create(later, &Probe::done));
    EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 2u) << "both handles wait with the alert";
    EXPECT_EQ(current(), (std::vector<std::string>{"Update", "Version 1.3.0 is out", "Update", "Later"}));
    // A newer alert is the one shown; the older one comes back once it is answered.
    bridge->showAlert("", "Down for maintenance", "", nullptr, "OK",
                      engine::CallFunc::create(ok, &Probe::done));
    EXPECT_EQ(current(), (std::vector<std::string>{"", "Down for maintenance", "", "OK"}));
    // An empty label means there is no such button, and the other one keeps its number: "OK" is
    // button 2 even though it is the only one. The two rejected presses leave the alert in place
    // for the valid one.
    EXPECT_EQ(answer(1), "the alert has no button 1 (it shows 2 \"OK\")");
    EXPECT_EQ(answer(3), "the alert has no button 3 (it shows 2 \"OK\")");
    EXPECT_EQ(answer(2), "");
    frame();
    EXPECT_EQ(ok->calls, 1);
    // With the newer alert answered, the older one is back on show. Its second button is pressed
    // next, so later runs and update is merely released.
    EXPECT_EQ(current()[0], "Update");
    EXPECT_EQ(answer(2), "");
    frame();
    EXPECT_EQ(update->calls, 0);
    EXPECT_EQ(later->calls, 1);
    EXPECT_TRUE(current().empty());
    EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 0u) << "the button not pressed was given back";
}

TEST_F(DesktopHost, AnswersTheNativeInts) {
    int reachable = 0;
    int preloaded = 0;
    bridge->isNetworkReachable(&reachable);
    bridge->preloadMultiEffect({"sounds/a.mp3", "sounds/b.mp3"}, &preloaded);
    EXPECT_EQ(reachable, 1);
    // The preload answer is the number of paths passed, two here. Both addresses are withdrawn
    // below because they belong to locals that end with the test.
    EXPECT_EQ(preloaded, 2);
    VelLibController::forgetIntegerTarget(&reachable);
    VelLibController::forgetIntegerTarget(&preloaded);
}

} // namespace
