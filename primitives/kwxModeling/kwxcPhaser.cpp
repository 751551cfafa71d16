// The phaser: per channel six first-order all-passes whose coefficient a sine or ramp LFO sweeps through a
// lookup table, feedback with an optional loop delay, a colour filter and the dry/wet mix. Owned by the phaser
// module: set up and set under the engine lock, processed on the audio thread.
#include "kwxcPhaser.h"

#include "kwxCrackers.h"
#include "kwxSampleGuard.h"
#include "kwxcFilterRecovery.h"
#include "kwxcGenfilterRun.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Single-precision constants in both instantiations.
constexpr float kTwoPi = 6.283185f;       // 0x40C90FDA
constexpr float kHalfTurn = 3.1415f;      // the ramp voices' offset (not pi)
constexpr float kFeedbackCap = 9.5f;      // the setting's upper cap before scaling
constexpr float kFeedbackLimit = 0.95f;   // the factor's limit both ways: beyond it the loop gain reaches 1
constexpr float kTenth = 0.1f;
constexpr float kWidthToRadians = 0.1f * 0.5f * 6.283185f * 0.5f; // width x pi/20
constexpr float kMaxDelayMs = 1000.0f;
constexpr float kVoiceShare = 0.5f;
constexpr std::int32_t kSwitchOn = 2006;
// The controls' ranges (stock table and face). A stored rate or width far beyond them moved the phase by more
// than a turn per step, a depth beyond them scaled the wet path far over full scale, and sweep ends beyond them
// put the all-pass coefficients outside the stable range.
constexpr float kMaxLfoRate = 10.0f;
constexpr float kMaxDepth = 10.0f;
constexpr float kMaxWidth = 10.0f;
constexpr float kFromRange[2] = {100.0f, 500.0f};
constexpr float kToRange[2] = {200.0f, 2000.0f};

} // namespace

template <class T, int N>
kwxcPhaser<T, N>::kwxcPhaser()
{
    m_record.fFromFrequency = 100.0f;
    m_record.fToFrequency = 1000.0f;
    m_record.fLfoRate = 1.0f;
    m_record.fFeedback = 1.0f;
    m_record.fDepth = 1.0f;
    m_record.fStereoWidth = 0.5f;
    m_record.iLinearSweep = kSwitchOn;
    m_record.iLfoShape = PHASER_LFO_SINE;
    m_record.fDelayMs = 0.0f;
    m_record.colorFilter.frequencyHz = 500.0f;
    m_record.colorFilter.q = 0.35f;
    m_record.colorFilter.type = GENFILTER_HIGHSHELF;
}

template <class T, int N>
kwxcPhaser<T, N>::~kwxcPhaser()
{
    for (kwxcDelayline<T, N>*& pLine : m_pDelay) {
        delete pLine;
        pLine = nullptr;
    }
}

// Into [0, 2 pi): the usual one step each way exactly, any other phase reduced with fmod (not a number gives 0).
template <class T, int N>
T kwxcPhaser<T, N>::wrap(T phase)
{
    if (phase < T(0))
        phase += T(kTwoPi);
    if (phase >= T(kTwoPi))
        phase -= T(kTwoPi);
    if (!(phase >= T(0) && phase < T(kTwoPi))) {
        phase = std::fmod(phase, T(kTwoPi));
        if (phase < T(0))
            phase += T(kTwoPi);
        if (!(phase >= T(0) && phase < T(kTwoPi)))
            phase = 0; // not a number, or a negative remainder that rounded up to 2 pi
    }
    return phase;
}

template <class T, int N>
void kwxcPhaser<T, N>::setupFromParameters(T sampleRate, const PhaserParameters* pRecord)
{
    m_sampleRate = sampleRate;
    m_feedbackState[0] = m_feedbackState[1] = 0;
    m_phase[0] = m_phase[1] = 0;
    if (pRecord != nullptr)
        m_record = *pRecord;
    setDelayMs(T(sanitizeNumber(m_record.fDelayMs)));
    m_lo = T(kwxBoundStored(m_record.fFromFrequency, kFromRange[0], kFromRange[1])) / (T(0.5f) * m_sampleRate);
    m_hi = T(kwxBoundStored(m_record.fToFrequency, kToRange[0], kToRange[1])) / (T(0.5f) * m_sampleRate);
    setStereoWidth(T(sanitizeNumber(m_record.fStereoWidth)));
    setLinearSweep(m_record.iLinearSweep == kSwitchOn, false);
    setLfoShape(m_record.iLfoShape, false);
    setLfoRate(T(sanitizeNumber(m_record.fLfoRate)));
    m_colorFilter.m_sampleRate = m_sampleRate;
    m_colorFilter.setupFromParameters(m_record.colorFilter);
    setFeedback(T(sanitizeNumber(m_record.fFeedback)));
    setDepth(T(sanitizeNumber(m_record.fDepth)));
    buildTables();
    // The run state carries over, but not a NaN or infinity that once reached it: it would stay for good.
    kwxClearNonFinite(m_allpass, 2 * kStages);
    kwxClearNonFiniteHistory(m_colorFilter);
    for (kwxcDelayline<T, N>* pLine : m_pDelay)
        if (pLine != nullptr)
            pLine->clearNonFinite();
}

template <class T, int N>
void kwxcPhaser<T, N>::setDelayMs(T ms)
{
    if (!(ms > T(0))) {
        for (kwxcDelayline<T, N>*& pLine : m_pDelay) {
            delete pLine;
            pLine = nullptr;
        }
        return;
    }
    const double dRate = std::fabs(std::trunc(static_cast<double>(m_sampleRate)));
    const auto iLength = static_cast<std::int32_t>(std::min(dRate, 16777216.0)); // one second of samples
    const auto iDelay = static_cast<std::int32_t>(
        std::trunc(static_cast<double>(std::min(ms, T(kMaxDelayMs))) * static_cast<double>(m_sampleRate) / 1000.0));
    for (kwxcDelayline<T, N>*& pLine : m_pDelay) {
        if (pLine == nullptr)
            pLine = new (std::nothrow) kwxcDelayline<T, N>(iLength);
        if (pLine != nullptr)
            pLine->setDelay(iDelay);
    }
}

template <class T, int N>
void kwxcPhaser<T, N>::setFromFrequency(T hz)
{
    m_lo = T(kwxBoundStored(static_cast<float>(hz), kFromRange[0], kFromRange[1])) / (T(0.5f) * m_sampleRate);
    buildTables();
}

template <class T, int N>
void kwxcPhaser<T, N>::setToFrequency(T hz)
{
    m_hi = T(kwxBoundStored(static_cast<float>(hz), kToRange[0], kToRange[1])) / (T(0.5f) * m_sampleRate);
    buildTables();
}

template <class T, int N>
void kwxcPhaser<T, N>::setLfoRate(T hz)
{
    m_phaseIncrement = T(kwxBoundStored(static_cast<float>(hz), 0.0f, kMaxLfoRate)) / m_sampleRate * T(kTwoPi);
}

template <class T, int N>
void kwxcPhaser<T, N>::setFeedback(T value)
{
    // The setting is capped at 9.5 before scaling; the factor is also held above -0.95, where a negative
    // setting from a stored block would otherwise give a loop gain of 1 or more and an exploding output.
    m_feedbackFactor = std::clamp(std::min(value, T(kFeedbackCap)) * T(kTenth), T(-kFeedbackLimit), T(kFeedbackLimit));
}

template <class T, int N>
void kwxcPhaser<T, N>::setDepth(T value)
{
    m_wetGain = T(kwxBoundStored(static_cast<float>(value), 0.0f, kMaxDepth)) * T(kTenth);
    m_dryGain = T(1) - m_wetGain;
}

template <class T, int N>
void kwxcPhaser<T, N>::setStereoWidth(T width)
{
    m_record.fStereoWidth = static_cast<float>(width);
    m_phase[1] = wrap(m_phase[0] - T(kwxBoundStored(static_cast<float>(width), 0.0f, kMaxWidth)) * T(kWidthToRadians));
}

template <class T, int N>
void kwxcPhaser<T, N>::setLinearSweep(bool bLinear, bool bRebuild)
{
    m_bLinearSweep = bLinear;
    if (bRebuild)
        buildTables();
}

template <class T, int N>
void kwxcPhaser<T, N>::setLfoShape(int iShape, bool bRebuild)
{
    m_iShape = iShape;
    if (bRebuild)
        buildTables();
}

// Both tables over one cycle from 0; a rebuild refills their stores (no allocation once built).
template <class T, int N>
void kwxcPhaser<T, N>::buildTables()
{
    m_bTableSelect = true;
    m_lfoTable.rebuild(T(0), T(kTwoPi), this, false, 0);
    m_bTableSelect = false;
    m_fadeTable.rebuild(T(0), T(kTwoPi), this, false, 0);
}

template <class T, int N>
T kwxcPhaser<T, N>::transfer(T x)
{
    if (!m_bTableSelect)
        return std::sin(x / T(2));
    T b = 0;
    if (m_iShape == PHASER_LFO_SINE)
        b = (std::sin(x) + T(1)) / T(2);
    else if (m_iShape == PHASER_LFO_RAMP)
        b = x / T(kTwoPi);
    if (!m_bLinearSweep)
        b = b * b;
    const T d = m_lo + b * (m_hi - m_lo);
    return (T(1) - d) / (T(1) + d);
}

// One channel's run state in locals for a block (the samples could alias the members), stored back at the end.
template <class T, int N>
struct kwxcPhaser<T, N>::ChannelRun {
    ChannelRun(kwxcPhaser& owner, int c)
        : phaser(owner), channel(c), phase(owner.m_phase[c]), fed(owner.m_feedbackState[c]),
          colour(owner.m_colorFilter, c), pLine(owner.m_pDelay[c])
    {
        for (int k = 0; k < kStages; ++k)
            s[k] = owner.m_allpass[2 * k + c];
    }
    void store()
    {
        phaser.m_phase[channel] = phase;
        phaser.m_feedbackState[channel] = fed;
        for (int k = 0; k < kStages; ++k)
            phaser.m_allpass[2 * k + channel] = s[k];
        colour.store(phaser.m_colorFilter, channel);
    }
    // The chain's input: the sample less the fed-back value, through the loop delay when there is one.
    T feedbackInput(T x, T factor)
    {
        T u = x - fed * factor;
        if (pLine != nullptr)
            u = pLine->processSample(u);
        return u;
    }

    kwxcPhaser& phaser;
    const int channel;
    T phase;
    T fed;
    T s[kStages];
    kwxcGenfilterRun<T, N> colour;
    kwxcDelayline<T, N>* pLine;
};

template <class T, int N>
inline T kwxcPhaser<T, N>::processSine(T x, ChannelRun& r) const
{
    const T phase = wrap(r.phase);
    const T h = m_lfoTable.lookup(phase, 0);
    r.phase = phase + m_phaseIncrement;
    T u = r.feedbackInput(x, m_feedbackFactor);
    for (T& s : r.s) {
        const T v = -h * u + s;
        s = kwxFlushDenormal(u + h * v);
        u = kwxFlushDenormal(v);
    }
    r.fed = u;
    const T y = r.colour.step(u);
    return kwxFlushDenormal(x * m_dryGain + y * m_wetGain);
}

template <class T, int N>
inline T kwxcPhaser<T, N>::processRamp(T x, ChannelRun& r) const
{
    const T g = r.feedbackInput(x, m_feedbackFactor);
    T sum = 0;
    T last = 0;
    for (int j = 0; j < 2; ++j) {
        const T p = wrap(r.phase - T(j) * T(kHalfTurn));
        const T t = m_lfoTable.lookup(p, 0);
        const T w = m_fadeTable.lookup(p, 0);
        T a = g;
        for (int k = 3 * j; k < 3 * j + 3; ++k) {
            T& s = r.s[k];
            const T A = -t * a + s;
            s = kwxFlushDenormal(t * A + a);
            a = kwxFlushDenormal(a * (T(1) - w) + A * w);
        }
        sum += a * T(kVoiceShare);
        last = a;
    }
    r.phase = wrap(r.phase + m_phaseIncrement);
    r.fed = last; // the voice half a cycle behind, not the sum
    const T y = r.colour.step(sum);
    return kwxFlushDenormal(x * m_dryGain + y * m_wetGain);
}

template <class T, int N>
void kwxcPhaser<T, N>::process(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels, int iShape)
{
    if (iShape != PHASER_LFO_SINE && iShape != PHASER_LFO_RAMP)
        return;
    const int iUsed = iChannels < 2 ? iChannels : 2;
    for (int c = 0; c < iUsed; ++c) {
        T* p = pBuffers[c].data();
        ChannelRun run(*this, c);
        if (iShape == PHASER_LFO_SINE) {
            for (int i = 0; i < iFrames; ++i)
                p[i] = processSine(p[i], run);
        } else {
            for (int i = 0; i < iFrames; ++i)
                p[i] = processRamp(p[i], run);
        }
        run.store();
    }
}

template class kwxcPhaser<float, 0>;
template class kwxcPhaser<double, 1>;
