#pragma once

#include "engine/Geometry.h"
#include "engine/RefPtr.h"
#include "engine/Scheduler.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;
class Renderer;
class Touch;

inline constexpr int kNodeTagInvalid = -1;

// A node of the scene graph.
//
// Position is the anchor point's place in the parent (origin bottom-left, y up, in points); rotation
// is in degrees, clockwise. Children are kept ordered by z-order, ties in the order they were added,
// and drawn in that order: those with negative z before the node itself, the others after it.
// A node "runs" while it is on the stage (its scene is the running scene); its actions and timers
// pause while it does not.
class Node : public Ref {
public:
    // The class name scripts, scene dumps and logs use to name what is on screen; every screen and
    // widget of the game gives its own.
    virtual const char* className() const { return "Node"; }
    static Node* create(); // autoreleased
    Node();
    ~Node() override;
    virtual bool init() { return true; }

    // Tree.
    virtual void addChild(Node* child, int zOrder, int tag);
    void addChild(Node* child) { addChild(child, child ? child->m_zOrder : 0, child ? child->m_tag : kNodeTagInvalid); }
    void addChild(Node* child, int zOrder) { addChild(child, zOrder, child ? child->m_tag : kNodeTagInvalid); }
    Node* getParent() const { return m_parent; }
    const std::vector<RefPtr<Node>>& getChildren() const { return m_children; }
    size_t getChildrenCount() const { return m_children.size(); }
    Node* getChildByTag(int tag) const;
    // Whether one of the children is a T (an overlay of that kind already open on a screen, say).
    template <class T> bool hasChildOfClass() const {
        for (const auto& child : m_children)
            if (dynamic_cast<const T*>(child.get()))
                return true;
        return false;
    }
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void reorderChild(Node* child, int zOrder);

    // Properties.
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int getZOrder() const { return m_zOrder; }
    void setZOrder(int z);
    Vec2 getPosition() const { return m_position; }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    virtual void setPosition(const Vec2& p) { m_position = p; }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }
    Vec2 getAnchorPoint() const { return m_anchorPoint; }
    virtual void setAnchorPoint(const Vec2& anchor) { m_anchorPoint = anchor; }
    Vec2 getAnchorPointInPoints() const {
        return {m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height};
    }
    // When set, the node's origin (not its anchor point) sits at its position; layers and scenes do this.
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }
    void ignoreAnchorPointForPosition(bool ignore) { m_ignoreAnchorPointForPosition = ignore; }
    Size getContentSize() const { return m_contentSize; }
    virtual void setContentSize(const Size& size) { m_contentSize = size; }
    float getScale() const { return m_scaleX; }
    void setScale(float s) { setScaleX(s), setScaleY(s); }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    virtual void setScaleX(float s) { m_scaleX = s; }
    virtual void setScaleY(float s) { m_scaleY = s; }
    float getRotation() const { return m_rotation; }
    virtual void setRotation(float degrees) { m_rotation = degrees; }
    bool isVisible() const { return m_visible; }
    virtual void setVisible(bool visible) { m_visible = visible; }
    Color3B getColor() const { return m_color; }
    virtual void setColor(const Color3B& color) { m_color = color; }
    uint8_t getOpacity() const { return m_opacity; }
    virtual void setOpacity(uint8_t opacity) { m_opacity = opacity; }
    // Horizontal squeeze applied by the orbit-camera action (1 = none), around the anchor point.
    float getCameraSqueeze() const { return m_cameraSqueeze; }
    void setCameraSqueeze(float f) { m_cameraSqueeze = f; }
    void* getUserData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }
    Ref* getUserObject() const { return m_userObject.get(); }
    void setUserObject(Ref* object) { m_userObject = object; }

    // Geometry.
    AffineTransform nodeToParentTransform() const;
    // A transform that cannot be inverted (a scale of 0 on the way) gives one that takes every point
    // to NaN, which lies in no rectangle: a point cannot be brought into such a node's space, so a
    // node under an ancestor at scale 0 hits nothing.
    AffineTransform parentToNodeTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& world) const;
    Vec2 convertToWorldSpace(const Vec2& local) const;
    // The same, relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& world) const;
    Vec2 convertToWorldSpaceAR(const Vec2& local) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // The content rectangle in the parent's coordinates.
    Rect boundingBox() const;

    // Stage.
    bool isRunning() const { return m_running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    // Stops every action and timer of the node and of all its descendants.
    virtual void cleanup();

    // Drawing: `visit` draws the node and its children with the given parent-to-world transform.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld);
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld) {}

    // Actions.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t numberOfRunningActions() const;

    // Timers: a method of the node (or any key) at an interval, and the per-frame `update`.
    template <class T> void schedule(void (T::*method)(float), float interval = 0,
                                     unsigned repeat = kRepeatForever, float delay = 0) {
        T* self = static_cast<T*>(this);
        scheduleFunction([self, method](float dt) { (self->*method)(dt); }, methodKey(method), interval, repeat,
                         delay);
    }
    template <class T> void scheduleOnce(void (T::*method)(float), float delay) {
        schedule(method, 0, 0, delay);
    }
    template <class T> void unschedule(void (T::*method)(float)) { unscheduleFunction(methodKey(method)); }
    template <class T> bool isScheduled(void (T::*method)(float)) const { return isFunctionScheduled(methodKey(method)); }
    // The same for methods that take no argument (countdowns, syncs), which have no use for the time.
    template <class T>
    void schedule(void (T::*method)(), float interval = 0, unsigned repeat = kRepeatForever,
                  float delay = 0) {
        T* self = static_cast<T*>(this);
        scheduleFunction([self, method](float) { (self->*method)(); }, methodKey(method), interval, repeat,
                         delay);
    }
    template <class T> void scheduleOnce(void (T::*method)(), float delay) { schedule(method, 0, 0, delay); }
    template <class T> void unschedule(void (T::*method)()) { unscheduleFunction(methodKey(method)); }
    template <class T> bool isScheduled(void (T::*method)()) const {
        return isFunctionScheduled(methodKey(method));
    }
    void scheduleFunction(std::function<void(float)> fn, const std::string& key, float interval = 0,
                          unsigned repeat = kRepeatForever, float delay = 0);
    void unscheduleFunction(const std::string& key);
    bool isFunctionScheduled(const std::string& key) const;
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void unscheduleAllSelectors();
    virtual void update(float dt) {}
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    template <class M> static std::string methodKey(M method) {
        std::string key(sizeof(method), '\0');
        std::memcpy(key.data(), &method, sizeof(method));
        return key;
    }

protected:
    void sortedInsert(Node* child);
    void detachChild(size_t index, bool cleanup);

    int m_tag = kNodeTagInvalid;
    int m_zOrder = 0;
    Vec2 m_position;
    Vec2 m_anchorPoint;
    bool m_ignoreAnchorPointForPosition = false;
    Size m_contentSize;
    float m_scaleX = 1;
    float m_scaleY = 1;
    float m_rotation = 0;
    float m_cameraSqueeze = 1;
    bool m_visible = true;
    Color3B m_color;
    uint8_t m_opacity = 255;
    void* m_userData = nullptr;
    RefPtr<Ref> m_userObject;
    Node* m_parent = nullptr;
    std::vector<RefPtr<Node>> m_children;
    bool m_running = false;
};

} // namespace engine
