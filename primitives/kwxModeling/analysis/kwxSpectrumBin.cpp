// Reads bin k of a spectrum in the real transform's packed layout (FFTReal): the one reader every analysis
// dialog uses, on the GUI thread, outside the engine lock.
#include "kwxSpectrumBin.h"

// The layout stores f[k] = Re X[k] for k = 0 .. N/2 and f[N/2 + k] = -Im X[k] for k = 1 .. N/2 - 1.
template <class T>
void kwxSpectrumBin(const T* packed, int N, int k, T& re, T& im)
{
    re = T(0);
    im = T(0);
    if (packed == nullptr || N < 2 || k < 0 || k > N / 2)
        return;
    re = packed[k];
    if (k != 0 && k != N / 2)
        im = -packed[N / 2 + k];
}

template void kwxSpectrumBin<float>(const float*, int, int, float&, float&);
template void kwxSpectrumBin<double>(const double*, int, int, double&, double&);
