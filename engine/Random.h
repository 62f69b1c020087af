#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace engine {

// The game's random numbers: a 32-bit source and a uniform one in [0, 1) for shuffles. Tests seed it
// or script the next values; scripted values come first, then the generator resumes.
class Random {
public:
    static Random& shared();
    // A source of its own for what only looks random (particles, sparkles), drawn as often as frames
    // run: the game's draws then depend on the seed and the player alone, not on how many frames a
    // reply took to come.
    static Random& effects();

    uint32_t next();    // 0 .. 2^31 - 1, like the C library's rand()
    double uniform();   // [0, 1)
    void seed(uint32_t seed);
    void script(std::vector<uint32_t> values); // next() returns these first, in order
    void scriptUniform(std::vector<double> values);
    void clearScript();

private:
    std::mt19937 m_generator{20260101u};
    std::deque<uint32_t> m_scripted;
    std::deque<double> m_scriptedUniform;
};

} // namespace engine
