#include "kwxModeling/kwxcTonestack.h"

#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxModeling/kwxTonestackModels.h"

#include <algorithm>

namespace {

constexpr float kTwoPi = 6.283185f;
constexpr float kMinimumComponent = 1e-12f; // ohms or farads: keeps a corner finite

// A stored knob position 0..10 as a control position in [0, 1].
template <typename T>
T controlPosition(float stored)
{
    const T x = T(sanitizeNumber(stored)) / T(10);
    return std::clamp(x, T(0), T(1));
}

} // namespace

template <typename T, int N>
kwxcTonestack<T, N>::kwxcTonestack() = default;

template <typename T, int N>
void kwxcTonestack<T, N>::setup(T sampleRate, const TonestackParameters* record)
{
    m_fSampleRate = sampleRate;
    m_parameters = record ? *record : TonestackParameters();
    // Said once here, in the prepare step: design also runs from control handlers, which may be the host's
    // audio thread, and writes no log row.
    if (!isTonestackModel(m_parameters.iModel))
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Unknown tonestack model %d: using \"No tonestack\"",
               static_cast<int>(m_parameters.iModel));
    // Redesigns keep the filters' history, but a prepare does not keep one that a NaN sample left.
    for (TonestackFilterPair<T, N>& pair : m_pairs) {
        kwxClearNonFiniteHistory(pair.highPass);
        kwxClearNonFiniteHistory(pair.lowPass);
    }
    design();
}

template <typename T, int N>
void kwxcTonestack<T, N>::design()
{
    // Positions above 10 would take the audio tapers past their domain: they are clamped, as NaN is sanitised.
    const T b = controlPosition<T>(m_parameters.fBass);
    const T m = controlPosition<T>(m_parameters.fMid);
    const T t = controlPosition<T>(m_parameters.fTreble);
    // Built on a copy of the last layout: parallel models leave the band weights as they were.
    TonestackLayout<T> layout = m_layout;
    if (!buildTonestackModel<T>(layout, m_parameters.iModel, b, m, t, m_fLoadResistance))
        buildTonestackModel<T>(layout, TONESTACK_NONE, b, m, t, m_fLoadResistance);
    designLayout(layout);
}

template <typename T, int N>
void kwxcTonestack<T, N>::designLayout(const TonestackLayout<T>& layout)
{
    m_layout = layout;
    m_layout.sectionCount = std::clamp<std::int32_t>(m_layout.sectionCount, 0, TONESTACK_MAX_SECTIONS);
    const T makeUp = kwxDBToGain(m_layout.makeUpDB);
    for (int i = 0; i < m_layout.sectionCount; ++i) {
        TonestackSection& section = m_layout.sections[i];
        section.gain = static_cast<float>(T(sanitizeNumber(section.gain)) * makeUp);
        setupSection(m_pairs[i], m_fSampleRate, &section);
    }
}

template <typename T, int N>
void kwxcTonestack<T, N>::setupSection(TonestackFilterPair<T, N>& pair, T sampleRate, const TonestackSection* section)
{
    pair.highPassActive = false;
    pair.lowPassActive = false;
    const T gain = T(sanitizeNumber(section->gain));

    const float c1 = sanitizeNumber(section->c1);
    if (c1 > 0.0f) {
        const float r1 = std::max(sanitizeNumber(section->r1), kMinimumComponent);
        const T frequency = T(1) / (T(r1) * T(std::max(c1, kMinimumComponent)) * T(kTwoPi));
        pair.highPass.setSampleRate(sampleRate);
        pair.highPass.setType(GENFILTER_HIGHPASS);
        pair.highPass.setFrequency(frequency);
        pair.highPass.setQ(T(0.707f));
        pair.highPass.setGain(gain);
        pair.highPassActive = true;
    }
    const float c2 = sanitizeNumber(section->c2);
    if (c2 > 0.0f) {
        const float r2 = std::max(sanitizeNumber(section->r2), kMinimumComponent);
        const T frequency = T(1) / (T(r2) * T(kTwoPi) * T(std::max(c2, kMinimumComponent)));
        pair.lowPass.setSampleRate(sampleRate);
        pair.lowPass.setType(GENFILTER_LOWPASS);
        pair.lowPass.setFrequency(frequency);
        pair.lowPass.setQ(T(0.707f));
        // The section's gain rides on the high pass when there is one.
        pair.lowPass.setGain(pair.highPassActive ? T(1) : gain);
        pair.lowPassActive = true;
    }
    if (!pair.highPassActive && !pair.lowPassActive) {
        pair.lowPass.setupNeutral(true);
        pair.highPass.setupNeutral(true);
    }
}

template <typename T, int N>
T kwxcTonestack<T, N>::runPair(TonestackFilterPair<T, N>& pair, T x, int channel)
{
    T y = x;
    if (pair.lowPassActive)
        y = pair.lowPass.processFirstOrder(y, channel);
    if (pair.highPassActive)
        y = pair.highPass.processFirstOrder(y, channel);
    return y;
}

template <typename T, int N>
T kwxcTonestack<T, N>::processParallel(T x, int channel)
{
    T sum = 0;
    for (int i = 0; i < m_layout.sectionCount; ++i)
        sum += runPair(m_pairs[i], x, channel);
    return sum;
}

template <typename T, int N>
T kwxcTonestack<T, N>::processBandSplit(T x, int channel)
{
    T sum = 0;
    T rest = x;
    for (int i = 0; i < m_layout.sectionCount; ++i) {
        const T band = runPair(m_pairs[i], rest, channel);
        sum += m_layout.bandWeights[i] * band;
        rest -= band;
    }
    return sum + m_layout.bandWeights[TONESTACK_REST_WEIGHT] * rest;
}

template <typename T, int N>
T kwxcTonestack<T, N>::processSample(T x, int channel)
{
    return m_layout.parallelMode ? processParallel(x, channel) : processBandSplit(x, channel);
}

template class kwxcTonestack<float, 0>;
template class kwxcTonestack<double, 1>;
