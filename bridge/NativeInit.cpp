#include "bridge/NativeInit.h"

#include "bridge/JniSupport.h"
#include "bridge/NativeCallbacks.h"
#include "bridge/VelLibController.h"
#include "core/GameApp.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/SdlRenderer.h"
#include "engine/TextureCache.h"

#include <exception>

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

using engine::LogLevel;
using jni::kLogTag;

namespace {

// The drawing surface was made again: what the device held is gone, so every texture is read again and
// the screens hear that the game is back.
void restoreSurface() {
    engine::Director& director = engine::Director::shared();
    if (auto* sdl = dynamic_cast<engine::SdlRenderer*>(director.getRenderer()))
        sdl->invalidateDeviceTextures();
    engine::TextureCache::shared().reloadAllTextures();
    engine::NotificationCenter::shared().postNotification(engine::kEventComeToForeground);
}

} // namespace

void nativeInit(JNIEnv* env, int width, int height, const std::string& hostClassName) {
    engine::log(kLogTag, LogLevel::Info, "nativeInit %d x %d, host %s", width, height, hostClassName.c_str());
    VelLibController::setHostClassName(hostClassName);
    registerNativeCallbacks(env, hostClassName);

    engine::Director& director = engine::Director::shared();
    if (director.hasView()) {
        restoreSurface();
        return;
    }
    director.setFrameSize(static_cast<float>(width), static_cast<float>(height));
    // One application object for the life of the process, as on the phone.
    static GameApp* application = new GameApp;
    application->run();
}

extern "C" JNIEXPORT void JNICALL Java_com_kvgames_slots_SlotSurface_nativeInit(JNIEnv* env, jclass,
                                                                                jint width, jint height,
                                                                                jstring hostClassName) {
    // Nothing may unwind into the VM.
    try {
        nativeInit(env, width, height, jni::toStdString(env, hostClassName));
    } catch (const std::exception& e) {
        engine::log(kLogTag, LogLevel::Error, "nativeInit failed: %s", e.what());
    }
}

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_slotgame(JavaVM* vm, void* reserved) {
    // A built-in library must ask for JNI 1.8 at least; the library's own answer stays JNI_OnLoad's.
    return JNI_OnLoad(vm, reserved) == JNI_VERSION_1_4 ? JNI_VERSION_1_8 : JNI_ERR;
}
