#include "engine/ActionManager.h"

#include "engine/Action.h"
#include "engine/Node.h"

#include <algorithm>

namespace engine {

ActionManager::Entry* ActionManager::find(Node* target) const {
    auto it = m_byTarget.find(target);
    return it == m_byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target)
        return;
    Entry* e = find(target);
    if (!e) {
        m_entries.push_back(std::make_unique<Entry>());
        e = m_entries.back().get();
        e->target = target;
        e->paused = paused;
        m_byTarget[target] = e;
    }
    e->actions.emplace_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action)
        return;
    for (auto& e : m_entries) {
        for (auto& slot : e->actions) {
            if (slot.get() == action) {
                RefPtr<Action> keep = slot;
                slot = nullptr;
                keep->stop();
                if (!m_updating)
                    compact();
                return;
            }
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Entry* e = find(target)) {
        for (auto& slot : e->actions) {
            if (slot && slot->getTag() == tag) {
                RefPtr<Action> keep = slot;
                slot = nullptr;
                keep->stop();
                break;
            }
        }
        if (!m_updating)
            compact();
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = find(target);
    if (!e)
        return;
    std::vector<RefPtr<Action>> removed;
    for (auto& slot : e->actions)
        if (slot)
            removed.push_back(std::exchange(slot, nullptr));
    e->target = nullptr;
    m_byTarget.erase(target);
    for (auto& a : removed)
        a->stop();
    if (!m_updating)
        compact();
}

void ActionManager::removeAllActions() {
    std::vector<Node*> targets;
    for (auto& [t, e] : m_byTarget)
        targets.push_back(t);
    for (Node* t : targets)
        removeAllActionsFromTarget(t);
}

Action* ActionManager::getActionByTag(int tag, Node* target) const {
    if (Entry* e = find(target))
        for (auto& slot : e->actions)
            if (slot && slot->getTag() == tag)
                return slot.get();
    return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(Node* target) const {
    size_t n = 0;
    if (Entry* e = find(target))
        for (auto& slot : e->actions)
            n += slot ? 1 : 0;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target))
        e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target))
        e->paused = false;
}

void ActionManager::stepEntry(Entry* e, float dt) {
    if (!e->target || e->paused || e->stepped >= e->actions.size())
        return; // nothing (left) to step: the catch-up sweep passes most entries here
    // The target stays alive while its actions run, even if one of them removes it.
    RefPtr<Node> keepTarget(e->target);
    for (size_t j = e->stepped; j < e->actions.size() && e->target && !e->paused; ++j) {
        e->stepped = j + 1;
        RefPtr<Action> action = e->actions[j];
        if (!action)
            continue;
        action->step(dt);
        // The step may have removed the action (or all of the target's actions) already.
        if (e->actions.size() > j && e->actions[j] == action && action->isDone()) {
            e->actions[j] = nullptr;
            action->stop();
        }
    }
    keepTarget = nullptr; // may destroy the node, which clears its entry
}

void ActionManager::update(float dt) {
    ++m_updating;
    for (auto& e : m_entries)
        e->stepped = 0;
    for (size_t i = 0; i < m_entries.size(); ++i)
        stepEntry(m_entries[i].get(), dt);
    // Actions started during the pass on targets whose turn had already come are stepped too, in one
    // more sweep, so where a call-back starts an action makes no difference to when it first runs.
    // One sweep only: call-backs on two nodes that keep starting each other go on next frame instead
    // of holding this one for ever.
    for (size_t i = 0; i < m_entries.size(); ++i)
        stepEntry(m_entries[i].get(), dt);
    --m_updating;
    if (!m_updating)
        compact();
}

void ActionManager::compact() {
    for (auto& e : m_entries)
        std::erase_if(e->actions, [](const RefPtr<Action>& a) { return !a; });
    for (auto& e : m_entries) {
        if (e->target && e->actions.empty()) {
            m_byTarget.erase(e->target);
            e->target = nullptr;
        }
    }
    std::erase_if(m_entries, [](const auto& e) { return !e->target; });
}

} // namespace engine
