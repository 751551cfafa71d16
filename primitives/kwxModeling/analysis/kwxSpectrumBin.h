// Reads bin k of a spectrum in the real transform's packed layout (FFTReal): the one reader every analysis
// dialog uses, on the GUI thread, outside the engine lock.
#pragma once

// packed: the N values of the transform; k: 0 .. N/2. re = Re X[k], im = Im X[k] for X[k] = sum x[n] e^(-2 pi i k n / N);
// bins 0 and N/2 are real (im = 0). A bin outside 0 .. N/2 reads as 0.
template <class T>
void kwxSpectrumBin(const T* packed, int N, int k, T& re, T& im);
