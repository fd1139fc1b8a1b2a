// Random numbers for tests that try many generated inputs: the same numbers on every run, so that
// a failure names an input that can be made again.
#pragma once

#include <cstdint>

class SeededRandom {
public:
    explicit SeededRandom(uint32_t seed) : m_state(seed) {}

    // A number below `bound` (> 0).
    uint32_t Below(uint32_t bound) {
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 8) % bound;
    }

private:
    uint32_t m_state;
};
