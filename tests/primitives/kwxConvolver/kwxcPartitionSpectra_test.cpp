// One channel's partition spectra: delay-line order, the multiply-accumulate on closed-form spectra, and the
// whole push / accumulate / overlap-add cycle against a direct convolution.
#include "kwxcPartitionSpectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr int kBlock = kSize / 2;

template <typename T>
struct Fixture {
    kwxcPartitionSpectra<T, sizeof(T) == 8, kSize> spectra;
    FFTReal<T> fft {kSize};
    std::vector<T> window = std::vector<T>(kSize, T(0));
    std::vector<T> scratch = std::vector<T>(kSize, T(0));
    Fixture() { std::fill(window.begin(), window.begin() + kBlock, T(1)); }
    void build(const std::vector<T>& impulse, T scale)
    {
        ASSERT_TRUE(spectra.build(impulse.data(), int(impulse.size()), scale, window.data(), fft, scratch.data()));
    }
    std::vector<T> accumulate()
    {
        std::vector<T> out(kSize, T(-1));
        spectra.multiplyAccumulate(out.data(), fft, scratch.data());
        return out;
    }
};

template <typename T>
class PartitionSpectraTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PartitionSpectraTest, Precisions);

TYPED_TEST(PartitionSpectraTest, PartitionCountIsFramesOverBlockPlusOne)
{
    using T = TypeParam;
    struct Row { int frames; int partitions; };
    for (Row row : {Row {0, 1}, Row {kBlock - 1, 1}, Row {kBlock, 2}, Row {kBlock + 1, 2}, Row {2 * kBlock, 3}}) {
        SCOPED_TRACE(row.frames);
        Fixture<T> f;
        f.build(std::vector<T>(row.frames, T(0.5)), T(1));
        EXPECT_EQ(f.spectra.partitionCount(), row.partitions);
    }
}

// An impulse whose stores would not fit a buffer's 32-bit sample count (2^30 frames at size 128 ask for
// 2^31 + 128 values) is refused before a sample is read: the object stays empty and silent.
TYPED_TEST(PartitionSpectraTest, ImpulseTooLongForTheStoresIsRefused)
{
    using T = TypeParam;
    Fixture<T> f;
    const T sample = T(0.5);
    EXPECT_FALSE(f.spectra.build(&sample, 1 << 30, T(1), f.window.data(), f.fft, f.scratch.data()));
    EXPECT_EQ(f.spectra.partitionCount(), 0);
    for (T v : f.accumulate())
        ASSERT_EQ(v, T(0));
}

// After pushes of b0 .. b(P-1), entry k holds the spectrum of b(P-1-k); the next push replaces b0's.
TYPED_TEST(PartitionSpectraTest, DelayLineKeepsNewestFirst)
{
    using T = TypeParam;
    Fixture<T> f;
    f.build(std::vector<T>(3 * kBlock + 5, T(0)), T(1));
    ASSERT_EQ(f.spectra.partitionCount(), 4);
    // A block with value c at sample 0 has the flat spectrum c in values 0 .. N/2.
    auto push = [&](T c) {
        std::vector<T> block(kBlock, T(0));
        block[0] = c;
        f.spectra.pushInputBlock(block.data(), f.fft, f.scratch.data());
    };
    for (int b = 0; b < 4; ++b)
        push(T(b + 1));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f.spectra.delayLineEntry(k)[kSize / 2], T(4 - k)) << k;
    push(T(9));
    EXPECT_EQ(f.spectra.delayLineEntry(0)[0], T(9));
    EXPECT_EQ(f.spectra.delayLineEntry(3)[0], T(2));
    f.spectra.clearHistory();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f.spectra.delayLineEntry(k)[0], T(0)) << k;
}

TYPED_TEST(PartitionSpectraTest, MultiplyAccumulateOnSingleBins)
{
    using T = TypeParam;
    const T a = T(0.75), x = T(-1.5);
    {
        SCOPED_TRACE("DC only gives a x everywhere");
        Fixture<T> f;
        f.build({}, T(0));
        f.spectra.impulseSpectrum(0)[0] = a;
        f.spectra.delayLineEntry(0)[0] = x;
        const std::vector<T> out = f.accumulate();
        for (int t = 0; t < kSize; ++t)
            ASSERT_EQ(out[t], a * x) << t;
    }
    {
        SCOPED_TRACE("Nyquist only gives a x (-1)^t");
        Fixture<T> f;
        f.build({}, T(0));
        f.spectra.impulseSpectrum(0)[kSize / 2] = a;
        f.spectra.delayLineEntry(0)[kSize / 2] = x;
        const std::vector<T> out = f.accumulate();
        for (int t = 0; t < kSize; ++t)
            ASSERT_EQ(out[t], (t % 2 ? -1 : 1) * a * x) << t;
    }
}

TYPED_TEST(PartitionSpectraTest, NothingBuiltGivesZerosAndIgnoresPushes)
{
    using T = TypeParam;
    Fixture<T> f;
    std::vector<T> block(kBlock, T(1));
    f.spectra.pushInputBlock(block.data(), f.fft, f.scratch.data());
    EXPECT_EQ(f.accumulate(), std::vector<T>(kSize, T(0)));
}

// Push, accumulate and overlap-add at a hop of B: the linear convolution, with a scale of 1/N.
TYPED_TEST(PartitionSpectraTest, BlockCycleIsLinearConvolution)
{
    using T = TypeParam;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> impulse(3 * kBlock + 17), input(12 * kBlock);
    for (T& v : impulse)
        v = T(uniform(random));
    for (T& v : input)
        v = T(uniform(random));
    Fixture<T> f;
    f.build(impulse, T(1.0 / kSize));
    std::vector<T> output(input.size() + kSize, T(0)), out(kSize);
    for (size_t start = 0; start < input.size(); start += kBlock) {
        f.spectra.pushInputBlock(input.data() + start, f.fft, f.scratch.data());
        f.spectra.multiplyAccumulate(out.data(), f.fft, f.scratch.data());
        for (int k = 0; k < kSize; ++k)
            output[start + k] += out[k];
    }
    double peak = 0, error = 0;
    for (size_t m = 0; m < input.size(); ++m) {
        double reference = 0;
        for (size_t j = 0; j < impulse.size() && j <= m; ++j)
            reference += double(impulse[j]) * double(input[m - j]);
        peak = std::max(peak, std::abs(reference));
        error = std::max(error, std::abs(reference - double(output[m])));
    }
    EXPECT_LE(error, (sizeof(T) == 4 ? 1e-5 : 1e-12) * peak);
}

} // namespace
