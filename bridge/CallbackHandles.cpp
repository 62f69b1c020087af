/*
 * Keeps a register, guarded by one mutex, of what the host may hand back: retained actions under
 * their address, and the ints it may write. retain and take count the hand-outs of an action up
 * and down, and an entry lives until its count reaches zero.
 */
#include "bridge/CallbackHandles.h"

namespace {
int64_t toHandle(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}
} // namespace

CallbackHandles& CallbackHandles::shared() {
    static CallbackHandles handles;
    return handles;
}

int64_t CallbackHandles::retain(engine::CallFunc* action) {
    if (!action)
        return 0;
    int64_t handle = toHandle(action);
    std::lock_guard lock(m_mutex);
    // The first hand-out creates the entry with a count of 0; retaining the same action twice
    // makes it 2, so two takes are needed.
    Entry& e = m_actions[handle];
    e.action = action;
    ++e.handedOut;
    return handle;
}

engine::RefPtr<engine::CallFunc> CallbackHandles::take(int64_t handle) {
    if (handle == 0)
        return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_actions.find(handle);
    if (it == m_actions.end())
        return nullptr;
    // Copied before the erase, which could otherwise drop the last reference and destroy the
    // action.
    engine::RefPtr<engine::CallFunc> action = it->second.action;
    if (--it->second.handedOut == 0)
        m_actions.erase(it);
    return action;
}

bool CallbackHandles::isOutstanding(int64_t handle) const {
    std::lock_guard lock(m_mutex);
    return m_actions.count(handle) != 0;
}

size_t CallbackHandles::outstandingCount() const {
    std::lock_guard lock(m_mutex);
    // Counts hand-outs, not actions: one action handed out twice adds 2.
    size_t n = 0;
    for (auto& [handle, e] : m_actions)
        n += e.handedOut;
    return n;
}

int64_t CallbackHandles::registerIntegerTarget(int* address) {
    if (!address)
        return 0;
    std::lock_guard lock(m_mutex);
    m_integerTargets.insert(toHandle(address));
    return toHandle(address);
}

void CallbackHandles::forgetIntegerTarget(int* address) {
    std::lock_guard lock(m_mutex);
    m_integerTargets.erase(toHandle(address));
}

bool CallbackHandles::writeInteger(int64_t address, int value) {
    // The lock covers both check and write, so once forgetIntegerTarget has returned, no write to
    // that address can follow.
    std::lock_guard lock(m_mutex);
    if (address == 0 || m_integerTargets.count(address) == 0)
        return false;
    *reinterpret_cast<int*>(static_cast<intptr_t>(address)) = value;
    return true;
}
