#pragma once

#include "engine/Ref.h"

namespace engine {

class Node;

inline constexpr int kActionTagInvalid = -1;

// Something that changes a node over time, stepped by the action manager once per frame.
class Action : public Ref {
public:
    virtual void startWithTarget(Node* target);
    // Ends the action; the target is forgotten. Safe to call more than once.
    virtual void stop();
    virtual bool isDone() const { return true; }
    virtual void step(float dt) {}
    // t runs from 0 to 1 over the action's duration.
    virtual void update(float t) {}

    Node* getTarget() const { return m_target; }
    Node* getOriginalTarget() const { return m_originalTarget; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    Node* m_target = nullptr;
    Node* m_originalTarget = nullptr;
    int m_tag = kActionTagInvalid;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    // Brings the action to `seconds` since its start on the exact (double) clock. The default is
    // update() with the fraction of the duration; actions made of other actions override it so that
    // their parts change over on the exact clock too, not on a float fraction of the whole.
    virtual void updateAt(double seconds);

protected:
    float m_duration = 0;
};

// An action with a duration. The first step after it starts only starts the clock (elapsed 0), so
// that an action started during a frame is measured from that frame; every later step adds its dt.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    bool isDone() const override { return m_elapsed >= m_duration; }
    void step(float dt) override;
    double getElapsed() const { return m_elapsed; }

protected:
    explicit ActionInterval(float duration);
    double m_elapsed = 0;
    bool m_firstTick = true;
};

// An action that happens at once, on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return m_done; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;

protected:
    bool m_done = false;
};

} // namespace engine
