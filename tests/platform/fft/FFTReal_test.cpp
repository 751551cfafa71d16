// Real FFT stand-in: packed layout against closed forms and a naive DFT, round trip, alignment classes,
// plans made from several threads at once.
#include "fft/FFTReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

// Pins the packed spectrum of the real FFT in float and double at power-of-two lengths: f[0..n/2]
// holds the real parts and f[n/2 + k], for 0 < k < n/2, the negated imaginary parts. Closed forms
// and a term-by-term DFT check the forward transform, and the inverse is checked by a round trip.
// The last tests cover shifted arrays and transforms made by several threads at once.
template <typename T>
class FFTRealTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTRealTest, Precisions);

// There is no general definition, so a precision added to the type list needs its own
// specialization to link.
template <typename T>
double tolerance();
// Float: N log N roundings of about 6e-8 relative each, on values of order sqrt(N).
template <>
double tolerance<float>() { return 1e-5; }
// Double rounds at about 1e-16 relative, so 1e-12 leaves room for the roundings to add up.
template <>
double tolerance<double>() { return 1e-12; }

// The powers of two from 128 to 16384, eight lengths.
std::vector<long> lengths()
{
    std::vector<long> all;
    for (long n = 128; n <= 16384; n *= 2)
        all.push_back(n);
    return all;
}

TYPED_TEST(FFTRealTest, UnitSampleAtZeroGivesFlatRealSpectrum)
{
    using T = TypeParam;
    for (long n : lengths()) {
        SCOPED_TRACE(n);
        FFTReal<T> fft(n);
        // The output starts at -7 because zeros are expected in the upper half; a bin the
        // transform failed to write would otherwise pass.
        std::vector<T> x(n, T(0)), f(n, T(-7));
        x[0] = T(1);
        fft.do_fft(f.data(), x.data());
        for (long k = 0; k <= n / 2; ++k)
            ASSERT_EQ(f[k], T(1)) << k;
        for (long k = n / 2 + 1; k < n; ++k)
            ASSERT_EQ(f[k], T(0)) << k;
    }
}

// A sample at index 1 has the spectrum cos - i sin, so the positive sine expected here fixes the
// sign of the stored imaginary part. For n = 128 and k = 32, f[32] is 0 and f[96] is 1.
TYPED_TEST(FFTRealTest, UnitSampleAtOneGivesCosineAndPositiveSine)
{
    using T = TypeParam;
    for (long n : lengths()) {
        SCOPED_TRACE(n);
        FFTReal<T> fft(n);
        std::vector<T> x(n, T(0)), f(n);
        x[1] = T(1);
        fft.do_fft(f.data(), x.data());
        for (long k = 0; k <= n / 2; ++k)
            ASSERT_NEAR(f[k], std::cos(2 * std::numbers::pi * k / n), tolerance<T>()) << k;
        // Bins 0 and n/2 have no imaginary part, so k stays between them; f[n/2] is already the
        // real part of the last bin.
        for (long k = 1; k < n / 2; ++k)
            ASSERT_NEAR(f[n / 2 + k], std::sin(2 * std::numbers::pi * k / n), tolerance<T>()) << k;
    }
}

TYPED_TEST(FFTRealTest, InverseOfForwardIsLengthTimesSignal)
{
    using T = TypeParam;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (long n : lengths()) {
        SCOPED_TRACE(n);
        FFTReal<T> fft(n);
        std::vector<T> x(n), f(n), y(n);
        for (T& v : x)
            v = T(uniform(random));
        // Both transforms must leave their source untouched, so copies are kept to compare with
        // afterwards.
        const std::vector<T> original = x;
        fft.do_fft(f.data(), x.data());
        const std::vector<T> spectrum = f;
        fft.do_ifft(f.data(), y.data());
        EXPECT_EQ(x, original) << "forward changed its input";
        EXPECT_EQ(f, spectrum) << "inverse changed its input";
        double peak = 0, error = 0;
        for (long i = 0; i < n; ++i) {
            peak = std::max(peak, std::abs(double(n) * x[i]));
            error = std::max(error, std::abs(double(y[i]) - double(n) * x[i]));
        }
        // The unscaled inverse grows with n, so the limit is relative: with n = 128 and a peak
        // near 128, float may be off by about 0.0013.
        EXPECT_LE(error, tolerance<T>() * peak);
        // Rescaling must take out the factor n: at n = 128, a sample of 0.5 comes back from the
        // inverse as 64 and must end as 0.5 again.
        fft.rescale(y.data());
        for (long i = 0; i < n; ++i)
            ASSERT_NEAR(y[i], x[i], tolerance<T>() * 10) << i;
    }
}

// The packed layout against a DFT summed term by term in long double.
TYPED_TEST(FFTRealTest, RandomVectorMatchesNaiveDft)
{
    using T = TypeParam;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (long n : {128L, 1024L, 4096L}) {
        SCOPED_TRACE(n);
        std::vector<T> x(n), f(n);
        for (T& v : x)
            v = T(uniform(random));
        FFTReal<T> fft(n);
        fft.do_fft(f.data(), x.data());
        std::vector<long double> cosine(n), sine(n);
        for (long m = 0; m < n; ++m) {
            cosine[m] = std::cos(2.0L * std::numbers::pi_v<long double> * m / n);
            // The table holds the negative sine, so im below is the true imaginary part; the
            // transform stores its negation, which is why the comparison adds the two.
            sine[m] = -std::sin(2.0L * std::numbers::pi_v<long double> * m / n);
        }
        double peak = 0, error = 0;
        for (long k = 0; k <= n / 2; ++k) {
            long double re = 0, im = 0;
            for (long t = 0; t < n; ++t) {
                // The tables cover one turn, so the product is wrapped: k = 64, t = 3, n = 128
                // gives 192 % 128 = 64, where the cosine is -1.
                re += x[t] * cosine[(k * t) % n];
                im += x[t] * sine[(k * t) % n];
            }
            peak = std::max(peak, double(std::hypot(re, im)));
            error = std::max(error, std::abs(double(f[k] - re)));
            if (k > 0 && k < n / 2)
                error = std::max(error, std::abs(double(f[n / 2 + k] + im)));
        }
        EXPECT_LE(error, tolerance<T>() * peak);
    }
}

// Arrays that are not aligned like the plans' arrays go through the work array with the same result.
TYPED_TEST(FFTRealTest, MisalignedArraysGiveTheSameResult)
{
    using T = TypeParam;
    const long n = 512;
    FFTReal<T> fft(n);
    // The extra element lets the data start at index 1, which moves its address by one T, 4 or 8
    // bytes.
    std::vector<T> x(n + 1), f(n), fShifted(n + 1), y(n), yShifted(n + 1);
    for (long i = 0; i < n; ++i)
        x[i + 1] = T(std::sin(0.37 * i) + 0.1 * (i % 5));
    std::vector<T> aligned(x.begin() + 1, x.end());
    fft.do_fft(f.data(), aligned.data());
    fft.do_fft(fShifted.data() + 1, x.data() + 1);
    EXPECT_EQ(f, std::vector<T>(fShifted.begin() + 1, fShifted.end()));
    fft.do_ifft(f.data(), y.data());
    fft.do_ifft(f.data(), yShifted.data() + 1);
    EXPECT_EQ(y, std::vector<T>(yShifted.begin() + 1, yShifted.end()));
}

// Plans are made once per length under one process-wide mutex, whichever thread asks first.
TEST(FFTRealThreads, FourThreadsMakingTransformsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread counts into its own element, so the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (long n = 128; n <= 16384; n *= 2) {
                FFTReal<float> single(n);
                FFTReal<double> dual(n);
                std::vector<float> xf(n, 0.0f), ff(n);
                std::vector<double> xd(n, 0.0), fd(n);
                xf[0] = 1.0f;
                xd[0] = 1.0;
                single.do_fft(ff.data(), xf.data());
                dual.do_fft(fd.data(), xd.data());
                // A unit sample gives exactly 1 at bin n/2. Mismatches are counted here and
                // checked on the main thread after the joins.
                failures[t] += (ff[n / 2] != 1.0f) + (fd[n / 2] != 1.0);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
