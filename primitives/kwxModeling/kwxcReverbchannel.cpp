// One channel of the algorithmic reverb.
#include "kwxcReverbchannel.h"

#include "kwxLog/kwxLog.h"
#include "kwxcFilterRecovery.h"
#include "kwxcGenfilterRun.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

constexpr float kCombBase[KWX_REVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491};
constexpr float kAllpassBase[KWX_REVERB_ALLPASSES] = {556, 441, 341};
constexpr float kReferenceRate = 44100.0f;
constexpr float kInputLowPassHz = 15000.0f;
constexpr float kInputLowPassShare = 0.49f;
constexpr float kInputLowPassQ = 0.7f;
constexpr float kSpreadPerChannel = 20.0f;
constexpr float kFeedbackPerSecond = 0.3f;
constexpr float kLowestFeedback = 0.05f;
constexpr float kHighestFeedback = 0.95f;
constexpr float kTapHeadroom = 30.0f; // what a tap's histories hold beyond its nominal length

template <class T>
T limitFeedback(T g)
{
    if (!(g >= T(kLowestFeedback)))
        return T(kLowestFeedback); // also not a number
    return std::min(g, T(kHighestFeedback));
}

} // namespace

template <typename T, int N>
kwxcReverbchannel<T, N>::kwxcReverbchannel() = default;

template <typename T, int N>
T kwxcReverbchannel<T, N>::spreadSamples() const
{
    return m_fSpread * std::sqrt(m_fSampleRate / T(kReferenceRate));
}

// Each tap's histories are sized from the largest delay applied to it, so the spread delays of channel 1 fit
// at any rate (from 176.4 kHz up they exceed the usual 30 samples of headroom).
template <typename T, int N>
void kwxcReverbchannel<T, N>::setupTaps(T sampleRate, T timeSeconds, T channelIndex)
{
    m_fSampleRate = sampleRate;
    for (auto& p : m_apComb)
        p.reset();
    for (auto& p : m_apAllpass)
        p.reset();
    m_inputFilter.setupLP(sampleRate, std::min(T(kInputLowPassHz), T(kInputLowPassShare) * sampleRate),
                          T(kInputLowPassQ));
    kwxClearNonFiniteHistory(m_inputFilter); // a NaN that once reached it would stay for good
    const T v = sampleRate / T(kReferenceRate);
    m_fSpread = T(kSpreadPerChannel) * channelIndex;
    m_fFeedback = limitFeedback(T(kFeedbackPerSecond) * timeSeconds);
    const T extra = std::max(T(0), std::fabs(spreadSamples()) - T(kTapHeadroom));
    try {
        for (int i = 0; i < KWX_REVERB_COMBS; ++i) {
            m_afCombLength[i] = T(kCombBase[i]) * v;
            m_apComb[i] = std::make_unique<kwxcAllpass<T, N>>(m_afCombLength[i] + extra);
        }
        for (int i = 0; i < KWX_REVERB_ALLPASSES; ++i) {
            m_afAllpassLength[i] = T(kAllpassBase[i]) * v;
            m_apAllpass[i] = std::make_unique<kwxcAllpass<T, N>>(m_afAllpassLength[i] + extra);
        }
    } catch (const std::bad_alloc&) {
        KWX_LOG(KWX_LOG_ERROR, "No memory for the reverb taps at %.0f Hz: the reverb is silent.",
                static_cast<double>(sampleRate));
        for (auto& p : m_apComb)
            p.reset();
        for (auto& p : m_apAllpass)
            p.reset();
        return;
    }
    applyTaps();
}

template <typename T, int N>
std::int32_t kwxcReverbchannel<T, N>::tapDelay(int index, bool bAllpass) const
{
    const T sign = index % 2 == 0 ? T(1) : T(-1);
    const T nominal = bAllpass ? m_afAllpassLength[index] : m_afCombLength[index];
    return static_cast<std::int32_t>(std::trunc(spreadSamples() * sign + nominal));
}

template <typename T, int N>
void kwxcReverbchannel<T, N>::applyTaps()
{
    for (int i = 0; i < KWX_REVERB_COMBS; ++i) {
        if (!m_apComb[i])
            continue;
        m_apComb[i]->setDelay(tapDelay(i, false));
        m_apComb[i]->setGain(m_fFeedback);
    }
    for (int i = 0; i < KWX_REVERB_ALLPASSES; ++i) {
        if (!m_apAllpass[i])
            continue;
        m_apAllpass[i]->setDelay(tapDelay(i, true));
        m_apAllpass[i]->setGain(m_fFeedback);
    }
}

template <typename T, int N>
void kwxcReverbchannel<T, N>::retune(T feedback)
{
    m_fFeedback = limitFeedback(feedback);
    applyTaps();
}

template <typename T, int N>
T kwxcReverbchannel<T, N>::process(T x)
{
    if (!hasTaps())
        return T(0);
    const T u = m_inputFilter.processSample(x, 0);
    const T v = m_delayChannel.process(u, 0);
    T sum = 0;
    for (auto& comb : m_apComb)
        sum += comb->processComb(v);
    T y = sum;
    for (auto& allpass : m_apAllpass)
        y = allpass->processAllpass(y);
    return y;
}

template <typename T, int N>
void kwxcReverbchannel<T, N>::processBlock(const T* in, T* out, int n)
{
    if (!hasTaps()) {
        std::fill(out, out + std::max(n, 0), T(0));
        return;
    }
    for (int done = 0; done < n; done += KWX_REVERB_CHUNK)
        processChunk(in + done, out + done, std::min(KWX_REVERB_CHUNK, n - done));
}

// The steps of process, each over the chunk: the input low pass, the delay voice (their states carry from
// sample to sample), then one tap at a time. The comb sum starts at 0 and adds comb 0 to 5, as process does.
template <typename T, int N>
void kwxcReverbchannel<T, N>::processChunk(const T* in, T* out, int n)
{
    T voice[KWX_REVERB_CHUNK];
    T a[KWX_REVERB_CHUNK];
    T b[KWX_REVERB_CHUNK];
    kwxcGenfilterRun<T, N> lowPass(m_inputFilter, 0);
    m_delayChannel.processBlock(in, voice, n, 0, [&lowPass](T x) { return lowPass.step(x); });
    lowPass.store(m_inputFilter, 0);
    std::fill(a, a + n, T(0));
    for (auto& comb : m_apComb) {
        comb->processCombBlock(voice, b, n);
        for (int i = 0; i < n; ++i)
            a[i] += b[i];
    }
    T* x = a;
    T* y = b;
    for (auto& allpass : m_apAllpass) {
        allpass->processAllpassBlock(x, y, n);
        std::swap(x, y);
    }
    std::copy(x, x + n, out);
}

template class kwxcReverbchannel<float, 0>;
template class kwxcReverbchannel<double, 1>;
