// The start sequence through the desktop host itself: its device facts, its social network and its
// alerts, held until a button is pressed.

#include "SessionFixture.h"

#include "TestJvm.h"

#include "bridge/JniSupport.h"
#include "bridge/VelLibController.h"
#include "core/StaticVars.h"

namespace {

using sessiontest::Seen;
using sessiontest::SessionTest;

// Class names in the slash form that JNI's FindClass expects.
constexpr const char* kDesktopHost = "com/kvgames/slots/SlotHost";
constexpr const char* kAlerts = "com/kvgames/slots/DesktopAlerts";

// Runs the session tests' start sequence on the desktop host class. The host gets its facts
// through Java system properties, and its alerts are read and answered through static Java
// methods, so every helper here is a small JNI call that releases its own local references.
class DesktopHost : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Comes after the base SetUp, so that this class name is the one in force when the game
        // starts.
        VelLibController::setHostClassName(kDesktopHost);
        setProperty("slotgame.writablePath", tempDir() + "host/");
        setProperty("slotgame.bundleId", "com.kvgames.slots");
        setProperty("slotgame.appVersion", "1.2.0");
    }
    // System properties belong to the whole JVM and would leak into later tests. They are cleared
    // before the base TearDown, while the fixture's environment is still up.
    void TearDown() override {
        JNIEnv* e = bridgetest::attachedEnv(vm());
        jclass system = e->FindClass("java/lang/System");
        jmethodID clear =
            e->GetStaticMethodID(system, "clearProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        for (const std::string& key : m_properties) {
            jstring k = jni::newString(e, key, "test").release();
            // clearProperty returns the former value as a local reference, which is deleted
            // unread. DeleteLocalRef is among the few JNI calls allowed while an exception is
            // pending, so it may come before the check.
            e->DeleteLocalRef(e->CallStaticObjectMethod(system, clear, k));
            checked(e, "System.clearProperty");
            e->DeleteLocalRef(k);
        }
        e->DeleteLocalRef(system);
        SessionTest::TearDown();
    }
    void setProperty(const std::string& key, const std::string& value) {
        JNIEnv* e = bridgetest::attachedEnv(vm());
        jclass system = e->FindClass("java/lang/System");
        jmethodID set = e->GetStaticMethodID(system, "setProperty",
                                             "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
        jstring k = jni::newString(e, key, "test").release();
        jstring v = jni::newString(e, value, "test").release();
        e->DeleteLocalRef(e->CallStaticObjectMethod(system, set, k, v));
        checked(e, "System.setProperty");
        e->DeleteLocalRef(v);
        e->DeleteLocalRef(k);
        e->DeleteLocalRef(system);
        // Remembered for TearDown. A key set twice is listed twice, and clearing it again does no
        // harm.
        m_properties.push_back(key);
    }
    // The alert the desktop host shows: title, message and its two buttons; empty when none.
    std::vector<std::string> shownAlert() {
        JNIEnv* e = bridgetest::attachedEnv(vm());
        jclass cls = e->FindClass(kAlerts);
        jmethodID current = e->GetStaticMethodID(cls, "current", "()[Ljava/lang/String;");
        auto row = static_cast<jobjectArray>(e->CallStaticObjectMethod(cls, current));
        checked(e, "DesktopAlerts.current");
        std::vector<std::string> out;
        // A null row means that no alert is open; the loop is then skipped and the result stays
        // empty.
        for (jsize i = 0; row && i < e->GetArrayLength(row); ++i) {
            auto s = static_cast<jstring>(e->GetObjectArrayElement(row, i));
            out.push_back(jni::toStdString(e, s));
            // runUntil calls this over and over from native code, so references left to pile up
            // could fill the local reference table.
            e->DeleteLocalRef(s);
        }
        if (row)
            e->DeleteLocalRef(row);
        e->DeleteLocalRef(cls);
        return out;
    }
    std::string press(int button) {
        JNIEnv* e = bridgetest::attachedEnv(vm());
        jclass cls = e->FindClass(kAlerts);
        jmethodID answer = e->GetStaticMethodID(cls, "answer", "(I)Ljava/lang/String;");
        auto why = static_cast<jstring>(e->CallStaticObjectMethod(cls, answer, static_cast<jint>(button)));
        checked(e, "DesktopAlerts.answer");
        // Keeps a null answer apart from an empty one, since the test takes the empty text as
        // success.
        std::string out = why ? jni::toStdString(e, why) : "<null>";
        if (why)
            e->DeleteLocalRef(why);
        e->DeleteLocalRef(cls);
        return out;
    }

private:
    // Clears a pending exception, because most JNI calls are not allowed until that is done. The
    // failure is recorded without ending the test, so the callers still release their references.
    static void checked(JNIEnv* e, const char* what) {
        if (e->ExceptionCheck()) {
            e->ExceptionDescribe();
            e->ExceptionClear();
            ADD_FAILURE() << what << " threw";
        }
    }
    std::vector<std::string> m_properties;
};

TEST_F(DesktopHost, FreshStartWithARewardClaimedThroughItsAlert) {
    service.reply(
        "/slot/notice/getRewardInfo",
        R"({"result_packet":{"status":0},"reward_packet":{"has_reward":"1","description":"Welcome back"}})");
    startGame();
    // The alert stays open until a button is pressed, so it can be polled for here and read again
    // on the next line.
    ASSERT_TRUE(runUntil([&] { return !shownAlert().empty(); }));
    EXPECT_EQ(shownAlert(), (std::vector<std::string>{"Reward", "Welcome back", "Allow", "Later"}));
    EXPECT_EQ(press(1), "");
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    // The 1000 coins of the login plus the 500 of the claimed reward.
    EXPECT_EQ(StaticVars::s_userPacket->coins, 1500);

    // The host's device facts went into the login, without a space anywhere.
    const std::vector<Seen> logins = service.seen("/slot/login/loginUser");
    ASSERT_EQ(logins.size(), 1u);
    const std::string& payload = logins[0].payload;
    EXPECT_EQ(payload.find(' '), std::string::npos) << payload;
    const std::string deviceId = VelLibController::sharedController()->getDeviceID();
    ASSERT_FALSE(deviceId.empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(payload.rfind(deviceId + "::", 0), 0u) << payload;
    // The token is the last field. This player has no social session, so the payload ends with the
    // separator.
    EXPECT_TRUE(payload.ends_with("::com.kvgames.slots::1.2.0::")) << payload;
}

} // namespace
