// Stand-in for FFTReal: real DFT of a power-of-two length with FFTReal's packed layout, over FFTW plans.
// Built on a preparing thread (plans are made there, never on the audio thread); one transform at a time per object.
#pragma once

#include <complex>

// Packed layout of a spectrum of N values, X[k] = sum x[n] e^(-2 pi i k n / N):
//   f[k]       = Re X[k]   for k = 0 .. N/2
//   f[N/2 + k] = -Im X[k]  for k = 1 .. N/2 - 1
// Neither transform scales: do_ifft(do_fft(x)) gives N x; rescale multiplies by 1/N.
template <typename T>
class FFTReal {
public:
    // length: a power of two from 4 to 2^20. Makes (or reuses) the process-wide plans of that length.
    explicit FFTReal(long length);
    ~FFTReal();
    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    long get_length() const { return m_lLength; }

    // x: N samples; f: N packed values. Out of place; x is left unchanged.
    void do_fft(T* f, const T* x);
    // f: N packed values (left unchanged); x: N samples, unscaled.
    void do_ifft(const T* f, T* x);
    // x *= 1/N over N values.
    void rescale(T* x) const;

private:
    void TransformForward(const T* x);
    void ScatterPacked(T* f) const;
    void GatherPacked(const T* f);
    void TransformInverse(T* x);

    // settings
    long m_lLength;
    // derived values: the shared plans of this length (FFTW plan handles, owned by the process-wide cache)
    void* m_pForwardPlan;
    void* m_pInversePlan;
    // workspace: the N/2 + 1 complex bins, and a real array for callers whose arrays are not aligned like the plans'
    std::complex<T>* m_pBins;
    T* m_pRealWork;
};
