// The engine's audio path: host entries with skip, fades and anti-denormal noise, the mix-down 4x resampling,
// and the block processing with gains, meters, silence gate, split routing and the output limiter.
#include "kwxcGenericNative.h"

#include "kwxcEngineLevels.h"
#include "kwxLog/kwxLog.h"
#include "kwxThreadId.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

constexpr std::uint32_t kNoCriticalThread = 0xCDCDCDCDu;
constexpr int kMaxOversampledFrames = std::numeric_limits<int>::max() / 4;

// Every sample of the covered channels times factor; answers the largest raw magnitude and, through
// bFinite, whether every sample was a number.
template <typename T>
T scaleAndMeasure(T* ch0, T* ch1, int channels, int frames, T factor, bool& bFinite)
{
    T peak = T(0);
    T poison = T(0); // stays 0 unless a sample is infinite or not a number
    for (int c = 0; c < channels; ++c) {
        T* x = c == 0 ? ch0 : ch1;
        for (int i = 0; i < frames; ++i) {
            const T a = std::fabs(x[i]);
            if (a > peak)
                peak = a;
            poison += x[i] * T(0);
            x[i] *= factor;
        }
    }
    bFinite = poison == T(0);
    return peak;
}

template <typename T>
void silence(T* ch0, T* ch1, int channels, int frames)
{
    std::memset(ch0, 0, sizeof(T) * static_cast<std::size_t>(frames));
    if (channels == 2)
        std::memset(ch1, 0, sizeof(T) * static_cast<std::size_t>(frames));
}

template <typename T>
void scale(T* ch0, T* ch1, int channels, int frames, T factor)
{
    for (int c = 0; c < channels; ++c) {
        T* x = c == 0 ? ch0 : ch1;
        for (int i = 0; i < frames; ++i)
            x[i] *= factor;
    }
}

// A meter value that is denormal (below the smallest normal single-precision magnitude in either engine),
// infinite or not a number.
template <typename T>
bool isBrokenMeter(T level)
{
    if (!std::isfinite(level))
        return true;
    return level != T(0) && std::fabs(level) < T(std::numeric_limits<float>::min());
}

} // namespace

// ================= host entries =================

template <typename T, int N>
bool kwxcGenericNative<T, N>::growWorkBuffers(int iFrames)
{
    // The mix-down engine needs four processing samples per host frame; room for them is made up front. A block
    // whose four-fold length does not fit the sample count is refused.
    if (isOversampling() && iFrames > kMaxOversampledFrames)
        return false;
    const int capacity = isOversampling() ? 4 * iFrames : iFrames;
    bool bGrown = true;
    for (kwxcAlignedBuffer<T>& buffer : m_workBuffers)
        bGrown = buffer.grow(capacity) && bGrown;
    return bGrown;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setMaxBlockSize(int iFrames)
{
    if (iFrames <= 0)
        return;
    m_iMaxBlockFrames.store(iFrames, std::memory_order_relaxed);
    wxCriticalSectionLocker lock(m_lock);
    sizeBuffersForMaxBlock();
}

template <typename T, int N>
void kwxcGenericNative<T, N>::sizeBuffersForMaxBlock()
{
    const int frames = m_iMaxBlockFrames.load(std::memory_order_relaxed);
    if (frames <= 0)
        return;
    // The split paths run at the processing rate: four samples per host frame in the mix-down engine.
    const int processing = isOversampling() && frames <= kMaxOversampledFrames ? 4 * frames : frames;
    if (!growWorkBuffers(frames) || !m_splitBuffersA.growTo(processing) || !m_splitBuffersB.growTo(processing))
        KWX_LOG(KWX_LOG_ERROR, "No memory for work buffers of %d frames", frames);
    m_bLongerBlockLogged = false;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::recordCriticalThread()
{
    if (m_iCriticalThreadId.load(std::memory_order_relaxed) != kNoCriticalThread)
        return;
    const std::uint32_t id = kwxGetCurrentThreadId();
    m_iCriticalThreadId.store(id, std::memory_order_relaxed);
    KWX_LOG(KWX_LOG_STATUS, "Our critical thread id is %d", static_cast<int>(id));
}

template <typename T, int N>
void kwxcGenericNative<T, N>::logChunkSize(int n)
{
    if (n == m_iChunkSize)
        return;
    m_iChunkSize = n;
    KWX_LOG(KWX_LOG_TEXTDUMP, "Chunk size is now %d samples", n);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::silenceSuspendedBlock()
{
    for (int c = 0; c < m_iChannels; ++c)
        m_workBuffers[c].clear();
    m_resumeGain.store(T(0), std::memory_order_relaxed);
    m_outputRamp.store(m_bNoDelayResume.load(std::memory_order_relaxed) ? T(0) : T(-1), std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::applyResumeFade(int n)
{
    T start = m_resumeGain.load(std::memory_order_relaxed);
    if (start == T(1))
        return;
    T gain = start;
    for (int i = 0; i < n && gain < T(1); ++i) {
        for (int c = 0; c < m_iChannels; ++c)
            m_workBuffers[c][i] *= gain;
        gain += T(0.001f);
        if (gain >= T(1))
            gain = T(1);
    }
    // A suspension armed meanwhile by another thread wins over this block's progress.
    m_resumeGain.compare_exchange_strong(start, gain, std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::applyRequestedFades(int n)
{
    const bool bOut = m_bFadeOutRequested.load(std::memory_order_relaxed);
    const bool bIn = m_bFadeInRequested.load(std::memory_order_relaxed);
    if (!bOut && !bIn)
        return;
    const T step = T(1) / T(n);
    for (int c = 0; c < m_iChannels; ++c) {
        T* x = m_workBuffers[c].data();
        if (bOut) {
            T g = T(1);
            for (int i = 0; i < n; ++i, g -= step)
                x[i] *= g;
        }
        if (bIn) {
            T g = T(0);
            for (int i = 0; i < n; ++i, g += step)
                x[i] *= g;
        }
    }
}

template <typename T, int N>
void kwxcGenericNative<T, N>::addDenormalNoise(int n)
{
    if (m_noiseTable.size() < n)
        fillNoiseTable(n);
    if (m_noiseTable.size() < n)
        return; // no memory for a longer table: this block goes without noise
    const T* noise = m_noiseTable.data();
    for (int c = 0; c < m_iChannels; ++c) {
        T* x = m_workBuffers[c].data();
        for (int i = 0; i < n; ++i)
            x[i] += noise[i];
    }
}

// A measurement raises the skip counter and then holds the lock for as long as it renders (seconds of audio);
// a block that checked the counter just before must not wait through that: it gives up and is silenced as a
// suspended block. Without a raised counter the holder is a short edit, and the block waits for it.
template <typename T, int N>
bool kwxcGenericNative<T, N>::runBlockLocked(int n)
{
    if (m_pBeforeBlockLock != nullptr)
        m_pBeforeBlockLock(m_pBeforeBlockLockContext);
    if (!m_lock.TryEnter()) {
        if (m_iSkipCounter.load(std::memory_order_relaxed) >= 1)
            return false;
        m_lock.Enter();
    }
    processBlock(n);
    m_lock.Leave();
    return true;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::applyOutputRamp(int n)
{
    T start = m_outputRamp.load(std::memory_order_relaxed);
    if (start == T(1))
        return;
    const T step = m_bFastResume.load(std::memory_order_relaxed) ? T(0.05f) : T(0.0001f);
    T ramp = start;
    bool bFinished = false;
    for (int i = 0; i < n && ramp < T(1); ++i) {
        const T g = ramp > T(0) ? ramp : T(0);
        for (int c = 0; c < m_iChannels; ++c)
            m_workBuffers[c][i] *= g;
        ramp += step;
        if (ramp >= T(1)) {
            ramp = T(1);
            bFinished = true;
        }
    }
    if (m_outputRamp.compare_exchange_strong(start, ramp, std::memory_order_relaxed) && bFinished) {
        m_bFastResume.store(false, std::memory_order_relaxed);
        m_bNoDelayResume.store(false, std::memory_order_relaxed);
    }
}

// The block of an engine that is not suspended: fades, the chain under the lock, fades again. False when it
// gave up the lock to a measurement (see runBlockLocked).
template <typename T, int N>
bool kwxcGenericNative<T, N>::runUnsuspendedBlock(int n)
{
    applyResumeFade(n);
    applyRequestedFades(n);
    addDenormalNoise(n);
    if (!runBlockLocked(n))
        return false;
    const bool bOut = m_bFadeOutRequested.load(std::memory_order_relaxed);
    const bool bIn = m_bFadeInRequested.load(std::memory_order_relaxed);
    applyRequestedFades(n);
    if (bOut)
        m_bFadeOutRequested.store(false, std::memory_order_relaxed);
    if (bIn)
        m_bFadeInRequested.store(false, std::memory_order_relaxed);
    applyOutputRamp(n);
    return true;
}

// Everything between the input copy and the output copy.
template <typename T, int N>
void kwxcGenericNative<T, N>::processWorkBuffers(int iFrames)
{
    const int n = isOversampling() ? upsample4x(iFrames) : iFrames;
    recordCriticalThread();
    logChunkSize(n);
    if (m_iSkipCounter.load(std::memory_order_relaxed) >= 1 || !runUnsuspendedBlock(n))
        silenceSuspendedBlock();
    if (isOversampling())
        downsample4x(iFrames);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::process(float** ppInputs, float** ppOutputs, int iFrames)
{
    if (iFrames <= 0 || ppInputs == nullptr || ppOutputs == nullptr)
        return;
    int channels = 0;
    for (int c = 0; c < 2; ++c)
        if (ppInputs[c] != nullptr)
            channels = c + 1;
    const int announced = m_iMaxBlockFrames.load(std::memory_order_relaxed);
    if (announced > 0 && iFrames > announced && !m_bLongerBlockLogged) {
        m_bLongerBlockLogged = true;
        KWX_LOG(KWX_LOG_WARNING, "A block of %d frames is longer than the announced %d: the buffers grow", iFrames,
                announced);
    }
    if (!growWorkBuffers(iFrames)) {
        for (int c = 0; c < channels; ++c)
            std::memset(ppOutputs[c], 0, sizeof(float) * static_cast<std::size_t>(iFrames));
        return;
    }
    m_iChannels = channels;
    for (int c = 0; c < channels; ++c) {
        const float* in = ppInputs[c];
        T* w = m_workBuffers[c].data();
        if (in == nullptr) {
            // A null first input beside a second one is a silent channel, not the last block again.
            std::fill(w, w + iFrames, T(0));
            continue;
        }
        for (int i = 0; i < iFrames; ++i)
            w[i] = T(in[i]);
    }
    processWorkBuffers(iFrames);
    for (int c = 0; c < channels; ++c) {
        const T* w = m_workBuffers[c].data();
        float* out = ppOutputs[c];
        for (int i = 0; i < iFrames; ++i)
            out[i] = static_cast<float>(w[i]);
    }
}

template <typename T, int N>
void kwxcGenericNative<T, N>::processInterleaved(float* pSamples, int iFrames, int iChannels)
{
    if (iFrames <= 0 || iChannels <= 0 || pSamples == nullptr)
        return;
    // The engine has two work buffers: further channels pass through untouched.
    const int channels = std::min(iChannels, 2);
    if (!growWorkBuffers(iFrames)) {
        // No room for this block: silence, as the planar entry gives, rather than the unprocessed input.
        for (int i = 0; i < iFrames; ++i)
            for (int c = 0; c < channels; ++c)
                pSamples[static_cast<std::size_t>(i) * iChannels + c] = 0.0f;
        return;
    }
    m_iChannels = channels;
    for (int c = 0; c < channels; ++c) {
        T* w = m_workBuffers[c].data();
        for (int i = 0; i < iFrames; ++i)
            w[i] = T(pSamples[static_cast<std::size_t>(i) * iChannels + c]);
    }
    processWorkBuffers(iFrames);
    for (int c = 0; c < channels; ++c) {
        const T* w = m_workBuffers[c].data();
        for (int i = 0; i < iFrames; ++i)
            pSamples[static_cast<std::size_t>(i) * iChannels + c] = static_cast<float>(w[i]);
    }
}

template <typename T, int N>
void kwxcGenericNative<T, N>::doSkipProcessing(bool bFast, bool bNoDelay)
{
    if (bFast)
        m_bFastResume.store(true, std::memory_order_relaxed);
    if (bNoDelay)
        m_bNoDelayResume.store(true, std::memory_order_relaxed);
    const int count = m_iSkipCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    m_resumeGain.store(T(0), std::memory_order_relaxed);
    m_outputRamp.store(m_bNoDelayResume.load(std::memory_order_relaxed) ? T(0) : T(-1), std::memory_order_relaxed);
    KWX_LOG(KWX_LOG_VERBOSE, "doSkipProcessing = %d", count);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::dontSkipProcessing()
{
    int count = m_iSkipCounter.load(std::memory_order_relaxed);
    do {
        if (count <= 0) {
            // An unmatched resume would disarm the next suspension.
            KWX_LOG(KWX_LOG_BUG, "dontSkipProcessing without doSkipProcessing; the counter stays at %d", count);
            return;
        }
    } while (!m_iSkipCounter.compare_exchange_weak(count, count - 1, std::memory_order_relaxed));
    KWX_LOG(KWX_LOG_VERBOSE, "dontSkipProcessing = %d", count - 1);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::requestFade(bool bFadeIn)
{
    if (bFadeIn)
        m_bFadeInRequested.store(true, std::memory_order_relaxed);
    else
        m_bFadeOutRequested.store(true, std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::OnStartStream()
{
    KWX_TRACE_SCOPE(N == 1 ? "kwxcGenericNative<double, 1>::OnStartStream" : "kwxcGenericNative<float, 0>::OnStartStream");
    m_iCriticalThreadId.store(kNoCriticalThread, std::memory_order_relaxed);
    wxCriticalSectionLocker lock(m_lock);
    sizeBuffersForMaxBlock();
}

template <typename T, int N>
void kwxcGenericNative<T, N>::OnStopStream()
{
    KWX_TRACE_SCOPE(N == 1 ? "kwxcGenericNative<double, 1>::OnStopStream" : "kwxcGenericNative<float, 0>::OnStopStream");
    m_iCriticalThreadId.store(kNoCriticalThread, std::memory_order_relaxed);
}

// ================= mix-down 4x resampling =================

template <typename T, int N>
int kwxcGenericNative<T, N>::upsample4x(int iFrames)
{
    if (iFrames <= 0 || iFrames > kMaxOversampledFrames)
        return 0;
    const int n = 4 * iFrames;
    if constexpr (std::is_same_v<T, double>) {
        bool bReady[2] = {false, false};
        for (int c = 0; c < m_iChannels; ++c) {
            kwxcAlignedBuffer<T>& buffer = m_workBuffers[c];
            if (buffer.size() < n && !buffer.grow(n))
                continue;
            kwxcInterpolate4x(buffer.data(), iFrames, m_upsamplePrevious[c]);
            bReady[c] = true;
        }
        if (m_iChannels == 2 && bReady[0] && bReady[1]) {
            m_upsampleFilter.filterBlockPair(m_workBuffers[0].data(), m_workBuffers[1].data(), n);
        } else {
            for (int c = 0; c < m_iChannels; ++c)
                if (bReady[c])
                    m_upsampleFilter.filterBlock(c, m_workBuffers[c].data(), n);
        }
    }
    return n;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::downsample4x(int iFrames)
{
    if (iFrames <= 0 || iFrames > kMaxOversampledFrames)
        return 0;
    if constexpr (std::is_same_v<T, double>) {
        bool bReady[2] = {false, false};
        for (int c = 0; c < m_iChannels; ++c)
            bReady[c] = m_workBuffers[c].data() != nullptr && m_workBuffers[c].size() >= 4 * iFrames;
        if (m_iChannels == 2 && bReady[0] && bReady[1]) {
            m_downsampleFilter.filterBlockPair(m_workBuffers[0].data(), m_workBuffers[1].data(), 4 * iFrames);
        } else {
            for (int c = 0; c < m_iChannels; ++c)
                if (bReady[c])
                    m_downsampleFilter.filterBlock(c, m_workBuffers[c].data(), 4 * iFrames);
        }
        for (int c = 0; c < m_iChannels; ++c)
            if (bReady[c])
                kwxcDecimate4x(m_workBuffers[c].data(), iFrames);
    }
    return iFrames;
}

// ================= block processing =================

template <typename T, int N>
void kwxcGenericNative<T, N>::stepInputAutoLevel(int iFrames)
{
    stepAutoLevel(m_bInputAutoLevel, m_inputPeak, m_inputGainDb, m_inputGainLinear, iFrames);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::stepOutputAutoLevel(int iFrames)
{
    stepAutoLevel(m_bOutputAutoLevel, m_outputPeak, m_outputGainDb, m_outputGainLinear, iFrames);
}

// One auto-level step on the work buffers: the peak hold follows the block's peak and the gain moves
// towards the target level.
template <typename T, int N>
void kwxcGenericNative<T, N>::stepAutoLevel(const std::atomic<bool>& bOn, std::atomic<T>& peakHold, T& gainDb,
                                            T& gainLinear, int iFrames)
{
    if (!bOn.load(std::memory_order_relaxed))
        return;
    const T raw = kwxcLevels::blockPeak(m_workBuffers[0].data(), m_workBuffers[1].data(), m_iChannels, iFrames);
    // An infinite sample would hold the gain at minus infinity dB for good, even after a peak reset.
    T peak = peakHold.load(std::memory_order_relaxed);
    if (std::isfinite(raw) && raw > peak)
        peak = raw;
    peakHold.store(peak, std::memory_order_relaxed);
    T g;
    if (!kwxcLevels::autoLevelStep(peak, gainDb, g))
        return;
    {
        wxCriticalSectionLocker lock(m_lock);
        gainDb = g;
        gainLinear = kwxcLevels::factorFromDb(g);
    }
    // The audio thread calls no editor: the chain header's meter tick takes the flag and reflects the knobs.
    m_bGainChanged.store(true, std::memory_order_release);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::resetMetersAfterRefusedBlock()
{
    m_inputLevel.store(T(0), std::memory_order_relaxed);
    m_inputLevelAfterGain.store(T(0), std::memory_order_relaxed);
    m_outputLevel.store(T(0), std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::enterSplit(kwxcBufferSet<T>& split, int iFrames)
{
    split.iChannels = m_mainBuffers.iChannels;
    for (int c = 0; c < 2; ++c)
        if (m_mainBuffers.channel[c].size() > 0)
            std::memcpy(split.channel[c].data(), m_mainBuffers.channel[c].data(),
                        sizeof(T) * static_cast<std::size_t>(iFrames));
}

template <typename T, int N>
void kwxcGenericNative<T, N>::processModule(Vo_miscCoreAccess* pModule, kwxcBufferSet<T>& set, int iFrames)
{
    int mode = pModule->getChannelMode();
    if (m_bForceMono || m_iChannels == 1)
        mode = KWX_CHANNEL_MODE_MONO;
    if (mode == KWX_CHANNEL_MODE_MONO && set.iChannels == 2)
        set.foldToMono(iFrames);
    else if (mode == KWX_CHANNEL_MODE_STEREO && set.iChannels == 1)
        set.widenToStereo(iFrames);
    pModule->applyFadeIn(set.channel, iFrames, mode, true);
    pModule->OnProcess(set.channel, iFrames, mode);
    pModule->applyFadeIn(set.channel, iFrames, mode, false);
    set.iChannels = mode;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::mergeSplitSets(Vo_miscCoreAccess* pModule, int iFrames, bool* pbEntered)
{
    int mode = KWX_CHANNEL_MODE_STEREO;
    kwxcBufferSet<T>* splits[2] = {&m_splitBuffersA, &m_splitBuffersB};
    for (int s = 0; s < 2; ++s) {
        kwxcBufferSet<T>* pSplit = splits[s];
        // A set that no head filled in this block holds an earlier block: it is merged as silence, so no
        // chain order can feed a block's output back into the next one.
        if (!pbEntered[s]) {
            pSplit->channel[0].clear();
            pSplit->channel[1].clear();
            pSplit->iChannels = m_mainBuffers.iChannels;
        }
        pbEntered[s] = false;
        if (m_bForceMono || m_iChannels == 1) {
            if (pSplit->iChannels == 2)
                pSplit->foldToMono(iFrames);
            mode = KWX_CHANNEL_MODE_MONO;
        } else if (pSplit->iChannels == 1) {
            pSplit->widenToStereo(iFrames);
        }
        pSplit->iChannels = 2;
    }
    pModule->OnMerge(m_splitBuffersA.channel, m_splitBuffersB.channel, m_mainBuffers.channel, iFrames, mode);
    m_mainBuffers.iChannels = mode;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::runChain(int iFrames)
{
    kwxcBufferSet<T>* pCurrent = &m_mainBuffers;
    bool bEntered[2] = {false, false};
    // A split set that could not be given room for this block leaves its splitter without effect.
    const bool bSplitsReady = m_splitBuffersA.iFrames >= iFrames && m_splitBuffersB.iFrames >= iFrames;
    for (Vo_miscCoreAccess* pModule : m_chain) {
        if (!pModule->isActive())
            continue;
        const int type = pModule->getModuleType();
        if (type == KWX_MODULE_TYPE_CHAIN_A && bSplitsReady) {
            enterSplit(m_splitBuffersA, iFrames);
            bEntered[0] = true;
            pCurrent = &m_splitBuffersA;
            processModule(pModule, *pCurrent, iFrames);
        } else if (type == KWX_MODULE_TYPE_CHAIN_B && bSplitsReady) {
            enterSplit(m_splitBuffersB, iFrames);
            bEntered[1] = true;
            pCurrent = &m_splitBuffersB;
            processModule(pModule, *pCurrent, iFrames);
        } else if (type == KWX_MODULE_TYPE_MERGE && bSplitsReady) {
            pCurrent = &m_mainBuffers;
            mergeSplitSets(pModule, iFrames, bEntered);
        } else if (type == KWX_MODULE_TYPE_ORDINARY) {
            processModule(pModule, *pCurrent, iFrames);
        }
    }
    // The output is always the main set: widen it when its last module left one channel.
    if (m_mainBuffers.iChannels == 1 && m_iChannels == 2)
        m_mainBuffers.widenToStereo(iFrames);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::processBlock(int iFrames)
{
    const int n = m_iChannels;
    if (iFrames <= 0 || n < 1)
        return;
    wxCriticalSectionLocker lock(m_lock);
    if (iFrames != m_iMeterDecayFrames) {
        m_iMeterDecayFrames = iFrames;
        m_meterDecay = kwxcLevels::meterDecay<T>(iFrames);
    }
    T* ch0 = m_workBuffers[0].data();
    T* ch1 = m_workBuffers[1].data();
    stepInputAutoLevel(iFrames);
    bool bFinite = true;
    const T p = scaleAndMeasure(ch0, ch1, n, iFrames, m_inputGainLinear, bFinite);
    if (p > T(kwxcLevels::kRawPeakLimit) || !bFinite) {
        // Refused: the block leaves as silence, and the meters start again from zero.
        silence(ch0, ch1, n, iFrames);
        resetMetersAfterRefusedBlock();
        return;
    }
    m_inputLevel.store(T(0.1f) * p + T(0.9f) * m_inputLevel.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_inputLevelAfterGain.store(T(0.1f) * (p * m_inputGainLinear) +
                                    T(0.9f) * m_inputLevelAfterGain.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
    if (isBrokenMeter(m_outputLevel.load(std::memory_order_relaxed)))
        m_outputLevel.store(T(0), std::memory_order_relaxed);
    if (p * m_inputGainLinear < m_silenceThreshold && m_outputLevel.load(std::memory_order_relaxed) < m_silenceThreshold) {
        // The modules' start-up fades follow time, not the blocks they processed: a first note after silence
        // keeps its attack.
        for (Vo_miscCoreAccess* pModule : m_chain) {
            pModule->applyFadeIn(static_cast<kwxcAlignedBuffer<T>*>(nullptr), iFrames, 0, true);
            pModule->applyFadeIn(static_cast<kwxcAlignedBuffer<T>*>(nullptr), iFrames, 0, false);
        }
        return;
    }

    m_mainBuffers.iFrames = iFrames;
    m_mainBuffers.iChannels = n;
    m_mainBuffers.channel[0].attach(ch0, iFrames);
    m_mainBuffers.channel[1].attach(ch1, iFrames);
    m_splitBuffersA.growTo(iFrames);
    m_splitBuffersB.growTo(iFrames);
    if (m_bForceMono && m_mainBuffers.iChannels == 2)
        m_mainBuffers.foldToMono(iFrames);
    runChain(iFrames);
    m_mainBuffers.channel[0].release();
    m_mainBuffers.channel[1].release();

    stepOutputAutoLevel(iFrames);
    scale(ch0, ch1, n, iFrames, m_outputGainLinear);
    const T q = kwxcLevels::blockPeak(ch0, ch1, n, iFrames);
    m_outputLevel.store(T(0.1f) * q + T(0.9f) * m_outputLevel.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (!m_bOutputLimiter.load(std::memory_order_relaxed)) {
        m_limitLampLevel.store(T(0), std::memory_order_relaxed);
        m_limiterGain = T(1);
        return;
    }
    T lamp = m_limitLampLevel.load(std::memory_order_relaxed);
    kwxcLevels::limitOutput(ch0, ch1, n, iFrames, q, m_meterDecay, lamp, m_limiterGain);
    m_limitLampLevel.store(lamp, std::memory_order_relaxed);
}

template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
