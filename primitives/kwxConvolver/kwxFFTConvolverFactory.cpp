// Size choice and factories of the FFT convolver.
#include "kwxFFTConvolverFactory.h"

#include "kwxcFFTConvolver.h"

int chooseFFTConvolverSize(float, const FFTConvolverParameters*)
{
    // Neither argument influences the size.
    return 9;
}

template <typename T, int N>
Vo_fftconv<T, N>* createFFTConvolver(int log2)
{
    // The size is a template argument, so a run-time exponent can only select among these
    // instances; the last two arguments must agree, as 2^10 = 1024.
    switch (log2) {
    case 8: return new kwxcFFTConvolver<T, N, 8, 256>();
    case 9: return new kwxcFFTConvolver<T, N, 9, 512>();
    case 10: return new kwxcFFTConvolver<T, N, 10, 1024>();
    case 11: return new kwxcFFTConvolver<T, N, 11, 2048>();
    case 12: return new kwxcFFTConvolver<T, N, 12, 4096>();
    case 13: return new kwxcFFTConvolver<T, N, 13, 8192>();
    case 14: return new kwxcFFTConvolver<T, N, 14, 16384>();
    // Takes 7 and everything outside 8 .. 14: 15 gives size 128, not an error.
    default: return new kwxcFFTConvolver<T, N, 7, 128>();
    }
}

// The template's body is visible only here, so another precision needs its own line here and in
// the header.
template Vo_fftconv<float, 0>* createFFTConvolver<float, 0>(int log2);
template Vo_fftconv<double, 1>* createFFTConvolver<double, 1>(int log2);
