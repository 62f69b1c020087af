/*
 * Starts a Java VM inside the test process and gives native test code a small way into it.
 * createJvm comes first and hands out the VM pointer; attachedEnv turns that pointer into the
 * calling thread's environment, and callStaticVoid uses such an environment to run static Java
 * methods. Failures come back as null or false, and callStaticVoid leaves no Java exception
 * pending for the next JNI call.
 */
#include "TestJvm.h"

#include <cstdarg>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define SLOT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLOT_TEST_ASAN 1
#endif
#endif

#ifdef SLOT_TEST_ASAN
// The JVM uses SIGSEGV on purpose (null checks, safepoints) and keeps memory it never frees.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}
#endif

namespace bridgetest {

JavaVM* createJvm() {
    std::string classPath =
        std::string("-Djava.class.path=") + SLOT_HOST_JAR_PATH + ":" + SLOT_TEST_HOST_JAR_PATH;
    // -Xcheck:jni makes the VM itself report a misused JNI call; -Xrs leaves the process's signals to
    // the test runner; the rest keeps start-up short.
    const char* fixed[] = {"-Xcheck:jni",      "-Xrs",
                           "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1",
                           "-Xss1m",           "-Djava.awt.headless=true"};
    // Seven of the eight slots are used: the class path and the six fixed options. A fixed list of
    // more than seven entries needs a larger array.
    JavaVMOption options[8];
    int n = 0;
    options[n++].optionString = classPath.data();
    for (const char* o : fixed)
        options[n++].optionString = const_cast<char*>(o);

    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = n;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) {
        std::fprintf(stderr, "JNI_CreateJavaVM failed: %d\n", static_cast<int>(rc));
        return nullptr;
    }
    return vm;
}

JNIEnv* attachedEnv(JavaVM* vm) {
    JNIEnv* env = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
        return nullptr;
    return env;
}

bool callStaticVoid(JNIEnv* env, const char* className, const char* method, const char* signature, ...) {
    jclass cls = env->FindClass(className);
    jmethodID id = cls ? env->GetStaticMethodID(cls, method, signature) : nullptr;
    bool ok = id != nullptr;
    if (ok) {
        va_list args;
        va_start(args, signature);
        env->CallStaticVoidMethodV(cls, id, args);
        va_end(args);
    }
    // A failed class or method lookup also leaves an exception pending, so this one check covers
    // both a missing name and a method that threw.
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        ok = false;
    }
    if (cls)
        env->DeleteLocalRef(cls);
    return ok;
}

} // namespace bridgetest
