#pragma once

#include "engine/Geometry.h"
#include "engine/RefPtr.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class ActionManager;
class Renderer;
class Scene;
class Scheduler;
class TouchDispatcher;

// Owns the frame loop and the running scene.
//
// One frame, in this order (every other piece of the engine relies on it):
//   1. the main-thread queue: completions posted by worker threads, in posting order;
//   2. the scheduler: interval timers and per-frame updates, then the action manager;
//   3. a pending scene replacement takes effect (old scene exits, new one enters);
//   4. the running scene is visited and drawn through the renderer;
//   5. the frame's release pool is drained.
// Tests call `drawScene(dt)` with a dt of their choosing (the manual clock); the launcher calls
// `runRealClock`, which measures dt and keeps to the frame interval.
class Director {
public:
    static Director& shared();

    // Window: the frame size is in pixels; the window size in points is frame / content scale.
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return m_frameSize; }
    Size getWinSize() const;
    Size getWinSizeInPixels() const { return m_frameSize; }
    float getContentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(float f);
    // The drawing surface exists (the host created it); a second surface start restores state instead
    // of launching again.
    bool hasView() const { return m_hasView; }
    void setHasView(bool has) { m_hasView = has; }

    // Scenes. Replacement is immediate: it takes effect in the frame's scene step, without transition.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return m_runningScene.get(); }
    Scene* getNextScene() const { return m_nextScene.get(); }

    // Frames.
    void drawScene(float dt);
    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    double getAnimationInterval() const { return m_animationInterval; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }
    uint64_t getTotalFrames() const { return m_totalFrames; }
    float getDeltaTime() const { return m_deltaTime; }
    void setDisplayStats(bool on) { m_displayStats = on; }
    bool isDisplayStats() const { return m_displayStats; }

    // Runs frames from the real clock until `keepGoing` says stop. While the animation is stopped no
    // frame runs, but `keepGoing` is still asked (the host's events arrive through it).
    void runRealClock(const std::function<bool()>& keepGoing);

    Scheduler& getScheduler() { return *m_scheduler; }
    ActionManager& getActionManager() { return *m_actionManager; }
    TouchDispatcher& getTouchDispatcher() { return *m_touchDispatcher; }

    // Not owned. With no renderer the scene is still visited (transforms, culling) but nothing drawn.
    void setRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* getRenderer() const { return m_renderer; }

    // Ends the running scene and forgets every timer, action, touch receiver and queued completion,
    // then drains the release pool: the state of a freshly started engine (tests, restarts).
    void reset();

private:
    Director();
    ~Director() = delete; // lives as long as the process
    void setNextScene();

    Size m_frameSize{960, 640};
    float m_contentScaleFactor = 1.0f;
    bool m_hasView = false;
    RefPtr<Scene> m_runningScene;
    RefPtr<Scene> m_nextScene;
    double m_animationInterval = 1.0 / 60;
    bool m_animating = true;
    bool m_displayStats = false;
    uint64_t m_totalFrames = 0;
    float m_deltaTime = 0;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    std::unique_ptr<TouchDispatcher> m_touchDispatcher;
    Renderer* m_renderer = nullptr;
};

} // namespace engine
