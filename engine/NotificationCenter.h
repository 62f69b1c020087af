#pragma once

#include "engine/RefPtr.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

// Named notifications delivered to observers on the main thread, in the order they registered.
// Observers are held weakly: one that has been destroyed is skipped and forgotten.
class NotificationCenter {
public:
    static NotificationCenter& shared();

    template <class T, class U> void addObserver(T* target, void (U::*method)(Ref*), const std::string& name) {
        static_assert(std::is_base_of_v<U, T>, "the method belongs to the target's class");
        if (!target)
            return;
        addObserver(static_cast<Ref*>(target), [target, method](Ref* obj) { (static_cast<U*>(target)->*method)(obj); },
                    name);
    }
    void addObserver(Ref* target, std::function<void(Ref*)> fn, const std::string& name);
    void removeObserver(Ref* target, const std::string& name);
    void removeAllObservers(Ref* target);
    void postNotification(const std::string& name, Ref* object = nullptr);
    size_t observerCount(const std::string& name) const;

private:
    struct Observer {
        WeakRef<Ref> target;
        Ref* key = nullptr;
        std::function<void(Ref*)> fn;
        std::string name;
    };
    std::vector<Observer> m_observers;
};

// Posted when the application comes back to the foreground after its drawing surface was rebuilt.
inline constexpr const char* kEventComeToForeground = "event_come_to_foreground";

} // namespace engine
