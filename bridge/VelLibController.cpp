/*
 * Carries the game's requests to the host class over JNI and answers a few others natively. A host
 * operation asks openCall for a HostCall, turns its arguments into Java values, makes the call and
 * clears whatever the host threw. textCall and voidCall wrap that path for operations whose
 * arguments need no environment. Completions and int targets cross as long values obtained from
 * CallbackHandles, after the strings are made. The host class name is shared state, so it has to
 * be stored before a host call can succeed. The platform, review address and purchase-log
 * operations build on the bundle id, GameConfig and PaylogCache.
 */
#include "bridge/VelLibController.h"

#include "bridge/CallbackHandles.h"
#include "bridge/JavaVmHolder.h"
#include "bridge/JniSupport.h"
#include "bridge/PaylogCache.h"

#include "KvLib/KvHttpClient.h"
#include "engine/Log.h"
#include "protocol/GameConfig.h"

#include <jni.h>

#include <mutex>

using engine::LogLevel;
using jni::kLogTag;

namespace {

// Guards only the name below. It is held just long enough to copy the string, never during a JNI
// call.
std::mutex g_classMutex;
// In JNI form, with slashes between the packages, because openCall hands it to FindClass
// unchanged.
std::string g_hostClassName;

// One call into the host: the steps every host operation shares, from the log line to the bare
// instance. Converts to false when the call cannot go ahead (the reason is logged).
struct HostCall {
    // Callers pass string literals, so the bare pointer stays valid for as long as the HostCall
    // does.
    const char* operation = "";
    JNIEnv* env = nullptr;
    jni::LocalRef<jclass> hostClass;
    // Set as openCall's last step, so an early return leaves it null and the whole HostCall
    // converts to false.
    jmethodID method = nullptr;
    jni::LocalRef<jobject> host;

    // Test this before using env, which is still null when there was no VM or the attach failed.
    explicit operator bool() const { return method != nullptr && host; }
    // After the call: a host exception is cleared, logged and counts as failure.
    bool threw() const { return jni::clearException(env, operation); }
};

// Works through VM, environment, class, method and instance in that order, each step needing the
// one before. On a failure it returns the partly filled HostCall, which converts to false, so
// callers need a single test and no error code.
HostCall openCall(const char* operation, const char* methodName, const char* signature) {
    HostCall call;
    call.operation = operation;
    engine::log(kLogTag, LogLevel::Info, "java_%s", operation);

    JavaVM* vm = JavaVmHolder::getJavaVM();
    if (!vm) {
        engine::log(kLogTag, LogLevel::Error, "jvm == null : please on load JavaVM");
        return call;
    }
    JNIEnv* env = nullptr;
    // On a thread the VM already knows, this only hands back that thread's environment, so
    // repeating it for each operation costs little. An environment belongs to one thread and must
    // not be kept for use on another.
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || !env) {
        engine::log(kLogTag, LogLevel::Error, "%s: AttachCurrentThread() failed", operation);
        return call;
    }
    call.env = env;

    // Works on a copy, so the mutex is already free while FindClass runs; loading a class can run
    // Java code.
    std::string className = VelLibController::getHostClassName();
    call.hostClass = jni::LocalRef<jclass>(env, env->FindClass(className.c_str()));
    if (!call.hostClass) {
        env->ExceptionClear(); // the lookup's NoClassDefFoundError; reported by the line below
        engine::log(kLogTag, LogLevel::Error, "Native registration unable to find class '%s'",
                    className.c_str());
        return call;
    }
    // The signature must match the Java declaration exactly, return type included: "(ZJ)V" finds a
    // void method taking a boolean and a long, and nothing else.
    jmethodID method = env->GetMethodID(call.hostClass.get(), methodName, signature);
    if (!method) {
        // A failed GetMethodID leaves a NoSuchMethodError pending, and most JNI functions may not
        // be called until it is cleared.
        env->ExceptionClear();
        engine::log(kLogTag, LogLevel::Error, "Native registration unable to find GetMethodID '%s'  ",
                    methodName);
        return call;
    }
    // The host keeps its state in static fields; no constructor runs.
    call.host = jni::LocalRef<jobject>(env, env->AllocObject(call.hostClass.get()));
    // AllocObject throws for an interface or an abstract class. The method is still unset here, so
    // the caller sees a failed call.
    if (jni::clearException(env, operation) || !call.host) {
        call.host.reset();
        return call;
    }
    call.method = method;
    return call;
}

// Shared path for host methods that take nothing and return a String. A call that could not be
// made and one that threw both give "", so callers cannot tell these from a host that answered
// with an empty text.
std::string textCall(const char* operation, const char* methodName) {
    HostCall c = openCall(operation, methodName, "()Ljava/lang/String;");
    if (!c)
        return "";
    jni::LocalRef<jstring> result(
        c.env, static_cast<jstring>(c.env->CallObjectMethodA(c.host.get(), c.method, nullptr)));
    // Checked before the result is converted: a pending exception has to be cleared before further
    // JNI work, and the returned reference means nothing after a throw.
    if (c.threw())
        return "";
    return jni::toStdString(c.env, result.get());
}

// For void methods whose arguments exist before the call is opened. Operations that pass strings
// or handles open the call themselves, since strings need its environment and handles should wait
// until it has succeeded.
void voidCall(const char* operation, const char* methodName, const char* signature, const jvalue* args) {
    HostCall c = openCall(operation, methodName, signature);
    if (!c)
        return;
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    // Called for its side effect: it clears and logs a host exception, which would otherwise stay
    // pending into the next JNI call. There is no result to correct, so the answer is dropped.
    c.threw();
}

// A jvalue is a union, and the VM reads the member that the method's signature names. Each helper
// therefore fits one kind of letter: this one Z, longArg J, objectArg a class or array type.
jvalue boolArg(bool b) {
    jvalue v;
    v.z = b ? JNI_TRUE : JNI_FALSE;
    return v;
}
jvalue longArg(int64_t j) {
    jvalue v;
    v.j = j;
    return v;
}
// Only borrows the reference. The LocalRef it came from must stay in scope until the host method
// has returned.
jvalue objectArg(jobject o) {
    jvalue v;
    v.l = o;
    return v;
}

// The handles are registered only once nothing can stop the call any more, so a call that fails
// early leaves no action retained.
jvalue handleArg(engine::CallFunc* callback) {
    return longArg(CallbackHandles::shared().retain(callback));
}

} // namespace

// Created on first use and never deleted, so the pointer stays valid until the process ends.
VelLibController* VelLibController::sharedController() {
    static VelLibController* controller = new VelLibController;
    return controller;
}

void VelLibController::setHostClassName(const std::string& name) {
    std::lock_guard lock(g_classMutex);
    g_hostClassName = name;
}

// Returns a copy, because a reference would be read after the lock is gone.
std::string VelLibController::getHostClassName() {
    std::lock_guard lock(g_classMutex);
    return g_hostClassName;
}

bool VelLibController::isFBSessionOpened() {
    HostCall c = openCall("isFBSessionOpened", "isFBSessionOpened", "()Z");
    if (!c)
        return false;
    jboolean result = c.env->CallBooleanMethodA(c.host.get(), c.method, nullptr);
    // The exception test comes first, since the value returned by a method that threw is
    // meaningless. False therefore means "not opened" or "could not ask".
    return !c.threw() && result == JNI_TRUE;
}

void VelLibController::FBLogin(engine::CallFunc* callback, bool allowLoginUI) {
    HostCall c = openCall("FBLogin", "FBLogin", "(ZJ)V");
    if (!c)
        return;
    // Values follow the order of "(ZJ)V": boolean first, then the handle. When openCall fails, the
    // function has already returned and the callback neither runs nor is retained.
    jvalue args[] = {boolArg(allowLoginUI), handleArg(callback)};
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

void VelLibController::FBLogout(engine::CallFunc* callback) {
    HostCall c = openCall("FBLogout", "FBLogout", "(J)V");
    if (!c)
        return;
    jvalue args[] = {handleArg(callback)};
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

void VelLibController::FBRequestDialog(const std::string& message, const std::string& recipients,
                                       engine::CallFunc* callback) {
    HostCall c = openCall("FBRequestDialog", "FBRequestDialog", "(Ljava/lang/String;Ljava/lang/String;J)V");
    if (!c)
        return;
    auto jMessage = jni::newString(c.env, message, c.operation);
    auto jRecipients = jni::newString(c.env, recipients, c.operation);
    // Both strings are tested before handleArg runs in the next statement, so a failed conversion
    // registers nothing.
    if (!jMessage || !jRecipients)
        return;
    jvalue args[] = {objectArg(jMessage.get()), objectArg(jRecipients.get()), handleArg(callback)};
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

// All five parameters are Strings, so the signature cannot catch two that are swapped; the order
// of values below must match the host method's parameters.
void VelLibController::FBPublishFeed(const std::string& link, const std::string& picture,
                                     const std::string& name, const std::string& caption,
                                     const std::string& description) {
    HostCall c = openCall("FBPublishFeed", "FBPublishFeed",
                          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/"
                          "lang/String;)V");
    if (!c)
        return;
    // Declared outside the loop so that all five references are still held when the host method is
    // called.
    jni::LocalRef<jstring> texts[5];
    const std::string* values[5] = {&link, &picture, &name, &caption, &description};
    jvalue args[5];
    for (int i = 0; i < 5; ++i) {
        texts[i] = jni::newString(c.env, *values[i], c.operation);
        if (!texts[i])
            return;
        args[i] = objectArg(texts[i].get());
    }
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

std::string VelLibController::getFacebookToken() {
    return textCall("getFacebookToken", "getFacebookToken");
}
std::string VelLibController::getDeviceID() {
    return textCall("getDeviceID", "getDeviceID");
}
std::string VelLibController::getOSVersion() {
    return textCall("getOSVersion", "getOSVersion");
}
std::string VelLibController::getDeviceModel() {
    return textCall("getDeviceModel", "getDeviceModel");
}
std::string VelLibController::getDeviceLanguage() {
    return textCall("getDeviceLanguage", "getDeviceLanguage");
}
std::string VelLibController::getBundleID() {
    return textCall("getBundleID", "getBundleID");
}
std::string VelLibController::getAppVersion() {
    return textCall("getAppVersion", "getAppVersion");
}
std::string VelLibController::getRemoteNotificationToken() {
    // The one text operation whose host method has another name: log lines say
    // getRemoteNotificationToken, while the method looked up is getGCMToken.
    return textCall("getRemoteNotificationToken", "getGCMToken");
}

void VelLibController::registGCMNotification(bool on) {
    jvalue args[] = {boolArg(on)};
    voidCall("registGCMNotification", "registGCMNotification", "(Z)V", args);
}

void VelLibController::addLocalNotification(const std::string& message, float seconds) {
    HostCall c = openCall("addLocalNotification", "addLocalNotification", "(Ljava/lang/String;F)V");
    if (!c)
        return;
    auto jMessage = jni::newString(c.env, message, c.operation);
    if (!jMessage)
        return;
    jvalue args[2];
    args[0] = objectArg(jMessage.get());
    // Written straight into the float member to match F in the signature; storing it as a double
    // would make the VM read the wrong bits.
    args[1].f = seconds;
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

void VelLibController::cancelAllLocalNotifications() {
    voidCall("cancelAllLocalNotifications", "cancelAllLocalNotifications", "()V", nullptr);
}

void VelLibController::openURL(const std::string& url, bool flag) {
    HostCall c = openCall("openURL", "openURL", "(Ljava/lang/String;Z)V");
    if (!c)
        return;
    auto jUrl = jni::newString(c.env, url, c.operation);
    if (!jUrl)
        return;
    jvalue args[] = {objectArg(jUrl.get()), boolArg(flag)};
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

bool VelLibController::runApplication(const std::string& name) {
    HostCall c = openCall("runApplication", "runApplication", "(Ljava/lang/String;)Z");
    if (!c)
        return false;
    auto jName = jni::newString(c.env, name, c.operation);
    if (!jName)
        return false;
    jvalue args[] = {objectArg(jName.get())};
    jboolean result = c.env->CallBooleanMethodA(c.host.get(), c.method, args);
    // True needs a completed call and a yes from the host; a missing method, a failed string or an
    // exception all come back as false.
    return !c.threw() && result == JNI_TRUE;
}

// The reply arrives later through the callback's handle, not as a return value. If the call cannot
// be opened or the product id cannot be converted, the callback is never registered and so never
// runs.
void VelLibController::purchase(const std::string& productId, int userId, engine::CallFuncO* callback) {
    HostCall c = openCall("purchase", "purchase", "(Ljava/lang/String;IJ)V");
    if (!c)
        return;
    auto jProduct = jni::newString(c.env, productId, c.operation);
    if (!jProduct)
        return;
    jvalue args[3];
    args[0] = objectArg(jProduct.get());
    args[1].i = userId;
    args[2] = handleArg(callback);
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

void VelLibController::showAlert(const std::string& title, const std::string& message,
                                 const std::string& firstButton, engine::CallFunc* firstCallback,
                                 const std::string& secondButton, engine::CallFunc* secondCallback) {
    HostCall c = openCall("showAlert", "showAlert",
                          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;JLjava/lang/String;J)V");
    if (!c)
        return;
    auto jTitle = jni::newString(c.env, title, c.operation);
    auto jMessage = jni::newString(c.env, message, c.operation);
    auto jFirst = jni::newString(c.env, firstButton, c.operation);
    auto jSecond = jni::newString(c.env, secondButton, c.operation);
    if (!jTitle || !jMessage || !jFirst || !jSecond)
        return;
    // The handle slots, 3 and 5, follow their button texts as in the signature. They start as 0
    // and are filled by the two statements below, first button before second.
    jvalue args[6] = {objectArg(jTitle.get()),  objectArg(jMessage.get()),
                      objectArg(jFirst.get()),  longArg(0),
                      objectArg(jSecond.get()), longArg(0)};
    args[3] = handleArg(firstCallback);
    args[5] = handleArg(secondCallback);
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

// Returns nothing itself: the host gets a number standing for the int and writes through it. If
// the call cannot be opened, *result keeps its old value, so the caller should set a starting
// value first.
void VelLibController::isNetworkReachable(int* result) {
    HostCall c = openCall("isNetworkReachable", "isNetworkReachable", "(J)V");
    if (!c)
        return;
    jvalue args[] = {longArg(CallbackHandles::shared().registerIntegerTarget(result))};
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

void VelLibController::preloadMultiEffect(const std::vector<std::string>& names, int* counter) {
    HostCall c = openCall("preloadMultiEffect", "preloadMultiEffect", "([Ljava/lang/String;J)V");
    if (!c)
        return;
    auto jNames = jni::newStringArray(c.env, names, c.operation);
    if (!jNames)
        return;
    // The target is registered only after the array exists, so a failed conversion leaves the host
    // no way to write to counter.
    jvalue args[] = {objectArg(jNames.get()),
                     longArg(CallbackHandles::shared().registerIntegerTarget(counter))};
    c.env->CallVoidMethodA(c.host.get(), c.method, args);
    c.threw();
}

void VelLibController::forgetIntegerTarget(int* address) {
    CallbackHandles::shared().forgetIntegerTarget(address);
}

void VelLibController::startTimer() {
    voidCall("startTimer", "startTimer", "()V", nullptr);
}

// The time is measured by the host, between startTimer and this call. A result of 0 can also mean
// that the call failed.
double VelLibController::stopTimer() {
    HostCall c = openCall("stopTimer", "stopTimer", "()D");
    if (!c)
        return 0;
    jdouble seconds = c.env->CallDoubleMethodA(c.host.get(), c.method, nullptr);
    return c.threw() ? 0 : seconds;
}

// Asks the host for the bundle id on every call, as nothing is cached. The iOS id is compared
// first, and whatever matches neither id, a failed lookup included, counts as "android".
std::string VelLibController::getPlatform() {
    const GameConfig& config = GameConfig::current();
    std::string bundle = getBundleID();
    // An unconfigured identifier never matches: a failed host call ("") must not pass for a store build.
    if (!config.iosBundleId.empty() && bundle == config.iosBundleId)
        return "ios";
    if (!config.amazonBundleId.empty() && bundle == config.amazonBundleId)
        return "amazon";
    return "android";
}

std::string VelLibController::getReviewURL() {
    const StoreUrls& urls = GameConfig::current().reviewUrls;
    std::string platform = getPlatform();
    if (platform == "ios")
        return urls.ios;
    if (platform == "amazon")
        return urls.amazon;
    return urls.android;
}

// Stays on the native side, with no host call. PaylogCache reports whether it took the log, but
// that answer is not passed on.
void VelLibController::savePaylogCache(const std::string& log) {
    PaylogCache::save(log);
}

void VelLibController::removePaylogCache(const std::string& log) {
    PaylogCache::remove(log);
}

void VelLibController::restorePaylog(engine::CallFunc* callback) {
    const std::string base = GameConfig::current().gameServiceUrl;
    if (base.empty()) {
        // Without an address nothing could be sent; emptying the cache would lose the purchases.
        engine::log(jni::kLogTag, engine::LogLevel::Error,
                    "restorePaylog: no game service address configured; purchase logs kept");
    } else {
        // The path brings its own slash, so the configured address should end without one. The
        // lambda may capture url by reference because replay calls it only before returning.
        const std::string url = base + "/order/setPaylog";
        // The outcome is not examined: a log the service did not take is not retried.
        PaylogCache::replay(
            [&url](const std::string& log) { KvHttpClient::sharedInstance()->startSyncLoad(url, log); });
    }
    // Runs in both branches, even when no address is configured, so whatever waits on the callback
    // can go on.
    if (callback)
        callback->dispatch();
}
