// Spectrum bins read from the real transform's packed layout against a direct DFT, and the sign of a sine.
#include "kwxSpectrumBin.h"

#include "fft/FFTReal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// Bin k by the definition, X[k] = sum x[n] e^(-2 pi i k n / N), with a table of e^(-2 pi i m / N) indexed by k n mod N.
template <class T>
std::complex<double> directBin(const std::vector<T>& x, const std::vector<std::complex<double>>& twiddles, int k)
{
    // Reducing k * i modulo n keeps the index inside the table, as the exponential repeats every n
    // steps: with n = 8192, k = 4096 and i = 3, 12288 % 8192 = 4096, whose entry is -1.
    const long long n = static_cast<long long>(x.size());
    std::complex<double> sum = 0.0;
    for (long long i = 0; i < n; ++i)
        sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * twiddles[static_cast<std::size_t>((k * i) % n)];
    return sum;
}

// Checks noise of length n. The error bound scales with the largest reference bin, so a bin that
// happens to be nearly empty is not held to its own tiny size.
template <class T>
void expectBinsMatchDirectDft(int n, int step, double relativeTolerance)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> x(static_cast<std::size_t>(n));
    for (T& v : x)
        v = static_cast<T>(uniform(random));
    std::vector<T> packed(static_cast<std::size_t>(n));
    FFTReal<T> fft(n);
    fft.do_fft(packed.data(), x.data());
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> twiddles(static_cast<std::size_t>(n));
    for (int m = 0; m < n; ++m)
        twiddles[static_cast<std::size_t>(m)] = std::polar(1.0, -2.0 * pi * m / n);
    // Both ends and their neighbours are checked whatever the step. The loop fills in from 3 and
    // stops short of n / 2 - 1, so no bin repeats; n = 8192 with step 7 adds 585 bins, the last
    // being 4091.
    std::vector<int> bins = {0, 1, 2, n / 2 - 1, n / 2};
    for (int k = 3; k < n / 2 - 1; k += step)
        bins.push_back(k);
    std::vector<std::complex<double>> reference;
    double peak = 0.0;
    for (int k : bins) {
        reference.push_back(directBin(x, twiddles, k));
        // The peak must cover every bin before the first comparison, hence two loops.
        peak = std::max(peak, std::abs(reference.back()));
    }
    for (std::size_t b = 0; b < bins.size(); ++b) {
        T re, im;
        kwxSpectrumBin(packed.data(), n, bins[b], re, im);
        ASSERT_NEAR(re, reference[b].real(), relativeTolerance * peak) << "bin " << bins[b];
        ASSERT_NEAR(im, reference[b].imag(), relativeTolerance * peak) << "bin " << bins[b];
    }
}

TEST(kwxSpectrumBinTest, BinsOfRandomFloatsMatchADirectDft)
{
    expectBinsMatchDirectDft<float>(8192, 7, 1e-4);
}

TEST(kwxSpectrumBinTest, BinsOfRandomDoublesMatchADirectDft)
{
    expectBinsMatchDirectDft<double>(32768, 211, 1e-10);
}

TEST(kwxSpectrumBinTest, SineGivesNegativeImaginaryCosinePositiveRealAndTheEndBinsAreReal)
{
    const int n = 1024;
    const double pi = std::acos(-1.0);
    std::vector<double> sine(n), cosine(n), packed(n);
    for (int i = 0; i < n; ++i) {
        // Three whole cycles in 1024 samples put the tone exactly on bin 3, where the negative
        // exponent turns a unit sine into -i n / 2 = -512i.
        sine[static_cast<std::size_t>(i)] = std::sin(2 * pi * 3 * i / n);
        // Each term lands in its own bin: the cosine gives 512 in bin 3, the constant 0.25 * 1024
        // = 256 in bin 0, and the alternating half 512 in bin n / 2.
        cosine[static_cast<std::size_t>(i)] = std::cos(2 * pi * 3 * i / n) + 0.25 + (i % 2 ? -0.5 : 0.5);
    }
    FFTReal<double> fft(n);
    double re, im;
    fft.do_fft(packed.data(), sine.data());
    kwxSpectrumBin(packed.data(), n, 3, re, im);
    EXPECT_NEAR(re, 0.0, 1e-9);
    EXPECT_NEAR(im, -n / 2.0, 1e-9);
    fft.do_fft(packed.data(), cosine.data());
    kwxSpectrumBin(packed.data(), n, 3, re, im);
    EXPECT_NEAR(re, n / 2.0, 1e-9);
    EXPECT_NEAR(im, 0.0, 1e-9);
    kwxSpectrumBin(packed.data(), n, 0, re, im);
    EXPECT_NEAR(re, 0.25 * n, 1e-9);
    EXPECT_EQ(im, 0.0);
    kwxSpectrumBin(packed.data(), n, n / 2, re, im);
    EXPECT_NEAR(re, 0.5 * n, 1e-9);
    EXPECT_EQ(im, 0.0);
    // Past n / 2 the reader must give zero, not a mirrored bin. re still holds about 512 from the
    // call before, so a call that wrote nothing would fail here.
    kwxSpectrumBin(packed.data(), n, n / 2 + 1, re, im);
    EXPECT_EQ(re, 0.0);
    EXPECT_EQ(im, 0.0);
}

} // namespace
