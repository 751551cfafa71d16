/*
 * Converts between levels and decibels, and works out meter decay, auto-level gain, block peak and
 * limiting. No state is kept here: the caller passes in the limiter's lamp and gain and keeps them
 * for the next block. limitOutput takes the block's peak and decay ready-made, looks for the
 * peak's position only when the ceiling is exceeded, and then has rampGain move the channels to
 * the new gain.
 */
#include "kwxcEngineLevels.h"

#include <cmath>

namespace kwxcLevels {

template <typename T>
float dbFromLevel(T level)
{
    if (level > T(0))
        return static_cast<float>(T(kDbFactor) * std::log(level));
    return kSilenceDb;
}

template <typename T>
T factorFromDb(T db)
{
    // Negated so that NaN, which fails every comparison, also ends up here.
    if (!(db > T(kSilenceDb)))
        return T(0);
    if (db > T(kMaxGainDb))
        db = T(kMaxGainDb);
    return std::exp(db / T(kDbFactor));
}

template <typename T>
T meterDecay(int frames)
{
    // 512 frames give 512 / 64 + 1 = 9, so the factor is 0.99^9, about 0.914; a block under 64
    // frames still decays once.
    const int e = frames / 64 + 1;
    if (e <= 0)
        return T(1);
    return std::pow(T(0.99f), T(e));
}

template <typename T>
bool autoLevelStep(T peak, T gainDb, T& newGainDb)
{
    if (!(peak > T(0.00001f)))
        return false;
    const T peakDb = T(kDbFactor) * std::log(peak);
    // From a 0 dB gain, a peak of 1 (0 dB) gives 0.1 x -3 + 0 = -0.3 dB; repeated steps close in
    // on -3 dB. Only the upper side is bounded.
    T g = T(0.1f) * (T(-3.0f) - peakDb) + T(0.9f) * gainDb;
    if (g > T(16.0f))
        g = T(16.0f);
    newGainDb = g;
    return true;
}

template <typename T>
T blockPeak(const T* ch0, const T* ch1, int channels, int frames)
{
    T peak = T(0);
    for (int i = 0; i < frames; ++i) {
        const T a = std::fabs(ch0[i]);
        if (a > peak)
            peak = a;
    }
    if (channels == 2) {
        for (int i = 0; i < frames; ++i) {
            const T a = std::fabs(ch1[i]);
            if (a > peak)
                peak = a;
        }
    }
    return peak;
}

namespace {

// Peak h and its first position k over the covered channels.
template <typename T>
void findPeak(const T* ch0, const T* ch1, int channels, int frames, T& h, int& k)
{
    h = T(0);
    k = 0;
    for (int i = 0; i < frames; ++i) {
        T m = std::fabs(ch0[i]);
        if (channels == 2 && std::fabs(ch1[i]) > m)
            m = std::fabs(ch1[i]);
        if (m > h) {
            h = m;
            k = i;
        }
    }
}

// Raised-cosine move of the gain from g0 to t, arriving at sample k and holding t afterwards.
template <typename T>
void rampGain(T* ch0, T* ch1, int channels, int frames, int k, T g0, T t, T& gain)
{
    // A peak on the first sample leaves no room for a ramp, so the whole block takes the target
    // and a division by zero is avoided.
    const T step = k > 0 ? T(3.1415f) / T(k) : T(0);
    T phase = T(0);
    for (int i = 0; i < frames; ++i) {
        T g = t;
        if (i < k) {
            const T y = (std::cos(phase) + T(1)) * T(0.5f);
            phase += step;
            g = y * g0 + (T(1) - y) * t;
        }
        gain = g;
        ch0[i] *= g;
        if (channels == 2)
            ch1[i] *= g;
    }
}

} // namespace

template <typename T>
void limitOutput(T* ch0, T* ch1, int channels, int frames, T q, T decay, T& lamp, T& gain)
{
    const T ceiling = T(kLimiterCeiling);
    const T g0 = gain;
    T h;
    int k;
    if (!std::isfinite(q)) {
        // An infinite sample would set the gain to 0 and keep it there: the block goes out silent and the
        // gain carries on from where it was.
        lamp = T(1);
        for (int i = 0; i < frames; ++i)
            ch0[i] = T(0);
        if (channels == 2)
            for (int i = 0; i < frames; ++i)
                ch1[i] = T(0);
        return;
    }
    if (q > ceiling) {
        lamp = T(1);
        findPeak(ch0, ch1, channels, frames, h, k);
    } else {
        lamp = lamp * decay;
        if (g0 >= T(1)) {
            gain = T(1);
            return;
        }
        // Nothing exceeds the ceiling, so the ramp can use the whole block to bring the gain back
        // towards 1.
        k = frames - 1;
        h = T(0.7425f); // 0.99 x ceiling
    }
    // Release: move the peak that g0 would bring to the ceiling towards h.
    const T m = ceiling / g0;
    // With g0 0.5 and decay 0.9, m is 1.5 and h becomes 0.7425 x 0.1 + 1.5 x 0.9 = 1.424, so the
    // gain rises only to 0.527. A peak louder than m keeps h as it is, and the gain drops fully by
    // sample k.
    if (h < m)
        h = h * (T(1) - decay) + m * decay;
    T t = ceiling / h;
    if (t >= T(1))
        t = T(1);
    rampGain(ch0, ch1, channels, frames, k, g0, t, gain);
}

#define KWX_LEVELS_INSTANTIATE(T)                                                              \
    template float dbFromLevel<T>(T);                                                          \
    template T factorFromDb<T>(T);                                                             \
    template T meterDecay<T>(int);                                                             \
    template bool autoLevelStep<T>(T, T, T&);                                                  \
    template T blockPeak<T>(const T*, const T*, int, int);                                     \
    template void limitOutput<T>(T*, T*, int, int, T, T, T&, T&);

KWX_LEVELS_INSTANTIATE(float)
KWX_LEVELS_INSTANTIATE(double)

} // namespace kwxcLevels
