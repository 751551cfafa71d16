// The power amp of the Emberlin circuit: V3A and V3B inside the negative-feedback loop with presence and resonance,
// the push-pull output stage on the sagging supply, and the output transformer. The amplifier and the power-amp
// module own one; set up under the engine lock, run per sample on the audio thread.
#pragma once

#include "EmberlinParameters.h"
#include "EmberlinStageCall.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcPresence.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTube3.h"

#include <algorithm>
#include <cmath>

template <typename T, int N>
class EmberlinPowerSection {
public:
    using Filter = kwxcGenfilter<T, N>;

    EmberlinPowerSection();

    // V3A, V3B and the output stage from their records (the direct factor already written).
    void prepareTubes(float sampleRate, EmberlinParameters& block);
    void prepareTransformer(T sampleRate, const EmberlinParameters& block, float influence);
    // Feedback gain from the coefficient and the loop's stage gains; clears the loop state.
    void prepareFeedback(const EmberlinParameters& block);
    // Rate and component values of the presence network; the pots follow from setPresence / setResonance.
    void preparePresence(T sampleRate);
    void prepareFilters(T sampleRate);
    void setPresence(float knob);
    void setResonance(float knob);

    // From the feedback summing point to the transformer's secondary: input is the preamp output (or the
    // power-amp module's scaled input), w3A the supply weight of V3A, L2 that of V3B, L0 the supply level.
    template <class Stage>
    T process(T input, T w3A, T L2, T L0, kwxcPowerSupply<T, N>& supply, int c);

    T feedbackGain() const { return m_fFeedbackGain; }
    T feedbackState(int c) const { return m_fFeedbackState[c]; }
    const kwxcPresence<T, N>& presence() const { return m_presence; }
    const kwxcTransformer<T, N>& transformer() const { return m_transformer; }

    // stages (the tweak pages edit their records)
    kwxcTube3<T, N> m_tubeV3A;
    kwxcTube3<T, N> m_tubeV3B;
    kwxcTube3<T, N> m_tubeOutput;

private:
    T runFeedbackPath(int c);
    T runOutputStage(T b, T L0, kwxcPowerSupply<T, N>& supply, int c);
    T runTransformer(T q, T L0, int c);

    // derived values
    T m_fFeedbackGain = 0;
    // run state: the feedback signal carried from one sample to the next, per channel
    T m_fFeedbackState[2] = {0, 0};
    // filters and blocks with their run state
    Filter m_outputStageInputShelf1{1, T(44100)};
    Filter m_outputStageInputShelf2{1, T(44100)};
    kwxcTransformer<T, N> m_transformer;
    kwxcPresence<T, N> m_presence;
};

template <typename T, int N>
template <class Stage>
T EmberlinPowerSection<T, N>::process(T input, T w3A, T L2, T L0, kwxcPowerSupply<T, N>& supply, int c)
{
    const T f = runFeedbackPath(c);
    const T a = Stage::run(m_tubeV3A, kwxFlushDenormal(T(input + f)), w3A, c);
    const T b = Stage::run(m_tubeV3B, T(static_cast<double>(a) * 0.98282), L2, c);
    const T q = runOutputStage(b, L0, supply, c);
    return runTransformer(q, L0, c);
}

template <typename T, int N>
T EmberlinPowerSection<T, N>::runFeedbackPath(int c)
{
    const T f = m_presence.processSample(m_fFeedbackState[c], c);
    m_fFeedbackState[c] = f;
    return f;
}

template <typename T, int N>
T EmberlinPowerSection<T, N>::runOutputStage(T b, T L0, kwxcPowerSupply<T, N>& supply, int c)
{
    const T o = m_outputStageInputShelf2.processFirstOrder(m_outputStageInputShelf1.processFirstOrder(b, c), c);
    const T q = m_tubeOutput.processPushPull(o, T(0), L0, c) * T(0.25);
    supply.drain(kwxFlushDenormal(q), c);
    const T level = supply.supplyLevel(c);
    supply.setSupplyLevel(c, std::clamp(T(level + (T(1) - level) * supply.rechargeCoefficient()), T(0), T(1)));
    return q;
}

template <typename T, int N>
T EmberlinPowerSection<T, N>::runTransformer(T q, T L0, int c)
{
    const T u = m_transformer.processSample(q, c, L0, &m_fFeedbackState[c]);
    const T state = m_fFeedbackState[c] * m_fFeedbackGain;
    // A loop that ran away (the tube tables continue linearly) would keep its NaN until the next preparation.
    m_fFeedbackState[c] = std::isfinite(state) ? kwxFlushDenormal(state) : T(0);
    return u;
}
