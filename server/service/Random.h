#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace slotserver {

// The service's one source of random draws. Seeded, every draw is reproducible: the same seed and the
// same requests in the same order give the same outcomes.
class Random {
public:
    explicit Random(uint64_t seed) : m_engine(seed) {}
    // A seed nobody chose, for a service started without one.
    static uint64_t freshSeed() {
        return (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    }

    // Uniform in [0, n); 0 when n < 1.
    int below(int n) {
        if (n < 1)
            return 0;
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(m_engine));
    }
    // `count` upper-case hex digits.
    std::string hex(int count) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string out;
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < count; ++i)
            out.push_back(kDigits[m_engine() & 0xF]);
        return out;
    }

private:
    std::mutex m_mutex;
    std::mt19937_64 m_engine;
};

} // namespace slotserver
