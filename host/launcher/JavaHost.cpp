/*
 * Creates the JVM inside this process and calls static methods of the desktop host's Java classes
 * through JNI. start must succeed first: it stores the environment pointer and the alert methods,
 * while the surface class is loaded later, when surfaceCreated first needs it. Calls into Java are
 * followed by an exception check, because JNI allows hardly anything else while an exception is
 * pending. The environment pointer belongs to the thread that called start, so the other methods
 * must run on that thread.
 */
#include "JavaHost.h"

#include "bridge/JniSupport.h"
#include "engine/Log.h"

namespace {

constexpr const char* kTag = "launcher";
constexpr const char* kSurfaceClass = "com/kvgames/slots/SlotSurface";
constexpr const char* kAlertsClass = "com/kvgames/slots/DesktopAlerts";

// FindClass returns a local reference, which is tied to the current native frame; the global one
// can be stored in a member and keeps the class loaded, so method ids taken from it stay valid.
// When the class is not found, the exception is left pending for the caller to describe.
jclass globalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (!local)
        return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

} // namespace

bool JavaHost::start(const Settings& settings, std::string& error) {
    std::vector<std::string> texts = {"-Djava.class.path=" + settings.classPath,
                                      // The launcher's own handlers keep SIGINT and SIGTERM.
                                      "-Xrs",
                                      // A short start: the host runs little Java code.
                                      "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-XX:-UsePerfData",
                                      std::string("-Djava.awt.headless=") +
                                          (settings.headless ? "true" : "false")};
    for (const auto& [key, value] : settings.properties)
        texts.push_back("-D" + key + "=" + value);
    std::vector<JavaVMOption> options(texts.size());
    // The options point into the strings of texts, so texts must neither grow nor go away before
    // JNI_CreateJavaVM returns.
    for (size_t i = 0; i < texts.size(); ++i)
        options[i].optionString = texts[i].data();

    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option the JVM does not know makes the start fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    jint rc = JNI_CreateJavaVM(&m_vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) {
        error = "the JVM did not start (JNI_CreateJavaVM returned " + std::to_string(rc) + ")";
        m_vm = nullptr;
        return false;
    }
    // Must be set before the first describeException, which works through m_env.
    m_env = env;
    m_alerts = globalClass(env, kAlertsClass);
    if (!m_alerts) {
        describeException("DesktopAlerts");
        error = std::string("the desktop host has no class ") + kAlertsClass + " (class path " +
                settings.classPath + ")";
        return false;
    }
    m_currentAlert = env->GetStaticMethodID(m_alerts, "current", "()[Ljava/lang/String;");
    // If the first lookup failed, its exception is still pending, so no second lookup is made.
    m_answerAlert =
        m_currentAlert ? env->GetStaticMethodID(m_alerts, "answer", "(I)Ljava/lang/String;") : nullptr;
    if (describeException("DesktopAlerts") || !m_answerAlert) {
        error = "the desktop host's alerts cannot be asked or answered";
        return false;
    }
    return true;
}

bool JavaHost::describeException(const char* what) {
    if (!m_env->ExceptionCheck())
        return false;
    jni::clearException(m_env, what);
    return true;
}

bool JavaHost::surfaceCreated(int width, int height) {
    if (!m_env)
        return false;
    // Loading the surface class loads the game's library, as on the phone.
    if (!m_surface) {
        m_surface = globalClass(m_env, kSurfaceClass);
        if (!m_surface) {
            describeException("SlotSurface");
            engine::log(kTag, engine::LogLevel::Error, "the desktop host's surface class %s did not load",
                        kSurfaceClass);
            return false;
        }
        m_runQueuedEvents = m_env->GetStaticMethodID(m_surface, "runQueuedEvents", "()Z");
        // A surface class without this method is accepted: the id stays null and runQueuedEvents
        // then does nothing.
        if (describeException("runQueuedEvents"))
            m_runQueuedEvents = nullptr;
    }
    jmethodID created = m_env->GetStaticMethodID(m_surface, "onSurfaceCreated", "(II)V");
    if (!created) {
        describeException("onSurfaceCreated");
        return false;
    }
    m_env->CallStaticVoidMethod(m_surface, created, static_cast<jint>(width), static_cast<jint>(height));
    return !describeException("onSurfaceCreated");
}

void JavaHost::runQueuedEvents() {
    if (!m_env || !m_runQueuedEvents)
        return;
    m_env->CallStaticBooleanMethod(m_surface, m_runQueuedEvents);
    describeException("runQueuedEvents");
}

// Java returns four texts in a fixed order: title, message, first button, second button. Another
// length or null counts as no alert, and out is written only once all four have been read.
bool JavaHost::currentAlert(Alert& out) {
    if (!m_currentAlert)
        return false;
    jni::LocalRef<jobjectArray> texts(
        m_env, static_cast<jobjectArray>(m_env->CallStaticObjectMethod(m_alerts, m_currentAlert)));
    if (describeException("DesktopAlerts.current") || !texts || m_env->GetArrayLength(texts.get()) != 4)
        return false;
    std::string parts[4];
    for (jsize i = 0; i < 4; ++i) {
        jni::LocalRef<jstring> s(m_env, static_cast<jstring>(m_env->GetObjectArrayElement(texts.get(), i)));
        if (describeException("DesktopAlerts.current"))
            return false;
        parts[i] = jni::toStdString(m_env, s.get());
    }
    out = Alert{parts[0], parts[1], {parts[2], parts[3]}};
    return true;
}

std::string JavaHost::answerAlert(int button) {
    // The id is null until start has looked it up, so this also covers a host that was never
    // started.
    if (!m_answerAlert)
        return "the desktop host is not running";
    jni::LocalRef<jstring> why(m_env, static_cast<jstring>(m_env->CallStaticObjectMethod(
                                          m_alerts, m_answerAlert, static_cast<jint>(button))));
    if (describeException("DesktopAlerts.answer"))
        return "the desktop host failed to press the button";
    return jni::toStdString(m_env, why.get());
}
