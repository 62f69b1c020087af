#pragma once

#include "engine/CallFunc.h"
#include "engine/RefPtr.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

// What the bridge has handed to the host and may get back: call-back actions (by handle) and the
// native ints the host may write. A value the host gives back is honoured only if it is one of these;
// anything else (forged, zero, already given back) is refused, so the host can never make the game
// run freed memory or write to an arbitrary address.
class CallbackHandles {
public:
    static CallbackHandles& shared();

    // Retains the action and returns its handle (its address); 0 for none. An action handed out more
    // than once stays retained until every hand-out has come back.
    int64_t retain(engine::CallFunc* action);
    // Gives back one hand-out: the action (the returned reference keeps it alive), or null for a
    // handle that is not outstanding. The registry lets go of it when its last hand-out is back.
    engine::RefPtr<engine::CallFunc> take(int64_t handle);
    bool isOutstanding(int64_t handle) const;
    size_t outstandingCount() const;

    // Native ints the host may write through nativeSetIntegerValue, until forgotten.
    int64_t registerIntegerTarget(int* address);
    void forgetIntegerTarget(int* address);
    // Writes value when address was registered; false otherwise.
    bool writeInteger(int64_t address, int value);

private:
    struct Entry {
        engine::RefPtr<engine::CallFunc> action;
        unsigned handedOut = 0;
    };
    mutable std::mutex m_mutex;
    std::map<int64_t, Entry> m_actions;
    std::set<int64_t> m_integerTargets;
};
