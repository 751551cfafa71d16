#include "kwxModeling/kwxcPresence.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcFilterRecovery.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPiNet = 6.283185;

template <typename T>
T parallelOrOne(T a, T b)
{
    return (a > 0 && b > 0) ? T(1) / (T(1) / a + T(1) / b) : T(1);
}

// 8.656 ln(ratio), the silence value for a ratio that is not positive.
template <typename T>
T ratioToDB(T ratio)
{
    return kwxGainToDB(ratio);
}

} // namespace

template <typename T, int N>
void kwxcPresence<T, N>::setComponents(T shuntOhms, T seriesOhms, T presencePotOhms, T presenceFarads,
                                       T resonancePotOhms, T resonanceFarads)
{
    m_fShuntOhms = shuntOhms;
    m_fSeriesOhms = seriesOhms;
    m_fPresencePotOhms = presencePotOhms;
    m_fPresenceFarads = presenceFarads;
    m_fResonancePotOhms = resonancePotOhms;
    m_fResonanceFarads = resonanceFarads;
}

template <typename T, int N>
void kwxcPresence<T, N>::update()
{
    // Turning presence up shunts R1 with less of the pot: Rp = R3 0.15^(2 position/10).
    const T b = std::clamp(T(1) - m_fPresencePosition / T(10), T(0), T(1));
    const T Rp = m_fPresencePotOhms * std::exp(T(2) * std::log(T(0.15f)) * (T(1) - b));
    updatePresence(Rp);
    updateResonance(Rp);
    // The histories stay, but not one that a NaN sample left.
    kwxClearNonFiniteHistory(m_presenceShelf);
    kwxClearNonFiniteHistory(m_resonanceShelf);
}

template <typename T, int N>
void kwxcPresence<T, N>::updatePresence(T Rp)
{
    const T m = parallelOrOne(m_fShuntOhms, Rp);
    const T f = parallelOrOne(m_fShuntOhms, m_fPresencePotOhms);
    const T corner = T(1) / (T(kTwoPiNet) * std::max(m_fPresenceFarads, T(1e-12)) * std::max(m_fShuntOhms, T(1e-12)));
    m_presenceShelf.setupLPGain(m_fSampleRate, corner, ratioToDB(m / f), T(0.5f));
}

template <typename T, int N>
void kwxcPresence<T, N>::updateResonance(T Rp)
{
    // Turning resonance up lets more of the pot carry the low frequencies: Rr = R4 0.05^(2 (1 - position/10)).
    const T r = std::clamp(m_fResonancePosition / T(10), T(0), T(1));
    const T Rr = m_fResonancePotOhms * std::exp(T(2) * std::log(T(0.05f)) * (T(1) - r));
    const T F = parallelOrOne(m_fShuntOhms, Rp) + m_fSeriesOhms;
    const T H = parallelOrOne(F, Rr);
    const T q = F / (F + Rr);
    const T corner = T(1) / (T(kTwoPiNet) * std::max(m_fResonanceFarads, T(1e-12)) * std::max(H, T(1e-12)));
    m_resonanceShelf.setupHPGain(m_fSampleRate, corner, ratioToDB(q), T(0.5f));
}

template <typename T, int N>
T kwxcPresence<T, N>::processSample(T x, int channel)
{
    // Each shelf returns filtered + (input - filtered) x its complement gain.
    const T y1 = m_presenceShelf.processComplement(x, channel);
    return m_resonanceShelf.processComplement(y1, channel);
}

template class kwxcPresence<float, 0>;
template class kwxcPresence<double, 1>;
