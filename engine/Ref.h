#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

class WeakControl;

// Intrusive reference count shared by every engine and game object.
//
// A new object starts with one reference, owned by whoever called `new`. Factories hand that
// reference to the current frame's release pool (`autorelease`), so an object nobody retains is freed
// when the frame ends. The count is atomic because transport records are retained and released on
// worker threads; everything else about an object stays on the main thread.
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    // Puts one reference into the current release pool (main thread only). Returns this.
    Ref* autorelease();

    unsigned getReferenceCount() const { return m_referenceCount.load(std::memory_order_acquire); }

    // Control block for weak references; created on first use.
    WeakControl* weakControl();

private:
    std::atomic<unsigned> m_referenceCount{1};
    std::atomic<WeakControl*> m_weak{nullptr};
};

// Shared between an object and the weak references to it. It outlives the object, so a weak
// reference can always ask whether the object still exists without touching freed memory.
class WeakControl {
public:
    bool alive() const { return m_alive.load(std::memory_order_acquire); }
    void addRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void releaseRef();

private:
    friend class Ref;
    std::atomic<bool> m_alive{true};
    std::atomic<unsigned> m_count{1}; // one held by the object itself
};

} // namespace engine
