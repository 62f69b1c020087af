// bridge_paylog_writer <settings file> <purchase log>
// Starts like the game (JVM, library load, native callbacks), has the host save the purchase log
// through nativeSavePaylogCache, prints "saved" and waits to be killed.
#include "TestJvm.h"

#include "bridge/NativeCallbacks.h"
#include "engine/MainThread.h"
#include "engine/UserDefault.h"

#include <cstdio>
#include <unistd.h>

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <settings file> <purchase log>\n", argv[0]);
        return 2;
    }
    engine::setMainThread();
    engine::UserDefault::shared().setFilePath(argv[1]);
    JavaVM* vm = bridgetest::createJvm();
    if (!vm || JNI_OnLoad(vm, nullptr) != JNI_VERSION_1_4 ||
        !registerNativeCallbacks(bridgetest::kRecordingHost))
        return 1;
    JNIEnv* env = bridgetest::attachedEnv(vm);
    jstring log = env->NewStringUTF(argv[2]);
    if (!bridgetest::callStaticVoid(env, bridgetest::kRecordingHost, "callSavePaylog",
                                    "(Ljava/lang/String;)V", log))
        return 1;
    std::printf("saved\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
