#include "bridge/JavaVmHolder.h"
#include "bridge/JniSupport.h"

#include "engine/Log.h"

#include <jni.h>

using engine::LogLevel;
using jni::kLogTag;

// Library load: keeps the VM for the bridge and the engine side. Runs on a thread the VM knows.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    engine::log(kLogTag, LogLevel::Info, "JNI_OnLoad");
    JNIEnv* env = nullptr;
    if (!vm || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        engine::log(kLogTag, LogLevel::Error, "ERROR: GetEnv failed");
        return -1;
    }
    if (!env) {
        engine::log(kLogTag, LogLevel::Error, "Could not get handle to the JNIEnv*");
        return -1;
    }
    JavaVM* handle = nullptr;
    if (env->GetJavaVM(&handle) != JNI_OK || !handle) {
        engine::log(kLogTag, LogLevel::Error, "Could not get handle to the VM");
        return -1;
    }
    JavaVmHolder::setJavaVM(handle);
    return JNI_VERSION_1_4;
}
