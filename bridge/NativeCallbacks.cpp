/*
 * Supplies the native methods of the host's Java class and registers them with the VM. Calls that
 * carry an action handle or an int address go through onMainThread, and CallbackHandles decides
 * there whether the value is still outstanding. Settings and purchase logs are handled at once on
 * the calling thread, inside guarded. Java strings are copied before any work is queued, because
 * the JNIEnv and the string reference hold only during the call.
 */
#include "bridge/NativeCallbacks.h"

#include "bridge/CallbackHandles.h"
#include "bridge/JavaVmHolder.h"
#include "bridge/JniSupport.h"
#include "bridge/PaylogCache.h"

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/UserDefault.h"
#include "engine/Values.h"

#include <exception>
#include <functional>

using engine::LogLevel;
using jni::kLogTag;

namespace {

// Nothing may unwind into the VM.
void guarded(const char* name, const std::function<void()>& work) {
    // Unlike onMainThread, this runs the work on the calling thread, so it is finished or logged
    // as failed when the host's call returns.
    try {
        work();
    } catch (const std::exception& e) {
        engine::log(kLogTag, LogLevel::Error, "%s failed: %s", name, e.what());
    }
}

// The scene graph belongs to the main thread; a host that calls from elsewhere gets its call run at
// the start of the next frame instead of racing the frame loop.
void onMainThread(const char* name, std::function<void()> work) {
    try {
        if (engine::isMainThread()) {
            work();
            return;
        }
        engine::log(kLogTag, LogLevel::Warn, "%s called off the main thread; run at the next frame", name);
        // The host's call returns before this work runs, so the work must own what it uses; the
        // callbacks capture by value for that reason.
        engine::MainThreadQueue::shared().post(std::move(work));
    } catch (const std::exception& e) {
        // Nothing may unwind into the VM.
        engine::log(kLogTag, LogLevel::Error, "%s failed: %s", name, e.what());
    }
}

// Runs the handed-out action on its target node and lets the bridge's reference go with the frame.
void execute(const char* name, engine::RefPtr<engine::CallFunc> action, const std::string* text) {
    // The text has to be set before dispatch runs the action. A null pointer leaves the action's
    // object as it is, while an empty string still sets one.
    if (text)
        action->setObject(engine::String::create(*text));
    if (!action->dispatch())
        engine::log(kLogTag, LogLevel::Debug, "%s: the callback's target is gone; nothing runs", name);
    // The extra reference is given up by the autorelease pool, so the action outlives this
    // function even when the registry has let go of it.
    action->retain();
    action->autorelease();
}

// Uses up one hand-out whether or not the caller goes on to run the action.
engine::RefPtr<engine::CallFunc> takeHandle(const char* name, jlong handle) {
    auto action = CallbackHandles::shared().take(handle);
    if (!action)
        engine::log(kLogTag, LogLevel::Warn, "%s: handle %lld was not handed out or is already back; ignored",
                    name, static_cast<long long>(handle));
    return action;
}

void JNICALL nativeExecute(JNIEnv*, jobject, jlong handle) {
    onMainThread("nativeExecute", [handle] {
        engine::log(kLogTag, LogLevel::Debug, "nativeExecute start");
        // The handle is taken when the work runs, not when it is queued. For an action handed out
        // once, a second queued call therefore finds nothing and is ignored.
        if (auto action = takeHandle("nativeExecute", handle))
            execute("nativeExecute", std::move(action), nullptr);
        engine::log(kLogTag, LogLevel::Debug, "nativeExecute end");
    });
}

void JNICALL nativeExecuteOWithString(JNIEnv* env, jobject, jlong handle, jstring text) {
    // Copied here because text may be gone, and env belongs to another thread, by the time queued
    // work runs.
    std::string copy = jni::toStdString(env, text);
    onMainThread("nativeExecuteOWithString", [handle, copy = std::move(copy)] {
        engine::log(kLogTag, LogLevel::Debug, "nativeExecuteOWithString start");
        if (auto action = takeHandle("nativeExecuteOWithString", handle))
            execute("nativeExecuteOWithString", std::move(action), &copy);
        engine::log(kLogTag, LogLevel::Debug, "nativeExecuteOWithString end");
    });
}

void JNICALL nativeRelease(JNIEnv*, jobject, jlong handle) {
    // The returned reference is dropped unused: the hand-out comes back without the action
    // running, and any destruction that follows happens on the main thread.
    onMainThread("nativeRelease", [handle] { takeHandle("nativeRelease", handle); });
}

void JNICALL nativeSetIntegerValue(JNIEnv*, jobject, jlong address, jint value) {
    onMainThread("nativeSetIntegerValue", [address, value] {
        // Checked at the moment of writing, so an address forgotten while the call waited in the
        // queue is refused.
        if (!CallbackHandles::shared().writeInteger(address, value))
            engine::log(kLogTag, LogLevel::Warn,
                        "nativeSetIntegerValue: address was not handed out by the bridge; ignored");
    });
}

void JNICALL nativeSetUserDefaultBoolForKey(JNIEnv* env, jobject, jstring key, jboolean value) {
    if (!key) {
        engine::log(kLogTag, LogLevel::Warn, "nativeSetUserDefaultBoolForKey: no key; ignored");
        return;
    }
    // Both values are taken out of their Java types first, so the guarded work needs no JNI call.
    std::string k = jni::toStdString(env, key);
    bool v = value == JNI_TRUE;
    // The settings store takes its own lock, so this is on disk when the host's call returns, from
    // whichever thread it comes.
    guarded("nativeSetUserDefaultBoolForKey", [&] {
        engine::UserDefault& store = engine::UserDefault::shared();
        store.setBoolForKey(k, v);
        store.flush();
    });
}

// Purchase logs are saved at once whatever the thread: the host sends the log right after, and a
// save left waiting for a frame (none run while the store's screen is in front) could be lost.
void JNICALL nativeSavePaylogCache(JNIEnv* env, jobject, jstring log) {
    // A null log arrives here as empty text and is passed on like any other.
    std::string text = jni::toStdString(env, log);
    guarded("nativeSavePaylogCache", [&] { PaylogCache::save(text); });
}

void JNICALL nativeRemovePaylogCache(JNIEnv* env, jobject, jstring log) {
    std::string text = jni::toStdString(env, log);
    // Takes the same direct path as nativeSavePaylogCache, so calls from one thread are carried
    // out in the order they were made.
    guarded("nativeRemovePaylogCache", [&] { PaylogCache::remove(text); });
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeExecute"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&nativeExecute)},
    {const_cast<char*>("nativeExecuteOWithString"), const_cast<char*>("(JLjava/lang/String;)V"),
     reinterpret_cast<void*>(&nativeExecuteOWithString)},
    {const_cast<char*>("nativeRelease"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&nativeRelease)},
    {const_cast<char*>("nativeSetIntegerValue"), const_cast<char*>("(JI)V"),
     reinterpret_cast<void*>(&nativeSetIntegerValue)},
    {const_cast<char*>("nativeSetUserDefaultBoolForKey"), const_cast<char*>("(Ljava/lang/String;Z)V"),
     reinterpret_cast<void*>(&nativeSetUserDefaultBoolForKey)},
    {const_cast<char*>("nativeSavePaylogCache"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(&nativeSavePaylogCache)},
    {const_cast<char*>("nativeRemovePaylogCache"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(&nativeRemovePaylogCache)},
};

} // namespace

bool registerNativeCallbacks(JNIEnv* env, const std::string& hostClassName) {
    // JNI expects the class name with slashes between the packages, not dots.
    jni::LocalRef<jclass> cls(env, env->FindClass(hostClassName.c_str()));
    if (!cls) {
        // A failed FindClass leaves an exception pending, and it must be cleared before control
        // returns to Java.
        env->ExceptionClear();
        engine::log(kLogTag, LogLevel::Error, "Native registration unable to find class '%s'",
                    hostClassName.c_str());
        return false;
    }
    jint rc = env->RegisterNatives(cls.get(), kMethods, sizeof kMethods / sizeof kMethods[0]);
    // The exception check comes first so that it runs whatever rc says; an unknown method name or
    // signature makes the VM throw here.
    if (jni::clearException(env, "RegisterNatives") || rc != JNI_OK) {
        engine::log(kLogTag, LogLevel::Error, "RegisterNatives failed for '%s'", hostClassName.c_str());
        return false;
    }
    return true;
}

bool registerNativeCallbacks(const std::string& hostClassName) {
    // Depends on the library load having stored the VM; before that this overload can only fail.
    JavaVM* vm = JavaVmHolder::getJavaVM();
    if (!vm) {
        engine::log(kLogTag, LogLevel::Error, "jvm == null : please on load JavaVM");
        return false;
    }
    JNIEnv* env = nullptr;
    // On a thread the VM already knows this only fetches its env. A thread attached here stays
    // attached, and its FindClass searches the system class loader, so an application's class is
    // normally found only when the call comes down from Java code.
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || !env) {
        engine::log(kLogTag, LogLevel::Error, "%s: AttachCurrentThread() failed", "registerNativeCallbacks");
        return false;
    }
    return registerNativeCallbacks(env, hostClassName);
}
