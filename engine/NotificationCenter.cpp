/*
 * Keeps one list of observers and calls those whose name matches a posted notification. Each entry
 * pairs a weak reference, which tells whether the target still lives, with its bare address, which
 * is used only for comparison. Dead entries are swept out when something is posted.
 */
#include "engine/NotificationCenter.h"

#include <algorithm>

namespace engine {

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter n;
    return n;
}

void NotificationCenter::addObserver(Ref* target, std::function<void(Ref*)> fn, const std::string& name) {
    for (auto& o : m_observers)
        if (o.key == target && o.name == name && o.target.get())
            return;
    m_observers.push_back({WeakRef<Ref>(target), target, std::move(fn), name});
}

void NotificationCenter::removeObserver(Ref* target, const std::string& name) {
    std::erase_if(m_observers, [&](const Observer& o) { return o.key == target && o.name == name; });
}

void NotificationCenter::removeAllObservers(Ref* target) {
    std::erase_if(m_observers, [&](const Observer& o) { return o.key == target; });
}

void NotificationCenter::postNotification(const std::string& name, Ref* object) {
    std::erase_if(m_observers, [](const Observer& o) { return !o.target.get(); });
    // Observers may register or leave while being told; tell the ones present now.
    auto snapshot = m_observers;
    for (auto& o : snapshot) {
        if (o.name != name)
            continue;
        // Holds the target through its callback, which might release the last other reference to
        // it.
        RefPtr<Ref> keep(o.target.get());
        if (keep)
            o.fn(object);
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    return std::count_if(m_observers.begin(), m_observers.end(),
                         [&](const Observer& o) { return o.name == name && o.target.get(); });
}

} // namespace engine
