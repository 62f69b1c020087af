// Calls from the game into the host: each operation reaches its host method with its arguments, text
// results come back, and every failure is soft and logged.
#include "BridgeFixture.h"

#include "bridge/CallbackHandles.h"
#include "bridge/JavaVmHolder.h"
#include "bridge/JniSupport.h"
#include "bridge/VelLibController.h"
#include "protocol/GameConfig.h"

#include <functional>
#include <thread>

// Declared by hand so the tests can call the library's load entry point as the VM would. The C
// linkage and signature must match the definition for the link to succeed.
extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

using namespace bridgetest;
using engine::LogLevel;

namespace {

// Tests the outgoing direction with the recording host, which writes down each call and gives
// scripted answers.
class HostCalls : public BridgeTest {
protected:
    VelLibController* bridge = VelLibController::sharedController();

    // Gives back whatever the host kept of these callbacks, as a host that drops them would.
    void giveBack(std::initializer_list<const void*> callbacks) {
        // Callbacks that were never handed out are skipped, so operations without a callback cause
        // no refusals. The inner loop repeats in case one callback is outstanding more than once.
        for (const void* cb : callbacks)
            while (CallbackHandles::shared().isOutstanding(handleOf(cb)))
                hostRelease(handleOf(cb));
    }

    // Needs the bridge's tag, the level and the whole message to match. An error line with extra
    // text, or the right text at another level, is not counted.
    size_t countLog(LogLevel level, const std::string& message) const {
        size_t n = 0;
        for (const auto& line : logLines())
            n += line.tag == "VelAndroid" && line.level == level && line.message == message ? 1 : 0;
        return n;
    }
};

// Stand-ins for a VM and a JNI environment that fail where a real one could: each answers only the
// calls it is built for.
struct FakeVm {
    // The table starts zeroed, so each entry that a test does not fill in is a null function
    // pointer and calling it would crash.
    JNIInvokeInterface_ functions{};
    JavaVM vm{};
    // The VM points into its own object's table. A copied FakeVm would keep using the table of the
    // one it was copied from, which is why these are used in place or by reference.
    FakeVm() { vm.functions = &functions; }
};
// The same arrangement for an environment: a zeroed table whose entries are filled in by the test
// that needs them.
struct FakeEnv {
    JNINativeInterface_ functions{};
    JNIEnv env{};
    FakeEnv() { env.functions = &functions; }
};

// A VM that will not attach the calling thread.
FakeVm& refusingVm() {
    // Static because its address is stored in JavaVmHolder and used long after this function
    // returns. The lambda captures nothing, which is what lets it convert to the plain function
    // pointer JNI expects.
    static FakeVm fake;
    fake.functions.AttachCurrentThread = [](JavaVM*, void** env, void*) -> jint {
        *env = nullptr;
        return JNI_ERR;
    };
    return fake;
}

// Writes a pointer as a signed decimal number, the form in which Java prints the long that carries
// it, so it can be compared with a recorded argument.
std::string h(const void* p) {
    return std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(p)));
}

TEST_F(HostCalls, EveryOperationReachesItsHostMethodWithItsArgumentsInOrder) {
    struct Case {
        // Used only to name the failing case. The line to compare comes from the call itself,
        // since it contains addresses that are not known until the callbacks exist.
        const char* operation;
        // Makes the call and returns the line the host must have recorded.
        std::function<std::string(engine::CallFunc*, engine::CallFuncO*)> call;
    };
    // These live outside the cases because the host writes through their addresses, and the
    // results are checked after the loop.
    int reachable = 0;
    int preloaded = 0;
    const Case cases[] = {
        {"isFBSessionOpened",
         [&](auto, auto) {
             bridge->isFBSessionOpened();
             return std::string("isFBSessionOpened()");
         }},
        {"FBLogin",
         [&](auto cb, auto) {
             bridge->FBLogin(cb, true);
             return "FBLogin(true|" + h(cb) + ")";
         }},
        {"FBLogin without dialog",
         [&](auto cb, auto) {
             bridge->FBLogin(cb, false);
             return "FBLogin(false|" + h(cb) + ")";
         }},
        {"FBLogout",
         [&](auto cb, auto) {
             bridge->FBLogout(cb);
             return "FBLogout(" + h(cb) + ")";
         }},
        {"FBRequestDialog",
         [&](auto cb, auto) {
             bridge->FBRequestDialog("Join me", "1001,1002,", cb);
             return "FBRequestDialog(Join me|1001,1002,|" + h(cb) + ")";
         }},
        {"FBPublishFeed",
         [&](auto, auto) {
             bridge->FBPublishFeed("http://l", "http://p.png", "Big win", "caption", "desc");
             return std::string("FBPublishFeed(http://l|http://p.png|Big win|caption|desc)");
         }},
        {"getFacebookToken",
         [&](auto, auto) {
             bridge->getFacebookToken();
             return std::string("getFacebookToken()");
         }},
        {"getDeviceID",
         [&](auto, auto) {
             bridge->getDeviceID();
             return std::string("getDeviceID()");
         }},
        {"getOSVersion",
         [&](auto, auto) {
             bridge->getOSVersion();
             return std::string("getOSVersion()");
         }},
        {"getDeviceModel",
         [&](auto, auto) {
             bridge->getDeviceModel();
             return std::string("getDeviceModel()");
         }},
        {"getDeviceLanguage",
         [&](auto, auto) {
             bridge->getDeviceLanguage();
             return std::string("getDeviceLanguage()");
         }},
        {"getBundleID",
         [&](auto, auto) {
             bridge->getBundleID();
             return std::string("getBundleID()");
         }},
        {"getAppVersion",
         [&](auto, auto) {
             bridge->getAppVersion();
             return std::string("getAppVersion()");
         }},
        {"getRemoteNotificationToken",
         [&](auto, auto) {
             // The one operation here whose host method has a different name: the bridge asks for
             // the remote token and the host sees getGCMToken.
             bridge->getRemoteNotificationToken();
             return std::string("getGCMToken()");
         }},
        {"registGCMNotification",
         [&](auto, auto) {
             bridge->registGCMNotification(false);
             return std::string("registGCMNotification(false)");
         }},
        {"addLocalNotification",
         [&](auto, auto) {
             // 2.5 has an exact float value, so it prints as 2.5 on the Java side with no rounding
             // digits to allow for.
             bridge->addLocalNotification("Free coins!", 2.5f);
             return std::string("addLocalNotification(Free coins!|2.5)");
         }},
        {"cancelAllLocalNotifications",
         [&](auto, auto) {
             bridge->cancelAllLocalNotifications();
             return std::string("cancelAllLocalNotifications()");
         }},
        {"openURL",
         [&](auto, auto) {
             bridge->openURL("http://store/app", true);
             return std::string("openURL(http://store/app|true)");
         }},
        {"runApplication",
         [&](auto, auto) {
             bridge->runApplication("other-game://");
             return std::string("runApplication(other-game://)");
         }},
        {"purchase",
         [&](auto, auto cbo) {
             bridge->purchase("coins_pack_3", 4711, cbo);
             return "purchase(coins_pack_3|4711|" + h(cbo) + ")";
         }},
        {"showAlert",
         [&](auto cb, auto cbo) {
             // Both callback types go into one call, which shows that each handle lands beside its
             // own button label and that the two are not swapped.
             bridge->showAlert("Title", "Message", "OK", cb, "Cancel", cbo);
             return "showAlert(Title|Message|OK|" + h(cb) + "|Cancel|" + h(cbo) + ")";
         }},
        {"isNetworkReachable",
         [&](auto, auto) {
             bridge->isNetworkReachable(&reachable);
             return "isNetworkReachable(" + h(&reachable) + ")";
         }},
        {"startTimer",
         [&](auto, auto) {
             bridge->startTimer();
             return std::string("startTimer()");
         }},
        {"stopTimer",
         [&](auto, auto) {
             bridge->stopTimer();
             return std::string("stopTimer()");
         }},
        {"preloadMultiEffect",
         [&](auto, auto) {
             // The recording host joins the array with commas, so the order of the three paths is
             // checked as well as their number.
             bridge->preloadMultiEffect({"sounds/a.mp3", "sounds/b.mp3", "sounds/c.mp3"}, &preloaded);
             return "preloadMultiEffect(sounds/a.mp3,sounds/b.mp3,sounds/c.mp3|" + h(&preloaded) + ")";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Each case gets its own pair of callbacks, so a handle left over from an earlier case
        // could not pass for this one's.
        auto* cb = probeCallback();
        auto* cbo = probeTextCallback();
        std::string expected = c.call(cb, cbo);
        // Comparing with a one-element vector also rules out extra host calls. Taking the calls
        // empties the record for the next case.
        EXPECT_EQ(takeHostCalls(), std::vector<std::string>{expected});
        giveBack({cb, cbo});
    }
    // The host answered both native ints through nativeSetIntegerValue.
    EXPECT_EQ(reachable, 1);
    // Three paths were given, so the host answers 3. The addresses are then withdrawn, since the
    // locals end with this test.
    EXPECT_EQ(preloaded, 3);
    VelLibController::forgetIntegerTarget(&reachable);
    VelLibController::forgetIntegerTarget(&preloaded);
    // The callbacks were released and not executed, so a frame must leave the counter at 0.
    frame();
    EXPECT_EQ(probe->calls, 0) << "a released callback ran";
}

TEST_F(HostCalls, ResultsComeBackFromTheHost) {
    struct Case {
        const char* operation;
        // Non-text results are turned into text so that one table can hold them all. Both sides of
        // the stopTimer row use to_string, so its fixed number of decimals does not matter.
        std::function<std::string()> call;
        std::string expected;
    };
    const Case cases[] = {
        {"getDeviceID", [&] { return bridge->getDeviceID(); }, "device-0042"},
        {"getOSVersion", [&] { return bridge->getOSVersion(); }, "os-17.1"},
        {"getDeviceModel", [&] { return bridge->getDeviceModel(); }, "model-\xC3\x9C"},
        {"getDeviceLanguage", [&] { return bridge->getDeviceLanguage(); }, "ko"},
        {"getBundleID", [&] { return bridge->getBundleID(); }, "com.kvgames.slots.test"},
        {"getAppVersion", [&] { return bridge->getAppVersion(); }, "1.2.3"},
        {"getFacebookToken", [&] { return bridge->getFacebookToken(); }, "fb-token"},
        // Outside the basic plane: must survive the trip as itself, not as JNI's modified UTF-8.
        {"getRemoteNotificationToken", [&] { return bridge->getRemoteNotificationToken(); },
         "push-\xF0\x9F\x8E\xB0"},
        {"isFBSessionOpened", [&] { return std::string(bridge->isFBSessionOpened() ? "true" : "false"); },
         "false"},
        {"runApplication installed",
         [&] { return std::string(bridge->runApplication("installed-app") ? "true" : "false"); }, "true"},
        {"runApplication missing",
         [&] { return std::string(bridge->runApplication("missing-app") ? "true" : "false"); }, "false"},
        {"stopTimer", [&] { return std::to_string(bridge->stopTimer()); }, std::to_string(1.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(c.call(), c.expected);
    }
    // The table expected a closed session. Changing the host's answer shows that the earlier false
    // was the host's reply and not a failure value, which is also false.
    setHostFlag("sessionOpen", true);
    EXPECT_TRUE(bridge->isFBSessionOpened());
}

TEST_F(HostCalls, TextArgumentsKeepEveryCharacter) {
    // The address mixes a two-byte character, a four-byte character and the signs ?, = and &. It
    // has to arrive unchanged, neither re-encoded nor escaped.
    bridge->openURL("http://x/\xC3\xA9\xF0\x9F\x8E\xB0?a=1&b=2", false);
    EXPECT_EQ(takeHostCalls(),
              std::vector<std::string>{"openURL(http://x/\xC3\xA9\xF0\x9F\x8E\xB0?a=1&b=2|false)"});
}

// Every host operation with its failure value; the callbacks it is given must stay silent.
struct Operation {
    // The bridge's name for the call, which appears in its log as "java_" followed by this text.
    const char* operation;
    // The name looked up in the host class. It is kept apart because getRemoteNotificationToken
    // looks for getGCMToken, and the lookup error quotes the host's name.
    const char* method;
    std::function<void(VelLibController*, engine::CallFunc*, engine::CallFuncO*)> callAndCheck;
};

// Lists all 24 operations with arguments that would be valid if the host could be reached, and
// checks the failure value inside each entry: false, empty text, 0.0 or an untouched int.
std::vector<Operation> everyOperation() {
    // Any answer from the host would replace -7, so finding it unchanged proves that nothing was
    // written. Zero would not do, as it could be taken for a real "not reachable".
    int reachable = -7;
    return {
        {"isFBSessionOpened", "isFBSessionOpened",
         [](auto* b, auto, auto) { EXPECT_FALSE(b->isFBSessionOpened()); }},
        {"FBLogin", "FBLogin", [](auto* b, auto cb, auto) { b->FBLogin(cb, true); }},
        {"FBLogout", "FBLogout", [](auto* b, auto cb, auto) { b->FBLogout(cb); }},
        {"FBRequestDialog", "FBRequestDialog",
         [](auto* b, auto cb, auto) { b->FBRequestDialog("m", "1,", cb); }},
        {"FBPublishFeed", "FBPublishFeed",
         [](auto* b, auto, auto) { b->FBPublishFeed("l", "p", "n", "c", "d"); }},
        {"getFacebookToken", "getFacebookToken",
         [](auto* b, auto, auto) { EXPECT_EQ(b->getFacebookToken(), ""); }},
        {"getDeviceID", "getDeviceID", [](auto* b, auto, auto) { EXPECT_EQ(b->getDeviceID(), ""); }},
        {"getOSVersion", "getOSVersion", [](auto* b, auto, auto) { EXPECT_EQ(b->getOSVersion(), ""); }},
        {"getDeviceModel", "getDeviceModel", [](auto* b, auto, auto) { EXPECT_EQ(b->getDeviceModel(), ""); }},
        {"getDeviceLanguage", "getDeviceLanguage",
         [](auto* b, auto, auto) { EXPECT_EQ(b->getDeviceLanguage(), ""); }},
        {"getBundleID", "getBundleID", [](auto* b, auto, auto) { EXPECT_EQ(b->getBundleID(), ""); }},
        {"getAppVersion", "getAppVersion", [](auto* b, auto, auto) { EXPECT_EQ(b->getAppVersion(), ""); }},
        {"getRemoteNotificationToken", "getGCMToken",
         [](auto* b, auto, auto) { EXPECT_EQ(b->getRemoteNotificationToken(), ""); }},
        {"registGCMNotification", "registGCMNotification",
         [](auto* b, auto, auto) { b->registGCMNotification(true); }},
        {"addLocalNotification", "addLocalNotification",
         [](auto* b, auto, auto) { b->addLocalNotification("m", 1); }},
        {"cancelAllLocalNotifications", "cancelAllLocalNotifications",
         [](auto* b, auto, auto) { b->cancelAllLocalNotifications(); }},
        {"openURL", "openURL", [](auto* b, auto, auto) { b->openURL("http://x", false); }},
        {"runApplication", "runApplication",
         [](auto* b, auto, auto) { EXPECT_FALSE(b->runApplication("installed-app")); }},
        {"purchase", "purchase", [](auto* b, auto, auto cbo) { b->purchase("p", 1, cbo); }},
        {"showAlert", "showAlert",
         [](auto* b, auto cb, auto cbo) { b->showAlert("t", "m", "OK", cb, "No", cbo); }},
        {"isNetworkReachable", "isNetworkReachable",
         [reachable](auto* b, auto, auto) mutable {
             // The address is that of the lambda's own copy, captured by value and writable
             // because the lambda is mutable. The local it was copied from is gone by the time the
             // entry runs.
             b->isNetworkReachable(&reachable);
             EXPECT_EQ(reachable, -7);
             // The entry and its copy are destroyed with the list, so the address must be
             // withdrawn while it is still valid.
             VelLibController::forgetIntegerTarget(&reachable);
         }},
        {"startTimer", "startTimer", [](auto* b, auto, auto) { b->startTimer(); }},
        {"stopTimer", "stopTimer", [](auto* b, auto, auto) { EXPECT_EQ(b->stopTimer(), 0.0); }},
        {"preloadMultiEffect", "preloadMultiEffect",
         [](auto* b, auto, auto) { b->preloadMultiEffect({"a.mp3"}, nullptr); }},
    };
}

TEST_F(HostCalls, FailuresAreSoftAndLoggedOncePerCall) {
    // One way for the bridge to fail before it reaches a host method: enter sets up the failure,
    // and errorLine builds the exact error text expected for a given operation.
    struct Mode {
        const char* name;
        std::function<void()> enter;
        std::function<std::string(const char* operation, const char* method)> errorLine;
    };
    const Mode modes[] = {
        {"no VM stored", [] { JavaVmHolder::setJavaVM(nullptr); },
         [](auto, auto) { return std::string("jvm == null : please on load JavaVM"); }},
        {"unknown host class", [] { VelLibController::setHostClassName("com/kvgames/slots/NoSuchHost"); },
         [](auto, auto) {
             return std::string("Native registration unable to find class 'com/kvgames/slots/NoSuchHost'");
         }},
        {"class without the host methods", [] { VelLibController::setHostClassName("java/lang/Object"); },
         [](auto, const char* method) {
             return "Native registration unable to find GetMethodID '" + std::string(method) + "'  ";
         }},
        {"thread the VM will not attach", [] { JavaVmHolder::setJavaVM(&refusingVm().vm); },
         [](const char* operation, auto) { return std::string(operation) + ": AttachCurrentThread() failed"; }},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        mode.enter();
        // The list is built afresh for each mode, so four modes times 24 operations gives 96
        // failing calls in all.
        for (const auto& op : everyOperation()) {
            SCOPED_TRACE(op.operation);
            clearLog();
            // Both callbacks are made for every operation, whether it takes them or not, so all
            // entries can share one call signature.
            auto* cb = probeCallback();
            auto* cbo = probeTextCallback();
            op.callAndCheck(bridge, cb, cbo);
            // The info line is written when the operation begins, so it appears even when the call
            // fails. Each call must add one such line and one error, with no repeats.
            EXPECT_EQ(countLog(LogLevel::Info, std::string("java_") + op.operation), 1u);
            EXPECT_EQ(countLog(LogLevel::Error, mode.errorLine(op.operation, op.method)), 1u);
            // Since the host never received the handle it could never give it back, so the bridge
            // has to take the callback back itself.
            EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 0u) << "a failed call kept its callback";
        }
        // A mode changes either the VM or the class name; restoring both leaves a working bridge
        // whichever it was, so the next mode fails for its own reason alone.
        JavaVmHolder::setJavaVM(vm());
        VelLibController::setHostClassName(kRecordingHost);
    }
    // The probe's counter shows that taking back a callback after a failure does not run it, and
    // the empty record shows that no failing call slipped through to the recording host.
    frame();
    EXPECT_EQ(probe->calls, 0);
    EXPECT_TRUE(takeHostCalls().empty());
}

TEST_F(HostCalls, HostExceptionIsClearedAndCountsAsFailure) {
    // The flag makes a single host call throw. That is why the same operation succeeds a few lines
    // later without the flag being turned off.
    setHostFlag("throwNext", true);
    EXPECT_EQ(bridge->getDeviceID(), "");
    EXPECT_TRUE(
        logContains("getDeviceID: Java exception cleared: java.lang.IllegalStateException: scripted host "
                    "failure in getDeviceID"));
    EXPECT_FALSE(env()->ExceptionCheck());
    // The bridge keeps working after it.
    EXPECT_EQ(bridge->getDeviceID(), "device-0042");

    // Repeated with a boolean result, which takes a different JNI call than text does and must
    // clear the exception as well.
    setHostFlag("throwNext", true);
    EXPECT_FALSE(bridge->isFBSessionOpened());
    EXPECT_FALSE(env()->ExceptionCheck());

    // A host that threw may still have kept the handle: it stays valid until given back.
    setHostFlag("throwNext", true);
    auto* cb = probeCallback();
    bridge->FBLogin(cb, true);
    EXPECT_FALSE(env()->ExceptionCheck());
    // This differs from the failures before the host is reached, where the callback is taken back
    // at once. Here the Java method did start, so taking the handle back could break a host that
    // meant to answer later.
    EXPECT_TRUE(CallbackHandles::shared().isOutstanding(handleOf(cb)));
    hostRelease(handleOf(cb));
}

TEST_F(HostCalls, PlatformAndReviewAddressFollowTheBundleId) {
    const GameConfig& config = GameConfig::current();
    // Without configured ids the first two rows would no longer test a match, so the test stops
    // here instead of passing for nothing.
    ASSERT_FALSE(config.iosBundleId.empty());
    ASSERT_FALSE(config.amazonBundleId.empty());
    struct Case {
        std::string bundle;
        std::string platform;
        std::string reviewUrl;
    };
    const Case cases[] = {
        {config.iosBundleId, "ios", config.reviewUrls.ios},
        {config.amazonBundleId, "amazon", config.reviewUrls.amazon},
        {config.bundleId, "android", config.reviewUrls.android},
        {"com.unknown.build", "android", config.reviewUrls.android},
    };
    // The configured default id and an id that is known nowhere give the same answer: android is
    // the fallback, not a match. The host's text changes between rows, so the id must be read
    // again for each.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        setHostText("bundleId", c.bundle);
        EXPECT_EQ(bridge->getPlatform(), c.platform);
        EXPECT_EQ(bridge->getReviewURL(), c.reviewUrl);
    }
}

TEST_F(HostCalls, UnconfiguredStoreBuildIsNeverMatchedByAFailedHostCall) {
    // A failed host call returns an empty bundle id, and both store ids are empty here too. A
    // plain comparison would find them equal and answer "ios"; the expected answer is the android
    // fallback.
    overrideConfig({{"iosBundleId", ""}, {"amazonBundleId", ""}});
    VelLibController::setHostClassName("com/kvgames/slots/NoSuchHost");
    EXPECT_EQ(bridge->getPlatform(), "android");
    EXPECT_EQ(bridge->getReviewURL(), GameConfig::current().reviewUrls.android);
}

TEST_F(HostCalls, LibraryLoadStoresTheVmAndRefusesAThreadTheVmDoesNotKnow) {
    // 0x10004 is JNI_VERSION_1_4, the version the library tells the VM it needs.
    EXPECT_EQ(JNI_OnLoad(vm(), nullptr), 0x10004);
    EXPECT_EQ(countLog(LogLevel::Info, "JNI_OnLoad"), 1u);
    EXPECT_EQ(JavaVmHolder::getJavaVM(), vm());

    clearLog();
    jint fromStranger = 0;
    // A new std::thread is not attached to the VM, so GetEnv fails on it. Joining first makes it
    // valid to read the result and the log on this thread.
    std::thread([&] { fromStranger = JNI_OnLoad(vm(), nullptr); }).join();
    EXPECT_EQ(fromStranger, -1);
    EXPECT_EQ(countLog(LogLevel::Error, "ERROR: GetEnv failed"), 1u);
    // The refused load must leave the earlier VM in place, or the bridge would stop working for
    // the threads that are attached.
    EXPECT_EQ(JavaVmHolder::getJavaVM(), vm());
}

TEST_F(HostCalls, LibraryLoadReportsAnEnvironmentOrVmItCannotGet) {
    // GetEnv succeeds but hands over no environment.
    FakeVm noEnv;
    // Reports success with a null environment, so the library has to check the pointer as well as
    // the return code.
    noEnv.functions.GetEnv = [](JavaVM*, void** env, jint) -> jint {
        *env = nullptr;
        return JNI_OK;
    };
    // An environment that cannot name its VM.
    static FakeEnv lostEnv;
    // Reached only after GetEnv has succeeded, so this tests the later step in which the library
    // asks the environment for its VM.
    lostEnv.functions.GetJavaVM = [](JNIEnv*, JavaVM** vm) -> jint {
        *vm = nullptr;
        return JNI_ERR;
    };
    lostEnv.env.functions = &lostEnv.functions;
    FakeVm noVm;
    // Answers for JNI version 1.4 only. A request for another version would fail earlier and log a
    // different error than the one expected. The lambda can name lostEnv without capturing it
    // because that object is static.
    noVm.functions.GetEnv = [](JavaVM*, void** env, jint version) -> jint {
        *env = &lostEnv.env;
        return version == JNI_VERSION_1_4 ? JNI_OK : JNI_EVERSION;
    };
    struct Case {
        const char* name;
        JavaVM* vm;
        const char* error;
    } cases[] = {
        {"no environment", &noEnv.vm, "Could not get handle to the JNIEnv*"},
        {"no VM handle", &noVm.vm, "Could not get handle to the VM"},
    };
    // Each load must stop with -1 and its own error after the usual start line, so the two
    // failures can be told apart in the log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        EXPECT_EQ(JNI_OnLoad(c.vm, nullptr), -1);
        EXPECT_EQ(countLog(LogLevel::Info, "JNI_OnLoad"), 1u);
        EXPECT_EQ(countLog(LogLevel::Error, c.error), 1u);
        EXPECT_EQ(JavaVmHolder::getJavaVM(), vm()) << "the stored VM stays";
    }
}

// Plain text conversion with no JVM or engine involved, hence TEST and not the bridge fixture.
TEST(BridgeText, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* name;
        // Where a byte is followed by the letter A the literal is split in two, because A is a hex
        // digit and would otherwise be read as part of the escape.
        std::string utf8;
        std::u16string utf16;
    };
    // The number of replacements depends on how far a sequence could have been valid. E2 82 may
    // begin a three-byte character, so it gives one. C0 can never begin one, so C0 AF gives two.
    // After ED the byte A0 is not allowed, so ED A0 80 gives three, and after F4 the byte 90 is
    // not, so F4 90 80 80 gives four.
    const Case cases[] = {
        {"plain", "abc", u"abc"},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"outside the basic plane", "\xF0\x9F\x8E\xB0", u"\U0001F3B0"},
        {"truncated at the end", "a\xE2\x82", u"a\uFFFD"},
        {"stray continuation byte", "\x80z", u"\uFFFDz"},
        // Each maximal part of a sequence that could have been valid is one replacement character, as
        // Unicode recommends (and Java's and Python's decoders do; these were checked with Python).
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past the last code point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"four bytes cut short", "\xF0\x9F\x8E", u"\uFFFD"},
        {"bytes that never start a sequence", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"lead byte cut short by ASCII",
         "\xE2"
         "A",
         u"\uFFFD"
         "A"},
        {"two of three bytes, then ASCII",
         "\xE2\x82"
         "A",
         u"\uFFFD"
         "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jni::utf8ToUtf16(c.utf8), c.utf16);
    }
    // A surrogate without its partner has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD,
    // while the letters on both sides are kept.
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(jni::utf16ToUtf8(lone, 3), "x\xEF\xBF\xBDy");
    // The pair decodes as 0x10000 + (0x3C << 10) + 0x3B0 = 0x1F3B0, which takes four UTF-8 bytes.
    // The length argument counts 16-bit units, so it is 2 for this single character.
    const char16_t pair[] = {0xD83C, 0xDFB0};
    EXPECT_EQ(jni::utf16ToUtf8(pair, 2), "\xF0\x9F\x8E\xB0");
}

} // namespace
