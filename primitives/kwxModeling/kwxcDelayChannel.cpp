// A short modulated delay voice for two audio channels.
#include "kwxcDelayChannel.h"

#include "kwxCrackers.h"
#include "kwxLog/kwxLog.h"
#include "kwxcFilterRecovery.h"
#include "kwxcTubeParameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kTubeTriodeA = 1;          // "12AX7 / ECC83 Triode (A)"
constexpr float kTubeClipLimit = 10.0f;
constexpr float kDepthScale = 0.03f;
constexpr float kFilterShare = 0.375f;   // the two low passes, as a share of the rate
constexpr float kFilterQ = 0.7f;
constexpr float kSmoothHz = 1000.0f;
constexpr float kSmoothShare = 0.49f;
constexpr float kSmoothQ = 0.5f;
constexpr float kCharacterDecay = 0.98f; // per table entry

} // namespace

template <typename T, int N>
kwxcDelayChannel<T, N>::kwxcDelayChannel()
{
    m_aBuffer[0].attach(nullptr, 0);
    m_aBuffer[1].attach(nullptr, 0);
}

template <typename T, int N>
void kwxcDelayChannel<T, N>::setup(T sampleRate, const DelayChannelParameters* pSettings)
{
    const DelayChannelParameters settings = pSettings ? *pSettings : DelayChannelParameters{};
    m_fSampleRate = sampleRate;
    m_bPrepared = false;
    const T length = std::floor(sampleRate / T(40));
    m_iLength = length >= T(1) && length < T(1 << 24) ? static_cast<std::int32_t>(length) : 0;
    for (kwxcAlignedBuffer<T>& b : m_aBuffer) {
        b.release();
        if (m_iLength > 0 && !b.grow(m_iLength)) {
            KWX_LOG(KWX_LOG_ERROR, "No memory for a modulated delay of %d samples: it passes the signal through.",
                    m_iLength);
            m_aBuffer[0].release();
            m_aBuffer[1].release();
            m_iLength = 0;
            break;
        }
    }
    m_aiWritePos[0] = m_aiWritePos[1] = 0;
    m_afLfoPhase[0] = m_afLfoPhase[1] = 0;
    m_afLfoCarry[0] = m_afLfoCarry[1] = 0;
    m_fRate = static_cast<T>(sanitizeNumber(settings.rateHz));
    m_fLfoStep = m_iLength > 0 ? m_fRate * T(kTableSize) / sampleRate : T(0);
    m_fDepth = static_cast<T>(sanitizeNumber(settings.depth)) * T(kDepthScale);
    m_bCharacter = settings.characterSwitch == KWX_DELAY_CHARACTER_ON;
    buildModulationTable();
    computeModAmount();
    m_preFilter.setupLP(sampleRate, T(kFilterShare) * sampleRate, T(kFilterQ));
    m_postFilter.setupLP(sampleRate, T(kFilterShare) * sampleRate, T(kFilterQ));
    m_delayDiff.setup(T(44100), T(220), T(8000));
    m_smoothFilter.setupLP(sampleRate, std::min(T(kSmoothHz), T(kSmoothShare) * sampleRate), T(kSmoothQ));
    m_fPhaseOffset = 0;
    m_iChannelStamp = 0;
    // The histories carry over, but not a NaN or infinity that once reached them: it would stay for good.
    for (kwxcGenfilter<T, N>* f : {&m_preFilter, &m_postFilter, &m_smoothFilter})
        kwxClearNonFiniteHistory(*f);
    // The tube stage sounds only in character mode, and the mode changes only here: it is designed when used.
    if (m_bCharacter) {
        setupTube(sampleRate);
        m_smoothFilter.reset(); // its history starts with the mode
    }
    m_bPrepared = m_iLength > 0;
}

template <typename T, int N>
void kwxcDelayChannel<T, N>::setupTube(T sampleRate)
{
    TubeParameters record;
    loadTubeTypeDefaults(kTubeTriodeA, &record);
    record.clipLimit = kTubeClipLimit;
    record.unityGain = KWX_PRESET_TRUE;
    m_tube.setParameters(static_cast<float>(sampleRate), &record);
}

// The amount of the sweep, 2 depth / (rate / 2 + 1), doubled in character mode, within [0, 1]; a negative
// stored depth gives no sweep, so every read stays inside the buffer.
template <typename T, int N>
void kwxcDelayChannel<T, N>::computeModAmount()
{
    T amount = T(2) * m_fDepth / (T(0.5f) * m_fRate + T(1));
    if (m_bCharacter)
        amount = amount * T(2);
    if (!(amount > T(0)))
        amount = 0;
    m_fModAmount = std::min(amount, T(1));
}

template <typename T, int N>
void kwxcDelayChannel<T, N>::setModulationDepth(T value)
{
    m_fDepth = static_cast<T>(sanitizeNumber(static_cast<float>(value))) * T(kDepthScale);
    computeModAmount();
}

// The sine wave, its values held at single precision in both instantiations; or the character wave.
template <typename T, int N>
void kwxcDelayChannel<T, N>::buildModulationTable()
{
    if (m_bCharacter) {
        fillCharacterTable();
        return;
    }
    m_lfoTable.fill(1, 0);
    for (T& v : m_lfoTable.m_afTable)
        v = static_cast<T>(static_cast<float>(v));
}

// Half a sine period under a decay of 0.98 per entry, summed, its linear trend removed, scaled to a peak of 1:
// it starts at 0, dips to -1 and returns close to 0.
template <typename T, int N>
void kwxcDelayChannel<T, N>::fillCharacterTable()
{
    T* t = m_lfoTable.m_afTable;
    const T step = static_cast<T>(static_cast<float>(2.0 * std::numbers::pi / 512.0));
    T angle = 0;
    T decay = 1;
    T sum = 0;
    for (int k = 0; k < kTableSize; ++k) {
        sum += -decay * std::sin(angle);
        t[k] = sum;
        angle += step;
        decay *= T(kCharacterDecay);
    }
    const T total = t[kTableSize - 1];
    T largest = 0;
    for (int k = 0; k < kTableSize; ++k) {
        t[k] = t[k] - T(k) * total / T(kTableSize);
        largest = std::max(largest, std::fabs(t[k]));
    }
    if (largest > T(0))
        for (int k = 0; k < kTableSize; ++k)
            t[k] = t[k] / largest;
}

template <typename T, int N>
void kwxcDelayChannel<T, N>::restart(std::int32_t channelCount, T phaseOffset)
{
    if (channelCount == m_iChannelStamp)
        return;
    m_fPhaseOffset = std::clamp(phaseOffset, T(0), T(1));
    if (!(m_fPhaseOffset == m_fPhaseOffset))
        m_fPhaseOffset = 0;
    m_iChannelStamp = channelCount;
    m_afLfoPhase[0] = 0;
    m_afLfoPhase[1] = T(0.5f * kTableSize) * m_fPhaseOffset;
    m_afLfoCarry[0] = m_afLfoCarry[1] = 0;
    m_aiWritePos[0] = m_aiWritePos[1] = 0;
    m_aBuffer[0].clear();
    m_aBuffer[1].clear();
    buildModulationTable();
}

template class kwxcDelayChannel<float, 0>;
template class kwxcDelayChannel<double, 1>;
