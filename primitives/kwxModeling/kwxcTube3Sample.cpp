// One tube gain stage, its per-sample routines: base rate, oversampled, push-pull and single ended, and the phase
// inverter of a linked pair. The audio thread runs them; the design: kwxcTube3.cpp, the block forms:
// kwxcTube3Block.cpp.
#include "kwxcTube3.h"

#include "kwxCrackers.h"
#include "kwxcTubeClones.h"
#include "kwxcTubeHalfPeriodLanes.h"

#include <type_traits>

// The helpers below are forced inline into the routines: called, the pair result travels packed in one register
// and a float stage loses about a third of its time (see bench/).

// Input character, cathode bypass shelf and Miller low pass: the grid signal at the base rate.
template <class T, int N>
[[gnu::always_inline]] inline T kwxcTube3<T, N>::gridSignal(T x, int c)
{
    const T shaped = m_inputCharacterFilter.processBiquad(x, c);
    return m_millerLowPass.processFirstOrder(m_cathodeShelf.processFirstOrder(shaped, c), c);
}

// The cathode feedback never leaves the tables' grid span. Tweaks at the ends of their ranges (a strong
// dynamic bias, a bias point near cut-off) can make the loop's gain exceed 1, and its one-sample delay would
// then run it away to infinity and NaN, which no later design of the chain could clear from the filter
// histories; bounded, such a stage distorts but stays finite. Normal settings never come near the bound.
template <class T, int N>
[[gnu::always_inline]] inline T kwxcTube3<T, N>::boundCathode(T v) const
{
    const T limit = m_fGridMax - m_fGridMin;
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// Both tables at the grid signal less the cathode feedback, each less its grid-current loss, crossfaded
// by the supply weight; the deviation from the straight-line model, low-passed, is the bias shift.
template <class T, int N>
template <bool kFullSupply>
[[gnu::always_inline]] inline typename kwxcTube3<T, N>::PassResult
kwxcTube3<T, N>::singleTubePass(T v, T w, int c, Filter& feedbackFilter)
{
    const T p0 = m_lut.position(m_fGridBias[0][c] + v - m_fCathodeVoltage[c]);
    const T loss0 = v > m_fClipGridVoltage[0] ? (v - m_fClipGridVoltage[0]) * m_fGridCurrentFactor : T(0);
    T current, linear;
    if constexpr (kFullSupply) {
        // w * a + (1 - w) * b with w = 1: a exactly (the sagged term is a zero).
        current = m_lut.lookupAtPosition(p0, 0) - loss0;
        linear = m_fLinearSlope[0] * p0 + m_fLinearOffset[0];
    } else {
        const T p1 = m_lut.position(m_fGridBias[1][c] + v - m_fCathodeVoltage[c]);
        const T loss1 = v > m_fClipGridVoltage[1] ? (v - m_fClipGridVoltage[1]) * m_fGridCurrentFactor : T(0);
        current = w * (m_lut.lookupAtPosition(p0, 0) - loss0) + (T(1) - w) * (m_lut.lookupAtPosition(p1, 1) - loss1);
        linear = w * (m_fLinearSlope[0] * p0 + m_fLinearOffset[0]) +
                 (T(1) - w) * (m_fLinearSlope[1] * p1 + m_fLinearOffset[1]);
    }
    const T deviation = (current - linear) * m_fInverseStageGain;
    return {current, feedbackFilter.processFirstOrder(deviation, c)};
}

template <class T, int N>
template <bool kFullSupply>
[[gnu::always_inline]] inline T kwxcTube3<T, N>::sampleBaseRate(T x, T supplyWeight, int c)
{
    x = kwxFlushDenormal(x);
    const T v = gridSignal(x, c);
    const PassResult pass = singleTubePass<kFullSupply>(v, supplyWeight, c, m_feedbackLowPass);
    if (!m_bDcReferenceSet) {
        m_fDcReference = pass.current;
        m_bDcReferenceSet = true;
    }
    // The cathode chain sees the deviation from rest, as in the oversampled routine, so it starts settled.
    const T fromRest = pass.current - m_fDcReference;
    const T cathode = m_cathodeHighPass.processFirstOrder(m_cathodeLowPass.processFirstOrder(fromRest, c), c);
    m_fCathodeVoltage[c] = boundCathode(kwxFlushDenormal(cathode - pass.biasShift));
    const T y = m_outputCharacterFilter.processBiquad(m_outputFilter.processFirstOrder(fromRest, c), c);
    return -y;
}

// The tables run at twice the rate: the midpoint between the previous and the present grid sample, then
// the present one, each through the upsampling low pass; the two outputs are low-passed and averaged.
template <class T, int N>
template <bool kFullSupply>
[[gnu::always_inline]] inline T kwxcTube3<T, N>::sampleOversampled(T x, T supplyWeight, int c)
{
    if constexpr (std::is_same_v<T, float>)
        x = kwxFlushDenormal(x);
    const T v = gridSignal(x, c);
    const T mid = (v + m_fPreviousInput[c]) * T(0.5);
    m_fPreviousInput[c] = v;
    const T halves[2] = {m_upsampleLowPass.processBiquad(mid, c), m_upsampleLowPass.processBiquad(v, c)};
    T outputs[2];
    // Unrolled: the second half's pass is scheduled into the first's, about a sixth off the routine's time.
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const PassResult pass = singleTubePass<kFullSupply>(halves[h], supplyWeight, c, m_feedbackLowPass2x);
        if (!m_bDcReferenceSet) {
            m_fDcReference = pass.current;
            m_bDcReferenceSet = true;
        }
        const T fromRest = pass.current - m_fDcReference;
        const T cathode = m_cathodeHighPass2x.processFirstOrder(m_cathodeLowPass2x.processFirstOrder(fromRest, c), c);
        m_fCathodeVoltage[c] = boundCathode(kwxFlushDenormal(cathode - pass.biasShift));
        outputs[h] = -fromRest;
    }
    const T r1 = m_downsampleLowPass.processBiquad(outputs[0], c);
    const T r2 = m_downsampleLowPass.processBiquad(outputs[1], c);
    const T s = (r1 + r2) * T(0.5);
    return m_outputCharacterFilter.processBiquad(m_outputFilter.processFirstOrder(s, c), c);
}

// Full supply (every preamp stage but those on a sagging tap) takes the one-table pass.
template <class T, int N>
KWX_TUBE_CLONES T kwxcTube3<T, N>::processSample(T x, T supplyWeight, int c)
{
    return supplyWeight == T(1) ? sampleBaseRate<true>(x, supplyWeight, c) : sampleBaseRate<false>(x, supplyWeight, c);
}

template <class T, int N>
KWX_TUBE_CLONES T kwxcTube3<T, N>::processSampleOversampled(T x, T supplyWeight, int c)
{
    return supplyWeight == T(1) ? sampleOversampled<true>(x, supplyWeight, c)
                                : sampleOversampled<false>(x, supplyWeight, c);
}

template <class T, int N>
double kwxcTube3<T, N>::processFlushed(double x, double supplyWeight, int c)
    requires std::same_as<T, double>
{
    return processSampleOversampled(kwxFlushDenormal(x), supplyWeight, c);
}

// One half-period of the push-pull pair: the difference of the two halves' plate currents in each table,
// crossfaded by the supply weight. No cathode feedback, grid-current loss or bias shift here.
template <class T, int N>
[[gnu::always_inline]] inline T kwxcTube3<T, N>::pushPullHalfPeriod(T push, T pull, T w, int c) const
{
    const T full = m_lut.lookup(m_fGridBias[0][c] + push, 0) - m_lut.lookup(m_fGridBias[0][c] + pull, 0);
    const T sagged = m_lut.lookup(m_fGridBias[1][c] + push, 1) - m_lut.lookup(m_fGridBias[1][c] + pull, 1);
    return w * full + (T(1) - w) * sagged;
}

template <class T, int N>
KWX_TUBE_CLONES T kwxcTube3<T, N>::processPushPull(T x, T secondInput, T supplyWeight, int c)
{
    const T w = supplyWeight;
    if (m_iConfiguration != TUBE_PUSH_PULL) {
        // One tube at the base rate (single ended, plate follower); the second input is not read.
        const T v = gridSignal(x, c);
        const T current = w * m_lut.lookup(m_fGridBias[0][c] + v - m_fCathodeVoltage[c], 0) +
                          (T(1) - w) * m_lut.lookup(m_fGridBias[1][c] + v - m_fCathodeVoltage[c], 1);
        m_fCathodeVoltage[c] =
            boundCathode(m_cathodeHighPass.processFirstOrder(m_cathodeLowPass.processFirstOrder(current, c), c));
        return -m_outputCharacterFilter.processBiquad(m_outputFilter.processFirstOrder(current, c), c);
    }

    const T a = m_inputCharacterFilter.processBiquad(x, c);
    const T p = m_pullCharacterFilter.processBiquad(secondInput, c);
    const T midPush = (a + m_fPreviousPushInput[c]) * T(0.5);
    m_fPreviousPushInput[c] = a;
    const T midPull = (p + m_fPreviousPullInput[c]) * T(0.5);
    m_fPreviousPullInput[c] = p;
    // One upsampling history for all four half-period samples, in this order.
    const T a1 = m_upsampleLowPass.processBiquad(midPush, c);
    const T a2 = m_upsampleLowPass.processBiquad(a, c);
    const T p1 = m_upsampleLowPass.processBiquad(midPull, c);
    const T p2 = m_upsampleLowPass.processBiquad(p, c);
    T h1, h2;
#if KWX_TABLE_LANES
    if constexpr (std::is_same_v<T, float>) {
        // The eight table reads four at a time, each lane bit for bit the scalar read.
        const kwxcTubeHalfPeriodLanes<kTableSize, Lut> lanes(m_lut, m_fGridBias[0][c], m_fGridBias[1][c]);
        h1 = lanes.halfPeriod(a1, p1, w);
        h2 = lanes.halfPeriod(a2, p2, w);
    } else
#endif
    {
        h1 = pushPullHalfPeriod(a1, p1, w, c);
        h2 = pushPullHalfPeriod(a2, p2, w, c);
    }
    const T r1 = m_downsampleLowPass.processBiquad(h1, c);
    const T r2 = m_downsampleLowPass.processBiquad(h2, c);
    const T s = (r1 + r2) * T(0.5);
    if (!m_bDcReferenceSet) {
        m_fDcReference = s;
        m_bDcReferenceSet = true;
    }
    return -m_outputCharacterFilter.processBiquad(m_outputFilter.processFirstOrder(s - m_fDcReference, c), c);
}

// The positive input takes the preamp signal less twice the feedback at 0.157 and is scaled back by 6.35;
// the partner takes the feedback less the preamp signal. The double engine flushes both inputs first.
template <class T, int N>
void kwxcTube3<T, N>::processLongTailedPair(T a, T b, T* positiveOut, T* negativeOut, T supplyWeight, int c)
{
    T u = (a - b - b) * T(0.157f);
    T v = b - a;
    if constexpr (std::is_same_v<T, double>) {
        u = kwxFlushDenormal(u);
        v = kwxFlushDenormal(v);
    }
    *positiveOut = processSampleOversampled(u, supplyWeight, c) * T(6.35f);
    *negativeOut = m_pLongTailedPartner != nullptr
                       ? m_pLongTailedPartner->processSampleOversampled(v, supplyWeight, c)
                       : T(0);
}

template float kwxcTube3<float, 0>::processSample(float, float, int);
template float kwxcTube3<float, 0>::processSampleOversampled(float, float, int);
template double kwxcTube3<double, 1>::processSample(double, double, int);
template double kwxcTube3<double, 1>::processSampleOversampled(double, double, int);
template double kwxcTube3<double, 1>::processFlushed(double, double, int);
template float kwxcTube3<float, 0>::processPushPull(float, float, float, int);
template void kwxcTube3<float, 0>::processLongTailedPair(float, float, float*, float*, float, int);
template double kwxcTube3<double, 1>::processPushPull(double, double, double, int);
template void kwxcTube3<double, 1>::processLongTailedPair(double, double, double*, double*, double, int);
