// One tube gain stage, its block routines: the push-pull stage in passes, the single-tube branch in one loop,
// and the analysis dialogs' test pass. Audio thread, or the GUI thread for the test pass.
#include "kwxcTube3.h"

#include "kwxcGenfilterRun.h"
#include "kwxcTubeHalfPeriodLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The design values that the table reads of the block forms use and one channel's cathode voltage, in locals:
// the output buffer could alias the stage's members, so the stage's own steps reload them on every sample.
// The steps repeat lookupAtPosition, boundCathode and pushPullHalfPeriod term for term.
template <class T, int N>
struct kwxcTube3<T, N>::PassRun {
    PassRun(const kwxcTube3& s, int c)
        : xmin(s.m_lut.getXmin()), scale(s.m_lut.getScale()), slopeLow(s.m_lut.getSlopeLow()),
          slopeHigh(s.m_lut.getSlopeHigh()), limit(s.m_fGridMax - s.m_fGridMin), cathodeVoltage(s.m_fCathodeVoltage[c])
    {
        for (int t = 0; t < 2; ++t) {
            table[t] = s.m_lut.lookupTable(t);
            bias[t] = s.m_fGridBias[t][c];
        }
    }

    T position(T g) const { return (g - xmin) * scale; }
    T read(T a, int r) const
    {
        const T* t = table[r];
        if (!(a >= T(0)))
            return a * slopeLow + t[0];
        if (a >= T(kTableSize - 1))
            return (a - T(kTableSize - 1)) * slopeHigh + t[kTableSize - 1];
        const int i = static_cast<int>(a);
        const T f = a - T(i);
        return (T(1) - f) * t[i] + f * t[i + 1];
    }
    T bound(T v) const { return v > limit ? limit : (v < -limit ? -limit : v); }
    T halfPeriod(T push, T pull, T w) const
    {
        const T full = read(position(bias[0] + push), 0) - read(position(bias[0] + pull), 0);
        const T sagged = read(position(bias[1] + push), 1) - read(position(bias[1] + pull), 1);
        return w * full + (T(1) - w) * sagged;
    }

    const T* table[2];
    T xmin, scale, slopeLow, slopeHigh;
    T bias[2];
    T limit;
    T cathodeVoltage;
};

// A push-pull stage in passes (runPushPullBlock), its table reads in vector lanes in single precision; any other
// configuration the single-tube branch, which has a cathode loop and runs sample after sample.
template <class T, int N>
void kwxcTube3<T, N>::processPushPullBlock(const T* in, const T* secondIn, T* out, int n, T w, int c)
{
    if (m_iConfiguration != TUBE_PUSH_PULL) {
        runSingleTubeBlock(in, out, n, w, c);
        return;
    }
#if KWX_TABLE_LANES
    if constexpr (std::is_same_v<T, float>) {
        const kwxcTubeHalfPeriodLanes<kTableSize, Lut> lanes(m_lut, m_fGridBias[0][c], m_fGridBias[1][c]);
        runPushPullBlock(in, secondIn, out, n, c, [&](T push, T pull) { return lanes.halfPeriod(push, pull, w); });
        return;
    }
#endif
    const PassRun run(*this, c);
    runPushPullBlock(in, secondIn, out, n, c, [&](T push, T pull) { return run.halfPeriod(push, pull, w); });
}

// The push-pull branch over a block, with the half-period's table reads given. It runs in chunks of three
// passes: the input filters and the upsampling, then the table reads (no state, so the processor overlaps
// the samples), then the decimation and the output filters. Each pass keeps its few filters in registers.
template <class T, int N>
template <class HalfPeriod>
void kwxcTube3<T, N>::runPushPullBlock(const T* in, const T* secondIn, T* out, int n, int c, HalfPeriod halfPeriod)
{
    constexpr int kChunk = kBlockChunk;
    T push[2][kChunk], pull[2][kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int m = std::min(kChunk, n - start);
        upsamplePushPull(in + start, secondIn + start, push, pull, m, c);
        for (int i = 0; i < m; ++i) {
            push[0][i] = halfPeriod(push[0][i], pull[0][i]);
            push[1][i] = halfPeriod(push[1][i], pull[1][i]);
        }
        decimatePushPull(push, out + start, m, c);
    }
}

// Input character filters, midpoints and the one upsampling history (push midpoint, push, pull midpoint,
// pull) for m samples: half-period samples [0][i] and [1][i] of each side.
template <class T, int N>
void kwxcTube3<T, N>::upsamplePushPull(const T* in, const T* secondIn, T (*push)[kBlockChunk], T (*pull)[kBlockChunk], int m,
                                       int c)
{
    kwxcGenfilterRun<T, N> pushCharacter(m_inputCharacterFilter, c);
    kwxcGenfilterRun<T, N> pullCharacter(m_pullCharacterFilter, c);
    kwxcGenfilterRun<T, N> upsample(m_upsampleLowPass, c);
    T previousPush = m_fPreviousPushInput[c];
    T previousPull = m_fPreviousPullInput[c];
    for (int i = 0; i < m; ++i) {
        const T a = pushCharacter.step(in[i]);
        const T p = pullCharacter.step(secondIn[i]);
        const T midPush = (a + previousPush) * T(0.5);
        previousPush = a;
        const T midPull = (p + previousPull) * T(0.5);
        previousPull = p;
        push[0][i] = upsample.step(midPush);
        push[1][i] = upsample.step(a);
        pull[0][i] = upsample.step(midPull);
        pull[1][i] = upsample.step(p);
    }
    pushCharacter.store(m_inputCharacterFilter, c);
    pullCharacter.store(m_pullCharacterFilter, c);
    upsample.store(m_upsampleLowPass, c);
    m_fPreviousPushInput[c] = previousPush;
    m_fPreviousPullInput[c] = previousPull;
}

// The two half-period differences of each sample through the decimation and the output filters.
template <class T, int N>
void kwxcTube3<T, N>::decimatePushPull(const T (*halves)[kBlockChunk], T* out, int m, int c)
{
    kwxcGenfilterRun<T, N> downsample(m_downsampleLowPass, c);
    kwxcGenfilterFirstOrderRun<T, N> output(m_outputFilter, c);
    kwxcGenfilterRun<T, N> outputCharacter(m_outputCharacterFilter, c);
    bool referenceSet = m_bDcReferenceSet;
    T reference = m_fDcReference;
    for (int i = 0; i < m; ++i) {
        const T r1 = downsample.step(halves[0][i]);
        const T r2 = downsample.step(halves[1][i]);
        const T s = (r1 + r2) * T(0.5);
        if (!referenceSet) {
            reference = s;
            referenceSet = true;
        }
        out[i] = -outputCharacter.step(output.step(s - reference));
    }
    downsample.store(m_downsampleLowPass, c);
    output.store(m_outputFilter, c);
    outputCharacter.store(m_outputCharacterFilter, c);
    m_bDcReferenceSet = referenceSet;
    m_fDcReference = reference;
}

// The single-tube branch of processPushPull over a block.
template <class T, int N>
void kwxcTube3<T, N>::runSingleTubeBlock(const T* in, T* out, int n, T w, int c)
{
    runSingleTubeBlock(in, out, n, w, c, [](T y) { return y; });
}

template <class T, int N>
template <class Post>
void kwxcTube3<T, N>::runSingleTubeBlock(const T* in, T* out, int n, T w, int c, Post&& post)
{
    kwxcGenfilterRun<T, N> inputCharacter(m_inputCharacterFilter, c);
    kwxcGenfilterFirstOrderRun<T, N> shelf(m_cathodeShelf, c);
    kwxcGenfilterFirstOrderRun<T, N> miller(m_millerLowPass, c);
    kwxcGenfilterFirstOrderRun<T, N> cathodeLow(m_cathodeLowPass, c);
    kwxcGenfilterFirstOrderRun<T, N> cathodeHigh(m_cathodeHighPass, c);
    kwxcGenfilterFirstOrderRun<T, N> output(m_outputFilter, c);
    kwxcGenfilterRun<T, N> outputCharacter(m_outputCharacterFilter, c);
    PassRun run(*this, c);
    for (int i = 0; i < n; ++i) {
        const T v = miller.step(shelf.step(inputCharacter.step(in[i])));
        const T current = w * run.read(run.position(run.bias[0] + v - run.cathodeVoltage), 0) +
                          (T(1) - w) * run.read(run.position(run.bias[1] + v - run.cathodeVoltage), 1);
        run.cathodeVoltage = run.bound(cathodeHigh.step(cathodeLow.step(current)));
        out[i] = post(-outputCharacter.step(output.step(current)));
    }
    inputCharacter.store(m_inputCharacterFilter, c);
    shelf.store(m_cathodeShelf, c);
    miller.store(m_millerLowPass, c);
    cathodeLow.store(m_cathodeLowPass, c);
    cathodeHigh.store(m_cathodeHighPass, c);
    output.store(m_outputFilter, c);
    outputCharacter.store(m_outputCharacterFilter, c);
    m_fCathodeVoltage[c] = run.cathodeVoltage;
}

// ---------------------------------------------------------------------------------------------------------
// Test pass of the analysis dialogs

template <class T, int N>
void kwxcTube3<T, N>::processTestBlock(float* samples, int count)
    requires std::same_as<T, float>
{
    // A stage never designed has no rate; its high pass keeps the design it has.
    if (samples == nullptr && m_fSampleRate > T(0) && std::isfinite(m_fSampleRate))
        m_testHighPass.setupHP(m_fSampleRate, T(30), T(0.5f));
    T silence[kTestChunk];
    for (int start = 0; start < count; start += kTestChunk) {
        const int m = std::min(kTestChunk, count - start);
        T* x = samples != nullptr ? samples + start : silence;
        if (samples == nullptr)
            std::fill_n(silence, m, T(0));
        runTestChunk(x, m);
    }
}

// By the configuration of the record as given: the routines themselves follow the design, which may have
// repaired a configuration that does not fit the tube type. The block forms give what the per-sample routines
// give, bit for bit, in less time.
template <class T, int N>
void kwxcTube3<T, N>::runTestChunk(T* x, int m)
{
    switch (m_parameters.configuration) {
    case TUBE_PLATE_FOLLOWER:
        processBlock(x, x, m, T(1), 0);
        break;
    case TUBE_PUSH_PULL: {
        T pull[kTestChunk];
        for (int i = 0; i < m; ++i)
            pull[i] = -x[i];
        processPushPullBlock(x, pull, x, m, T(1), 0);
        break;
    }
    case TUBE_SINGLE_ENDED: {
        // In the stage's own loop, the high pass's recursion overlaps the next sample's table pass.
        kwxcGenfilterRun<T, N> highPass(m_testHighPass, 0);
        runSingleTubeBlock(x, x, m, T(1), 0, [&](T y) { return highPass.step(y); });
        highPass.store(m_testHighPass, 0);
        break;
    }
    default:
        break;
    }
}

template void kwxcTube3<float, 0>::processPushPullBlock(const float*, const float*, float*, int, float, int);
template void kwxcTube3<float, 0>::processTestBlock(float*, int);
template void kwxcTube3<double, 1>::processPushPullBlock(const double*, const double*, double*, int, double, int);
