/*
 * Declares the easing wrapper, its curve functions and one concrete class per curve. Each concrete
 * class only binds a curve to the shared base, so timing and forwarding live in ActionEase alone.
 * A new easing needs a curve in the ease namespace and one more macro line.
 */
#pragma once

#include "engine/IntervalActions.h"

namespace engine {

// Wraps an action and bends its time: the inner action sees f(t) instead of t.
class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    // t is the wrapper's own linear progress, and the curve is applied here just before the inner
    // action sees it.
    void update(float t) override;
    ActionInterval* getInnerAction() const { return m_inner.get(); }

protected:
    // The duration is read from inner once, at construction. A null inner gives duration 0, and
    // the wrapper then finishes without changing anything.
    ActionEase(ActionInterval* inner, float (*curve)(float));
    // Holds a reference, so the inner action lives as long as its wrapper.
    RefPtr<ActionInterval> m_inner;
    float (*m_curve)(float);
};

namespace ease {
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);
} // namespace ease

// create() returns an autoreleased object, so a caller that keeps it past the frame must retain
// it. The class body ends without a semicolon, which each use supplies.
#define ENGINE_EASE_ACTION(NAME, CURVE)                                                                         \
    class NAME : public ActionEase {                                                                            \
    public:                                                                                                     \
        static NAME* create(ActionInterval* inner) {                                                            \
            auto* a = new NAME(inner);                                                                          \
            a->autorelease();                                                                                   \
            return a;                                                                                           \
        }                                                                                                       \
                                                                                                                \
    protected:                                                                                                  \
        explicit NAME(ActionInterval* inner) : ActionEase(inner, &ease::CURVE) {}                               \
    }

// Back: overshoots (out) or pulls back first (in), then settles.
ENGINE_EASE_ACTION(EaseBackIn, backIn);
ENGINE_EASE_ACTION(EaseBackOut, backOut);
ENGINE_EASE_ACTION(EaseBackInOut, backInOut);
ENGINE_EASE_ACTION(EaseSineIn, sineIn);
ENGINE_EASE_ACTION(EaseSineOut, sineOut);
ENGINE_EASE_ACTION(EaseSineInOut, sineInOut);
// At t = 0.5 the In curve has reached only 2^-5, about 0.03, while Out is already at about 0.97.
ENGINE_EASE_ACTION(EaseExponentialIn, exponentialIn);
ENGINE_EASE_ACTION(EaseExponentialOut, exponentialOut);
ENGINE_EASE_ACTION(EaseExponentialInOut, exponentialInOut);

#undef ENGINE_EASE_ACTION

} // namespace engine
