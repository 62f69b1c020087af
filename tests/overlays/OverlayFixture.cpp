/*
 * Implements the steps the overlay tests share: logging in, pointing the game at a fake service or
 * the desktop host, putting an overlay on a bare screen, and finding and tapping nodes. The host
 * side is reached through JNI on the attached test thread, where Java's static state and system
 * properties outlive a single test; this is why properties are noted in m_properties and emptied
 * in TearDown, and why useDesktopHost resets the host's lists. Scene changes show only after a
 * frame, so the helpers that replace the scene run one themselves.
 */
#include "OverlayFixture.h"

#include "TestJvm.h"

#include "KvLib/KvButtonSprite.h"
#include "bridge/JniSupport.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "protocol/RequestType.h"
#include "scenes/CommonLayer.h"

#include <fstream>
#include <iterator>

namespace overlaytest {

void OverlayTest::SetUp() {
    LobbyTest::SetUp();
}

void OverlayTest::TearDown() {
    // What the host still holds for the game goes back before the game's objects do.
    runHostEvents();
    LobbyTest::TearDown();
    // The names are moved out so that the loop does not walk a list setSystemProperty may append
    // to. A moved-from vector has no promised content, hence the clear at the end.
    const std::vector<std::string> set = std::move(m_properties);
    for (const std::string& name : set)
        setSystemProperty(name, "");
    m_properties.clear();
}

// Builds on useDesktopHost, so that one need not be called first. The addresses are those of the
// reference service, and the bundle id comes from the configuration loaded at the time of the
// call.
void OverlayTest::useDesktopStore() {
    useDesktopHost();
    setSystemProperty("slotgame.bundleId", GameConfig::current().bundleId);
    setSystemProperty("slotgame.gameServiceUrl", server.gameServiceUrl());
    setSystemProperty("slotgame.storeServiceUrl", server.storeServiceUrl());
}

// Returns what the Java side's runQueued answers, or false when the class or method is not found.
// A Java exception fails the test but does not stop it. TearDown calls this as well, so it also
// runs for tests that never use the desktop host.
bool OverlayTest::runHostEvents() {
    JNIEnv* e = bridgetest::attachedEnv(vm());
    jclass events = e->FindClass("com/kvgames/slots/HostEvents");
    jmethodID run = events ? e->GetStaticMethodID(events, "runQueued", "()Z") : nullptr;
    const bool ran = run && e->CallStaticBooleanMethod(events, run) == JNI_TRUE;
    EXPECT_FALSE(e->ExceptionCheck());
    if (events)
        e->DeleteLocalRef(events);
    return ran;
}

// Asks only for the number of waiting events and runs none of them; runHostEvents does that.
int OverlayTest::pendingHostEvents() {
    JNIEnv* e = bridgetest::attachedEnv(vm());
    jclass events = e->FindClass("com/kvgames/slots/HostEvents");
    const int n = e->CallStaticIntMethod(events, e->GetStaticMethodID(events, "pending", "()I"));
    EXPECT_FALSE(e->ExceptionCheck());
    e->DeleteLocalRef(events);
    return n;
}

// Logs in without HTTP: the login body is built as the game builds it, handed straight to the
// reference service's handler, and the reply goes through the game's own parser. Returns null when
// the reply has no user or the user has no social id, so callers must check the result.
MainScene* OverlayTest::openSocialLobby(const std::string& token) {
    setHostFlag("sessionOpen", true);
    setHostText("socialToken", token);
    VelLibController* host = VelLibController::sharedController();
    const std::string body =
        std::string(requestInfo(kRequestLoginUser)->bodyParameter) +
        Payload::encipher(Payload::loginUser(host->getDeviceID(), host->getDeviceModel(),
                                             host->getOSVersion(), host->getDeviceLanguage(),
                                             host->getBundleID(), host->getAppVersion(), token));
    slotserver::Reply reply =
        server.service().handle("POST", server.service().context().gamePrefix + "/login/loginUser", body);
    engine::RefPtr<ResponsePacket> packet = HttpUtil::getLoginUserPacket(reply.body.c_str());
    // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(packet && packet->result && packet->result->status == 0) << reply.body;
    if (!packet || !packet->user || packet->user->facebookId.empty())
        return nullptr;
    // The records are kept before the scene is created, so the new lobby starts with this login's
    // user and machines.
    StaticVars::setUserPacket(packet->user.get());
    StaticVars::setThemePackets(packet->themes);
    engine::Director::shared().replaceScene(MainScene::scene());
    frame();
    return lobby();
}

// Starts from the default configuration on each call, so calling it again in one test is harmless.
// The two base addresses are found by their exact text: if they change in the default file, they
// must change here too, or the game keeps its old addresses.
void OverlayTest::useFakeGameService() {
    std::ifstream in(GameConfig::defaultPath());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replaceString(text, "http://127.0.0.1:18080/slot", service.url("/slot"));
    replaceString(text, "http://127.0.0.1:18080/promo", service.url("/promo"));
    const std::string config = tempDir() + "fake.json";
    // The unnamed stream is closed at the end of the statement, so the load below reads the whole
    // text.
    std::ofstream(config) << text;
    std::string error;
    ASSERT_TRUE(GameConfig::load(config, &error)) << error;
}

void OverlayTest::useDesktopHost(const std::string& pushToken) {
    setSystemProperty("slotgame.writablePath", engine::FileUtils::shared().getWritablePath());
    setSystemProperty("slotgame.pushToken", pushToken);
    // These lists are static in the Java class and would otherwise still hold what an earlier test
    // left there.
    for (const char* reset : {"resetNotifications", "resetApplications"})
        ASSERT_TRUE(bridgetest::callStaticVoid(bridgetest::attachedEnv(vm()), bridgetest::kDesktopHost, reset,
                                               "()V"));
    VelLibController::setHostClassName(bridgetest::kDesktopHost);
}

void OverlayTest::setSystemProperty(const std::string& name, const std::string& value) {
    // An empty value is how TearDown clears a property, so it is not noted for clearing again.
    if (!value.empty())
        m_properties.push_back(name);
    JNIEnv* e = bridgetest::attachedEnv(vm());
    jclass system = e->FindClass("java/lang/System");
    jmethodID set = e->GetStaticMethodID(system, "setProperty",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    // release() takes the reference out of its wrapper, so it has to be deleted by hand below.
    jstring n = jni::newString(e, name, "test").release();
    jstring v = jni::newString(e, value, "test").release();
    // setProperty returns the previous value, and this local reference is dropped at once.
    e->DeleteLocalRef(e->CallStaticObjectMethod(system, set, n, v));
    ASSERT_FALSE(e->ExceptionCheck());
    e->DeleteLocalRef(n);
    e->DeleteLocalRef(v);
    e->DeleteLocalRef(system);
}

std::vector<std::string> OverlayTest::desktopStrings(const char* method) {
    std::vector<std::string> out;
    JNIEnv* e = bridgetest::attachedEnv(vm());
    jclass host = e->FindClass(bridgetest::kDesktopHost);
    jmethodID get = e->GetStaticMethodID(host, method, "()[Ljava/lang/String;");
    EXPECT_NE(get, nullptr) << method;
    auto array = get ? static_cast<jobjectArray>(e->CallStaticObjectMethod(host, get)) : nullptr;
    // A method that is not found also ends here, through its pending NoSuchMethodError. The
    // exception must be cleared, as most JNI calls are not allowed while one is pending; the
    // caller then gets an empty list and a recorded failure.
    if (e->ExceptionCheck()) {
        e->ExceptionDescribe();
        e->ExceptionClear();
        ADD_FAILURE() << method << " threw";
        array = nullptr;
    }
    const jsize n = array ? e->GetArrayLength(array) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto item = static_cast<jstring>(e->GetObjectArrayElement(array, i));
        out.push_back(jni::toStdString(e, item));
        // Dropped on each pass, so a long list does not pile up local references.
        e->DeleteLocalRef(item);
    }
    if (array)
        e->DeleteLocalRef(array);
    e->DeleteLocalRef(host);
    return out;
}

void OverlayTest::showOnPlainScreen(engine::Node* overlay) {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(CommonLayer::create());
    // A null overlay is allowed and leaves just the plain screen.
    if (overlay)
        scene->getChildren().front()->addChild(overlay, 10);
    engine::Director::shared().replaceScene(scene);
    frame();
}

std::vector<engine::Node*> OverlayTest::all() const {
    return find(engine::Director::shared().getRunningScene(), [](engine::Node*) { return true; });
}

// Nodes that show the frame but are not buttons, such as plain sprites, are left out.
std::vector<KvButtonSprite*> OverlayTest::buttons(engine::Node* root, const std::string& frameName) const {
    std::vector<KvButtonSprite*> out;
    for (engine::Node* n : framed(root, frameName))
        if (auto* b = dynamic_cast<KvButtonSprite*>(n))
            out.push_back(b);
    return out;
}

void OverlayTest::tapNode(engine::Node* node) {
    // This ends only tapNode: the caller goes on with the failure recorded, and tapAndWait still
    // waits for its condition.
    ASSERT_NE(node, nullptr);
    tapAt(worldPosition(node));
}

bool OverlayTest::tapAndWait(engine::Node* node, const std::function<bool()>& done, float seconds) {
    tapNode(node);
    return runUntil(done, seconds);
}

} // namespace overlaytest
