// One tube gain stage, its block routines: the base-rate and oversampled routines with their state in locals, the
// push-pull stage in passes, the single-tube branch in one loop, and the analysis dialogs' test pass. Audio
// thread, or the GUI thread for the test pass.
#include "kwxcTube3.h"

#include "kwxcGenfilterRun.h"
#include "kwxcTubeClones.h"
#include "kwxcTubeHalfPeriodLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The design values that the table reads of the block forms use and one channel's cathode voltage, in locals:
// the output buffer could alias the stage's members, so the stage's own steps reload them on every sample.
// The steps read the tables through the tables' own read and repeat boundCathode and pushPullHalfPeriod term
// for term.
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
    T read(T a, int r) const { return Lut::readAtPosition(table[r], a, slopeLow, slopeHigh); }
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

// The base-rate routine's filters, table values and run state of one channel in locals, for a block: the output
// buffer could alias the stage's members, which would make every step reload them. The steps repeat those of
// sampleBaseRate and sampleOversampled term for term, so the block forms give the per-sample values bit for bit.
template <class T, int N>
struct kwxcTube3<T, N>::PlateRun {
    PlateRun(const kwxcTube3& s, int c, const Filter& feedbackFilter, const Filter& cathodeLowFilter,
             const Filter& cathodeHighFilter)
        : pass(s, c), inputCharacter(s.m_inputCharacterFilter, c), shelf(s.m_cathodeShelf, c),
          miller(s.m_millerLowPass, c), feedback(feedbackFilter, c), cathodeLow(cathodeLowFilter, c),
          cathodeHigh(cathodeHighFilter, c), output(s.m_outputFilter, c), outputCharacter(s.m_outputCharacterFilter, c),
          gridCurrentFactor(s.m_fGridCurrentFactor), inverseStageGain(s.m_fInverseStageGain),
          reference(s.m_fDcReference), referenceSet(s.m_bDcReferenceSet)
    {
        for (int t = 0; t < 2; ++t) {
            clip[t] = s.m_fClipGridVoltage[t];
            slope[t] = s.m_fLinearSlope[t];
            offset[t] = s.m_fLinearOffset[t];
        }
    }

    // Input character, cathode bypass shelf and Miller low pass.
    T grid(T x) { return miller.step(shelf.step(inputCharacter.step(x))); }

    // singleTubePass and the cathode chain behind it: the plate current less the output reference.
    template <bool kFullSupply>
    T plate(T v, T w)
    {
        const T p0 = pass.position(pass.bias[0] + v - pass.cathodeVoltage);
        const T loss0 = v > clip[0] ? (v - clip[0]) * gridCurrentFactor : T(0);
        T current, linear;
        if constexpr (kFullSupply) {
            current = pass.read(p0, 0) - loss0;
            linear = slope[0] * p0 + offset[0];
        } else {
            const T p1 = pass.position(pass.bias[1] + v - pass.cathodeVoltage);
            const T loss1 = v > clip[1] ? (v - clip[1]) * gridCurrentFactor : T(0);
            current = w * (pass.read(p0, 0) - loss0) + (T(1) - w) * (pass.read(p1, 1) - loss1);
            linear = w * (slope[0] * p0 + offset[0]) + (T(1) - w) * (slope[1] * p1 + offset[1]);
        }
        const T biasShift = feedback.step((current - linear) * inverseStageGain);
        if (!referenceSet) {
            reference = current;
            referenceSet = true;
        }
        const T fromRest = current - reference;
        const T cathode = cathodeHigh.step(cathodeLow.step(fromRest));
        pass.cathodeVoltage = pass.bound(kwxFlushDenormal(cathode - biasShift));
        return fromRest;
    }

    // One sample of the base-rate routine: the inverted stage signal.
    template <bool kFullSupply>
    T baseRate(T x, T w)
    {
        const T fromRest = plate<kFullSupply>(grid(kwxFlushDenormal(x)), w);
        return -outputCharacter.step(output.step(fromRest));
    }

    void store(kwxcTube3& s, int c, Filter& feedbackFilter, Filter& cathodeLowFilter, Filter& cathodeHighFilter) const
    {
        inputCharacter.store(s.m_inputCharacterFilter, c);
        shelf.store(s.m_cathodeShelf, c);
        miller.store(s.m_millerLowPass, c);
        feedback.store(feedbackFilter, c);
        cathodeLow.store(cathodeLowFilter, c);
        cathodeHigh.store(cathodeHighFilter, c);
        output.store(s.m_outputFilter, c);
        outputCharacter.store(s.m_outputCharacterFilter, c);
        s.m_fCathodeVoltage[c] = pass.cathodeVoltage;
        s.m_fDcReference = reference;
        s.m_bDcReferenceSet = referenceSet;
    }

    PassRun pass;
    kwxcGenfilterRun<T, N> inputCharacter;
    kwxcGenfilterFirstOrderRun<T, N> shelf, miller, feedback, cathodeLow, cathodeHigh, output;
    kwxcGenfilterRun<T, N> outputCharacter;
    T clip[2], slope[2], offset[2];
    const T gridCurrentFactor, inverseStageGain;
    T reference;
    bool referenceSet;
};

// The oversampled routine's: the base-rate values with the twice-rate cathode filters, the upsampling and
// decimation low passes and the previous grid sample.
template <class T, int N>
struct kwxcTube3<T, N>::OversampledRun : PlateRun {
    explicit OversampledRun(const kwxcTube3& s, int c)
        : PlateRun(s, c, s.m_feedbackLowPass2x, s.m_cathodeLowPass2x, s.m_cathodeHighPass2x),
          upsample(s.m_upsampleLowPass, c), downsample(s.m_downsampleLowPass, c), previous(s.m_fPreviousInput[c])
    {
    }

    template <bool kFullSupply>
    T step(T x, T w)
    {
        if constexpr (std::is_same_v<T, float>)
            x = kwxFlushDenormal(x);
        const T v = this->grid(x);
        const T mid = (v + previous) * T(0.5);
        previous = v;
        const T h0 = upsample.step(mid);
        const T h1 = upsample.step(v);
        const T o0 = -this->template plate<kFullSupply>(h0, w);
        const T o1 = -this->template plate<kFullSupply>(h1, w);
        const T r1 = downsample.step(o0);
        const T r2 = downsample.step(o1);
        const T s = (r1 + r2) * T(0.5);
        return this->outputCharacter.step(this->output.step(s));
    }

    void store(kwxcTube3& s, int c) const
    {
        PlateRun::store(s, c, s.m_feedbackLowPass2x, s.m_cathodeLowPass2x, s.m_cathodeHighPass2x);
        upsample.store(s.m_upsampleLowPass, c);
        downsample.store(s.m_downsampleLowPass, c);
        s.m_fPreviousInput[c] = previous;
    }

    kwxcGenfilterRun<T, N> upsample, downsample;
    T previous;
};

template <class T, int N>
template <bool kFullSupply>
[[gnu::always_inline]] inline void kwxcTube3<T, N>::runBaseRate(const T* in, T* out, int n, T w, int c)
{
    PlateRun run(*this, c, m_feedbackLowPass, m_cathodeLowPass, m_cathodeHighPass);
    for (int i = 0; i < n; ++i)
        out[i] = run.template baseRate<kFullSupply>(in[i], w);
    run.store(*this, c, m_feedbackLowPass, m_cathodeLowPass, m_cathodeHighPass);
}

template <class T, int N>
template <bool kFullSupply>
[[gnu::always_inline]] inline void kwxcTube3<T, N>::runOversampled(const T* in, T* out, int n, T w, int c)
{
    OversampledRun run(*this, c);
    for (int i = 0; i < n; ++i)
        out[i] = run.template step<kFullSupply>(in[i], w);
    run.store(*this, c);
}

// Full supply (every preamp stage but those on a sagging tap) takes the one-table pass.
template <class T, int N>
KWX_TUBE_CLONES void kwxcTube3<T, N>::processBlock(const T* in, T* out, int n, T w, int c)
{
    if (w == T(1))
        runBaseRate<true>(in, out, n, w, c);
    else
        runBaseRate<false>(in, out, n, w, c);
}

template <class T, int N>
KWX_TUBE_CLONES void kwxcTube3<T, N>::processBlockOversampled(const T* in, T* out, int n, T w, int c)
{
    if (w == T(1))
        runOversampled<true>(in, out, n, w, c);
    else
        runOversampled<false>(in, out, n, w, c);
}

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

template void kwxcTube3<float, 0>::processBlock(const float*, float*, int, float, int);
template void kwxcTube3<float, 0>::processBlockOversampled(const float*, float*, int, float, int);
template void kwxcTube3<double, 1>::processBlock(const double*, double*, int, double, int);
template void kwxcTube3<double, 1>::processBlockOversampled(const double*, double*, int, double, int);
template void kwxcTube3<float, 0>::processPushPullBlock(const float*, const float*, float*, int, float, int);
template void kwxcTube3<float, 0>::processTestBlock(float*, int);
template void kwxcTube3<double, 1>::processPushPullBlock(const double*, const double*, double*, int, double, int);
