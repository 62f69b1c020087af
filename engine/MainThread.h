#pragma once

#include <functional>

namespace engine {

// The thread that runs the director. Set when the director is first created; tests that build their
// own director on another thread call `setMainThread` first.
bool isMainThread();
void setMainThread();

// Completions handed over by worker threads: run in posting order at the start of the next frame.
class MainThreadQueue {
public:
    static MainThreadQueue& shared();

    void post(std::function<void()> task); // any thread
    void runPending();                     // main thread; runs what was posted before the call
    size_t pendingCount() const;
    void clear();
};

} // namespace engine
