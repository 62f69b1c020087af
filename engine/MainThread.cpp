/*
 * Remembers which thread counts as the main one and keeps a mutex-guarded queue of tasks for it.
 * Worker threads add tasks with post, and runPending takes the whole queue and runs it.
 */
#include "engine/MainThread.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {

namespace {
// Read by workers (autorelease checks), rewritten by tests that start a director on their thread.
std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};

std::mutex& queueMutex() {
    static std::mutex m;
    return m;
}
std::deque<std::function<void()>>& queueTasks() {
    static std::deque<std::function<void()>> q;
    return q;
}
} // namespace

bool isMainThread() { return std::this_thread::get_id() == g_mainThread.load(std::memory_order_acquire); }
void setMainThread() { g_mainThread.store(std::this_thread::get_id(), std::memory_order_release); }

MainThreadQueue& MainThreadQueue::shared() {
    static MainThreadQueue q;
    return q;
}

void MainThreadQueue::post(std::function<void()> task) {
    std::lock_guard lock(queueMutex());
    queueTasks().push_back(std::move(task));
}

void MainThreadQueue::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queueMutex());
        // Tasks run after the lock is released, so they can post again; what they post waits for
        // the next call.
        batch.swap(queueTasks());
    }
    for (auto& task : batch)
        task();
}

size_t MainThreadQueue::pendingCount() const {
    std::lock_guard lock(queueMutex());
    return queueTasks().size();
}

void MainThreadQueue::clear() {
    // Declared before the lock so that it is destroyed after the unlock: destroying a task's
    // captures may run code that posts.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(queueMutex());
    dropped.swap(queueTasks());
}

} // namespace engine
