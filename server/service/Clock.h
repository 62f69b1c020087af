#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace slotserver {

// Seconds since the epoch, as the service sees them. Tests give it a clock they move by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t now() const = 0;
};

class SystemClock : public Clock {
public:
    int64_t now() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

class ManualClock : public Clock {
public:
    explicit ManualClock(int64_t start = 1'700'000'000) : m_now(start) {}
    int64_t now() const override { return m_now.load(); }
    void advance(int64_t seconds) { m_now += seconds; }
    void set(int64_t seconds) { m_now = seconds; }

private:
    std::atomic<int64_t> m_now;
};

} // namespace slotserver
