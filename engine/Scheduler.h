#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Ref;

inline constexpr unsigned kRepeatForever = UINT_MAX - 1;

// Interval timers and per-frame updates, keyed by target. A target's entries are paused while it is
// off the stage (the node pauses and resumes them) and removed when it is cleaned up or destroyed.
//
// Timers follow the familiar rule: the first frame after scheduling only starts the count, then the
// timer fires in each frame in which its count reaches the next multiple of the interval, with the time
// since it last fired as its argument. The overshoot counts towards the next firing, so a 0.1 s timer
// fires ten times a second and a 1 s countdown keeps to the clock whatever the frame times are; it
// fires at most once a frame, so after a long frame it catches up one firing per frame. An interval of
// 0 fires every frame. `repeat` counts the firings after the first (0 = once).
class Scheduler {
public:
    using Callback = std::function<void(float)>;

    void schedule(Ref* target, const std::string& key, Callback callback, float interval,
                  unsigned repeat = kRepeatForever, float delay = 0, bool paused = false);
    void unschedule(Ref* target, const std::string& key);
    bool isScheduled(Ref* target, const std::string& key) const;

    // Per-frame update, run every frame with that frame's dt; lower priority first, ties in order of
    // scheduling.
    void scheduleUpdate(Ref* target, int priority, Callback callback, bool paused = false);
    void unscheduleUpdate(Ref* target);

    void unscheduleAllForTarget(Ref* target);
    void unscheduleAll();
    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);
    bool isTargetPaused(Ref* target) const;

    // Runs the timers, then the per-frame updates. Entries added while running start next frame;
    // entries removed while running never fire again.
    void update(float dt);

    size_t timerCount() const;

private:
    struct Timer {
        Ref* target = nullptr;
        std::string key;
        Callback callback;
        // Counted in double: sixty float steps of 1/60 s add up to less than a second.
        double interval = 0;
        double delay = 0;
        unsigned repeat = kRepeatForever;
        unsigned timesExecuted = 0;
        double elapsed = -1;   // towards the next firing
        double sinceFired = 0; // the argument of the next firing
        bool useDelay = false;
        bool paused = false;
        bool removed = false;
        bool fresh = true; // added during this update: waits for the next one
    };
    struct Update {
        Ref* target = nullptr;
        int priority = 0;
        Callback callback;
        bool paused = false;
        bool removed = false;
        bool fresh = true;
    };

    void fire(Timer& t);
    void compact();

    std::vector<std::unique_ptr<Timer>> m_timers;
    std::vector<std::unique_ptr<Update>> m_updates;
    std::unordered_map<Ref*, bool> m_pausedTargets;
    bool m_updating = false;
};

} // namespace engine
