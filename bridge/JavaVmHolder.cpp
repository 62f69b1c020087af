/*
 * Keeps the VM pointer in an atomic, so one thread can store it while others read.
 */
#include "bridge/JavaVmHolder.h"

#include <atomic>

namespace {
std::atomic<JavaVM*> g_vm{nullptr};
}

void JavaVmHolder::setJavaVM(JavaVM* vm) {
    g_vm.store(vm, std::memory_order_release);
}

JavaVM* JavaVmHolder::getJavaVM() {
    return g_vm.load(std::memory_order_acquire);
}
