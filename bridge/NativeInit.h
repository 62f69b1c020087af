#pragma once

#include <jni.h>

#include <string>

// The renderer start: the host's surface-created method calls the native method
//   com.kvgames.slots.SlotSurface.nativeInit(int width, int height, String hostClassName)
// each time its drawing surface is created, with the surface's size in pixels and the host class in JNI
// form. The first call sets the frame size, creates the one GameApp and launches it; a later call (the
// surface was lost and made again) restores the drawing state instead and launches nothing. Both store
// the host class for the bridge and register the native callbacks on it.
//
// The library is linked into the desktop launcher, so the JVM finds it as a built-in library named
// "slotgame": System.loadLibrary("slotgame") calls JNI_OnLoad_slotgame, which runs JNI_OnLoad.
extern "C" JNIEXPORT void JNICALL Java_com_kvgames_slots_SlotSurface_nativeInit(JNIEnv* env, jclass surface,
                                                                                jint width, jint height,
                                                                                jstring hostClassName);
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_slotgame(JavaVM* vm, void* reserved);

// The same renderer start, for a caller that already holds the texts (the JNI entry above runs this).
void nativeInit(JNIEnv* env, int width, int height, const std::string& hostClassName);
