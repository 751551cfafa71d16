// A wave table over one cycle, filled with a scaled and offset sine.
#include "kwxcZine.h"

#include <cmath>
#include <numbers>

template <int SIZE, typename T, int N>
kwxcZine<SIZE, T, N>::kwxcZine()
{
    fill(1, 0);
}

// The step is rounded to single precision in both instantiations; the double table evaluates the sine in
// double precision from that step.
template <int SIZE, typename T, int N>
void kwxcZine<SIZE, T, N>::fill(T a, T b)
{
    const float step = static_cast<float>(2.0 * std::numbers::pi / SIZE);
    for (int i = 0; i < SIZE; ++i)
        m_afTable[i] = a * static_cast<T>(std::sin(static_cast<T>(i) * static_cast<T>(step))) + b;
}

template class kwxcZine<256, float, 0>;
template class kwxcZine<256, double, 1>;
