#pragma once

#include "engine/Geometry.h"
#include "engine/RefPtr.h"
#include "engine/Touch.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace engine {

// Hands every touch to the targeted receivers in order: lower priority values first and, among equal
// priorities, the receiver registered last first. A swallowing receiver that claims a touch hides it
// (and its moves and end) from every receiver after it. Receivers added or removed while a touch is
// being dispatched take effect once that dispatch is over. Receivers that are engine objects are
// retained while registered.
class TouchDispatcher {
public:
    void addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(TargetedTouchDelegate* delegate);
    void removeAllDelegates();
    void setPriority(int priority, TargetedTouchDelegate* delegate);
    bool isRegistered(const TargetedTouchDelegate* delegate) const;
    size_t delegateCount() const { return m_handlers.size(); }
    void setDispatchEvents(bool on) { m_dispatchEvents = on; }

    // Input, in window points with the origin at the bottom left.
    void touchBegan(int id, Vec2 location);
    void touchMoved(int id, Vec2 location);
    void touchEnded(int id, Vec2 location);
    void touchCancelled(int id, Vec2 location);

private:
    struct Handler {
        TargetedTouchDelegate* delegate = nullptr;
        RefPtr<Ref> keepAlive;
        int priority = 0;
        bool swallows = false;
        std::set<int> claimed;
    };
    enum class Phase { Moved, Ended, Cancelled };

    void insertHandler(Handler h);
    void applyPending();
    void dispatchClaimed(int id, Phase phase);
    void forward(int id, Vec2 location, Phase phase);

    std::vector<Handler> m_handlers;
    std::vector<Handler> m_pendingAdd;
    std::vector<TargetedTouchDelegate*> m_pendingRemove;
    std::vector<std::pair<TargetedTouchDelegate*, int>> m_pendingPriority;
    bool m_pendingRemoveAll = false;
    bool m_dispatching = false;
    bool m_dispatchEvents = true;
    std::map<int, RefPtr<Touch>> m_touches;
};

} // namespace engine
