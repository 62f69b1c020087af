/*
 * Runs the frame loop and moves scenes through their entry and exit calls. runRealClock() measures
 * time and calls drawScene(), which steps queued work, timers and actions before it draws. The
 * first scene enters at once; later ones wait in m_nextScene until setNextScene() swaps them in
 * between the updates and the draw, so a replacement asked for by a call-back does not take the
 * scene away while updates still run.
 */
#include "engine/Director.h"

#include "engine/ActionManager.h"
#include "engine/AutoreleasePool.h"
#include "engine/MainThread.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/TouchDispatcher.h"

#include <chrono>
#include <thread>

namespace engine {

Director& Director::shared() {
    // Never destroyed: a node still held somewhere at exit (a cache, a record's user object) unregisters
    // from the scheduler and action manager as it dies, so they must outlive every static.
    static Director* d = new Director;
    return *d;
}

Director::Director()
    : m_scheduler(std::make_unique<Scheduler>()), m_actionManager(std::make_unique<ActionManager>()),
      m_touchDispatcher(std::make_unique<TouchDispatcher>()) {}

void Director::setFrameSize(float width, float height) { m_frameSize = {width, height}; }

Size Director::getWinSize() const {
    // A 960 by 640 frame at scale 2 is 480 by 320 points.
    return {m_frameSize.width / m_contentScaleFactor, m_frameSize.height / m_contentScaleFactor};
}

void Director::setContentScaleFactor(float f) {
    if (f > 0)
        m_contentScaleFactor = f;
}

void Director::runWithScene(Scene* scene) {
    if (!scene)
        return;
    if (m_runningScene) {
        replaceScene(scene);
        return;
    }
    m_runningScene = scene;
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

void Director::replaceScene(Scene* scene) {
    if (!scene)
        return;
    if (!m_runningScene) {
        runWithScene(scene);
        return;
    }
    m_nextScene = scene;
}

void Director::setNextScene() {
    RefPtr<Scene> old = m_runningScene;
    m_runningScene = m_nextScene;
    // Cleared before the scene calls below, so a replacement requested from one of them is kept
    // for the next frame.
    m_nextScene = nullptr;
    if (old) {
        old->onExit();
        old->cleanup();
    }
    if (m_runningScene) {
        m_runningScene->onEnter();
        m_runningScene->onEnterTransitionDidFinish();
    }
}

void Director::startAnimation() { m_animating = true; }
void Director::stopAnimation() { m_animating = false; }

void Director::drawScene(float dt) {
    if (!m_animating)
        return;
    m_deltaTime = dt;

    MainThreadQueue::shared().runPending();

    m_scheduler->update(dt);
    m_actionManager->update(dt);

    if (m_nextScene)
        setNextScene();

    static NullRenderer nullRenderer;
    Renderer& r = m_renderer ? *m_renderer : nullRenderer;
    r.beginFrame();
    if (m_runningScene)
        m_runningScene->visit(r, AffineTransform::identity());
    r.endFrame();

    // Drained last, so objects handed to the pool during the frame stay usable through drawing.
    AutoreleasePool::current().drain();
    ++m_totalFrames;
}

void Director::runRealClock(const std::function<bool()>& keepGoing) {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (keepGoing()) {
        auto interval = std::chrono::duration<double>(m_animationInterval);
        if (!m_animating) {
            std::this_thread::sleep_for(interval);
            // Restarting the clock here keeps a pause out of the first dt after it.
            last = clock::now();
            continue;
        }
        auto now = clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        drawScene(dt);
        // Counted from the frame's start: with a 16 ms interval and 6 ms of work, about 10 ms are
        // slept. A late frame is followed by the next without sleeping.
        auto next = now + std::chrono::duration_cast<clock::duration>(interval);
        if (next > clock::now())
            std::this_thread::sleep_until(next);
    }
}

void Director::reset() {
    m_nextScene = nullptr;
    if (m_runningScene) {
        RefPtr<Scene> old = std::move(m_runningScene);
        old->onExit();
        old->cleanup();
    }
    // Emptied after the scene's exit, so that timers, actions or completions added by its exit
    // calls go too.
    m_scheduler->unscheduleAll();
    m_actionManager->removeAllActions();
    m_touchDispatcher->removeAllDelegates();
    MainThreadQueue::shared().clear();
    AutoreleasePool::current().drain();
    m_animating = true;
    m_totalFrames = 0;
    m_deltaTime = 0;
}

} // namespace engine
