// The engine's anti-denormal noise: a seeded pseudo-random source of our own (same values on every platform)
// and the table fill rule. Seeded by the engine constructor; drawn on the audio thread when a table grows.
#pragma once

#include <cstdint>

class kwxcDenormalNoise {
public:
    explicit kwxcDenormalNoise(std::uint32_t seed = 1) : m_state(seed) {}

    void seed(std::uint32_t seed) { m_state = seed; }
    // Next value in 0 .. 32767, the range of the C library's rand.
    int next();
    // One table entry: ((r mod 1024) - 512) x 1e-20, so -5.12e-18 .. 5.11e-18.
    float nextValue();

    template <typename T>
    void fill(T* table, int n)
    {
        for (int i = 0; i < n; ++i)
            table[i] = static_cast<T>(nextValue());
    }

private:
    std::uint32_t m_state;
};
