// The cabinet's speaker stage: the rate of change of the signal shaped by curve A, its running sum by curve B,
// at twice the processing rate. Owned by the cabinet module: set up under the engine lock, run on the audio thread.
#pragma once

#include "kwxcAutoLut.h"
#include "kwxcDiffint.h"
#include "kwxcGenfilter.h"
#include "kwxcLutTransferFunction.h"

template <typename T, int N>
class speaker_dist : public kwxcLutTransferFunction<T, N> {
public:
    speaker_dist();
    virtual ~speaker_dist() = default;

    // The curve under the current form, scale and gain; used only to fill the tables.
    T transfer(T x) override;
    // Rebuild one curve for processing rate fs (the stage itself runs at 2 fs) with the stress given.
    void setupStressTypeA(T fs, float stress);
    void setupStressTypeB(T fs, float stress);
    // One input sample of channel 0 or 1 through the stage; needs both curves built (isReady).
    T processSample(T x, int channel);
    // n samples of channel 0 or 1 in place: the numbers of n processSample calls, with the run state and the
    // curves' read values held in locals over the block.
    void processBlock(T* samples, int n, int channel);
    bool isReady() const { return m_curveA.isBuilt(0) && m_curveB.isBuilt(0); }
    // Clears each filter history of the stage that holds a value that is not finite (set-up thread).
    void clearNonFiniteState();

    // Read access for tests.
    const kwxcAutoLut<2048, 1, T, N>& curveA() const { return m_curveA; }
    const kwxcAutoLut<2048, 1, T, N>& curveB() const { return m_curveB; }

private:
    void designSpeakerFilters(T fs);
    T shapeDoubleRateSample(T u, int channel);
    T lookupSigned(const kwxcAutoLut<2048, 1, T, N>& curve, T x) const;

    // derived values: the two tabulated curves and what transfer computes while one of them is filled
    kwxcAutoLut<2048, 1, T, N> m_curveA; // over 0 .. 2: the change per 44.1 kHz sample
    kwxcAutoLut<2048, 1, T, N> m_curveB; // over 0 .. 100: the running sum in 44.1 kHz samples
    bool m_bLogCurve = true;
    bool m_bBypass = false;
    T m_k = 0;
    T m_gain = 0;
    // run state: the differentiator and integrator around each curve (at 2 fs), the last input, and the
    // low passes of the double-rate samples
    kwxcDiffint<T, N> m_diffintA;
    kwxcDiffint<T, N> m_diffintB;
    T m_previousInput[2] = {0, 0};
    kwxcGenfilter<T, N> m_interpolationFilter;
    kwxcGenfilter<T, N> m_decimationFilter;
};
