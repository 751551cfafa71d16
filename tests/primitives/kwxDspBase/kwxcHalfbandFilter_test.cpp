// The half-band filter measured on signals: designs by order, DC gain and channel separation, the decimation and
// interpolation carry rules, and magnitude responses against the closed form of the allpass design.
#include "kwxcHalfbandFilter.h"
#include "kwxPluckedTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace {

template <class T>
class kwxcHalfbandFilterTest : public ::testing::Test {};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(kwxcHalfbandFilterTest, kwxSampleTypes);

// Closed form of one path: the product of (a + z^-2) / (1 + a z^-2) over its coefficients, at angle w.
std::complex<double> pathResponse(const std::vector<double>& coefficients, double w)
{
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    std::complex<double> h = 1.0;
    for (double a : coefficients)
        h *= (a + z2) / (1.0 + a * z2);
    return h;
}

// The coefficients of the elliptic polyphase half-band design with n all-pass sections in all and a transition
// band of `transition` (a fraction of the rate, centred on a quarter of it), ascending: the first, third, ... go
// to path A, the others to path B. Its modulus k and nome q, then one coefficient per section from the theta
// series of q.
std::vector<double> ellipticHalfband(int n, double transition)
{
    const double pi = std::numbers::pi;
    double k = std::tan((1.0 - 2.0 * transition) * pi / 4.0);
    k *= k;
    const double root = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root) / (1.0 + root);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    const int order = 2 * n + 1;
    std::vector<double> coefficients;
    for (int c = 1; c <= n; ++c) {
        double numerator = 0.0, denominator = 0.0;
        for (int i = 0; i < 40; ++i)
            numerator += (i % 2 == 0 ? 1.0 : -1.0) * std::pow(q, i * (i + 1)) * std::sin((2 * i + 1) * c * pi / order);
        for (int i = 1; i < 40; ++i)
            denominator += (i % 2 == 0 ? 1.0 : -1.0) * std::pow(q, i * i) * std::cos(2 * i * c * pi / order);
        const double w = numerator * std::pow(q, 0.25) / (denominator + 0.5);
        const double w2 = w * w;
        const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        coefficients.push_back((1.0 - x) / (1.0 + x));
    }
    return coefficients;
}

struct PathCoefficients {
    std::vector<double> a, b;
};

// The designs the filter holds: orders 4 (two sections a path) and 2 (one; every order without a table of its
// own), transition band 0.1, or 0.05 when steep. The stored order-4 design that is not steep keeps one digit of
// its own in path A's second coefficient: 0.54535365 where the design gives 0.54532365.
PathCoefficients storedDesign(int sections, bool steep)
{
    const std::vector<double> c = ellipticHalfband(2 * sections, steep ? 0.05 : 0.1);
    PathCoefficients paths;
    for (std::size_t i = 0; i < c.size(); ++i)
        (i % 2 == 0 ? paths.a : paths.b).push_back(c[i]);
    if (sections == 2 && !steep)
        paths.a[1] += 3e-5;
    return paths;
}

// The half-band response 0.5 (A(z) + z^-1 B(z)) of the order-4 design that is not steep.
double halfbandMagnitude(double w)
{
    const PathCoefficients d = storedDesign(2, false);
    return std::abs(0.5 * (pathResponse(d.a, w) + std::polar(1.0, -w) * pathResponse(d.b, w)));
}

// Amplitude of the component at bin k of a window of n samples starting at first.
template <class T>
double binAmplitude(const std::vector<T>& x, std::size_t first, std::size_t n, double k)
{
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[first + i]) * std::polar(1.0, -2.0 * std::numbers::pi * k * double(i) / double(n));
    return 2.0 * std::abs(sum) / double(n);
}

template <class T>
std::vector<T> sine(std::size_t n, double cyclesPerSample)
{
    std::vector<T> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<T>(std::sin(2.0 * std::numbers::pi * cyclesPerSample * double(i)));
    return x;
}

template <class T>
std::vector<T> impulseResponse(kwxcHalfbandFilter<T>& filter, int n)
{
    std::vector<T> out;
    for (int i = 0; i < n; ++i)
        out.push_back(filter.filter(i == 0 ? T(1) : T(0), 0));
    return out;
}

} // namespace

TYPED_TEST(kwxcHalfbandFilterTest, OrdersWithoutATableBuildTheSingleSectionDesign)
{
    kwxcHalfbandFilter<TypeParam> reference(2, true);
    const std::vector<TypeParam> expected = impulseResponse(reference, 64);
    for (int order : {5, 2, 0}) {
        for (bool steep : {true, false}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " steep " << steep);
            kwxcHalfbandFilter<TypeParam> filter(order, steep);
            EXPECT_EQ(filter.pathA().count(), 1);
            EXPECT_EQ(filter.pathB().count(), 1);
            const PathCoefficients design = storedDesign(1, false); // 0.23647102 and 0.71454215
            EXPECT_NEAR(filter.pathA().section(0).a, design.a[0], 1e-7);
            EXPECT_NEAR(filter.pathB().section(0).a, design.b[0], 1e-7);
            EXPECT_EQ(impulseResponse(filter, 64), expected);
        }
    }
}

TYPED_TEST(kwxcHalfbandFilterTest, OrderFourHoldsTheEllipticDesign)
{
    for (bool steep : {false, true}) {
        SCOPED_TRACE(steep);
        kwxcHalfbandFilter<TypeParam> filter(4, steep);
        const PathCoefficients design = storedDesign(2, steep);
        ASSERT_EQ(filter.pathA().count(), 2);
        ASSERT_EQ(filter.pathB().count(), 2);
        for (int i = 0; i < 2; ++i) {
            // 1e-7: the single-precision filter holds them rounded to float
            EXPECT_NEAR(filter.pathA().section(i).a, design.a[i], 1e-7) << i;
            EXPECT_NEAR(filter.pathB().section(i).a, design.b[i], 1e-7) << i;
        }
    }
}

TYPED_TEST(kwxcHalfbandFilterTest, TabledOrdersBuildHalfTheOrderInSectionsPerPath)
{
    for (int order : {4, 6, 8, 10, 12}) {
        for (bool steep : {true, false}) {
            kwxcHalfbandFilter<TypeParam> filter(order, steep);
            EXPECT_EQ(filter.pathA().count(), order / 2);
            EXPECT_EQ(filter.pathB().count(), order / 2);
        }
    }
}

TYPED_TEST(kwxcHalfbandFilterTest, DcSettlesAtUnityAndLeavesTheOtherChannelAlone)
{
    kwxcHalfbandFilter<TypeParam> filter(4, false);
    TypeParam out = 0;
    for (int i = 0; i < 2000; ++i)
        out = filter.filter(TypeParam(1), 0);
    EXPECT_NEAR(out, 1.0, 1e-6);
    for (int i = 0; i < filter.pathA().count(); ++i) {
        EXPECT_EQ(filter.pathA().section(i).x0[1], TypeParam(0));
        EXPECT_EQ(filter.pathA().section(i).y0[1], TypeParam(0));
        EXPECT_EQ(filter.pathB().section(i).y0[1], TypeParam(0));
    }
    EXPECT_EQ(filter.oldout(1), TypeParam(0));
    EXPECT_EQ(filter.filter(TypeParam(0), 1), TypeParam(0));
}

TYPED_TEST(kwxcHalfbandFilterTest, ClearingNonFiniteHistoryTouchesOnlyThePoisonedChannel)
{
    using T = TypeParam;
    kwxcHalfbandFilter<T> filter(4, false);
    for (int i = 0; i < 50; ++i) {
        filter.filter(T(1), 0);
        filter.filter(i == 20 ? std::numeric_limits<T>::quiet_NaN() : T(1), 1);
    }
    const T kept = filter.oldout(0);
    filter.clearNonFiniteHistory();
    EXPECT_EQ(filter.oldout(0), kept);
    EXPECT_EQ(filter.oldout(1), T(0));
    for (int i = 0; i < filter.pathA().count(); ++i) {
        EXPECT_EQ(filter.pathA().section(i).y0[1], T(0));
        EXPECT_NE(filter.pathA().section(i).y0[0], T(0));
    }
    EXPECT_TRUE(std::isfinite(filter.filter(T(1), 1)));
}

TYPED_TEST(kwxcHalfbandFilterTest, DecimationPairsACarriedSampleWithTheNextBlock)
{
    // After prepare: carry 0, pending set.
    kwxcHalfbandFilter<TypeParam> decimator(4, false);
    kwxcHalfbandFilter<TypeParam> reference(4, false);
    TypeParam carry = 0;
    bool bPending = true;
    TypeParam block[3] = {0.5, -0.25, 0.75};
    ASSERT_EQ(decimator.decimate(block, 3, 0, carry, bPending), 2);
    EXPECT_FALSE(bPending);
    const TypeParam first = (reference.filter(0, 0) + reference.filter(0.5, 0)) * TypeParam(0.5);
    const TypeParam second = (reference.filter(-0.25, 0) + reference.filter(0.75, 0)) * TypeParam(0.5);
    EXPECT_EQ(block[0], first);
    EXPECT_EQ(block[1], second);

    TypeParam next[3] = {0.125, 0.375, -0.5};
    ASSERT_EQ(decimator.decimate(next, 3, 0, carry, bPending), 1);
    EXPECT_TRUE(bPending);
    EXPECT_EQ(carry, TypeParam(-0.5));
    EXPECT_EQ(next[0], (reference.filter(0.125, 0) + reference.filter(0.375, 0)) * TypeParam(0.5));
}

TYPED_TEST(kwxcHalfbandFilterTest, DecimationCountsFollowTheCarry)
{
    // Input 1, 2, ..., n; the carry after the call is the last input when one is left over.
    struct Row {
        const char* name;
        bool bPendingBefore;
        int n;
        int outputs;
        bool bPendingAfter;
        double carryAfter;
    };
    const Row rows[] = {
        {"clear, even", false, 8, 4, false, -1}, {"clear, odd", false, 7, 3, true, 7},
        {"pending, odd", true, 7, 4, false, -1}, {"pending, even", true, 8, 4, true, 8},
        {"empty", true, 0, 0, true, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxcHalfbandFilter<TypeParam> decimator(4, false);
        std::vector<TypeParam> block(8);
        for (int i = 0; i < 8; ++i)
            block[i] = TypeParam(i + 1);
        TypeParam carry = -1;
        bool bPending = row.bPendingBefore;
        EXPECT_EQ(decimator.decimate(block.data(), row.n, 0, carry, bPending), row.outputs);
        EXPECT_EQ(bPending, row.bPendingAfter);
        EXPECT_EQ(carry, TypeParam(row.carryAfter));
    }
}

TYPED_TEST(kwxcHalfbandFilterTest, InterpolationHoldsEachSampleTwiceAndCarriesTheOddCopy)
{
    // 4 to 8 without a pending copy: the carry is never touched.
    {
        kwxcHalfbandFilter<TypeParam> interpolator(4, false);
        kwxcHalfbandFilter<TypeParam> reference(4, false);
        TypeParam block[8] = {1, 2, 3, 4};
        TypeParam carry = 7;
        bool bPending = false;
        interpolator.interpolate(block, 4, 8, 0, carry, bPending);
        EXPECT_EQ(carry, TypeParam(7));
        EXPECT_FALSE(bPending);
        const TypeParam held[8] = {1, 1, 2, 2, 3, 3, 4, 4};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(block[i], reference.filter(held[i], 0)) << i;
    }
    // 3 to 5: the second copy of the last sample is carried, then leads the next block (3 to 7).
    {
        kwxcHalfbandFilter<TypeParam> interpolator(4, false);
        kwxcHalfbandFilter<TypeParam> reference(4, false);
        TypeParam block[7] = {1, 2, 3};
        TypeParam carry = 0;
        bool bPending = false;
        interpolator.interpolate(block, 3, 5, 0, carry, bPending);
        EXPECT_TRUE(bPending);
        EXPECT_EQ(carry, TypeParam(3));
        TypeParam next[7] = {4, 5, 6};
        interpolator.interpolate(next, 3, 7, 0, carry, bPending);
        EXPECT_FALSE(bPending);
        const TypeParam held[12] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
        const TypeParam* outputs[12] = {&block[0], &block[1], &block[2], &block[3], &block[4], &next[0],
                                        &next[1],  &next[2],  &next[3],  &next[4],  &next[5],  &next[6]};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(*outputs[i], reference.filter(held[i], 0)) << i;
    }
}

// A caller whose counts do not match (or who names a third channel) gets a silent block, no abort and no write
// past the block; the filter state is untouched, so the next correct block is what it would have been.
TYPED_TEST(kwxcHalfbandFilterTest, MismatchedCountsOrChannelsGiveASilentBlock)
{
    struct Row {
        const char* name;
        int m, n, c;
        bool bPending;
    };
    const Row rows[] = {{"too few inputs", 2, 8, 0, false},     {"too many inputs", 6, 8, 0, false},
                        {"too many with a pending copy", 4, 7, 0, true}, {"negative count", -3, 8, 0, false},
                        {"count overflowing twice", 0x40000001, 8, 0, false}, {"channel 2", 4, 8, 2, false},
                        {"channel -1", 4, 8, -1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxcHalfbandFilter<TypeParam> interpolator(4, false);
        kwxcHalfbandFilter<TypeParam> reference(4, false);
        TypeParam block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        TypeParam carry = 5;
        bool bPending = row.bPending;
        interpolator.interpolate(block, row.m, row.n, row.c, carry, bPending);
        for (int i = 0; i < row.n; ++i)
            EXPECT_EQ(block[i], TypeParam(0)) << i;
        EXPECT_EQ(block[row.n], TypeParam(row.n + 1)); // nothing past the block
        EXPECT_FALSE(bPending);

        TypeParam next[4] = {1, 2};
        interpolator.interpolate(next, 2, 4, 0, carry, bPending);
        const TypeParam held[4] = {1, 1, 2, 2};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(next[i], reference.filter(held[i], 0)) << i;
    }
    kwxcHalfbandFilter<TypeParam> decimator(4, false);
    TypeParam block[4] = {1, 2, 3, 4};
    TypeParam carry = 0;
    bool bPending = false;
    EXPECT_EQ(decimator.decimate(block, 4, 2, carry, bPending), 0);
    for (TypeParam x : block)
        EXPECT_EQ(x, TypeParam(0));
}

TYPED_TEST(kwxcHalfbandFilterTest, DecimatorResponseMatchesTheAllpassDesign)
{
    // Each output averages two filtered inputs, so the decimator is H(w) (1 + e^-jw) / 2 then 2:1.
    // Tolerance 0.02 dB: single-bin measurement after the filter has settled; float rounding.
    const std::size_t n = 4096;
    const std::size_t settle = 4096;
    for (double k : {205.0, 410.0, 614.0, 819.0, 1434.0, 1638.0, 1843.0}) {
        SCOPED_TRACE(k / double(n));
        const double w = 2.0 * std::numbers::pi * k / double(n);
        std::vector<TypeParam> x = sine<TypeParam>(settle + n, k / double(n));
        kwxcHalfbandFilter<TypeParam> decimator(4, false);
        TypeParam carry = 0;
        bool bPending = false;
        const int outputs = decimator.decimate(x.data(), int(x.size()), 0, carry, bPending);
        ASSERT_EQ(outputs, int((settle + n) / 2));
        // At the half rate the component lands at bin k of an n/2 window (aliased above a quarter of the rate).
        const double measured = binAmplitude(x, settle / 2, n / 2, k);
        const double expected = halfbandMagnitude(w) * std::cos(w / 2.0);
        EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.02);
    }
}

TYPED_TEST(kwxcHalfbandFilterTest, DecimateThenInterpolateIsFlatInThePassBandAndAttenuatesTheStopBand)
{
    // Full-rate gain of the chain at w: decimator H(w) cos(w/2), hold 2 cos(w/2) / 2, interpolator H(w).
    // A stop-band input at w comes back aliased at pi - w with H(w) cos(w/2) cos((pi-w)/2) H(pi-w).
    const std::size_t n = 4096;
    const std::size_t settle = 4096;
    struct Row {
        const char* name;
        double k;      // input bin of an n window
        double kOut;   // bin of the measured component
        double ripple; // pass band: allowed deviation of |H|^2 from 1, dB
    };
    const Row rows[] = {
        {"0.05 fs", 205, 205, 0.01}, {"0.10 fs", 410, 410, 0.01}, {"0.15 fs", 614, 614, 0.01},
        {"0.20 fs", 819, 819, 0.01}, {"0.35 fs alias", 1434, 614, 0}, {"0.40 fs alias", 1638, 410, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<TypeParam> x = sine<TypeParam>(settle + n, row.k / double(n));
        kwxcHalfbandFilter<TypeParam> decimator(4, false), interpolator(4, false);
        TypeParam carryD = 0, carryI = 0;
        bool bPendingD = false, bPendingI = false;
        const int m = decimator.decimate(x.data(), int(x.size()), 0, carryD, bPendingD);
        interpolator.interpolate(x.data(), m, 2 * m, 0, carryI, bPendingI);
        const double w = 2.0 * std::numbers::pi * row.k / double(n);
        const double wOut = 2.0 * std::numbers::pi * row.kOut / double(n);
        const double expected = halfbandMagnitude(w) * std::cos(w / 2.0) * std::cos(wOut / 2.0) *
                                halfbandMagnitude(wOut);
        const double measured = binAmplitude(x, settle, n, row.kOut);
        EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.02);
        if (row.ripple > 0) {
            // The design itself: the pass band of |H|^2 is flat within its ripple.
            EXPECT_NEAR(20.0 * std::log10(halfbandMagnitude(w) * halfbandMagnitude(w)), 0.0, row.ripple);
        } else {
            EXPECT_LT(20.0 * std::log10(measured), -30.0);
        }
    }
}

TYPED_TEST(kwxcHalfbandFilterTest, HalfRatePathGivesTheSameStreamForAnyBlockSplit)
{
    // Decimate each block 2:1, then expand it back to its own length, with the carries a prepared module core
    // starts from (decimation carry 0 and pending, expansion carry clear). The stream is continuous across blocks,
    // so every split gives the whole-block output sample for sample.
    const int total = 1024;
    const std::vector<TypeParam> input = sine<TypeParam>(total, 0.013);
    auto run = [&](const std::vector<int>& pattern) {
        kwxcHalfbandFilter<TypeParam> decimator(4, false), interpolator(4, false);
        TypeParam carryD = 0, carryI = 0;
        bool bPendingD = true, bPendingI = false;
        std::vector<TypeParam> out(input);
        int at = 0;
        for (std::size_t k = 0; at < total; ++k) {
            const int frames = std::min(pattern[k % pattern.size()], total - at);
            const int n = decimator.decimate(out.data() + at, frames, 0, carryD, bPendingD);
            interpolator.interpolate(out.data() + at, n, frames, 0, carryI, bPendingI);
            at += frames;
        }
        return out;
    };
    const std::vector<TypeParam> whole = run({total});
    for (const std::vector<int>& pattern : std::vector<std::vector<int>>{{1}, {7}, {256}, {3, 8, 1, 5}}) {
        SCOPED_TRACE(testing::Message() << "first block " << pattern[0] << ", " << pattern.size() << " sizes");
        EXPECT_EQ(run(pattern), whole);
    }
}

namespace {

// The block routines against the plain per-sample filter they stand for, written out here: decimation filters the
// carried sample, then the block in order, and averages pairs; interpolation filters the held stream in order.
// Every design, the plucked phrase at three drives on both channels, blocks of odd and even sizes with the carries
// moving: the same bits.
TYPED_TEST(kwxcHalfbandFilterTest, BlockRoutinesGiveThePerSampleFiltersBits)
{
    using T = TypeParam;
    for (int order : {2, 4, 6, 8, 10, 12}) {
        for (bool bSteep : {false, true}) {
            for (double drive : {0.05, 0.3, 1.0}) {
                SCOPED_TRACE(testing::Message() << "order " << order << (bSteep ? " steep" : "") << ", drive " << drive);
                const std::vector<T> x = kwxPluckedTone<T>(drive, 48000.0, 6000).samples();
                kwxcHalfbandFilter<T> down(order, bSteep), downReference(order, bSteep);
                kwxcHalfbandFilter<T> up(order, bSteep), upReference(order, bSteep);
                T carry[2] = {0, 0}, held[2] = {0, 0};
                bool bPending[2] = {true, true}, bHeld[2] = {false, false};
                std::vector<T> pendingReference[2] = {{T(0)}, {T(0)}};
                T heldReference[2] = {0, 0};
                bool bHeldReference[2] = {false, false};
                int at = 0;
                for (int k = 0; at < int(x.size()); ++k) {
                    const int c = k % 2;
                    const int frames = std::min(1 + k * 29 % 71, int(x.size()) - at);
                    std::vector<T> block(x.begin() + at, x.begin() + at + frames);
                    // Reference decimation: the stream so far, filtered sample by sample, averaged in pairs.
                    std::vector<T>& stream = pendingReference[c];
                    stream.insert(stream.end(), block.begin(), block.end());
                    std::vector<T> expected;
                    std::size_t used = 0;
                    for (; used + 1 < stream.size(); used += 2) {
                        const T a = downReference.filter(stream[used], c);
                        const T b = downReference.filter(stream[used + 1], c);
                        expected.push_back((a + b) * T(0.5));
                    }
                    stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(used));
                    const int n = down.decimate(block.data(), frames, c, carry[c], bPending[c]);
                    ASSERT_EQ(n, int(expected.size()));
                    ASSERT_EQ(bPending[c], !stream.empty());
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(block[std::size_t(i)], expected[std::size_t(i)]) << "decimated " << i;
                    // Reference interpolation: each half-rate sample held twice behind an owed copy, filtered in order.
                    std::vector<T> heldStream;
                    if (bHeldReference[c])
                        heldStream.push_back(heldReference[c]);
                    for (int i = 0; i < n; ++i)
                        heldStream.insert(heldStream.end(), 2, block[std::size_t(i)]);
                    bHeldReference[c] = int(heldStream.size()) > frames;
                    if (bHeldReference[c])
                        heldReference[c] = heldStream.back();
                    block.resize(std::size_t(std::max(frames, 2 * n + 1)));
                    up.interpolate(block.data(), n, frames, c, held[c], bHeld[c]);
                    ASSERT_EQ(bHeld[c], bHeldReference[c]);
                    for (int i = 0; i < frames; ++i)
                        ASSERT_EQ(block[std::size_t(i)], upReference.filter(heldStream[std::size_t(i)], c)) << "held " << i;
                    at += frames;
                }
            }
        }
    }
}

} // namespace
