#pragma once

#include "engine/Action.h"
#include "engine/RefPtr.h"

#include <functional>
#include <type_traits>

namespace engine {

class Node;

// A call-back action: calls a method of its callback target when it runs. The callback target is
// held weakly, so an action that outlives its target (handed to a worker or to the host) calls
// nothing once the target is gone. Three forms: no argument, with the node the action runs on, and
// with an object carried by the action.
class CallFunc : public ActionInstant {
public:
    // The method may belong to a base class of the target's class. A null target calls nothing.
    template <class T, class U> static CallFunc* create(T* target, void (U::*method)()) {
        static_assert(std::is_base_of_v<U, T>, "the method belongs to the target's class");
        auto* a = new CallFunc;
        a->bindTarget(target, [target, method](Node*, Ref*) { (static_cast<U*>(target)->*method)(); });
        a->autorelease();
        return a;
    }
    // A call-back with no target object: always runs.
    static CallFunc* create(std::function<void()> fn);

    void update(float t) override;
    // Calls the method now, unless the target is gone. Returns whether it ran.
    bool execute();

    // The object whose method is called, or null once it has been destroyed.
    Ref* getCallbackTarget() const { return m_callbackTarget.get(); }
    bool hasCallbackTarget() const { return m_hasTarget; }
    // The callback target as a node, if it is one and still exists.
    Node* getCallbackNode() const;
    // Runs this action as an immediate action on its callback target node (the method then runs in
    // the action manager's next pass). Returns false, doing nothing, when that node is gone.
    bool runOnTargetNode();
    // How a completion is delivered: on its target node when the target is a node (nothing once that
    // node is gone), otherwise called now, unless its target object is gone. Returns whether it ran
    // or was started.
    bool dispatch();

    Ref* getObject() const { return m_object.get(); }
    void setObject(Ref* object) { m_object = object; }

protected:
    CallFunc() = default;
    template <class T> void bindTarget(T* target, std::function<void(Node*, Ref*)> fn) {
        static_assert(std::is_base_of_v<Ref, T>, "call-back targets are engine objects");
        if (!target)
            return; // nothing to call: execute() does nothing
        m_callbackTarget = static_cast<Ref*>(target);
        m_hasTarget = true;
        m_fn = std::move(fn);
    }

    WeakRef<Ref> m_callbackTarget;
    bool m_hasTarget = false;
    std::function<void(Node*, Ref*)> m_fn;
    RefPtr<Ref> m_object;
};

// Calls back with the node the action runs on.
class CallFuncN : public CallFunc {
public:
    template <class T, class U, class Arg> static CallFuncN* create(T* target, void (U::*method)(Arg*)) {
        static_assert(std::is_base_of_v<U, T>, "the method belongs to the target's class");
        static_assert(std::is_convertible_v<Node*, Arg*>, "the method takes the node");
        auto* a = new CallFuncN;
        a->bindTarget(target, [target, method](Node* node, Ref*) { (static_cast<U*>(target)->*method)(node); });
        a->autorelease();
        return a;
    }
    static CallFuncN* create(std::function<void(Node*)> fn);
};

// Calls back with the action's object (set at creation or later with `setObject`).
class CallFuncO : public CallFunc {
public:
    template <class T, class U, class Arg>
    static CallFuncO* create(T* target, void (U::*method)(Arg*), Ref* object = nullptr) {
        static_assert(std::is_base_of_v<U, T>, "the method belongs to the target's class");
        auto* a = new CallFuncO;
        a->bindTarget(target,
                      [target, method](Node*, Ref* obj) { (static_cast<U*>(target)->*method)(downcast<Arg>(obj)); });
        a->setObject(object);
        a->autorelease();
        return a;
    }
    static CallFuncO* create(std::function<void(Ref*)> fn, Ref* object = nullptr);

private:
    template <class Arg> static Arg* downcast(Ref* obj) {
        if constexpr (std::is_same_v<Arg, Ref>)
            return obj;
        else
            return dynamic_cast<Arg*>(obj);
    }
};

} // namespace engine
