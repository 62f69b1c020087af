#pragma once

#include "engine/Geometry.h"
#include "engine/RefPtr.h"
#include "engine/Touch.h"

#include <map>
#include <utility>
#include <vector>

namespace engine {

class Node;

// Hands every touch to the targeted receivers in order: lower priority values first and, among equal
// priorities, the receiver registered last first. A swallowing receiver that claims a touch hides it
// (and its moves and end) from every receiver after it. Receivers added or removed while a touch is
// being dispatched take effect once that dispatch is over. Receivers that are engine objects are
// retained while registered.
//
// Receivers that are nodes follow two more rules, so that what the player sees decides who gets a touch
// rather than when something registered:
//   - Nesting. Among equal priorities, a receiver inside another receiver's node is asked before it
//     when the outer one swallows (a popup's buttons before the popup's backdrop), and after it when
//     the outer one does not (a list or a gallery sees the touch, and every move of it, before the
//     buttons it holds, so they judge a drag on the list's new position).
//   - Modal layers. While a modal receiver (`addModalDelegate`) is on the stage, no receiver drawn
//     beneath the topmost one is asked, whatever its priority: only the modal layer, what it holds and
//     what is drawn after it. A touch that such a receiver claimed before the modal layer opened is
//     cancelled for it at its next move or end.
class TouchDispatcher {
public:
    void addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
    // Registers a swallowing receiver that blocks everything drawn beneath it (see above).
    void addModalDelegate(TargetedTouchDelegate* delegate, int priority);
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
        Node* node = nullptr; // the receiver as a node, if it is one
        int priority = 0;
        bool swallows = false;
        bool modal = false;
    };
    struct ActiveTouch {
        RefPtr<Touch> touch;
        std::vector<TargetedTouchDelegate*> claimers; // in the order they were asked
    };
    enum class Phase { Moved, Ended, Cancelled };

    void add(Handler h);
    void insertHandler(Handler h);
    void erase(TargetedTouchDelegate* delegate);
    void applyPending();
    const Handler* find(const TargetedTouchDelegate* delegate) const;
    std::vector<size_t> askOrder() const;
    const Node* topModal() const;
    bool isBlocked(const Handler& h, const Node* modal) const;
    void dispatchClaimed(int id, Phase phase);
    void forward(int id, Vec2 location, Phase phase);

    std::vector<Handler> m_handlers;
    std::vector<Handler> m_pendingAdd;
    std::vector<TargetedTouchDelegate*> m_pendingRemove;
    std::vector<std::pair<TargetedTouchDelegate*, int>> m_pendingPriority;
    bool m_pendingRemoveAll = false;
    bool m_dispatching = false;
    bool m_dispatchEvents = true;
    std::map<int, ActiveTouch> m_touches;
};

} // namespace engine
