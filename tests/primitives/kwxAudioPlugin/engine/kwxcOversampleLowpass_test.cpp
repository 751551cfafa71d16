// The mix-down resampling filter: unity at DC, the two-channel pass equal to two one-channel passes, the
// interpolation and decimation steps on known samples, agreement with the plain form on named signals, no
// subnormals in a long silence, and the response at named frequencies against the closed form.
#include "kwxOversampleLowpassReference.h"
#include "kwxcOversampleLowpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(OversampleLowpass, UnityAtDcAfterSettling)
{
    kwxcOversampleLowpass filter;
    double y = 0.0;
    for (int i = 0; i < 4000; ++i)
        y = filter.step(0, 0.7);
    EXPECT_NEAR(y, 0.7, 1e-9);
}

TEST(OversampleLowpass, PairPassEqualsTwoSinglePassesBitForBit)
{
    kwxcOversampleLowpass pair, single;
    std::vector<double> a(1000), b(1000);
    for (int i = 0; i < 1000; ++i) {
        a[i] = std::sin(0.3 * i);
        b[i] = (i % 7) - 3.0;
    }
    std::vector<double> a2 = a, b2 = b;
    pair.filterBlockPair(a.data(), b.data(), 1000);
    single.filterBlock(0, a2.data(), 1000);
    single.filterBlock(1, b2.data(), 1000);
    EXPECT_EQ(a, a2);
    EXPECT_EQ(b, b2);
}

TEST(OversampleLowpass, InterpolationRunsFromThePreviousSampleAndDecimationAverages)
{
    std::vector<double> b(8, 0.0);
    b[0] = 1.0;
    b[1] = 3.0;
    double previous = -1.0;
    kwxcInterpolate4x(b.data(), 2, previous);
    const std::vector<double> expected = {-0.5, 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
    EXPECT_EQ(b, expected);
    EXPECT_EQ(previous, 3.0);
    kwxcDecimate4x(b.data(), 2);
    EXPECT_DOUBLE_EQ(b[0], 0.25);
    EXPECT_DOUBLE_EQ(b[1], 2.25);
    kwxcInterpolate4x(b.data(), 0, previous); // nothing to read
    EXPECT_EQ(previous, 3.0);
}

// The fast filter against the plain form it replaces (histories shifted through memory, each input divided
// by the scale): host-rate signals interpolated to four times the rate, filtered by both, at three host rates.
// 1e-12 of the signal's peak: the two differ only in where the scale's rounding falls (one multiply by its
// reciprocal per sum instead of a division per input), which the recursion carries but does not grow.
struct ReferenceCase {
    const char* name;
    std::vector<double> (*signal)(double hostRate, int frames);
};

std::vector<double> impulse(double, int frames)
{
    std::vector<double> x(frames, 0.0);
    x[0] = 1.0;
    return x;
}

std::vector<double> sine1k(double hostRate, int frames)
{
    std::vector<double> x(frames);
    for (int i = 0; i < frames; ++i)
        x[i] = 0.8 * std::sin(2.0 * kPi * 1000.0 * i / hostRate);
    return x;
}

std::vector<double> sine20k(double hostRate, int frames)
{
    std::vector<double> x(frames);
    for (int i = 0; i < frames; ++i)
        x[i] = 0.8 * std::sin(2.0 * kPi * 20000.0 * i / hostRate);
    return x;
}

std::vector<double> whiteNoise(double, int frames)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(frames);
    for (double& v : x)
        v = uniform(random);
    return x;
}

// A full-scale noise burst, then silence: the decay into the smallest values.
std::vector<double> burstThenSilence(double hostRate, int frames)
{
    std::vector<double> x = whiteNoise(hostRate, frames);
    for (int i = 256; i < frames; ++i)
        x[i] = 0.0;
    return x;
}

// The oversampled stream of a host signal, as the mix-down engine builds it.
std::vector<double> oversampled(const std::vector<double>& host)
{
    const int frames = static_cast<int>(host.size());
    std::vector<double> b(4 * host.size());
    std::copy(host.begin(), host.end(), b.begin());
    double previous = 0.0;
    kwxcInterpolate4x(b.data(), frames, previous);
    return b;
}

double peakOf(const std::vector<double>& x)
{
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(OversampleLowpass, MatchesThePlainFormOnNamedSignalsAtThreeHostRates)
{
    const ReferenceCase cases[] = {{"impulse", impulse},
                                   {"1 kHz sine", sine1k},
                                   {"20 kHz sine", sine20k},
                                   {"white noise", whiteNoise},
                                   {"silence after a loud burst", burstThenSilence}};
    for (double hostRate : {44100.0, 48000.0, 96000.0}) {
        for (const ReferenceCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << hostRate << " Hz");
            const std::vector<double> input = oversampled(c.signal(hostRate, 4800));
            std::vector<double> fast = input, plain = input, pair0 = input, pair1 = input;
            kwxcOversampleLowpass filter, pairFilter;
            kwxOversampleLowpassReference reference;
            // Blocks of the engine's usual lengths and odd ones, so ring offsets and chunk edges are crossed.
            const int blocks[] = {1, 7, 64, 65, 256, 1000, 4096};
            int done = 0;
            for (int k = 0; done < static_cast<int>(input.size()); ++k) {
                const int n = std::min(blocks[k % 7], static_cast<int>(input.size()) - done);
                filter.filterBlock(1, fast.data() + done, n);
                pairFilter.filterBlockPair(pair0.data() + done, pair1.data() + done, n);
                done += n;
            }
            reference.filterBlock(1, plain.data(), static_cast<int>(plain.size()));
            const double tolerance = 1e-12 * peakOf(plain);
            double worst = 0.0;
            for (size_t i = 0; i < plain.size(); ++i)
                worst = std::max(worst, std::fabs(fast[i] - plain[i]));
            EXPECT_LE(worst, tolerance);
            EXPECT_EQ(pair0, fast);
            EXPECT_EQ(pair1, fast);
        }
    }
}

TEST(OversampleLowpass, LeavesNoSubnormalAfterALongSilence)
{
    kwxcOversampleLowpass filter;
    std::vector<double> burst = whiteNoise(48000.0, 1024);
    filter.filterBlock(0, burst.data(), 1024);
    std::vector<double> zeros(100000, 0.0);
    filter.filterBlock(0, zeros.data(), 100000);
    std::vector<double> more(1024, 0.0);
    filter.filterBlock(0, more.data(), 1024);
    for (double v : more)
        ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
    for (double v : zeros)
        ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
}

// The response in closed form: each section is (1 + z^-1)^8 / 9266.871417 over 1 - sum a_k z^-k with the
// rounded constants, and the filter is the square of one section.
double sectionGainDB(double f, double rate)
{
    const double a[8] = {3.9837842732, -7.5362341101, 8.5998150648, -6.4001540603,
                         3.1560252607, -1.0016965796, 0.1863424777, -0.0155076153}; // a1 .. a8
    const std::complex<double> zInv = std::polar(1.0, -2.0 * kPi * f / rate);
    const std::complex<double> numerator = std::pow(1.0 + zInv, 8) / 9266.871417;
    std::complex<double> denominator = 1.0;
    for (int k = 0; k < 8; ++k)
        denominator -= a[k] * std::pow(zInv, k + 1);
    return 20.0 * std::log10(std::abs(numerator / denominator));
}

TEST(OversampleLowpass, ResponseAtOneTenAndTwentyKilohertzIsTheDesignedOne)
{
    const double rate = 4 * 48000.0;
    for (double f : {1000.0, 10000.0, 20000.0}) {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        kwxcOversampleLowpass filter;
        // 2 s to settle, then one second: a whole number of periods, so the DFT bin has no leakage.
        const int settle = 2 * static_cast<int>(rate), length = static_cast<int>(rate);
        std::vector<double> x(settle + length);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(2.0 * kPi * f * static_cast<double>(i) / rate);
        filter.filterBlock(0, x.data(), static_cast<int>(x.size()));
        std::complex<double> sum = 0.0;
        for (int i = settle; i < settle + length; ++i)
            sum += x[i] * std::polar(1.0, -2.0 * kPi * f * i / rate);
        const double measuredDB = 20.0 * std::log10(2.0 * std::abs(sum) / length);
        EXPECT_NEAR(measuredDB, 2.0 * sectionGainDB(f, rate), 0.001);
    }
}

} // namespace
