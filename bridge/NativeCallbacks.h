#pragma once

#include <jni.h>

#include <string>

// The callbacks the host makes into the game, declared as native instance methods of the host class:
//   nativeExecute(long handle)
//   nativeExecuteOWithString(long handle, String text)
//   nativeRelease(long handle)
//   nativeSetIntegerValue(long address, int value)
//   nativeSetUserDefaultBoolForKey(String key, boolean value)
//   nativeSavePaylogCache(String log)
//   nativeRemovePaylogCache(String log)
// The host calls them on the game's main thread (inside the host method that was called, or through
// the surface's event queue); a call from another thread is handed to the main thread's queue.

// Registers them on the class (JNI form), through the stored VM or the given environment. Call it once
// the host class name is known. False (logged, no exception left pending) when the class or one of its
// native methods is missing.
bool registerNativeCallbacks(const std::string& hostClassName);
bool registerNativeCallbacks(JNIEnv* env, const std::string& hostClassName);
