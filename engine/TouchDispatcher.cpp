#include "engine/TouchDispatcher.h"

#include "engine/Node.h"

#include <algorithm>

namespace engine {

namespace {

// True when `inner` lies somewhere below `outer` in the tree.
bool holds(const Node* outer, const Node* inner) {
    for (const Node* p = inner->getParent(); p; p = p->getParent())
        if (p == outer)
            return true;
    return false;
}

std::vector<const Node*> pathFromRoot(const Node* n) {
    std::vector<const Node*> path;
    for (; n; n = n->getParent())
        path.push_back(n);
    std::reverse(path.begin(), path.end());
    return path;
}

long indexInParent(const Node* child) {
    const auto& siblings = child->getParent()->getChildren();
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == child)
            return static_cast<long>(i);
    return -1;
}

// Whether `a` draws itself before `b` does, as Node::visit orders them: children of negative z, the
// node itself, then the other children, each list in its stored order. False for nodes of two trees.
bool drawnBefore(const Node* a, const Node* b) {
    auto pa = pathFromRoot(a), pb = pathFromRoot(b);
    if (a == b || pa.front() != pb.front())
        return false;
    size_t k = 0;
    while (k < pa.size() && k < pb.size() && pa[k] == pb[k])
        ++k;
    if (k == pa.size()) // a holds b: a draws first unless b's branch has negative z
        return pb[k]->getZOrder() >= 0;
    if (k == pb.size()) // b holds a
        return pa[k]->getZOrder() < 0;
    return indexInParent(pa[k]) < indexInParent(pb[k]);
}

} // namespace

void TouchDispatcher::insertHandler(Handler h) {
    // Before the first receiver of equal or higher value: equal priorities are asked newest first.
    auto pos = std::find_if(m_handlers.begin(), m_handlers.end(),
                            [&](const Handler& e) { return e.priority >= h.priority; });
    m_handlers.insert(pos, std::move(h));
}

void TouchDispatcher::add(Handler h) {
    if (!h.delegate)
        return;
    h.keepAlive = dynamic_cast<Ref*>(h.delegate);
    h.node = dynamic_cast<Node*>(h.delegate);
    if (m_dispatching) {
        // Takes effect after the dispatch, replacing any registration the receiver has by then
        // (a receiver that leaves and comes back with other settings keeps the new ones).
        std::erase_if(m_pendingAdd, [&](const Handler& p) { return p.delegate == h.delegate; });
        m_pendingAdd.push_back(std::move(h));
        return;
    }
    if (isRegistered(h.delegate))
        return;
    insertHandler(std::move(h));
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority,
                                          bool swallowsTouches) {
    Handler h;
    h.delegate = delegate;
    h.priority = priority;
    h.swallows = swallowsTouches;
    add(std::move(h));
}

void TouchDispatcher::addModalDelegate(TargetedTouchDelegate* delegate, int priority) {
    Handler h;
    h.delegate = delegate;
    h.priority = priority;
    h.swallows = true;
    h.modal = true;
    add(std::move(h));
}

void TouchDispatcher::erase(TargetedTouchDelegate* delegate) {
    std::erase_if(m_handlers, [&](const Handler& h) { return h.delegate == delegate; });
    // A receiver that is gone gets nothing more of the touches it held (and its address may be reused).
    for (auto& [id, active] : m_touches)
        std::erase(active.claimers, delegate);
}

void TouchDispatcher::removeDelegate(TargetedTouchDelegate* delegate) {
    if (!delegate)
        return;
    if (m_dispatching) {
        std::erase_if(m_pendingAdd, [&](const Handler& h) { return h.delegate == delegate; });
        m_pendingRemove.push_back(delegate);
        return;
    }
    erase(delegate);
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
    return find(delegate) != nullptr;
}

const TouchDispatcher::Handler* TouchDispatcher::find(const TargetedTouchDelegate* delegate) const {
    for (auto& h : m_handlers)
        if (h.delegate == delegate)
            return &h;
    return nullptr;
}

void TouchDispatcher::applyPending() {
    if (m_pendingRemoveAll) {
        m_handlers.clear();
        for (auto& [id, active] : m_touches)
            active.claimers.clear();
        m_pendingRemoveAll = false;
    }
    auto removes = std::move(m_pendingRemove);
    m_pendingRemove.clear();
    for (auto* d : removes)
        erase(d);
    auto adds = std::move(m_pendingAdd);
    m_pendingAdd.clear();
    for (auto& h : adds) {
        erase(h.delegate);
        insertHandler(std::move(h));
    }
    auto priorities = std::move(m_pendingPriority);
    m_pendingPriority.clear();
    for (auto& [delegate, priority] : priorities)
        setPriority(priority, delegate);
}

std::vector<size_t> TouchDispatcher::askOrder() const {
    // Registration order within each run of equal priority, bent only where one receiver's node holds
    // another's: a swallowing holder after what it holds, any other holder before it. Each holder is
    // thus visited before or after its subtree, so the constraints never form a cycle; among the
    // receivers free to go next, the one registered last goes first.
    std::vector<size_t> order;
    order.reserve(m_handlers.size());
    size_t start = 0;
    while (start < m_handlers.size()) {
        size_t end = start;
        while (end < m_handlers.size() && m_handlers[end].priority == m_handlers[start].priority)
            ++end;
        const size_t n = end - start;
        std::vector<std::vector<size_t>> before(n); // before[j]: who must be asked ahead of j
        bool nested = false;
        for (size_t i = 0; i < n; ++i) {
            const Handler& outer = m_handlers[start + i];
            if (!outer.node)
                continue;
            for (size_t j = 0; j < n; ++j) {
                const Handler& inner = m_handlers[start + j];
                if (i == j || !inner.node || !holds(outer.node, inner.node))
                    continue;
                nested = true;
                if (outer.swallows)
                    before[i].push_back(j);
                else
                    before[j].push_back(i);
            }
        }
        if (!nested) {
            for (size_t i = start; i < end; ++i)
                order.push_back(i);
        } else {
            std::vector<bool> done(n, false);
            for (size_t placed = 0; placed < n; ++placed) {
                for (size_t j = 0; j < n; ++j) {
                    if (done[j])
                        continue;
                    bool ready =
                        std::all_of(before[j].begin(), before[j].end(), [&](size_t i) { return done[i]; });
                    if (ready) {
                        done[j] = true;
                        order.push_back(start + j);
                        break;
                    }
                }
            }
        }
        start = end;
    }
    return order;
}

const Node* TouchDispatcher::topModal() const {
    const Node* top = nullptr;
    for (auto& h : m_handlers) {
        if (!h.modal || !h.node || !h.node->isRunning())
            continue;
        if (!top || drawnBefore(top, h.node))
            top = h.node;
    }
    return top;
}

bool TouchDispatcher::isBlocked(const Handler& h, const Node* modal) const {
    // Receivers that are not nodes are drawn nowhere, so nothing is drawn above them either.
    if (!modal || !h.node || h.node == modal || holds(modal, h.node))
        return false;
    return drawnBefore(h.node, modal);
}

void TouchDispatcher::touchBegan(int id, Vec2 location) {
    if (!m_dispatchEvents)
        return;
    // A finger that begins again before its end arrived: the old touch is cancelled for whoever holds
    // it, so its claimers never take the new touch's end for their own.
    if (m_touches.count(id))
        dispatchClaimed(id, Phase::Cancelled);
    RefPtr<Touch> touch = makeRef(new Touch(id, location));
    ActiveTouch& active = m_touches[id];
    active.touch = touch;
    active.claimers.clear();
    m_dispatching = true;
    // Receivers stay alive for the whole dispatch even if one of them drops another.
    std::vector<RefPtr<Ref>> keep;
    for (auto& h : m_handlers)
        keep.push_back(h.keepAlive);
    const Node* modal = topModal();
    std::vector<TargetedTouchDelegate*> claimers;
    for (size_t i : askOrder()) {
        const Handler& h = m_handlers[i];
        if (isBlocked(h, modal))
            continue;
        bool swallows = h.swallows;
        TargetedTouchDelegate* d = h.delegate;
        if (d->touchBegan(touch.get())) {
            claimers.push_back(d);
            if (swallows)
                break;
        }
    }
    m_dispatching = false;
    m_touches[id].claimers = std::move(claimers);
    applyPending();
}

void TouchDispatcher::dispatchClaimed(int id, Phase phase) {
    auto it = m_touches.find(id);
    if (it == m_touches.end())
        return;
    RefPtr<Touch> touch = it->second.touch;
    std::vector<TargetedTouchDelegate*> claimers = it->second.claimers;
    m_dispatching = true;
    std::vector<RefPtr<Ref>> keep;
    for (auto& h : m_handlers)
        keep.push_back(h.keepAlive);
    const Node* modal = topModal();
    std::vector<TargetedTouchDelegate*> still;
    for (TargetedTouchDelegate* d : claimers) {
        const Handler* h = find(d);
        if (!h)
            continue;
        if (isBlocked(*h, modal)) {
            // A popup opened over it while the finger was down: the touch is over for it.
            d->touchCancelled(touch.get());
            continue;
        }
        switch (phase) {
        case Phase::Moved:
            d->touchMoved(touch.get());
            still.push_back(d);
            break;
        case Phase::Ended:
            d->touchEnded(touch.get());
            break;
        case Phase::Cancelled:
            d->touchCancelled(touch.get());
            break;
        }
    }
    m_dispatching = false;
    if (phase != Phase::Moved) {
        m_touches.erase(id);
    } else if (auto again = m_touches.find(id); again != m_touches.end()) {
        // Keep only who still holds it: receivers removed meanwhile were dropped by applyPending.
        std::erase_if(again->second.claimers, [&](TargetedTouchDelegate* d) {
            return std::find(still.begin(), still.end(), d) == still.end();
        });
    }
    applyPending();
}

void TouchDispatcher::forward(int id, Vec2 location, Phase phase) {
    if (!m_dispatchEvents)
        return;
    auto it = m_touches.find(id);
    if (it == m_touches.end())
        return; // a touch that never began
    it->second.touch->moveTo(location);
    dispatchClaimed(id, phase);
}

void TouchDispatcher::touchMoved(int id, Vec2 location) {
    forward(id, location, Phase::Moved);
}
void TouchDispatcher::touchEnded(int id, Vec2 location) {
    forward(id, location, Phase::Ended);
}
void TouchDispatcher::touchCancelled(int id, Vec2 location) {
    forward(id, location, Phase::Cancelled);
}

} // namespace engine
