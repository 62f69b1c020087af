/*
 * Turns frame times into update() calls with a fraction from 0 to 1. Intervals add up dt in a
 * double, while instants go straight to 1.
 */
#include "engine/Action.h"

#include <algorithm>

namespace engine {

void Action::startWithTarget(Node* target) {
    m_target = target;
    m_originalTarget = target;
}

void Action::stop() { m_target = nullptr; }

ActionInterval::ActionInterval(float duration) { m_duration = std::max(duration, 0.0f); }

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0;
    m_firstTick = true;
}

void ActionInterval::step(float dt) {
    if (m_firstTick) {
        m_firstTick = false;
        m_elapsed = 0;
    } else {
        m_elapsed += dt;
    }
    updateAt(m_elapsed);
}

void FiniteTimeAction::updateAt(double seconds) {
    // Half a second into two gives 0.25, and a late frame is clamped to 1. A zero duration skips
    // the division and counts as complete.
    update(m_duration > 0 ? static_cast<float>(std::clamp(seconds / m_duration, 0.0, 1.0)) : 1.0f);
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_done = false;
}

void ActionInstant::step(float dt) {
    m_done = true;
    update(1);
}

} // namespace engine
