#pragma once

#include <jni.h>

#include <string>

namespace bridgetest {

inline constexpr const char* kRecordingHost = "com/kvgames/slots/test/RecordingHost";
inline constexpr const char* kDesktopHost = "com/kvgames/slots/SlotHost";

// Creates this process's only JVM, with the desktop host jar and the recording host jar on its class
// path, or returns null (reason on standard error).
JavaVM* createJvm();

// The calling thread's environment (attached if it was not).
JNIEnv* attachedEnv(JavaVM* vm);

// Calls a static method "(...)V" of a class; false when it threw (the exception is cleared and
// described on standard error) or does not exist.
bool callStaticVoid(JNIEnv* env, const char* className, const char* method, const char* signature, ...);

} // namespace bridgetest
