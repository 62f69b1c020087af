/*
 * Runs the native bridge against a real Java VM, with a recording Java class as its host. A global
 * test environment creates the VM once and registers the native callbacks; SetUp then points the
 * bridge at that VM and class and puts a fresh probe in the running scene. The host helpers call
 * static Java methods, and takeHostCalls reads back what the Java side recorded. Since the VM and
 * its static state outlive each test, SetUp resets the recorder, and TearDown undoes property and
 * configuration changes and checks for pending exceptions and unreturned handles.
 */
#include "BridgeFixture.h"

#include "bridge/CallbackHandles.h"
#include "bridge/JavaVmHolder.h"
#include "bridge/JniSupport.h"
#include "bridge/NativeCallbacks.h"
#include "bridge/VelLibController.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Values.h"
#include "protocol/GameConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>

// The VM calls this by itself only for a library it loads; here the code is linked into the test
// program, so the environment has to call it.
extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace bridgetest {

namespace {

JavaVM* g_vm = nullptr;

// One JVM for the whole run (a process can only ever create one), loaded the way the launcher does.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_vm = createJvm();
        ASSERT_NE(g_vm, nullptr);
        ASSERT_EQ(JNI_OnLoad(g_vm, nullptr), JNI_VERSION_1_4);
        ASSERT_TRUE(registerNativeCallbacks(kRecordingHost));
        ASSERT_TRUE(registerNativeCallbacks(kDesktopHost));
    }
};

// Registered during static initialisation, before the tests run. The test framework owns the
// object and deletes it; the variable exists only for its initialiser.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

} // namespace

Probe* Probe::create() {
    auto* p = new Probe;
    p->autorelease();
    return p;
}

void Probe::got(engine::Ref* object) {
    ++calls;
    // A null object or one of another type still adds an entry, so texts keeps the same length as
    // calls.
    auto* text = dynamic_cast<engine::String*>(object);
    texts.push_back(text ? text->getString() : "<not an engine string>");
}

void BridgeTest::SetUp() {
    EngineTest::SetUp();
    ASSERT_NE(g_vm, nullptr);
    JavaVmHolder::setJavaVM(g_vm);
    VelLibController::setHostClassName(kRecordingHost);
    ASSERT_TRUE(callStaticVoid(env(), kRecordingHost, "reset", "()V"));
    auto* scene = engine::Scene::create();
    probe = Probe::create();
    scene->addChild(probe);
    engine::Director::shared().runWithScene(scene);
}

void BridgeTest::TearDown() {
    // Comes first because most JNI calls are not allowed while an exception is pending, and the
    // clean-up below makes several.
    EXPECT_FALSE(env()->ExceptionCheck()) << "a Java exception was left pending";
    env()->ExceptionClear();
    for (const auto& key : m_properties) {
        jstring k = newJavaString(key);
        jclass system = env()->FindClass("java/lang/System");
        jmethodID clear =
            env()->GetStaticMethodID(system, "clearProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        // clearProperty returns the old value as a local reference. The test thread does not
        // return to Java after a call, so such references are not freed on their own and are
        // deleted by hand.
        env()->DeleteLocalRef(env()->CallStaticObjectMethod(system, clear, k));
        EXPECT_FALSE(env()->ExceptionCheck());
        env()->ExceptionClear();
        env()->DeleteLocalRef(system);
        env()->DeleteLocalRef(k);
    }
    if (m_configChanged)
        GameConfig::load(GameConfig::defaultPath());
    EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 0u) << "handles were never given back";
    EngineTest::TearDown();
}

void BridgeTest::setSystemProperty(const std::string& key, const std::string& value) {
    JNIEnv* e = env();
    jstring k = newJavaString(key);
    jstring v = newJavaString(value);
    jclass system = e->FindClass("java/lang/System");
    jmethodID set = e->GetStaticMethodID(system, "setProperty",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    e->DeleteLocalRef(e->CallStaticObjectMethod(system, set, k, v));
    EXPECT_FALSE(e->ExceptionCheck());
    e->ExceptionClear();
    e->DeleteLocalRef(system);
    e->DeleteLocalRef(v);
    e->DeleteLocalRef(k);
    m_properties.push_back(key);
}

// Starts from the default file on each call, so a second call drops the changes of the first.
// Values are written as JSON strings whatever they look like: a 5 passed here becomes the text
// "5", not a number.
void BridgeTest::overrideConfig(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::ifstream in(GameConfig::defaultPath());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_TRUE(doc.IsObject());
    for (const auto& [key, value] : texts) {
        rapidjson::Value v(value.c_str(), doc.GetAllocator());
        // AddMember does not look for an existing key and would leave two members with the same
        // name, while indexing needs the key to be there already.
        if (doc.HasMember(key.c_str()))
            doc[key.c_str()] = v;
        else
            doc.AddMember(rapidjson::Value(key.c_str(), doc.GetAllocator()), v, doc.GetAllocator());
    }
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    std::string path = tempDir() + "config.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(path) << out.GetString();
    std::string error;
    // Set before the load, so TearDown brings the default configuration back even when the load
    // fails.
    m_configChanged = true;
    ASSERT_TRUE(GameConfig::load(path, &error)) << error;
}

JavaVM* BridgeTest::vm() {
    return g_vm;
}

JNIEnv* BridgeTest::env() const {
    return attachedEnv(g_vm);
}

std::vector<std::string> BridgeTest::takeHostCalls() {
    JNIEnv* e = env();
    std::vector<std::string> out;
    jclass cls = e->FindClass(kRecordingHost);
    jmethodID take = e->GetStaticMethodID(cls, "takeCalls", "()[Ljava/lang/String;");
    auto array = static_cast<jobjectArray>(e->CallStaticObjectMethod(cls, take));
    if (e->ExceptionCheck() || !array) {
        e->ExceptionDescribe();
        e->ExceptionClear();
        ADD_FAILURE() << "takeCalls failed";
        return out;
    }
    jsize n = e->GetArrayLength(array);
    for (jsize i = 0; i < n; ++i) {
        auto item = static_cast<jstring>(e->GetObjectArrayElement(array, i));
        out.push_back(jni::toStdString(e, item));
        // Freed inside the loop, or a long list would pile up local references.
        e->DeleteLocalRef(item);
    }
    e->DeleteLocalRef(array);
    e->DeleteLocalRef(cls);
    return out;
}

void BridgeTest::setHostFlag(const char* field, bool value) {
    JNIEnv* e = env();
    jclass cls = e->FindClass(kRecordingHost);
    jfieldID id = e->GetStaticFieldID(cls, field, "Z");
    ASSERT_NE(id, nullptr) << field;
    e->SetStaticBooleanField(cls, id, value ? JNI_TRUE : JNI_FALSE);
    e->DeleteLocalRef(cls);
}

void BridgeTest::setHostText(const char* field, const std::string& value) {
    JNIEnv* e = env();
    jclass cls = e->FindClass(kRecordingHost);
    jfieldID id = e->GetStaticFieldID(cls, field, "Ljava/lang/String;");
    ASSERT_NE(id, nullptr) << field;
    jstring s = newJavaString(value);
    e->SetStaticObjectField(cls, id, s);
    e->DeleteLocalRef(s);
    e->DeleteLocalRef(cls);
}

jstring BridgeTest::newJavaString(const std::string& text) {
    // release() hands the local reference to the caller, who has to delete it.
    return jni::newString(env(), text, "test").release();
}

void BridgeTest::hostExecute(int64_t handle) {
    // The J in the signature is a 64-bit Java long, so the handle is cast to jlong to match it.
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callExecute", "(J)V", static_cast<jlong>(handle)));
}

void BridgeTest::hostExecuteWithString(int64_t handle, const std::string& text) {
    jstring s = newJavaString(text);
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callExecuteWithString", "(JLjava/lang/String;)V",
                               static_cast<jlong>(handle), s));
    env()->DeleteLocalRef(s);
}

void BridgeTest::hostRelease(int64_t handle) {
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callRelease", "(J)V", static_cast<jlong>(handle)));
}

void BridgeTest::hostSetInteger(int64_t address, int value) {
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callSetInteger", "(JI)V", static_cast<jlong>(address),
                               static_cast<jint>(value)));
}

void BridgeTest::hostSetBool(const std::string& key, bool value) {
    jstring s = newJavaString(key);
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callSetBool", "(Ljava/lang/String;Z)V", s,
                               static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE)));
    env()->DeleteLocalRef(s);
}

void BridgeTest::hostSavePaylogFromOtherThread(const std::string& log) {
    jstring s = newJavaString(log);
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callSavePaylogFromOtherThread", "(Ljava/lang/String;)V", s));
    // Deleted only after the call returns; Java keeps the string through its own references if it
    // still needs it.
    env()->DeleteLocalRef(s);
}

void BridgeTest::hostSavePaylog(const std::string& log) {
    jstring s = newJavaString(log);
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callSavePaylog", "(Ljava/lang/String;)V", s));
    env()->DeleteLocalRef(s);
}

void BridgeTest::hostRemovePaylog(const std::string& log) {
    jstring s = newJavaString(log);
    EXPECT_TRUE(callStaticVoid(env(), kRecordingHost, "callRemovePaylog", "(Ljava/lang/String;)V", s));
    env()->DeleteLocalRef(s);
}

} // namespace bridgetest
