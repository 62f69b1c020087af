#pragma once

#include "engine/Ref.h"

#include <cstddef>
#include <utility>

namespace engine {

// Keeps one reference to an object for as long as it holds it.
template <class T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : m_ptr(p) {
        if (m_ptr)
            m_ptr->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.m_ptr) {}
    RefPtr(RefPtr&& o) noexcept : m_ptr(std::exchange(o.m_ptr, nullptr)) {}
    template <class U> RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) {
        reset(o.m_ptr);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(m_ptr, std::exchange(o.m_ptr, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }
    RefPtr& operator=(T* p) {
        reset(p);
        return *this;
    }

    void reset(T* p = nullptr) {
        if (p)
            p->retain();
        T* old = std::exchange(m_ptr, p);
        if (old)
            old->release();
    }

    // Takes over a reference the caller already owns (the one `new` gives), without retaining.
    static RefPtr adopt(T* p) {
        RefPtr r;
        r.m_ptr = p;
        return r;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    operator T*() const { return m_ptr; }

private:
    T* m_ptr = nullptr;
};

// A reference that does not keep its object alive and answers safely whether it still exists.
template <class T> class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* p) { assign(p); }
    WeakRef(const WeakRef& o) : m_ptr(o.m_ptr), m_control(o.m_control) {
        if (m_control)
            m_control->addRef();
    }
    WeakRef& operator=(const WeakRef& o) {
        if (this != &o) {
            clear();
            m_ptr = o.m_ptr;
            m_control = o.m_control;
            if (m_control)
                m_control->addRef();
        }
        return *this;
    }
    WeakRef& operator=(T* p) {
        clear();
        assign(p);
        return *this;
    }
    ~WeakRef() { clear(); }

    // The object, or null once it has been destroyed. Main thread: objects are only destroyed there
    // or by the transport's own records, which are never the target of a weak reference.
    T* get() const { return (m_control && m_control->alive()) ? m_ptr : nullptr; }
    bool expired() const { return get() == nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    void assign(T* p) {
        if (!p)
            return;
        m_ptr = p;
        m_control = static_cast<Ref*>(p)->weakControl();
        m_control->addRef();
    }
    void clear() {
        if (m_control)
            m_control->releaseRef();
        m_control = nullptr;
        m_ptr = nullptr;
    }

    T* m_ptr = nullptr;
    WeakControl* m_control = nullptr;
};

// Adopts the reference that `new` gave: `auto node = makeRef(new Node)`.
template <class T> RefPtr<T> makeRef(T* raw) { return RefPtr<T>::adopt(raw); }

} // namespace engine
