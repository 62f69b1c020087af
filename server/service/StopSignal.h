#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace slotserver {

// Raised once when the service begins to stop, so that a request waiting on purpose (the delay test
// control, up to ten minutes) ends at once instead of holding up the stop.
class StopSignal {
public:
    // Waits `duration`; false when the signal was raised first (or already).
    bool sleep(std::chrono::milliseconds duration) {
        std::unique_lock lock(m_lock);
        return !m_raised.wait_for(lock, duration, [this] { return m_stopping; });
    }
    void raise() {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_raised.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_raised;
    bool m_stopping = false;
};

} // namespace slotserver
