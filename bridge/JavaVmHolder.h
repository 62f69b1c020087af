#pragma once

#include <jni.h>

// The process's Java VM, stored once when the library is loaded. The bridge reaches the host through
// it and the engine side (the surface code of the launcher) reads it from here as well, so neither
// depends on the other. Null until the library load succeeded.
class JavaVmHolder {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
};
