// The analysis window of a measurement: its coefficients, their reciprocals and the gain correction of a
// steady signal. Built and applied by the analysis dialogs on the GUI thread, one per measurement.
#include "kwxcFFTWindow.h"

#include <cmath>
#include <numbers>

kwxcFFTWindow::kwxcFFTWindow(int iCount, int iType, float fScale) : m_iType(iType)
{
    if (iCount < 1 || !m_coefficients.allocate(iCount) || !m_reciprocals.allocate(iCount)) {
        m_coefficients.release();
        m_reciprocals.release();
        return;
    }
    m_iCount = iCount;
    fillShape(fScale);
    fillReciprocals();
    computeGainCorrection(fScale);
}

void kwxcFFTWindow::applyWindow(float* pSamples) const
{
    applyTo(pSamples);
}

void kwxcFFTWindow::applyWindow(double* pSamples) const
{
    applyTo(pSamples);
}

void kwxcFFTWindow::fillShape(float fScale)
{
    const double scale = fScale;
    switch (m_iType) {
    case KWX_FFT_WINDOW_HAMMING:
        fillHamming(0.54, scale);
        break;
    case KWX_FFT_WINDOW_HANN:
        fillHamming(0.5, scale);
        break;
    case KWX_FFT_WINDOW_DECAY:
        fillDecay(scale);
        break;
    case KWX_FFT_WINDOW_TRIANGLE:
        fillTriangle(scale);
        break;
    default: // 2, 3, 5 and unknown types: flat
        for (int i = 0; i < m_iCount; ++i)
            m_coefficients[i] = fScale;
        break;
    }
}

// alpha - (1 - alpha) cos(2 pi i / (N - 1)): a cosine period of N - 1 samples, so both ends hold the minimum.
void kwxcFFTWindow::fillHamming(double alpha, double scale)
{
    if (m_iCount == 1) {
        m_coefficients[0] = static_cast<float>(scale * (2.0 * alpha - 1.0));
        return;
    }
    const double step = 2.0 * std::numbers::pi / (m_iCount - 1);
    for (int i = 0; i < m_iCount; ++i)
        m_coefficients[i] = static_cast<float>(scale * (alpha - (1.0 - alpha) * std::cos(step * i)));
}

// 5 (j / N) e^(-k j^2) written backwards: 0 at the last sample, its peak of about 1 at j = N / sqrt(2 ln 100),
// and e^(-k N^2) = 0.01 at the first sample (k from 0.01 as a single-precision value).
void kwxcFFTWindow::fillDecay(double scale)
{
    const double n = m_iCount;
    const double k = -std::log(static_cast<double>(0.01f)) / (n * n);
    for (int j = 0; j < m_iCount; ++j)
        m_coefficients[m_iCount - 1 - j] = static_cast<float>(scale * 5.0 * (j / n) * std::exp(-k * j * j));
}

// Up in steps of 1 / (N / 2) to the middle, down again after it; 0 at the first sample.
void kwxcFFTWindow::fillTriangle(double scale)
{
    const double step = 1.0 / (m_iCount * 0.5);
    const int half = m_iCount / 2;
    double v = 0.0;
    for (int i = 0; i < m_iCount; ++i) {
        m_coefficients[i] = static_cast<float>(scale * v);
        v += i < half ? step : -step;
    }
}

void kwxcFFTWindow::fillReciprocals()
{
    for (int i = 0; i < m_iCount; ++i)
        m_reciprocals[i] = m_coefficients[i] != 0.0f ? 1.0f / m_coefficients[i] : 1.0f;
}

// A window whose coefficients sum to 0 (scale 0, or a shape that cancels) restores nothing: 1 keeps the level.
void kwxcFFTWindow::computeGainCorrection(float fScale)
{
    double sum = 0.0;
    for (int i = 0; i < m_iCount; ++i)
        sum += m_coefficients[i];
    const double correction = m_iCount * static_cast<double>(fScale) / sum;
    m_fGainCorrection = (sum != 0.0 && std::isfinite(correction)) ? static_cast<float>(correction) : 1.0f;
}

template <class S>
void kwxcFFTWindow::applyTo(S* pSamples) const
{
    if (pSamples == nullptr || m_iCount < 1)
        return;
    if (m_iType == KWX_FFT_WINDOW_DETREND) {
        // The line is taken from the ends before any sample changes; its slope divides by N, not N - 1.
        const S first = pSamples[0];
        const S slope = (pSamples[m_iCount - 1] - first) / static_cast<S>(m_iCount);
        for (int i = 0; i < m_iCount; ++i)
            pSamples[i] = pSamples[i] - first - static_cast<S>(i) * slope;
        return;
    }
    const float* c = m_coefficients.data();
    for (int i = 0; i < m_iCount; ++i)
        pSamples[i] *= static_cast<S>(c[i]);
}
