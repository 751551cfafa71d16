// One channel of the chorus: a delay line read at a position that a sine LFO sweeps, the delayed signal fed
// back with inverted sign, three colouring filters and the dry/wet mix. Owned by the chorus module: prepared
// and set under the engine lock, processed on the audio thread.
#include "kwxcChorus.h"

#include "kwxCrackers.h"
#include "kwxSampleGuard.h"
#include "kwxcFilterRecovery.h"
#include "kwxcGenfilterRun.h"

#include <algorithm>
#include <cmath>

namespace {

// Single-precision constants in both instantiations.
constexpr float kMixScale = 0.5f * 0.01f;  // percent to 0..0.5
constexpr float kFeedbackScale = 0.95f * 0.1f;
constexpr float kFeedbackLimit = 0.95f;    // beyond it the line's loop gain reaches 1 and it runs away
constexpr float kSpeedScale = 0.0045f;     // table steps per sample at 44100 Hz per unit of speed
constexpr float kDepthScale = 5.0f;        // samples of amplitude per unit of depth at 44100 Hz
constexpr float kReferenceRate = 44100.0f;
constexpr float kTenth = 0.1f;
constexpr float kHalfCycle = 256.0f * 0.5f; // table steps per unit of width fraction
// Longest line and largest read settings the working values take: a stored block can hold any float, and
// unbounded values would make the read position infinite before it is reduced into the line.
constexpr float kMinLineMs = 1.0f;
constexpr float kMaxLineMs = 2000.0f;
constexpr float kMaxDelayMs = 2000.0f;
constexpr float kMaxDepth = 1000.0f;
// The mix and colouring controls' ranges (percent, 0..10): beyond them the wet share drives the output far over
// full scale.
constexpr float kMaxMix = 100.0f;
constexpr float kMaxColoring = 10.0f;

// The sample path of the double-precision chorus runs in single precision.
template <class T>
inline T toSample(T v)
{
    return static_cast<T>(static_cast<float>(v));
}

} // namespace

template <class T, int N>
kwxcChorus<T, N>::kwxcChorus()
{
    m_lfoTable.fill(T(1), T(0));
}

template <class T, int N>
kwxcChorus<T, N>::~kwxcChorus()
{
    m_line.release();
}

template <class T, int N>
void kwxcChorus<T, N>::prepare(float fSampleRate, const ChorusParameters& p, int iChannelIndex)
{
    m_fSampleRate = fSampleRate;
    m_iPhaseFollowsWidth = iChannelIndex == 1 ? 1 : 0;
    m_fWidth = 0.0f;
    m_lfoPhase = 0;
    m_parameters = p;

    // The stored maximum delay sizes the line: held to [1, 2000] ms so a hostile block cannot ask for gigabytes.
    const float fLineMs = std::clamp(sanitizeNumber(m_parameters.maxDelayMs), kMinLineMs, kMaxLineMs);
    const double dLength = std::fabs(std::trunc(static_cast<double>(fLineMs) * fSampleRate / 1000.0));
    m_iLength = std::isfinite(dLength) ? static_cast<std::int32_t>(std::min(dLength, 1.0e8)) : 0;
    m_line.release();
    if (!m_line.grow(std::max(m_iLength, 4)))
        m_iLength = 0; // no memory: a pass-through
    m_iWriteIndex = 0;

    setDelay(sanitizeNumber(m_parameters.delayMs), fSampleRate);
    setMix(sanitizeNumber(m_parameters.mix));
    setFeedback(sanitizeNumber(m_parameters.feedback));
    setSpeed(sanitizeNumber(m_parameters.speed));
    setDepth(sanitizeNumber(m_parameters.depth));
    if (m_iPhaseFollowsWidth) {
        m_fWidth = sanitizeNumber(m_parameters.width) * kTenth;
        m_lfoPhase = T(m_fWidth) * T(kHalfCycle);
    }
    setColoring(sanitizeNumber(m_parameters.coloring));
    for (int i = 0; i < 3; ++i) {
        m_filters[i].m_sampleRate = static_cast<T>(fSampleRate);
        m_filters[i].setupFromParameters(m_parameters.filters[i]);
        kwxClearNonFiniteHistory(m_filters[i]); // a NaN that once reached a filter would stay for good
    }
}

template <class T, int N>
void kwxcChorus<T, N>::setDelay(float v, float fRate)
{
    // A negative delay is used as 0.
    m_fDelay = std::clamp(v, 0.0f, kMaxDelayMs) * fRate / 1000.0f;
}

template <class T, int N>
void kwxcChorus<T, N>::setMix(float v)
{
    m_fMix = kwxBoundStored(v, 0.0f, kMaxMix) * kMixScale;
}

template <class T, int N>
void kwxcChorus<T, N>::setFeedback(float v)
{
    m_fFeedback = std::clamp(v * kFeedbackScale, -kFeedbackLimit, kFeedbackLimit);
}

template <class T, int N>
void kwxcChorus<T, N>::setSpeed(float v)
{
    m_lfoIncrement = T(v) * T(kSpeedScale) * T(kReferenceRate) / T(m_fSampleRate);
}

template <class T, int N>
void kwxcChorus<T, N>::setDepth(float v)
{
    // A negative depth is used as 0.
    const T a = T(std::clamp(v, 0.0f, kMaxDepth)) * (T(m_fSampleRate) * T(kDepthScale) / T(kReferenceRate));
    m_lfoTable.fill(a, a);
}

template <class T, int N>
void kwxcChorus<T, N>::setWidth(float v)
{
    if (!m_iPhaseFollowsWidth)
        return;
    const float fWidth = v * kTenth;
    m_lfoPhase += (T(fWidth) - T(m_fWidth)) * T(kHalfCycle);
    m_fWidth = fWidth;
}

template <class T, int N>
void kwxcChorus<T, N>::setColoring(float v)
{
    m_fColoring = kwxBoundStored(v, 0.0f, kMaxColoring) * kTenth;
}

// The phase after this sample's step, brought fully into [0, 256): a width change can leave it anywhere.
template <class T, int N>
T kwxcChorus<T, N>::advanceLfo(T phase, T increment)
{
    phase += increment;
    if (phase >= T(kTableSize))
        phase -= T(kTableSize);
    if (!(phase >= T(0) && phase < T(kTableSize))) {
        phase = std::fmod(phase, T(kTableSize));
        if (phase < T(0))
            phase += T(kTableSize);
        if (!(phase >= T(0) && phase < T(kTableSize)))
            phase = 0; // not a number, or a negative remainder that rounded up to 256
    }
    return phase;
}

template <class T, int N>
T kwxcChorus<T, N>::readLfo(const T* table, T phase)
{
    const int k = static_cast<int>(phase);
    const T f = phase - T(k);
    return table[k] * (T(1) - f) + table[(k + 1) & (kTableSize - 1)] * f;
}

// The line read with linear interpolation; both indices are reduced fully into the line (the read position is
// finite: every working value that forms it is bounded).
template <class T, int N>
T kwxcChorus<T, N>::readLine(const T* line, std::int32_t iLength, T position)
{
    const T g = std::floor(position);
    const T q = position - g;
    const long long L = iLength;
    long long i0 = static_cast<long long>(g);
    if (i0 < 0)
        i0 += L; // the usual case: at most one line behind the write index
    if (i0 < 0 || i0 >= L) {
        i0 %= L;
        if (i0 < 0)
            i0 += L;
    }
    const long long i1 = i0 + 1 == L ? 0 : i0 + 1;
    return line[i0] * (T(1) - q) + line[i1] * q;
}

template <class T, int N>
void kwxcChorus<T, N>::process(T* pSamples, int iFrames)
{
    if (m_iLength <= 0)
        return;
    const T mix = T(m_fMix), dry = T(1) - T(m_fMix);
    const T coloring = T(m_fColoring), plain = T(1) - T(m_fColoring);
    const T feedback = T(m_fFeedback), delay = T(m_fDelay), increment = m_lfoIncrement;
    const std::int32_t L = m_iLength;
    const T* table = m_lfoTable.m_afTable;
    T* line = m_line.data();
    // The run state in locals for the block (the samples could alias it), stored back at the end.
    T phase = m_lfoPhase;
    std::int32_t w = m_iWriteIndex;
    kwxcGenfilterRun<T, N> f1(m_filters[0], 0), f2(m_filters[1], 0), f3(m_filters[2], 0);
    for (int i = 0; i < iFrames; ++i) {
        const T x = toSample(pSamples[i]);
        phase = advanceLfo(phase, increment);
        const T lfo = toSample(readLfo(table, phase));
        // The shortest read distance is one sample behind the newest stored sample.
        const T position = toSample(T(w) - T(1) - lfo - delay);
        const T d = toSample(kwxFlushDenormal(readLine(line, L, position)));
        // The value stored is flushed: a decaying echo otherwise stalls at a subnormal (0.95 x d rounds back
        // to d).
        line[w] = kwxFlushDenormal(x - feedback * d);
        if (++w >= L)
            w = 0;
        const T y = f3.step(toSample(f2.step(toSample(f1.step(d)))));
        const T wet = d * plain + y * coloring;
        pSamples[i] = kwxFlushDenormal(toSample(x * dry + wet * mix));
    }
    m_lfoPhase = phase;
    m_iWriteIndex = w;
    f1.store(m_filters[0], 0);
    f2.store(m_filters[1], 0);
    f3.store(m_filters[2], 0);
}

template class kwxcChorus<float, 0>;
template class kwxcChorus<double, 1>;
