// The cabinet's speaker stage: curve set-ups and the per-sample step at twice the processing rate.
#include "speaker_dist.h"

#include "kwxCrackers.h"
#include "kwxcFilterRecovery.h"
#include "kwxcGenfilterRun.h"

#include <cmath>

namespace {

// Below this stress a curve is the identity.
constexpr float kBypassStress = 0.03f;

} // namespace

template <typename T, int N>
speaker_dist<T, N>::speaker_dist()
    : m_interpolationFilter(GENFILTER_PEAKING, T(44100)), m_decimationFilter(GENFILTER_PEAKING, T(44100))
{
}

template <typename T, int N>
T speaker_dist<T, N>::transfer(T x)
{
    if (m_bBypass)
        return x;
    // ln(1 + k x) as log1p: near 0, where the small-signal slope is taken, 1 + k x would round away most of k x
    // in single precision.
    if (m_bLogCurve)
        return T(std::log1p(m_k * x)) * m_gain;
    return T(std::atan(m_k * x)) * m_gain;
}

// Curve A: ln(1 + 3a x) x 2.71 / (3a + 1), slope 2.71 x 3a / (3a + 1) at 0.
template <typename T, int N>
void speaker_dist<T, N>::setupStressTypeA(T fs, float stress)
{
    const T a = T(sanitizeNumber(stress));
    m_bLogCurve = true;
    m_bBypass = a < T(kBypassStress);
    m_k = T(3) * a;
    m_gain = T(2.71f) / (T(3) * a + T(1));
    m_curveA.rebuild(T(0), T(2), this, false, 0);
    m_diffintA.setup(T(2) * fs, T(60), T(15000));
    designSpeakerFilters(fs);
}

// Curve B: atan(0.005 b x) x 100 / (30 x 0.005 b + 0.2).
template <typename T, int N>
void speaker_dist<T, N>::setupStressTypeB(T fs, float stress)
{
    const T b = T(sanitizeNumber(stress));
    m_bLogCurve = false;
    m_bBypass = b < T(kBypassStress);
    m_k = T(0.005f) * b;
    m_gain = T(100) / (T(30) * m_k + T(0.2f));
    m_curveB.rebuild(T(0), T(100), this, false, 0);
    m_diffintB.setup(T(2) * fs, T(60), T(15000));
    designSpeakerFilters(fs);
}

// Both low passes are designed at the processing rate although they run on the double-rate samples.
template <typename T, int N>
void speaker_dist<T, N>::designSpeakerFilters(T fs)
{
    m_previousInput[0] = m_previousInput[1] = 0;
    m_interpolationFilter.setupLP(fs, fs / T(2), T(0.7f));
    m_decimationFilter.setupLP(fs, T(0.75f) * fs / T(2), T(0.7f));
}

template <typename T, int N>
void speaker_dist<T, N>::clearNonFiniteState()
{
    kwxClearNonFiniteHistory(m_interpolationFilter);
    kwxClearNonFiniteHistory(m_decimationFilter);
    kwxClearNonFiniteHistory(m_diffintA.m_highPass);
    kwxClearNonFiniteHistory(m_diffintB.m_highPass);
    for (kwxcDiffint<T, N>* diffint : {&m_diffintA, &m_diffintB})
        for (int c = 0; c < 2; ++c)
            if (!std::isfinite(diffint->m_afPrevious[c]) || !std::isfinite(diffint->m_afIntegrator[c]))
                diffint->m_afPrevious[c] = diffint->m_afIntegrator[c] = 0;
    for (T& previous : m_previousInput)
        if (!std::isfinite(previous))
            previous = 0;
}

// The input and the midpoint to the previous one make two samples at 2 fs; each is shaped, and the two results
// are low-passed and averaged back to one.
template <typename T, int N>
T speaker_dist<T, N>::processSample(T x, int c)
{
    const T midpoint = (m_previousInput[c] + x) * T(0.5);
    m_previousInput[c] = x;
    const T u0 = m_interpolationFilter.processBiquad(midpoint, c);
    const T u1 = m_interpolationFilter.processBiquad(x, c);
    const T o0 = shapeDoubleRateSample(u0, c);
    const T o1 = shapeDoubleRateSample(u1, c);
    const T w0 = m_decimationFilter.processBiquad(o0, c);
    const T w1 = m_decimationFilter.processBiquad(o1, c);
    return (w0 + w1) * T(0.5);
}

namespace {

// What kwxcAutoLut::lookupAtPosition reads of table 0, held in locals, and lookupSigned's step on it.
template <int SIZE, typename T, int N>
struct CurveRead {
    explicit CurveRead(const kwxcAutoLut<SIZE, 1, T, N>& curve)
        : t(curve.lookupTable(0)), xmin(curve.getXmin()), scale(curve.getScale()), slopeLow(curve.getSlopeLow()),
          slopeHigh(curve.getSlopeHigh())
    {
    }
    T at(T x) const { return kwxcAutoLut<SIZE, 1, T, N>::readAtPosition(t, (x - xmin) * scale, slopeLow, slopeHigh); }
    T signedAt(T x) const
    {
        const T y = at(std::abs(x));
        return x > T(0) ? y : -y;
    }
    const T* t;
    const T xmin, scale, slopeLow, slopeHigh;
};

} // namespace

template <typename T, int N>
void speaker_dist<T, N>::processBlock(T* samples, int n, int c)
{
    if (n <= 0)
        return;
    kwxcDiffint<T, N>& A = m_diffintA;
    kwxcDiffint<T, N>& B = m_diffintB;
    kwxcGenfilterRun<T, N> up(m_interpolationFilter, c);
    kwxcGenfilterRun<T, N> down(m_decimationFilter, c);
    kwxcGenfilterFirstOrderRun<T, N> highA(A.m_highPass, c);
    kwxcGenfilterFirstOrderRun<T, N> highB(B.m_highPass, c);
    const CurveRead<2048, T, N> curveA(m_curveA), curveB(m_curveB);
    const T upA = A.m_fUpRatio, decayA = A.m_fDecayA;
    const T upB = B.m_fUpRatio, downB = B.m_fDownRatio, decayB = B.m_fDecayA;
    T previousA = A.m_afPrevious[c], sumA = A.m_afIntegrator[c];
    T previousB = B.m_afPrevious[c], sumB = B.m_afIntegrator[c];
    T previous = m_previousInput[c];
    // shapeDoubleRateSample, step for step.
    auto shape = [&](T u) {
        const T d = (u - previousA) * upA;
        previousA = u;
        const T v = curveA.signedAt(d);
        sumA = kwxFlushDenormal((sumA + v) * decayA);
        const T h = highA.step(sumA);
        sumB = kwxFlushDenormal((sumB + h * downB) * decayB);
        const T q = highB.step(sumB) * downB;
        const T e = kwxFlushDenormal(curveB.signedAt(q));
        const T o = (e - previousB) * upB;
        previousB = e;
        return o;
    };
    for (int i = 0; i < n; ++i) {
        const T x = samples[i];
        const T midpoint = (previous + x) * T(0.5);
        previous = x;
        const T u0 = up.step(midpoint);
        const T u1 = up.step(x);
        const T o0 = shape(u0);
        const T o1 = shape(u1);
        const T w0 = down.step(o0);
        const T w1 = down.step(o1);
        samples[i] = (w0 + w1) * T(0.5);
    }
    up.store(m_interpolationFilter, c);
    down.store(m_decimationFilter, c);
    highA.store(A.m_highPass, c);
    highB.store(B.m_highPass, c);
    A.m_afPrevious[c] = previousA;
    A.m_afIntegrator[c] = sumA;
    B.m_afPrevious[c] = previousB;
    B.m_afIntegrator[c] = sumB;
    m_previousInput[c] = previous;
}

// r turns differences at 2 fs into changes per 44.1 kHz sample and back; the leaky sums decay by 0.999 per
// 44.1 kHz sample. The accumulators and previous values are flushed like filter states, so silence ends in zeros.
template <typename T, int N>
T speaker_dist<T, N>::shapeDoubleRateSample(T u, int c)
{
    kwxcDiffint<T, N>& A = m_diffintA;
    kwxcDiffint<T, N>& B = m_diffintB;
    const T d = (u - A.m_afPrevious[c]) * A.m_fUpRatio;
    A.m_afPrevious[c] = u;
    const T v = lookupSigned(m_curveA, d);
    A.m_afIntegrator[c] = kwxFlushDenormal((A.m_afIntegrator[c] + v) * A.m_fDecayA);
    const T h = A.m_highPass.processFirstOrder(A.m_afIntegrator[c], c);
    B.m_afIntegrator[c] = kwxFlushDenormal((B.m_afIntegrator[c] + h * B.m_fDownRatio) * B.m_fDecayA);
    const T q = B.m_highPass.processFirstOrder(B.m_afIntegrator[c], c) * B.m_fDownRatio;
    const T e = kwxFlushDenormal(lookupSigned(m_curveB, q));
    const T o = (e - B.m_afPrevious[c]) * B.m_fUpRatio;
    B.m_afPrevious[c] = e;
    return o;
}

// The curve at |x|, negated unless x > 0.
template <typename T, int N>
T speaker_dist<T, N>::lookupSigned(const kwxcAutoLut<2048, 1, T, N>& curve, T x) const
{
    const T y = curve.lookup(std::abs(x), 0);
    return x > T(0) ? y : -y;
}

template class speaker_dist<float, 0>;
template class speaker_dist<double, 1>;
