// Leaky integrator and first difference for two channels, scaled as if run at 44100 Hz.
#include "kwxcDiffint.h"

#include <cmath>

// Before the first setup the block behaves as set up for 44100 Hz (state 0, ratios 1), so an owner that steps it
// early gets defined values; the filters keep their default unity design.
template <typename T, int N>
kwxcDiffint<T, N>::kwxcDiffint()
    : m_afPrevious{0, 0}, m_afIntegrator{0, 0}, m_fUpRatio(1), m_fDownRatio(1), m_fLeak(T(0.9997f)),
      m_fDecayA(T(0.999f)), m_fDecayB(T(0.9997f)), m_highPass(GENFILTER_PEAKING, T(44100)),
      m_lowPass(GENFILTER_PEAKING, T(44100))
{
}

template <typename T, int N>
void kwxcDiffint<T, N>::setup(T sampleRate, T highPassHz, T lowPassHz)
{
    for (int c = 0; c < 2; ++c) {
        m_afPrevious[c] = 0;
        m_afIntegrator[c] = 0;
    }
    m_highPass.reset();
    m_highPass.setupHP(sampleRate, highPassHz, T(0.5f));
    m_lowPass.reset();
    m_lowPass.setupLP(sampleRate, lowPassHz, T(0.7f));

    // The decays are powers of the single-precision constants, evaluated in double precision in both
    // instantiations.
    const double r = 44100.0 / static_cast<double>(sampleRate);
    m_fDecayA = static_cast<T>(std::pow(static_cast<double>(0.999f), r));
    m_fDecayB = static_cast<T>(std::pow(static_cast<double>(0.9997f), r));
    m_fUpRatio = static_cast<T>(static_cast<double>(sampleRate) / 44100.0);
    m_fDownRatio = static_cast<T>(r);
    m_fLeak = m_fDecayB;
}

template class kwxcDiffint<float, 0>;
template class kwxcDiffint<double, 1>;
