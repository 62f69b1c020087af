#include "engine/TouchDispatcher.h"

#include <algorithm>

namespace engine {

void TouchDispatcher::insertHandler(Handler h) {
    // Before the first receiver of equal or higher value: equal priorities are asked newest first.
    auto pos = std::find_if(m_handlers.begin(), m_handlers.end(),
                            [&](const Handler& e) { return e.priority >= h.priority; });
    m_handlers.insert(pos, std::move(h));
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches) {
    if (!delegate)
        return;
    Handler h;
    h.delegate = delegate;
    h.keepAlive = dynamic_cast<Ref*>(delegate);
    h.priority = priority;
    h.swallows = swallowsTouches;
    if (m_dispatching) {
        // Takes effect after the dispatch, replacing any registration the receiver has by then
        // (a receiver that leaves and comes back with other settings keeps the new ones).
        std::erase_if(m_pendingAdd, [&](const Handler& p) { return p.delegate == delegate; });
        m_pendingAdd.push_back(std::move(h));
        return;
    }
    if (isRegistered(delegate))
        return;
    insertHandler(std::move(h));
}

void TouchDispatcher::removeDelegate(TargetedTouchDelegate* delegate) {
    if (!delegate)
        return;
    if (m_dispatching) {
        std::erase_if(m_pendingAdd, [&](const Handler& h) { return h.delegate == delegate; });
        m_pendingRemove.push_back(delegate);
        return;
    }
    std::erase_if(m_handlers, [&](const Handler& h) { return h.delegate == delegate; });
}

void TouchDispatcher::removeAllDelegates() {
    if (m_dispatching) {
        m_pendingAdd.clear();
        m_pendingRemoveAll = true;
        return;
    }
    m_handlers.clear();
    m_touches.clear();
}

void TouchDispatcher::setPriority(int priority, TargetedTouchDelegate* delegate) {
    if (m_dispatching) {
        m_pendingPriority.emplace_back(delegate, priority);
        return;
    }
    auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
                           [&](const Handler& h) { return h.delegate == delegate; });
    if (it == m_handlers.end())
        return;
    Handler h = std::move(*it);
    m_handlers.erase(it);
    h.priority = priority;
    insertHandler(std::move(h));
}

bool TouchDispatcher::isRegistered(const TargetedTouchDelegate* delegate) const {
    return std::any_of(m_handlers.begin(), m_handlers.end(),
                       [&](const Handler& h) { return h.delegate == delegate; });
}

void TouchDispatcher::applyPending() {
    if (m_pendingRemoveAll) {
        m_handlers.clear();
        m_pendingRemoveAll = false;
    }
    for (auto* d : m_pendingRemove)
        std::erase_if(m_handlers, [&](const Handler& h) { return h.delegate == d; });
    m_pendingRemove.clear();
    auto adds = std::move(m_pendingAdd);
    m_pendingAdd.clear();
    for (auto& h : adds) {
        std::erase_if(m_handlers, [&](const Handler& e) { return e.delegate == h.delegate; });
        insertHandler(std::move(h));
    }
    auto priorities = std::move(m_pendingPriority);
    m_pendingPriority.clear();
    for (auto& [delegate, priority] : priorities)
        setPriority(priority, delegate);
}

void TouchDispatcher::touchBegan(int id, Vec2 location) {
    if (!m_dispatchEvents)
        return;
    // A finger that begins again before its end arrived: the old touch is cancelled for whoever holds
    // it, so its claimers never take the new touch's end for their own.
    if (auto old = m_touches.find(id); old != m_touches.end())
        dispatchClaimed(id, Phase::Cancelled);
    RefPtr<Touch> touch = makeRef(new Touch(id, location));
    m_touches[id] = touch;
    m_dispatching = true;
    // Receivers stay alive for the whole dispatch even if one of them drops another.
    std::vector<RefPtr<Ref>> keep;
    for (auto& h : m_handlers)
        keep.push_back(h.keepAlive);
    for (size_t i = 0; i < m_handlers.size(); ++i) {
        Handler& h = m_handlers[i];
        if (h.delegate->touchBegan(touch.get())) {
            m_handlers[i].claimed.insert(id);
            if (m_handlers[i].swallows)
                break;
        }
    }
    m_dispatching = false;
    applyPending();
}

void TouchDispatcher::dispatchClaimed(int id, Phase phase) {
    auto it = m_touches.find(id);
    if (it == m_touches.end())
        return;
    RefPtr<Touch> touch = it->second;
    m_dispatching = true;
    std::vector<RefPtr<Ref>> keep;
    for (auto& h : m_handlers)
        keep.push_back(h.keepAlive);
    for (size_t i = 0; i < m_handlers.size(); ++i) {
        if (!m_handlers[i].claimed.count(id))
            continue;
        TargetedTouchDelegate* d = m_handlers[i].delegate;
        bool swallows = m_handlers[i].swallows;
        if (phase != Phase::Moved)
            m_handlers[i].claimed.erase(id);
        switch (phase) {
        case Phase::Moved:
            d->touchMoved(touch.get());
            break;
        case Phase::Ended:
            d->touchEnded(touch.get());
            break;
        case Phase::Cancelled:
            d->touchCancelled(touch.get());
            break;
        }
        if (swallows)
            break;
    }
    m_dispatching = false;
    if (phase != Phase::Moved)
        m_touches.erase(id);
    applyPending();
}

void TouchDispatcher::forward(int id, Vec2 location, Phase phase) {
    if (!m_dispatchEvents)
        return;
    auto it = m_touches.find(id);
    if (it == m_touches.end())
        return; // a touch that never began
    it->second->moveTo(location);
    dispatchClaimed(id, phase);
}

void TouchDispatcher::touchMoved(int id, Vec2 location) { forward(id, location, Phase::Moved); }
void TouchDispatcher::touchEnded(int id, Vec2 location) { forward(id, location, Phase::Ended); }
void TouchDispatcher::touchCancelled(int id, Vec2 location) { forward(id, location, Phase::Cancelled); }

} // namespace engine
