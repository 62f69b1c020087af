#include "engine/Ref.h"

#include "engine/AutoreleasePool.h"
#include "engine/Log.h"
#include "engine/MainThread.h"

#include <memory>

namespace engine {

void WeakControl::releaseRef() {
    if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

Ref::~Ref() {
    if (WeakControl* w = m_weak.load(std::memory_order_acquire)) {
        w->m_alive.store(false, std::memory_order_release);
        w->releaseRef();
    }
}

void Ref::retain() { m_referenceCount.fetch_add(1, std::memory_order_relaxed); }

void Ref::release() {
    if (m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Weak references stop answering before any destructor runs, so none of them can reach the
        // object while it is half destroyed.
        if (WeakControl* w = m_weak.load(std::memory_order_acquire))
            w->m_alive.store(false, std::memory_order_release);
        delete this;
    }
}

Ref* Ref::autorelease() {
    if (!isMainThread()) {
        // A worker cannot reach the frame's pool; keeping the object alive is safer than freeing it
        // under the main thread's feet, so the reference is kept and reported.
        log("engine", LogLevel::Error, "autorelease called off the main thread; object kept");
        return this;
    }
    AutoreleasePool::current().add(this);
    return this;
}

WeakControl* Ref::weakControl() {
    WeakControl* w = m_weak.load(std::memory_order_acquire);
    if (w)
        return w;
    auto fresh = std::make_unique<WeakControl>();
    if (m_weak.compare_exchange_strong(w, fresh.get(), std::memory_order_acq_rel))
        return fresh.release();
    return w;
}

namespace {
std::vector<AutoreleasePool>& poolStack() {
    static std::vector<AutoreleasePool> pools(1);
    return pools;
}
} // namespace

AutoreleasePool& AutoreleasePool::current() { return poolStack().back(); }

void AutoreleasePool::push() { poolStack().emplace_back(); }

void AutoreleasePool::pop() {
    auto& pools = poolStack();
    if (pools.size() <= 1)
        return;
    pools.back().drain();
    pools.pop_back();
}

void AutoreleasePool::add(Ref* object) { m_objects.push_back(object); }

void AutoreleasePool::drain() {
    // Releasing may free objects whose destructors autorelease more; keep going until empty.
    while (!m_objects.empty()) {
        std::vector<Ref*> batch;
        batch.swap(m_objects);
        for (Ref* r : batch)
            r->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    for (const Ref* r : m_objects)
        if (r == object)
            return true;
    return false;
}

} // namespace engine
