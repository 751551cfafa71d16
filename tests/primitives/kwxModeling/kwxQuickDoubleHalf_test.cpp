// The half/double-rate converter: pairing with the initial zero carry, odd blocks and the owed sample against a
// reference built from separate filters, channel independence, DC, and the measured level of sines at 0.1 fs
// and 0.3 fs against the response of its filters computed here.
#include "kwxQuickDoubleHalf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

template <typename T, int N>
struct Precision {
    using Sample = T;
    using Converter = kwxQuickDoubleHalf<T, N>;
    using Halfband = kwxcHalfbandFilter<T, N>;
    using Filter = kwxcGenfilter<T, N>;
};
template <typename P>
class QuickDoubleHalfTest : public ::testing::Test {};
using Precisions = ::testing::Types<Precision<float, 0>, Precision<double, 1>>;
TYPED_TEST_SUITE(QuickDoubleHalfTest, Precisions);

TYPED_TEST(QuickDoubleHalfTest, FreshConverterPairsAfterOneWaitingZero)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Converter converter;
    const T x[4] = {T(0.5), T(-0.25), T(0.75), T(0.125)};
    T data[4] = {x[0], x[1], x[2], x[3]};
    ASSERT_EQ(converter.half(data, 4, 0), 2);
    typename TypeParam::Halfband reference(4, false);
    const T h0 = reference.filter(T(0), 0), h1 = reference.filter(x[0], 0);
    const T h2 = reference.filter(x[1], 0), h3 = reference.filter(x[2], 0);
    EXPECT_EQ(data[0], (h0 + h1) * T(0.5));
    EXPECT_EQ(data[1], (h2 + h3) * T(0.5));
    EXPECT_TRUE(converter.m_halfPending[0]);
    EXPECT_EQ(converter.m_halfCarry[0], x[3]);

    T none[1] = {T(9)};
    EXPECT_EQ(converter.half(none, 0, 0), 0);
    EXPECT_EQ(none[0], T(9));
    EXPECT_EQ(converter.m_halfCarry[0], x[3]);
}

TYPED_TEST(QuickDoubleHalfTest, OddBlocksRestoreTheirLengthsWithTheOwedSampleFirst)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Converter converter;
    std::vector<T> first = {T(1), T(2), T(3), T(4), T(5)}, second = {T(6), T(7), T(8), T(9)};
    ASSERT_EQ(converter.half(first.data(), 5, 0), 3);
    ASSERT_EQ(converter.half(second.data(), 4, 0), 2);
    EXPECT_FALSE(converter.m_halfPending[0]);

    // Half-rate values to double: b and c; the reference low-passes them in order, holds each twice across the
    // two blocks and runs the half-band filter over the 9-sample stream.
    const std::vector<T> b = {T(0.3), T(-0.2), T(0.9)}, c = {T(0.4), T(-0.6)};
    typename TypeParam::Filter lowPass;
    lowPass.setupLP(T(44100), T(22050), T(0.7f));
    std::vector<T> held;
    for (const std::vector<T>* block : {&b, &c})
        for (T v : *block) {
            const T y = lowPass.processBiquad(v, 0);
            held.push_back(y);
            held.push_back(y);
        }
    held.pop_back(); // the last copy stays owed
    typename TypeParam::Halfband upFilter(4, false);
    for (T& v : held)
        v = upFilter.filter(v, 0);

    std::vector<T> outFirst(5), outSecond(4);
    std::copy(b.begin(), b.end(), outFirst.begin());
    std::copy(c.begin(), c.end(), outSecond.begin());
    ASSERT_TRUE(converter.doubleRate(outFirst.data(), 3, 5, 0));
    EXPECT_TRUE(converter.m_doublePending[0]);
    ASSERT_TRUE(converter.doubleRate(outSecond.data(), 2, 4, 0));
    EXPECT_TRUE(converter.m_doublePending[0]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(outFirst[i], held[i]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(outSecond[i], held[5 + i]) << i;

    // A count that does not match the half-rate block is refused and changes nothing.
    T keep[8] = {T(1), T(2), T(3), T(4)};
    EXPECT_FALSE(converter.doubleRate(keep, 3, 8, 0));
    EXPECT_EQ(keep[0], T(1));
    EXPECT_TRUE(converter.m_doublePending[0]);
}

TYPED_TEST(QuickDoubleHalfTest, ChannelsKeepSeparateCarries)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Converter both, alone;
    T a[3] = {T(1), T(2), T(3)}, b[3] = {T(1), T(2), T(3)};
    both.half(a, 3, 0);
    alone.half(b, 3, 0);
    T other[7] = {T(5), T(-5), T(4), T(-4), T(3), T(-3), T(2)};
    both.half(other, 7, 1); // channel 1 only
    T h[4] = {T(0.5), T(0.5), T(0.5), T(0.5)};
    both.doubleRate(h, 2, 4, 1);
    T a2[3] = {T(4), T(5), T(6)}, b2[3] = {T(4), T(5), T(6)};
    ASSERT_EQ(both.half(a2, 3, 0), alone.half(b2, 3, 0));
    EXPECT_EQ(a2[0], b2[0]);
    EXPECT_EQ(both.m_halfCarry[0], alone.m_halfCarry[0]);
    EXPECT_EQ(both.m_halfPending[0], alone.m_halfPending[0]);
}

// Halve then double a stream in blocks of `block` samples (odd sizes allowed).
template <typename Converter, typename T>
std::vector<double> halveThenDouble(Converter& converter, const std::vector<double>& input, int block)
{
    std::vector<double> output;
    std::vector<T> buffer(static_cast<size_t>(block));
    for (size_t at = 0; at < input.size(); at += static_cast<size_t>(block)) {
        const int frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), input.size() - at));
        for (int i = 0; i < frames; ++i)
            buffer[static_cast<size_t>(i)] = static_cast<T>(input[at + static_cast<size_t>(i)]);
        const int halfFrames = converter.half(buffer.data(), frames, 0);
        converter.doubleRate(buffer.data(), halfFrames, frames, 0);
        for (int i = 0; i < frames; ++i)
            output.push_back(buffer[static_cast<size_t>(i)]);
    }
    return output;
}

// Level of the component at f cycles per sample, over the last `count` samples (whole periods).
double levelAt(const std::vector<double>& y, double f, size_t count)
{
    std::complex<double> sum = 0;
    const size_t start = y.size() - count;
    for (size_t n = start; n < y.size(); ++n)
        sum += y[n] * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(n));
    return 2 * std::abs(sum) / static_cast<double>(count);
}

// The half-band low pass of order 4, not steep: 0.5 (A(z^2) + z^-1 B(z^2)), A and B cascades of the allpass
// (a + z^-2) / (1 + a z^-2) with the framework's coefficients in the precision of the filter.
template <typename T>
std::complex<double> halfbandResponse(double w)
{
    const double a[2] = {static_cast<T>(0.079866426236357507), static_cast<T>(0.54535365107113221)};
    const double b[2] = {static_cast<T>(0.28382934487410993), static_cast<T>(0.83441189148073791)};
    const std::complex<double> z2 = std::polar(1.0, -2 * w), z1 = std::polar(1.0, -w);
    std::complex<double> A = 1, B = 1;
    for (int i = 0; i < 2; ++i) {
        A *= (a[i] + z2) / (1.0 + a[i] * z2);
        B *= (b[i] + z2) / (1.0 + b[i] * z2);
    }
    return 0.5 * (A + z1 * B);
}

template <typename Filter>
double biquadMagnitude(const Filter& f, double theta)
{
    const std::complex<double> z1 = std::polar(1.0, -theta), z2 = z1 * z1;
    const double b0 = f.m_b0, b1 = f.m_b1, b2 = f.m_b2, a1 = f.m_a1, a2 = f.m_a2;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

TYPED_TEST(QuickDoubleHalfTest, LevelsThroughHalveAndDoubleFollowItsFilters)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Filter lowPass;
    lowPass.setupLP(T(44100), T(22050), T(0.7f));
    // At full-rate angle w the chain passes |H(w)| cos(w/2) (pair mean), |LP(2w)| at the half rate,
    // |cos(w/2)| x 2 / 2 (each sample held twice) and |H(w)| again; 0.3 fs comes back through its alias.
    auto expected = [&](double f) {
        const double w = 2 * std::numbers::pi * f;
        return std::norm(halfbandResponse<T>(w)) * std::pow(std::cos(w / 2), 2) * biquadMagnitude(lowPass, 2 * w);
    };
    struct Row {
        const char* name;
        double f; // cycles per full-rate sample
        int block;
    };
    const Row table[] = {{"0.1 fs, blocks of 64", 0.1, 64}, {"0.1 fs, blocks of 7", 0.1, 7},
                         {"0.3 fs, blocks of 64", 0.3, 64}, {"0.3 fs, blocks of 1", 0.3, 1}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Converter converter;
        std::vector<double> input(20000);
        for (size_t n = 0; n < input.size(); ++n)
            input[n] = 0.5 * std::sin(2 * std::numbers::pi * row.f * static_cast<double>(n));
        const std::vector<double> output = halveThenDouble<typename TypeParam::Converter, T>(converter, input, row.block);
        const double level = levelAt(output, row.f, 10000) / 0.5;
        EXPECT_NEAR(20 * std::log10(level), 20 * std::log10(expected(row.f)), 0.01);
        if (row.f < 0.2)
            EXPECT_NEAR(20 * std::log10(level), 0.0, 1.0);
        else
            EXPECT_LT(20 * std::log10(level), -6.0);
    }

    typename TypeParam::Converter dc;
    const std::vector<double> output = halveThenDouble<typename TypeParam::Converter, T>(dc, std::vector<double>(4000, 0.8), 33);
    EXPECT_NEAR(output.back(), 0.8, 1e-5);
    EXPECT_NEAR(output[3000], 0.8, 1e-5);
}

} // namespace
