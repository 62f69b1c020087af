/*
 * Builds call-back actions from plain functions and decides when and whether they run. The three
 * forms are stored as one function taking a node and an object, so execute() serves them all;
 * dispatch() either starts the action on its target node or executes it at once.
 */
#include "engine/CallFunc.h"

#include "engine/Node.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc;
    a->m_fn = [fn = std::move(fn)](Node*, Ref*) { fn(); };
    a->autorelease();
    return a;
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    auto* a = new CallFuncN;
    a->m_fn = [fn = std::move(fn)](Node* node, Ref*) { fn(node); };
    a->autorelease();
    return a;
}

CallFuncO* CallFuncO::create(std::function<void(Ref*)> fn, Ref* object) {
    auto* a = new CallFuncO;
    a->m_fn = [fn = std::move(fn)](Node*, Ref* obj) { fn(obj); };
    a->setObject(object);
    a->autorelease();
    return a;
}

void CallFunc::update(float) { execute(); }

bool CallFunc::execute() {
    if (!m_fn)
        return false;
    RefPtr<Ref> keepTarget;
    if (m_hasTarget) {
        keepTarget = m_callbackTarget.get();
        if (!keepTarget)
            return false;
    }
    // The call-back may release this action or replace its object, so both are held until it
    // returns.
    RefPtr<Ref> keepSelf(this);
    RefPtr<Ref> object = m_object;
    m_fn(m_target, object.get());
    return true;
}

Node* CallFunc::getCallbackNode() const { return dynamic_cast<Node*>(m_callbackTarget.get()); }

bool CallFunc::runOnTargetNode() {
    Node* node = getCallbackNode();
    if (!node)
        return false;
    node->runAction(this);
    return true;
}

bool CallFunc::dispatch() {
    if (runOnTargetNode())
        return true;
    // Tells a destroyed target from an action that never had one.
    if (m_hasTarget && !getCallbackTarget())
        return false;
    return execute();
}

} // namespace engine
