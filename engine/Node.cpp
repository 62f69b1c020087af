/*
 * Keeps the scene tree, turns node properties into transforms, and passes stage changes and
 * drawing down the tree. A parent owns its children through counted references, while m_parent is
 * a plain pointer that must be cleared whenever the link ends. Actions and timers live in the
 * director's managers, keyed by node; this code registers them there, pauses them with the running
 * state and drops them on cleanup or destruction. Callbacks may change the tree while it is being
 * walked, so stage walks go over a copy of the child list.
 */
#include "engine/Node.h"

#include "engine/Action.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Touch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace engine {

Node* Node::create() {
    auto* n = new Node;
    n->autorelease();
    return n;
}

Node::Node() = default;

Node::~Node() {
    // Anything still scheduled or running for this node must never be reached again.
    Director& d = Director::shared();
    d.getActionManager().removeAllActionsFromTarget(this);
    d.getScheduler().unscheduleAllForTarget(this);
    // Children can outlive this node when somebody else holds a reference, and would otherwise
    // keep a dangling parent.
    for (auto& child : m_children)
        child->m_parent = nullptr;
}

// Needs the child's m_zOrder set beforehand and the list already sorted. With z values -1, 0, 0,
// 2, a new child at 0 goes in just before the 2.
void Node::sortedInsert(Node* child) {
    // After every child of equal or lower z: ties keep the order in which they were added.
    auto pos = std::upper_bound(m_children.begin(), m_children.end(), child->m_zOrder,
                                [](int z, const RefPtr<Node>& c) { return z < c->m_zOrder; });
    m_children.insert(pos, RefPtr<Node>(child));
}

// Does nothing for null, for the node itself or for a child that already has a parent; move a node
// by removing it first. On a running parent the child enters at once, after it has been linked and
// sorted in.
void Node::addChild(Node* child, int zOrder, int tag) {
    if (!child || child == this)
        return;
    if (child->m_parent) {
        logMessage("engine", LogLevel::Warn, "addChild: child already has a parent");
        return;
    }
    child->m_zOrder = zOrder;
    child->m_tag = tag;
    child->m_parent = this;
    sortedInsert(child);
    if (m_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

// Looks at direct children only and returns the first match in z-order. The pointer carries no
// reference of its own.
Node* Node::getChildByTag(int tag) const {
    for (auto& c : m_children)
        if (c->m_tag == tag)
            return c.get();
    return nullptr;
}

void Node::detachChild(size_t index, bool cleanup) {
    // This reference keeps the child alive through its callbacks and the erase, even if the list
    // held the last one.
    RefPtr<Node> child = m_children[index];
    // The child leaves the stage while its parent link is still in place. Without cleanup its
    // actions and timers stay registered but paused, so adding it to a running parent again
    // resumes them.
    if (child->m_running)
        child->onExit();
    if (cleanup)
        child->cleanup();
    // onExit may have reordered or removed children; find the child again.
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) {
        child->m_parent = nullptr;
        m_children.erase(it);
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child)
        return;
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == child) {
            detachChild(i, cleanup);
            return;
        }
    }
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag))
        removeChild(c, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Working from the back avoids shifting the remaining children, and testing for empty again
    // copes with callbacks that change the list.
    while (!m_children.empty())
        detachChild(m_children.size() - 1, cleanup);
}

// The parent may hold the last reference, so this node can be gone when the call returns.
void Node::removeFromParentAndCleanup(bool cleanup) {
    if (m_parent)
        m_parent->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int zOrder) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    RefPtr<Node> keep = *it;
    // Taken out before its z changes, because the search in sortedInsert relies on a sorted list.
    // Even an unchanged z moves the child behind its equals in the list, so it is drawn after
    // them.
    m_children.erase(it);
    keep->m_zOrder = zOrder;
    sortedInsert(keep.get());
}

void Node::setZOrder(int z) {
    if (m_parent)
        m_parent->reorderChild(this, z);
    else
        m_zOrder = z;
}

AffineTransform Node::nodeToParentTransform() const {
    Vec2 anchor = getAnchorPointInPoints();
    float x = m_position.x;
    float y = m_position.y;
    if (m_ignoreAnchorPointForPosition) {
        // Makes up for the anchor shift below. For size 100x50, anchor (0.5, 0.5) and position
        // (200, 100), the unscaled, unrotated origin lands at (200, 100) with this flag and at
        // (150, 75) without it.
        x += anchor.x;
        y += anchor.y;
    }
    // Rotation is clockwise on screen.
    float radians = -m_rotation * std::numbers::pi_v<float> / 180.0f;
    float c = std::cos(radians);
    float s = std::sin(radians);
    float sx = m_scaleX * m_cameraSqueeze;
    float sy = m_scaleY;
    AffineTransform t{c * sx, s * sx, -s * sy, c * sy, x, y};
    // Move the anchor point to the origin first.
    t.tx -= t.a * anchor.x + t.c * anchor.y;
    t.ty -= t.b * anchor.x + t.d * anchor.y;
    return t;
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    // Climbs to the root, putting each ancestor's transform outside what has been gathered, so the
    // node's own transform applies first.
    for (const Node* p = m_parent; p; p = p->m_parent)
        t = p->nodeToParentTransform().concat(t);
    return t;
}

namespace {
AffineTransform inverseForHitTests(const AffineTransform& t) {
    if (t.isInvertible())
        return t.inverted();
    // An identity fallback would leave world points unchanged, and they could then fall inside the
    // node's rectangle by accident.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan, nan, nan, nan};
}
} // namespace

AffineTransform Node::parentToNodeTransform() const {
    return inverseForHitTests(nodeToParentTransform());
}
AffineTransform Node::worldToNodeTransform() const {
    return inverseForHitTests(nodeToWorldTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const { return worldToNodeTransform().apply(world); }
Vec2 Node::convertToWorldSpace(const Vec2& local) const { return nodeToWorldTransform().apply(local); }
Vec2 Node::convertToNodeSpaceAR(const Vec2& world) const {
    return convertToNodeSpace(world) - getAnchorPointInPoints();
}
Vec2 Node::convertToWorldSpaceAR(const Vec2& local) const {
    return convertToWorldSpace(local + getAnchorPointInPoints());
}
Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }
Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return convertToNodeSpaceAR(touch->getLocation());
}

Rect Node::boundingBox() const {
    return applyTransform(Rect(0, 0, m_contentSize.width, m_contentSize.height), nodeToParentTransform());
}

void Node::onEnter() {
    // Set before the children are told, so a child added by one of their callbacks enters through
    // addChild; the copied list would miss it.
    m_running = true;
    auto children = m_children;
    for (auto& c : children)
        if (c->m_parent == this)
            c->onEnter();
    resumeSchedulerAndActions();
}

void Node::onEnterTransitionDidFinish() {
    auto children = m_children;
    for (auto& c : children)
        if (c->m_parent == this)
            c->onEnterTransitionDidFinish();
}

// Mirrors onEnter: the node pauses and stops running first, so a child added during the walk does
// not enter a stage that is being left.
void Node::onExit() {
    pauseSchedulerAndActions();
    m_running = false;
    auto children = m_children;
    for (auto& c : children)
        if (c->m_parent == this)
            c->onExit();
}

// Leaves the tree as it is. The copied list holds references, so children stay valid while their
// descendants are cleaned up.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    auto children = m_children;
    for (auto& c : children)
        c->cleanup();
}

// An invisible node hides its whole subtree. Children at z -1, 0 and 3 give the order -1, this
// node, 0, 3. The lists are walked directly, so drawing must not add or remove children.
void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    if (!m_visible)
        return;
    AffineTransform world = parentToWorld.concat(nodeToParentTransform());
    size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_zOrder < 0; ++i)
        m_children[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < m_children.size(); ++i)
        m_children[i]->visit(renderer, world);
}

// Outside the stage the action is added paused, and onEnter starts it later. Null is passed back
// untouched.
Action* Node::runAction(Action* action) {
    if (action)
        Director::shared().getActionManager().addAction(action, this, !m_running);
    return action;
}

void Node::stopAllActions() { Director::shared().getActionManager().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { Director::shared().getActionManager().removeAction(action); }
void Node::stopActionByTag(int tag) { Director::shared().getActionManager().removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const {
    return Director::shared().getActionManager().getActionByTag(tag, const_cast<Node*>(this));
}
size_t Node::numberOfRunningActions() const {
    return Director::shared().getActionManager().numberOfRunningActionsInTarget(const_cast<Node*>(this));
}

void Node::scheduleFunction(std::function<void(float)> fn, const std::string& key, float interval,
                            unsigned repeat, float delay) {
    Director::shared().getScheduler().schedule(this, key, std::move(fn), interval, repeat, delay, !m_running);
}
void Node::unscheduleFunction(const std::string& key) { Director::shared().getScheduler().unschedule(this, key); }
bool Node::isFunctionScheduled(const std::string& key) const {
    return Director::shared().getScheduler().isScheduled(const_cast<Node*>(this), key);
}
void Node::scheduleUpdateWithPriority(int priority) {
    // The callback holds a bare this pointer; the destructor unschedules the target, so the
    // callback does not outlive the node.
    Director::shared().getScheduler().scheduleUpdate(this, priority, [this](float dt) { update(dt); }, !m_running);
}
void Node::unscheduleUpdate() { Director::shared().getScheduler().unscheduleUpdate(this); }
void Node::unscheduleAllSelectors() { Director::shared().getScheduler().unscheduleAllForTarget(this); }

void Node::pauseSchedulerAndActions() {
    Director::shared().getScheduler().pauseTarget(this);
    Director::shared().getActionManager().pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    Director::shared().getScheduler().resumeTarget(this);
    Director::shared().getActionManager().resumeTarget(this);
}

} // namespace engine
