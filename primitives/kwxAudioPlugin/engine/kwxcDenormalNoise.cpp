#include "kwxcDenormalNoise.h"

int kwxcDenormalNoise::next()
{
    // Linear congruential step with the classic 15-bit output window.
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7fffu);
}

float kwxcDenormalNoise::nextValue()
{
    // The constants are single-precision values in both engines.
    return static_cast<float>((next() % 1024) - 512) * 1e-20f;
}
