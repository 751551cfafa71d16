// The FFT size choice and the factories through which owners get a convolver of a size they never name.
// Called by the Emberlin modules from prepare (the thread that prepares the engine); creation makes FFT plans.
#pragma once

#include "Vo_fftconv.h"

// The size exponent for a convolver running at sampleRate with the impulse of params: 9 (size 512) always.
int chooseFFTConvolverSize(float sampleRate, const FFTConvolverParameters* params);

// A new convolver of precision <T, N> (<float, 0> or <double, 1>) and size 2^log2 for log2 8 .. 14, of size 128
// for any other value; the caller owns it. Out of memory throws std::bad_alloc and leaves nothing behind.
template <typename T, int N>
Vo_fftconv<T, N>* createFFTConvolver(int log2);

extern template Vo_fftconv<float, 0>* createFFTConvolver<float, 0>(int log2);
extern template Vo_fftconv<double, 1>* createFFTConvolver<double, 1>(int log2);
