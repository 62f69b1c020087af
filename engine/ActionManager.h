#pragma once

#include "engine/Action.h"
#include "engine/RefPtr.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;

// Steps every running action once per frame, in the order the targets first received an action and,
// per target, in the order the actions were started. An action started during the pass (by a
// call-back, say) is stepped in the same pass, on whichever target it was started. Targets are not
// retained while they wait, only while their actions are being stepped; a destroyed node takes its
// actions with it.
class ActionManager {
public:
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, Node* target) const;
    size_t numberOfRunningActionsInTarget(Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Entry {
        Node* target = nullptr; // null once the target is gone
        std::vector<RefPtr<Action>> actions; // null slots are removed actions, compacted after a pass
        bool paused = false;
        size_t stepped = 0; // slots already stepped in the current pass
    };
    Entry* find(Node* target) const;
    void stepEntry(Entry* e, float dt);
    void compact();

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unordered_map<Node*, Entry*> m_byTarget;
    int m_updating = 0;
};

} // namespace engine
