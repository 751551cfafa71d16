// A delay element with circular lines of past inputs and past outputs, run as a feedback comb or an all-pass.
#include "kwxcAllpass.h"

#include <cmath>

namespace {

// The longest line we build: far beyond any reverb tap (a few thousand samples at 176.4 kHz).
constexpr double kLongestNominal = 1 << 22;

std::int32_t nominalSamples(double nominalLength)
{
    const double n = std::trunc(nominalLength + 30.0);
    if (!(n >= 0.0))
        return 0; // NaN or negative
    return static_cast<std::int32_t>(n < kLongestNominal ? n : kLongestNominal);
}

} // namespace

template <typename T, int N>
kwxcAllpass<T, N>::kwxcAllpass(T nominalLength)
{
    const std::int32_t n = nominalSamples(static_cast<double>(nominalLength));
    m_iCapacity = n + 10;
    m_pInputLine.reset(new T[static_cast<std::size_t>(m_iCapacity)]());
    m_pOutputLine.reset(new T[static_cast<std::size_t>(m_iCapacity)]());
    setDelay(n);
}

template <typename T, int N>
void kwxcAllpass<T, N>::setDelay(std::int32_t delay)
{
    if (delay < 0)
        delay = 0;
    if (delay > m_iCapacity)
        delay = m_iCapacity;
    m_iInputRead = m_iInputWrite - delay;
    if (m_iInputRead < 0)
        m_iInputRead += m_iCapacity;
    m_iOutputRead = m_iOutputWrite - delay;
    if (m_iOutputRead < 0)
        m_iOutputRead += m_iCapacity;
}

template <typename T, int N>
void kwxcAllpass<T, N>::setGain(T gain)
{
    m_fGain = gain;
    m_fGainSquared = gain * gain;
}

template class kwxcAllpass<float, 0>;
template class kwxcAllpass<double, 1>;
