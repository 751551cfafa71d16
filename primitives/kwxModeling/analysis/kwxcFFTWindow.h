// The analysis window of a measurement: its coefficients, their reciprocals and the gain correction of a
// steady signal. Built and applied by the analysis dialogs on the GUI thread, one per measurement.
#pragma once

#include "kwxcAlignedBuffer.h"

#include <cstdint>

// Window types of the analysis dialogs; 2, 3 and any other number are flat.
enum kwxFFTWindowType : int {
    KWX_FFT_WINDOW_HAMMING = 0,
    KWX_FFT_WINDOW_HANN = 1,
    KWX_FFT_WINDOW_DECAY = 4,
    KWX_FFT_WINDOW_DETREND = 5, // flat: users remove the straight line through the ends instead of multiplying
    KWX_FFT_WINDOW_TRIANGLE = 6,
};

class kwxcFFTWindow {
public:
    // iCount coefficients of the type's shape times fScale; a count below 1 (or no memory) gives none.
    kwxcFFTWindow(int iCount, int iType, float fScale);
    kwxcFFTWindow(const kwxcFFTWindow&) = delete;
    kwxcFFTWindow& operator=(const kwxcFFTWindow&) = delete;

    // Windows a block of getCount() samples in place: type 5 removes the line through the first and the last
    // sample, every other type multiplies by the coefficients. The gain correction is not applied.
    void applyWindow(float* pSamples) const;
    void applyWindow(double* pSamples) const;

    const float* getCoefficients() const { return m_coefficients.data(); }
    const float* getReciprocals() const { return m_reciprocals.data(); }
    // count x scale / sum of the coefficients; 1 when that sum is 0 or not finite.
    float getGainCorrection() const { return m_fGainCorrection; }
    int getCount() const { return m_iCount; }
    int getType() const { return m_iType; }

private:
    void fillShape(float fScale);
    void fillHamming(double alpha, double scale);
    void fillDecay(double scale);
    void fillTriangle(double scale);
    void fillReciprocals();
    void computeGainCorrection(float fScale);
    template <class S>
    void applyTo(S* pSamples) const;

    // derived values
    kwxcAlignedBuffer<float> m_coefficients;
    kwxcAlignedBuffer<float> m_reciprocals;
    float m_fGainCorrection = 1.0f;
    int m_iCount = 0;
    int m_iType = 0;
};
