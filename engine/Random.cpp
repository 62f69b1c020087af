/*
 * Draws numbers from a script queue while it has any, otherwise from one generator that integer
 * and uniform draws both advance.
 */
#include "engine/Random.h"

namespace engine {

Random& Random::shared() {
    static Random r;
    return r;
}

Random& Random::effects() {
    static Random r;
    return r;
}

uint32_t Random::next() {
    if (!m_scripted.empty()) {
        uint32_t v = m_scripted.front();
        m_scripted.pop_front();
        return v;
    }
    // Drops the top bit, so 0xffffffff becomes 0x7fffffff; scripted values skip this mask.
    return m_generator() & 0x7fffffffu;
}

double Random::uniform() {
    if (!m_scriptedUniform.empty()) {
        double v = m_scriptedUniform.front();
        m_scriptedUniform.pop_front();
        return v;
    }
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_generator);
}

// Queued scripted values survive reseeding and still come first.
void Random::seed(uint32_t s) { m_generator.seed(s); }

// Appends to what is still queued: {1, 2} then {3} gives 1, 2, 3.
void Random::script(std::vector<uint32_t> values) { m_scripted.insert(m_scripted.end(), values.begin(), values.end()); }

void Random::scriptUniform(std::vector<double> values) {
    m_scriptedUniform.insert(m_scriptedUniform.end(), values.begin(), values.end());
}

void Random::clearScript() {
    m_scripted.clear();
    m_scriptedUniform.clear();
}

} // namespace engine
