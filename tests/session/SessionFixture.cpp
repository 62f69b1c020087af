/*
 * Runs the game's start sequence in one process, against a scripted HTTP service and a Java host
 * class that the tests steer. A global environment creates the JVM once; each test then starts its
 * own service, loads a configuration pointing at it and resets the process-wide state. Tests start
 * the game, step frames until a condition holds, and answer alerts or purchases through JNI.
 * Requests arrive on the server's threads, so the recorded requests and chosen replies are shared
 * with the test thread under a mutex. Teardown has to let running exchanges end before it checks
 * for leaked callback handles.
 */
#include "SessionFixture.h"

#include "TestJvm.h"

#include "KvLib/KvHttpTransport.h"
#include "bridge/CallbackHandles.h"
#include "bridge/JavaVmHolder.h"
#include "bridge/JniSupport.h"
#include "bridge/NativeCallbacks.h"
#include "bridge/VelLibController.h"
#include "core/GameApp.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/UserDefault.h"
#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "scenes/LoadingScene.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace sessiontest {

namespace {

// Null until the global environment has run; SetUp of each fixture checks it.
JavaVM* g_vm = nullptr;

// One JVM for the whole run, loaded the way the launcher loads the library.
class JvmEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test, since a process can't count on creating a second JVM. The
    // order matters: the library needs the VM from JNI_OnLoad before the native callbacks are
    // registered on both host classes.
    void SetUp() override {
        g_vm = bridgetest::createJvm();
        ASSERT_NE(g_vm, nullptr);
        ASSERT_EQ(JNI_OnLoad(g_vm, nullptr), JNI_VERSION_1_4);
        ASSERT_TRUE(registerNativeCallbacks(kSessionHost));
        ASSERT_TRUE(registerNativeCallbacks("com/kvgames/slots/SlotHost"));
    }
};

// The variable exists so that the registration happens during static initialisation, before the
// tests run. GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

// Asked for at each use instead of being stored, because a JNIEnv is valid only on its own thread.
JNIEnv* env() {
    return bridgetest::attachedEnv(g_vm);
}

// The payload of "param=HEX" when HEX deciphers, else the body itself.
std::string openPayload(const std::string& body) {
    const size_t eq = body.find('=');
    if (eq == std::string::npos)
        return body;
    const std::string hex = body.substr(eq + 1);
    // Enciphered text is upper-case hex in whole groups of 32 digits, or 16 bytes. A plain body
    // such as "x=12" fails the length test and is returned unchanged, parameter name included.
    if (hex.empty() || hex.size() % 32 != 0 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return body;
    return EncryptUtil::base64_decode(EncryptUtil::Decrypt(hex));
}

constexpr const char* kOk = R"({"result_packet":{"status":0,"message":""}})";

} // namespace

// ---- Service --------------------------------------------------------------------------------------

std::string FakeService::loginReply(const Seen& request, const std::string& extra) {
    // Splits on "::" and keeps empty fields, so a payload that ends in "::" still yields an empty
    // last field. The social test below depends on that count.
    std::vector<std::string> fields;
    const std::string& p = request.payload;
    for (size_t at = 0;;) {
        const size_t next = p.find("::", at);
        fields.push_back(p.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            break;
        at = next + 2;
    }
    const bool social = fields.size() == 7 && !fields[6].empty();
    // The outer object is left open here and closed at the return, so that extra can be added as
    // bare members, without a leading comma or braces of its own.
    std::string reply =
        std::string(R"({"result_packet":{"status":0,"message":""},"user_packet":{"user_id":"77",)") +
        R"("coins":"1000","gems":"5","level":"3","facebook_id":")" + (social ? "fb-77" : "") +
        R"("},"freecoin_visible":"1","theme_packet":[{"theme_version":"1"},{"theme_version":"2"}])";
    if (!extra.empty())
        reply += "," + extra;
    return reply + "}";
}

FakeService::FakeService() {
    // One callback takes whatever path is asked for, so unknown paths also reach serve() and are
    // recorded before they get their 404.
    auto serveAny = [this](const httplib::Request& req, httplib::Response& res) {
        Seen s{req.method, req.path, req.body, openPayload(req.body)};
        const Reply r = serve(s);
        res.status = r.status;
        res.set_content(r.body, "application/json");
    };
    m_server.http().Get(".*", serveAny);
    m_server.http().Post(".*", serveAny);

    // The session's small world.
    m_handlers["/slot/notice/checkMaintainanceData"] = [](const Seen&) { return Reply{200, kOk}; };
    // The map is filled without the mutex because the server has not been started yet. Later
    // changes go through on(), which locks.
    m_handlers["/slot/login/loginUser"] = [](const Seen& s) { return Reply{200, loginReply(s)}; };
    m_handlers["/slot/notice/getRewardInfo"] = [](const Seen&) { return Reply{200, kOk}; };
    m_handlers["/slot/notice/setRewardFromGame"] = [](const Seen&) {
        return Reply{
            200,
            R"({"result_packet":{"status":0,"message":""},"user_packet":{"user_id":"77","coins":"1500"}})"};
    };
    // The default is a refusal, status 1, so a test that wants a promotion reward has to supply
    // its own reply.
    m_handlers["/slot/promotion/setPromotionReward"] = [](const Seen&) {
        return Reply{200, R"({"result_packet":{"status":1,"message":"no reward"}})"};
    };
    m_handlers["/slot/order/setPaylog"] = [](const Seen&) { return Reply{200, kOk}; };
    m_handlers["/promo/promotion/setUserGame"] = [](const Seen&) { return Reply{200, kOk}; };
}

bool FakeService::start() {
    return m_server.start();
}

void FakeService::stop() {
    m_server.stop();
}

// Replaces the path's handler from the next request on. A request that has already copied the old
// handler still finishes with it.
void FakeService::on(const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

void FakeService::reply(const std::string& path, std::string body, int status) {
    on(path, [body = std::move(body), status](const Seen&) { return Reply{status, body}; });
}

void FakeService::failNext(const std::string& path, int times) {
    std::lock_guard lock(m_mutex);
    // Calls add up: asking for 1 failure and then 2 more makes the next three requests fail.
    m_failures[path] += times;
}

void FakeService::serveFile(const std::string& name, std::string bytes) {
    std::lock_guard lock(m_mutex);
    m_files["/files/" + name] = std::move(bytes);
}

// Returns copies made under the lock, so a test can go through them while the server is still
// recording. An empty path selects the whole list in order of arrival.
std::vector<Seen> FakeService::seen(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    if (path.empty())
        return m_seen;
    std::vector<Seen> out;
    for (const Seen& s : m_seen)
        if (s.path == path)
            out.push_back(s);
    return out;
}

// Records the request first, so failed and unknown ones are counted too. A pending failure then
// wins over a file, a file over a handler, and a path with none of them gets 404.
Reply FakeService::serve(const Seen& request) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(request);
        if (auto f = m_failures.find(request.path); f != m_failures.end() && f->second > 0) {
            --f->second;
            return Reply{500, "{}"};
        }
        if (auto file = m_files.find(request.path); file != m_files.end())
            return Reply{200, file->second};
        auto h = m_handlers.find(request.path);
        if (h == m_handlers.end())
            return Reply{404, ""};
        handler = h->second;
    }
    // Called on a copy after the lock is released. The mutex is not recursive, so a handler that
    // calls on() or seen() would otherwise deadlock, and a slow one would hold up other requests.
    return handler(request);
}

// ---- Fixture --------------------------------------------------------------------------------------

void SessionTest::SetUp() {
    EngineTest::SetUp();
    ASSERT_NE(g_vm, nullptr);
    // Started before the configuration is written, since the addresses put into it come from the
    // running service.
    ASSERT_TRUE(service.start());

    // The default configuration with both services on the loopback server.
    std::ifstream in(GameConfig::defaultPath());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replaceString(text, "http://127.0.0.1:18080/slot", service.url("/slot"));
    replaceString(text, "http://127.0.0.1:18080/promo", service.url("/promo"));
    const std::string config = tempDir() + "game.json";
    // The temporary stream closes at the end of the statement, so the text is fully written before
    // load() reads the file.
    std::ofstream(config) << text;
    std::string error;
    ASSERT_TRUE(GameConfig::load(config, &error)) << error;

    JavaVmHolder::setJavaVM(g_vm);
    VelLibController::setHostClassName(kSessionHost);
    ASSERT_TRUE(bridgetest::callStaticVoid(env(), kSessionHost, "reset", "()V"));
    StaticVars::reset();
    StaticVars::s_isSoundOn = true;
    GameApp::clearQuit();
    if (std::getenv("SLOT_SHOT_DIR")) {
        // The director gets a raw pointer while the fixture keeps ownership, so the surface is
        // released last in TearDown.
        m_surface = engine::SdlRenderer::createHeadless(960, 640);
        engine::Director::shared().setRenderer(m_surface.get());
    }
    // What the application preloads before the first scene.
    for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist"})
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
}

// The scene is dropped and the service stopped before waiting, so that what remains is the
// exchanges already under way.
void SessionTest::TearDown() {
    bridgetest::callStaticVoid(env(), kSessionHost, "releaseAll", "()V");
    engine::Director::shared().reset();
    service.stop();
    // Waits up to 2,000 rounds of at least 5 ms, about ten seconds, and keeps stepping frames
    // meanwhile.
    for (int i = 0; i < 2000 && KvHttpTransport::runningExchanges() > 0; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(KvHttpTransport::runningExchanges(), 0) << "an exchange was still running at the end";
    // Reset again because frames have run since the first time. The handle count is taken after
    // this, when neither an exchange nor a scene should still hold one.
    engine::Director::shared().reset();
    EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 0u) << "handles were never given back";
    GameApp::clearQuit();
    StaticVars::reset();
    engine::SpriteFrameCache::shared().removeSpriteFrames();
    // The configuration is process-wide and still names this test's stopped server, so the default
    // is loaded again for whatever runs next.
    GameConfig::load(GameConfig::defaultPath());
    EngineTest::TearDown();
    m_surface.reset();
}

void SessionTest::shot(const std::string& name) {
    if (!m_surface)
        return;
    frame(); // what the frame shows once everything above has run
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The surface exists only if SLOT_SHOT_DIR was set, so getenv() is not expected to return null
    // here. Test "Login" with the name "alert" is saved as Login_alert.png.
    m_surface->screenshot(std::string(std::getenv("SLOT_SHOT_DIR")) + "/" + test->name() + "_" + name +
                          ".png");
}

JavaVM* SessionTest::vm() {
    return g_vm;
}

void SessionTest::startGame() {
    engine::Director::shared().runWithScene(LoadingScene::scene());
}

bool SessionTest::runUntil(const std::function<bool()>& done, float seconds) {
    // Game time is counted in frames: the default 20 seconds is 1,200 of them, however long they
    // really take. The condition is tested before each frame and once more after the last, so even
    // a limit of 0 tests it once.
    const int limit = static_cast<int>(seconds * 60);
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        frame();
        // Only while something is on its way: pure game time runs at full speed.
        if (KvHttpTransport::runningExchanges() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

engine::Node* SessionTest::screen() const {
    engine::Scene* s = engine::Director::shared().getRunningScene();
    return s && s->getChildrenCount() > 0 ? s->getChildren().front().get() : nullptr;
}

std::string SessionTest::screenClass() const {
    engine::Node* s = screen();
    return s ? s->className() : "";
}

std::string SessionTest::status() const {
    // A null screen passes through dynamic_cast as null, so having no scene and showing another
    // screen both give "".
    auto* loading = dynamic_cast<LoadingScene*>(screen());
    return loading && loading->statusLabel ? loading->statusLabel->getString() : "";
}

std::vector<Alert> SessionTest::openAlerts() {
    std::vector<Alert> out;
    JNIEnv* e = env();
    jclass cls = e->FindClass(kSessionHost);
    jmethodID m = e->GetStaticMethodID(cls, "openAlerts", "()[[Ljava/lang/String;");
    auto rows = static_cast<jobjectArray>(e->CallStaticObjectMethod(cls, m));
    // A pending Java exception has to be cleared before other JNI calls are made. The test is
    // marked failed and the result is treated as empty.
    if (e->ExceptionCheck()) {
        e->ExceptionDescribe();
        e->ExceptionClear();
        ADD_FAILURE() << "openAlerts threw";
        rows = nullptr;
    }
    const jsize n = rows ? e->GetArrayLength(rows) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto row = static_cast<jobjectArray>(e->GetObjectArrayElement(rows, i));
        // Each row must hold at least four strings, in the order of Alert's members. A null entry
        // becomes "".
        std::string parts[4];
        for (jsize k = 0; k < 4; ++k) {
            auto s = static_cast<jstring>(e->GetObjectArrayElement(row, k));
            parts[k] = s ? jni::toStdString(e, s) : "";
            // waitForAlert() calls this once a frame from native code, where no return to Java
            // frees local references, so they are deleted as the loop goes.
            e->DeleteLocalRef(s);
        }
        out.push_back({parts[0], parts[1], parts[2], parts[3]});
        e->DeleteLocalRef(row);
    }
    if (rows)
        e->DeleteLocalRef(rows);
    e->DeleteLocalRef(cls);
    return out;
}

bool SessionTest::waitForAlert(float seconds) {
    return runUntil([this] { return !openAlerts().empty(); }, seconds);
}

void SessionTest::answerAlert(int button) {
    ASSERT_TRUE(
        bridgetest::callStaticVoid(env(), kSessionHost, "answerAlert", "(I)V", static_cast<jint>(button)));
}

void SessionTest::answerPurchase(const std::string& result) {
    // release() hands the local reference over to this method, which then has to delete it.
    jstring s = jni::newString(env(), result, "test").release();
    ASSERT_TRUE(
        bridgetest::callStaticVoid(env(), kSessionHost, "answerPurchase", "(Ljava/lang/String;)V", s));
    env()->DeleteLocalRef(s);
}

// Hands out each recorded call once, so a test that checks several things should keep the returned
// list instead of asking again.
std::vector<std::string> SessionTest::hostCalls() {
    std::vector<std::string> out;
    JNIEnv* e = env();
    jclass cls = e->FindClass(kSessionHost);
    jmethodID take = e->GetStaticMethodID(cls, "takeCalls", "()[Ljava/lang/String;");
    auto array = static_cast<jobjectArray>(e->CallStaticObjectMethod(cls, take));
    if (e->ExceptionCheck()) {
        e->ExceptionDescribe();
        e->ExceptionClear();
        ADD_FAILURE() << "takeCalls threw";
        array = nullptr;
    }
    const jsize n = array ? e->GetArrayLength(array) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto item = static_cast<jstring>(e->GetObjectArrayElement(array, i));
        out.push_back(jni::toStdString(e, item));
        e->DeleteLocalRef(item);
    }
    if (array)
        e->DeleteLocalRef(array);
    e->DeleteLocalRef(cls);
    return out;
}

void SessionTest::setHostText(const char* field, const std::string& value) {
    JNIEnv* e = env();
    jclass cls = e->FindClass(kSessionHost);
    jfieldID id = e->GetStaticFieldID(cls, field, "Ljava/lang/String;");
    // The name must be that of a static String field of the host class; otherwise the lookup gives
    // null and the test fails with the field's name.
    ASSERT_NE(id, nullptr) << field;
    jstring s = jni::newString(e, value, "test").release();
    e->SetStaticObjectField(cls, id, s);
    e->DeleteLocalRef(s);
    e->DeleteLocalRef(cls);
}

void SessionTest::setHostFlag(const char* field, bool value) {
    JNIEnv* e = env();
    jclass cls = e->FindClass(kSessionHost);
    jfieldID id = e->GetStaticFieldID(cls, field, "Z");
    ASSERT_NE(id, nullptr) << field;
    e->SetStaticBooleanField(cls, id, value ? JNI_TRUE : JNI_FALSE);
    e->DeleteLocalRef(cls);
}

int SessionTest::storedInt(const char* key) const {
    return engine::UserDefault::shared().getIntegerForKey(key);
}

} // namespace sessiontest
