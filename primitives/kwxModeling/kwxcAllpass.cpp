// A delay element with circular lines of past inputs and past outputs, run as a feedback comb or an all-pass.
#include "kwxcAllpass.h"

#include <algorithm>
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

// The samples from the current positions that one loop can run: no position wraps inside the stretch, and the
// stretch is at most the delay of each line (a read of the stretch then never reaches a sample it writes, since
// every read trails its write by the delay; a read position that the stretch overwrites later is read first).
template <typename T, int N>
std::int32_t kwxcAllpass<T, N>::straightStretch(std::int32_t n) const
{
    const std::int32_t cap = m_iCapacity;
    const auto delayOf = [cap](std::int32_t write, std::int32_t read) {
        const std::int32_t d = write - read;
        return d <= 0 ? d + cap : d; // equal positions read the sample written a whole capacity ago
    };
    n = std::min({n, cap - m_iInputRead, cap - m_iInputWrite, cap - m_iOutputRead, cap - m_iOutputWrite});
    return std::min({n, delayOf(m_iInputWrite, m_iInputRead), delayOf(m_iOutputWrite, m_iOutputRead)});
}

// What store does for n samples at once; the stretch has been cut so that no position passes the capacity.
template <typename T, int N>
void kwxcAllpass<T, N>::storeStretch(const T* x, const T* y, std::int32_t n)
{
    std::copy(x, x + n, m_pInputLine.get() + m_iInputWrite);
    std::copy(y, y + n, m_pOutputLine.get() + m_iOutputWrite);
    const auto move = [this, n](std::int32_t& position) {
        position += n;
        if (position == m_iCapacity)
            position = 0;
    };
    move(m_iInputWrite);
    move(m_iInputRead);
    move(m_iOutputWrite);
    move(m_iOutputRead);
}

// Within a stretch every output reads only line samples stored before it began, so all reads come first and
// the stores follow as two copies: the loop has no dependency between samples and vectorises.
template <typename T, int N>
void kwxcAllpass<T, N>::processCombBlock(const T* x, T* y, int n)
{
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t m = straightStretch(n - done);
        const T* in = m_pInputLine.get() + m_iInputRead;
        const T* out = m_pOutputLine.get() + m_iOutputRead;
        T* dst = y + done;
        const T g = m_fGain;
        for (std::int32_t i = 0; i < m; ++i)
            dst[i] = kwxFlushDenormal(in[i] + g * out[i]);
        storeStretch(x + done, dst, m);
        done += m;
    }
}

// The terms of processAllpass in its order: -g, then (1 - g^2), are the same values it computes per sample.
template <typename T, int N>
void kwxcAllpass<T, N>::processAllpassBlock(const T* x, T* y, int n)
{
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t m = straightStretch(n - done);
        const T* in = m_pInputLine.get() + m_iInputRead;
        const T* out = m_pOutputLine.get() + m_iOutputRead;
        const T* src = x + done;
        T* dst = y + done;
        const T g = m_fGain;
        const T minusG = -m_fGain;
        const T share = T(1) - m_fGainSquared;
        for (std::int32_t i = 0; i < m; ++i)
            dst[i] = kwxFlushDenormal(minusG * src[i] + share * (in[i] + g * out[i]));
        storeStretch(src, dst, m);
        done += m;
    }
}

template class kwxcAllpass<float, 0>;
template class kwxcAllpass<double, 1>;
