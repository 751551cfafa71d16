/*
 * Splits a signal between a direct path and a first-order filter to model a pot with a capacitor.
 * Setup stores the component values, gives the filter its type and then places the pot, which
 * turns the position into two track resistances and, for some network types, a new corner. Each
 * sample then blends input and filter output by the stored mix.
 */
#include "kwxModeling/kwxcSignalSplit.h"

#include "kwxModeling/kwxPotTaper.h"
#include "kwxModeling/kwxcFilterRecovery.h"

#include <algorithm>

namespace {

constexpr double kTwoPiSplit = 6.283; // this network's own constant for corners (not 2 pi)

template <typename T>
T parallelOrOne(T a, T b)
{
    // A non-positive resistance yields 1 ohm, not 0, so a corner computed from the result does not
    // divide by zero resistance.
    return (a > 0 && b > 0) ? T(1) / (T(1) / a + T(1) / b) : T(1);
}

} // namespace

template <typename T, int N>
void kwxcSignalSplit<T, N>::setup(T sampleRate, T potResistance, T capacitance, T position, T seriesResistance,
                                  SignalSplitTaper taper, int networkType)
{
    m_fSampleRate = sampleRate;
    m_fPotResistance = potResistance;
    m_fCapacitance = capacitance;
    m_fMix = position;
    m_fSeriesResistance = seriesResistance;
    m_fTaperBase = T(taper.base);
    m_iNetworkType = networkType;
    kwxClearNonFiniteHistory(m_filter); // the history stays, but not one that a NaN sample left
    switch (networkType) {
    case SIGNALSPLIT_BRIGHT_VOLUME:
    case SIGNALSPLIT_HIGH_PASS_3:
    case SIGNALSPLIT_HIGH_PASS_4:
        m_filter.setupHP(sampleRate, T(1000), T(0.5f));
        break;
    case SIGNALSPLIT_LOW_PASS_WIPER:
    case SIGNALSPLIT_LOW_PASS_TRACK:
        m_filter.setupLP(sampleRate, T(1000), T(0.5f));
        break;
    default: // the filter keeps its design
        break;
    }
    // Runs after the filter design because it may move the 1000 Hz corner. Only the bright volume
    // replaces the mix; other types keep the setup position as their mix, even when the pot moves
    // later.
    setPosition(m_fMix);
}

template <typename T, int N>
void kwxcSignalSplit<T, N>::placeBrightVolume(T Ra, T Rb)
{
    T RbLoaded = Rb;
    if (m_fSeriesResistance > 0)
        RbLoaded = Rb > 0 ? T(1) / (T(1) / m_fSeriesResistance + T(1) / Rb) : T(1);
    const T Rp = std::max(parallelOrOne(Ra, RbLoaded), T(1));
    const T fc = T(1) / (T(kTwoPiSplit) * Rp * m_fCapacitance);
    m_filter.setFrequency(fc);
    // Above 0.45 fs the filtered share is lowered in proportion: the filter design stops at 0.49 fs.
    const T halfRate = T(0.5) * m_fSampleRate;
    // At 48 kHz a corner of 43200 Hz is 1.8 times half the rate, so the gain is 0.9 / 1.8 = 0.5.
    m_filter.setGain(fc > T(0.9) * halfRate ? T(0.9) / (fc / halfRate) : T(1));
    // Unloaded, Ra = 25k and Rb = 75k give a direct share of 0.25.
    m_fMix = std::clamp(Ra / (Ra + RbLoaded), T(0), T(1));
}

template <typename T, int N>
void kwxcSignalSplit<T, N>::placeLowPassWiper(T Ra, T Rb)
{
    const T Rl = Rb + m_fSeriesResistance;
    // With Ra = 25k and Rl = 100k, Rp is 20k; at Ra = 0 it becomes 1 ohm.
    const T Rp = parallelOrOne(Ra, Rl);
    m_filter.setFrequency(T(1) / (T(kTwoPiSplit) * Rp * m_fCapacitance));
}

template <typename T, int N>
void kwxcSignalSplit<T, N>::setPosition(T position)
{
    const T D = m_fTaperBase > 0 ? T(expTaper(static_cast<float>(position), static_cast<float>(m_fTaperBase)))
                                 : position;
    const T Ra = D * m_fPotResistance;
    const T Rb = m_fPotResistance - Ra;
    switch (m_iNetworkType) {
    case SIGNALSPLIT_BRIGHT_VOLUME:
        placeBrightVolume(Ra, Rb);
        break;
    case SIGNALSPLIT_LOW_PASS_WIPER:
        placeLowPassWiper(Ra, Rb);
        break;
    case SIGNALSPLIT_LOW_PASS_TRACK:
        // Uses the whole track, so the position has no effect on this corner.
        m_filter.setFrequency(T(1) / (T(kTwoPiSplit) * m_fPotResistance * m_fCapacitance));
        break;
    default:
        break;
    }
}

template <typename T, int N>
T kwxcSignalSplit<T, N>::processSample(T x, int channel)
{
    const T y = m_filter.processFirstOrder(x, channel);
    // A mix of 1 returns the input, 0 the filtered signal.
    return y + (x - y) * m_fMix;
}

template class kwxcSignalSplit<float, 0>;
template class kwxcSignalSplit<double, 1>;
