#pragma once

#include "engine/Action.h"
#include "engine/Geometry.h"
#include "engine/RefPtr.h"

#include <initializer_list>
#include <vector>

namespace engine {

class SpriteFrame;

// Every factory returns an autoreleased action, ready for `Node::runAction`.

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);

protected:
    using ActionInterval::ActionInterval;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveTo(float duration, Vec2 end) : ActionInterval(duration), m_end(end) {}
    Vec2 m_start, m_end, m_delta;
};

class MoveBy : public MoveTo {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;

protected:
    MoveBy(float duration, Vec2 delta) : MoveTo(duration, {}), m_by(delta) {}
    Vec2 m_by;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo(float duration, float sx, float sy) : ActionInterval(duration), m_endX(sx), m_endY(sy) {}
    float m_startX = 1, m_startY = 1, m_endX, m_endY;
};

// Turns the shorter way round to an absolute angle (degrees, clockwise).
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateTo(float duration, float angle) : ActionInterval(duration), m_end(angle) {}
    float m_start = 0, m_end, m_diff = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy(float duration, float delta) : ActionInterval(duration), m_delta(delta) {}
    float m_start = 0, m_delta;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo(float duration, uint8_t opacity) : ActionInterval(duration), m_end(opacity) {}
    uint8_t m_start = 255, m_end;
};

// From fully transparent to fully opaque, whatever the opacity was when it started: a panel created
// opaque and given a fade-in is seen to fade in.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    void startWithTarget(Node* target) override;

protected:
    using FadeTo::FadeTo;
};

// From fully opaque to fully transparent, whatever the opacity was when it started.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    void startWithTarget(Node* target) override;

protected:
    using FadeTo::FadeTo;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintTo(float duration, Color3B to) : ActionInterval(duration), m_end(to) {}
    Color3B m_start, m_end;
};

// `jumps` arcs of the given height while moving by `delta` (JumpBy) or to `position` (JumpTo).
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpBy(float duration, Vec2 delta, float height, int jumps)
        : ActionInterval(duration), m_delta(delta), m_height(height), m_jumps(jumps) {}
    Vec2 m_start, m_delta;
    float m_height;
    int m_jumps;
};

class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    void startWithTarget(Node* target) override;

protected:
    JumpTo(float duration, Vec2 position, float height, int jumps) : JumpBy(duration, {}, height, jumps), m_end(position) {}
    Vec2 m_end;
};

// Turns the node about its vertical axis as a camera circling it would see it. Drawn as a
// horizontal squeeze: the node's width is scaled by |cos| of the angle (90 degrees: edge on).
class OrbitCamera : public ActionInterval {
public:
    static OrbitCamera* create(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                               float angleX, float deltaAngleX);
    void update(float t) override;

protected:
    OrbitCamera(float duration, float angleZ, float deltaAngleZ)
        : ActionInterval(duration), m_angleZ(angleZ), m_deltaAngleZ(deltaAngleZ) {}
    float m_angleZ, m_deltaAngleZ;
};

// Implemented by nodes that show a percentage (progress timers).
class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    virtual float getPercentage() const = 0;
    virtual void setPercentage(float percentage) = 0;
};

class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percentage);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ProgressTo(float duration, float to) : ActionInterval(duration), m_to(to) {}
    float m_from = 0, m_to;
};

// Runs its actions one after the other. An action whose start time is reached runs in that same step,
// so a delay followed by a call-back calls back in the frame in which the delay ends. Start times are
// kept and compared on the exact clock.
class Sequence : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    void updateAt(double seconds) override;

protected:
    explicit Sequence(const std::vector<FiniteTimeAction*>& actions);
    std::vector<RefPtr<FiniteTimeAction>> m_actions;
    std::vector<double> m_starts;
    size_t m_next = 0;       // first action not yet finished
    bool m_nextStarted = false;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    void updateAt(double seconds) override;

protected:
    explicit Spawn(const std::vector<FiniteTimeAction*>& actions);
    std::vector<RefPtr<FiniteTimeAction>> m_actions;
    std::vector<bool> m_finished;
};

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    void updateAt(double seconds) override;
    bool isDone() const override { return m_done >= m_times; }

protected:
    Repeat(FiniteTimeAction* action, unsigned times);
    RefPtr<FiniteTimeAction> m_inner;
    unsigned m_times;
    unsigned m_done = 0;
};

class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }

protected:
    explicit RepeatForever(ActionInterval* action) : ActionInterval(0), m_inner(action) {}
    RefPtr<ActionInterval> m_inner;
};

// Implemented by nodes that show one sprite frame at a time (sprites).
class FrameDisplayTarget {
public:
    virtual ~FrameDisplayTarget() = default;
    virtual void setDisplayFrame(SpriteFrame* frame) = 0;
    virtual SpriteFrame* displayFrame() const = 0;
};

// Frames shown in turn, `delayPerUnit` seconds each, `loops` times over.
class Animation : public Ref {
public:
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops = 1);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return m_frames; }
    float getDelayPerUnit() const { return m_delay; }
    unsigned getLoops() const { return m_loops; }
    void setLoops(unsigned loops) { m_loops = loops; }
    bool getRestoreOriginalFrame() const { return m_restore; }
    void setRestoreOriginalFrame(bool on) { m_restore = on; }
    float getDuration() const { return m_delay * m_frames.size(); }

private:
    std::vector<RefPtr<SpriteFrame>> m_frames;
    float m_delay = 0;
    unsigned m_loops = 1;
    bool m_restore = false;
};

class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animation* getAnimation() const { return m_animation.get(); }

protected:
    explicit Animate(Animation* animation);
    RefPtr<Animation> m_animation;
    RefPtr<SpriteFrame> m_original;
    int m_lastIndex = -1;
};

} // namespace engine
