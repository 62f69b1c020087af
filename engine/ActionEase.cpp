/*
 * Runs an inner action on a bent time scale. The wrapper keeps the clock and drives the inner
 * action through update() alone, never step(), so starting and stopping must be forwarded by hand.
 */
#include "engine/ActionEase.h"

#include <cmath>
#include <numbers>

namespace engine {

ActionEase::ActionEase(ActionInterval* inner, float (*curve)(float))
    : ActionInterval(inner ? inner->getDuration() : 0), m_inner(inner), m_curve(curve) {}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (m_inner)
        m_inner->startWithTarget(target);
}

void ActionEase::stop() {
    if (m_inner)
        m_inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    if (m_inner)
        m_inner->update(m_curve(t));
}

namespace ease {

namespace {
constexpr float kOvershoot = 1.70158f;
constexpr float kPi = std::numbers::pi_v<float>;
} // namespace

// Goes negative early on: t = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088. An inner
// update() therefore has to cope with fractions outside 0 to 1.
float backIn(float t) { return t * t * ((kOvershoot + 1) * t - kOvershoot); }

float backOut(float t) {
    t -= 1;
    return t * t * ((kOvershoot + 1) * t + kOvershoot) + 1;
}

float backInOut(float t) {
    const float s = kOvershoot * 1.525f;
    t *= 2;
    if (t < 1)
        return (t * t * ((s + 1) * t - s)) / 2;
    // The second half maps t from 1..2 to -1..0, so the curve ends on exactly 1.
    t -= 2;
    return (t * t * ((s + 1) * t + s)) / 2 + 1;
}

float sineIn(float t) { return 1 - std::cos(t * kPi / 2); }
float sineOut(float t) { return std::sin(t * kPi / 2); }
float sineInOut(float t) { return -0.5f * (std::cos(kPi * t) - 1); }

// The power alone would start at 2^-10, about 0.001, so the start is pinned to 0.
float exponentialIn(float t) { return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1)); }
float exponentialOut(float t) { return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t); }

float exponentialInOut(float t) {
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    t *= 2;
    if (t < 1)
        return 0.5f * std::pow(2.0f, 10 * (t - 1));
    return 0.5f * (2 - std::pow(2.0f, -10 * (t - 1)));
}

} // namespace ease
} // namespace engine
