/*
 * Runs timed callbacks and per-frame callbacks, both keyed by target pointer, from one update
 * call. Timers run first in list order, then the per-frame callbacks, lowest priority number
 * first. Callbacks may change the lists while a pass runs: removal only sets a flag, new entries
 * are marked fresh and skipped, and the compaction that closes the pass drops the flagged ones,
 * clears the marks and restores the order. Pausing is kept both per target and per entry.
 */
#include "engine/Scheduler.h"

#include <algorithm>

namespace engine {

void Scheduler::schedule(Ref* target, const std::string& key, Callback callback, float interval,
                         unsigned repeat, float delay, bool paused) {
    for (auto& t : m_timers) {
        if (!t->removed && t->target == target && t->key == key) {
            // Rescheduling an existing timer only changes its interval, like re-arming it.
            t->interval = interval;
            return;
        }
    }
    auto t = std::make_unique<Timer>();
    t->target = target;
    t->key = key;
    t->callback = std::move(callback);
    t->interval = interval;
    t->repeat = repeat;
    t->delay = delay;
    t->useDelay = delay > 0;
    t->paused = paused || isTargetPaused(target);
    t->fresh = m_updating;
    m_timers.push_back(std::move(t));
}

void Scheduler::unschedule(Ref* target, const std::string& key) {
    for (auto& t : m_timers)
        if (t->target == target && t->key == key)
            t->removed = true;
    if (!m_updating)
        compact();
}

bool Scheduler::isScheduled(Ref* target, const std::string& key) const {
    for (auto& t : m_timers)
        if (!t->removed && t->target == target && t->key == key)
            return true;
    return false;
}

void Scheduler::scheduleUpdate(Ref* target, int priority, Callback callback, bool paused) {
    for (auto& u : m_updates)
        if (!u->removed && u->target == target)
            return;
    auto u = std::make_unique<Update>();
    u->target = target;
    u->priority = priority;
    u->callback = std::move(callback);
    u->paused = paused || isTargetPaused(target);
    u->fresh = m_updating;
    // Keep the list ordered by priority; a new entry goes after those of equal priority.
    auto pos = std::find_if(m_updates.begin(), m_updates.end(),
                            [&](const auto& e) { return e->priority > priority; });
    // Inserting in the middle would shift the entries under the index loop in update and could run
    // one of them twice.
    if (m_updating)
        m_updates.push_back(std::move(u)); // ordered at the next compaction
    else
        m_updates.insert(pos, std::move(u));
}

void Scheduler::unscheduleUpdate(Ref* target) {
    for (auto& u : m_updates)
        if (u->target == target)
            u->removed = true;
    if (!m_updating)
        compact();
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    for (auto& t : m_timers)
        if (t->target == target)
            t->removed = true;
    for (auto& u : m_updates)
        if (u->target == target)
            u->removed = true;
    // Forgets the pause too, so a later schedule for this pointer does not start paused because of
    // it.
    m_pausedTargets.erase(target);
    if (!m_updating)
        compact();
}

void Scheduler::unscheduleAll() {
    for (auto& t : m_timers)
        t->removed = true;
    for (auto& u : m_updates)
        u->removed = true;
    m_pausedTargets.clear();
    if (!m_updating)
        compact();
}

void Scheduler::pauseTarget(Ref* target) {
    m_pausedTargets[target] = true;
    for (auto& t : m_timers)
        if (t->target == target)
            t->paused = true;
    for (auto& u : m_updates)
        if (u->target == target)
            u->paused = true;
}

void Scheduler::resumeTarget(Ref* target) {
    m_pausedTargets.erase(target);
    // Also starts entries that were scheduled with paused set.
    for (auto& t : m_timers)
        if (t->target == target)
            t->paused = false;
    for (auto& u : m_updates)
        if (u->target == target)
            u->paused = false;
}

bool Scheduler::isTargetPaused(Ref* target) const { return m_pausedTargets.count(target) != 0; }

size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (auto& t : m_timers)
        n += t->removed ? 0 : 1;
    return n;
}

void Scheduler::fire(Timer& t) {
    // Copy: the callback may unschedule its own timer, which would destroy the function it runs in.
    Callback cb = t.callback;
    float elapsed = static_cast<float>(t.sinceFired);
    t.sinceFired = 0;
    ++t.timesExecuted;
    // Repeat counts the firings after the first: with 2, the third call makes 3 > 2 and is the
    // last. The flag is set before the callback runs, so the callback can schedule the same key
    // anew.
    bool last = t.repeat != kRepeatForever && t.timesExecuted > t.repeat;
    if (last)
        t.removed = true;
    cb(elapsed);
}

void Scheduler::update(float dt) {
    m_updating = true;
    // Indexes, not iterators, because callbacks may append and reallocate the vector; t stays
    // valid since the timer itself sits behind a unique_ptr and is not erased before the pass
    // ends.
    for (size_t i = 0; i < m_timers.size(); ++i) {
        Timer& t = *m_timers[i];
        if (t.removed || t.paused || t.fresh)
            continue;
        // With negative elapsed time, this update only starts the clock; its dt is not counted.
        if (t.elapsed < 0) {
            t.elapsed = 0;
            continue;
        }
        t.elapsed += dt;
        t.sinceFired += dt;
        if (t.useDelay) {
            if (t.elapsed >= t.delay) {
                // Fires with the whole time since it was scheduled; the rest counts towards the
                // next interval.
                t.useDelay = false;
                // With delay 1 and 1.25 elapsed, 0.25 is carried over.
                t.elapsed -= t.delay;
                fire(t);
            }
        } else if (t.elapsed >= t.interval) {
            // Fires at most once per update: interval 0.5 with 1.75 elapsed leaves 1.25, enough to
            // fire again next time. An interval of 0 carries nothing over.
            t.elapsed = t.interval > 0 ? t.elapsed - t.interval : 0;
            fire(t);
        }
    }
    for (size_t i = 0; i < m_updates.size(); ++i) {
        Update& u = *m_updates[i];
        if (u.removed || u.paused || u.fresh)
            continue;
        Callback cb = u.callback;
        cb(dt);
    }
    m_updating = false;
    compact();
}

void Scheduler::compact() {
    std::erase_if(m_timers, [](const auto& t) { return t->removed; });
    std::erase_if(m_updates, [](const auto& u) { return u->removed; });
    for (auto& t : m_timers)
        t->fresh = false;
    for (auto& u : m_updates)
        u->fresh = false;
    // Stable, so entries of equal priority stay in the order they were added.
    std::stable_sort(m_updates.begin(), m_updates.end(),
                     [](const auto& a, const auto& b) { return a->priority < b->priority; });
}

} // namespace engine
