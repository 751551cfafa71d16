// The convolver object: size choice and factories, a fresh object, every instantiation created and destroyed,
// creation from several threads, and what impulse preparation leaves in the partition spectra.
#include "kwxFFTConvolverFactory.h"
#include "kwxcFFTConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace kwxConvolverTest;

namespace {

// The rate and the parameters have no effect on the result: a null parameter pointer and a rate of
// 0 are accepted and still give exponent 9, a size of 512.
TEST(FFTConvolverFactory, SizeChoiceIsAlwaysNine)
{
    FFTConvolverParameters params {};
    EXPECT_EQ(chooseFFTConvolverSize(44100.0f, &params), 9);
    EXPECT_EQ(chooseFFTConvolverSize(96000.0f, nullptr), 9);
    EXPECT_EQ(chooseFFTConvolverSize(0.0f, nullptr), 9);
}

template <typename T, int N>
void checkFactoryTable()
{
    struct Row { int argument; int exponent; };
    // Each row pairs the factory argument with the exponent it must give. 15, 0 and -1 lie outside
    // 8 to 14 and fall back to 7, the same result as asking for 7 itself.
    for (Row row : {Row {7, 7}, Row {15, 7}, Row {0, 7}, Row {-1, 7}, Row {8, 8}, Row {9, 9}, Row {14, 14}}) {
        SCOPED_TRACE(row.argument);
        // The factory returns an owning raw pointer, so the unique_ptr deletes the convolver
        // through its base class.
        std::unique_ptr<Vo_fftconv<T, N>> convolver(createFFTConvolver<T, N>(row.argument));
        // A failed ASSERT returns from this helper only, which keeps the lines below from using a
        // null pointer; the calling test goes on with its next statement.
        ASSERT_TRUE(convolver);
        EXPECT_EQ(convolver->log2Size, row.exponent);
        EXPECT_FALSE(convolver->active);
    }
}

TEST(FFTConvolverFactory, ArgumentsOutsideEightToFourteenGiveSize128)
{
    checkFactoryTable<float, 0>();
    checkFactoryTable<double, 1>();
    std::unique_ptr<Vo_fftconv<float, 0>> small(createFFTConvolver<float, 0>(15));
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // in the template arguments.
    EXPECT_NE((dynamic_cast<Convolver<float, 7>*>(small.get())), nullptr);
    std::unique_ptr<Vo_fftconv<double, 1>> large(createFFTConvolver<double, 1>(14));
    EXPECT_NE((dynamic_cast<Convolver<double, 14>*>(large.get())), nullptr);
}

TEST(FFTConvolverObject, FreshObjectIsEmptyAndSilent)
{
    Convolver<float, 9> convolver;
    EXPECT_FALSE(convolver.active);
    EXPECT_EQ(convolver.partitionCount(), 0);
    EXPECT_EQ(convolver.channelCount(), 0);
    EXPECT_EQ(convolver.wetGain(), 0.0f);
    EXPECT_EQ(convolver.dryGain(), 0.0f);
    EXPECT_FALSE(convolver.isPrepared());
    // Forced on by hand, so that the zero below cannot come from the object merely being inactive.
    // reset() must also cope with an object that has never been prepared.
    convolver.active = true;
    convolver.reset();
    EXPECT_EQ(convolver.processSample(1.0f, 0, 2), 0.0f);
}

// Under the sanitizer build this shows that nothing leaks, loaded or not.
TEST(FFTConvolverObject, EverySizeAndPrecisionIsCreatedAndDestroyed)
{
    for (int log2 = 7; log2 <= 14; ++log2) {
        SCOPED_TRACE(log2);
        std::unique_ptr<Vo_fftconv<float, 0>> single(createFFTConvolver<float, 0>(log2));
        std::unique_ptr<Vo_fftconv<double, 1>> dual(createFFTConvolver<double, 1>(log2));
        EXPECT_EQ(single->log2Size, log2);
        EXPECT_EQ(dual->log2Size, log2);
    }
    auto loaded = preparedConvolver<double, 10>(quietImpulse<double>(5000, 1), 44100.0f);
    // A second load into the same object, shorter than the first (3000 frames after 5000), so the
    // stores of the first load have to be replaced without a leak.
    int frames = 3000;
    const std::vector<double> second = quietImpulse<double>(frames, 2);
    EXPECT_TRUE(loaded->prepareImpulse(second.data(), &frames, 1, 44100.0f, 44100.0f));
}

TEST(FFTConvolverObject, FourThreadsCreateConvolversAtOnce)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, and each thread writes only its own
    // element, so no lock is needed. The values are read only after the joins.
    std::vector<int> exponents(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &exponents] {
            for (int log2 = 14; log2 >= 7; --log2) {
                std::unique_ptr<Vo_fftconv<float, 0>> single(createFFTConvolver<float, 0>(log2));
                std::unique_ptr<Vo_fftconv<double, 1>> dual(createFFTConvolver<double, 1>(log2));
                exponents[t] += single->log2Size + dual->log2Size;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // The exponents 7 to 14 add up to 84, and each thread creates both precisions, so each element
    // must reach 168.
    EXPECT_EQ(exponents, std::vector<int>(4, 2 * (7 + 8 + 9 + 10 + 11 + 12 + 13 + 14)));
}

TEST(FFTConvolverObject, MixGivesWetAndDryGains)
{
    Convolver<float, 9> convolver;
    struct Row { float mix; float wet; float dry; };
    // Mix runs from 0 to 10 with wet = mix x 0.1 and dry = 1 - wet, and is not clamped: 12 gives
    // 1.2 and -0.2. The row for 10 spells out its dry value because 0.1f is slightly above 0.1,
    // which leaves about -1.5e-8, and EXPECT_FLOAT_EQ would not accept that as equal to 0.
    for (Row row : {Row {5.0f, 0.5f, 0.5f}, Row {0.0f, 0.0f, 1.0f}, Row {10.0f, 1.0f, float(1.0 - 10.0 * double(0.1f))},
                    Row {12.0f, 1.2f, -0.2f}}) {
        SCOPED_TRACE(row.mix);
        convolver.setMix(row.mix);
        EXPECT_FLOAT_EQ(convolver.wetGain(), row.wet);
        EXPECT_FLOAT_EQ(convolver.dryGain(), row.dry);
    }
    // At full mix the wet gain rounds to exactly 1 in single precision, while the dry gain keeps
    // the tiny negative remainder. Computing the product in float would give a dry gain of exactly
    // 0 and fail here.
    convolver.setMix(10.0f);
    EXPECT_EQ(convolver.wetGain(), 1.0f);
    EXPECT_LT(convolver.dryGain(), 0.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// Partition spectra after preparation (size 512, B = 256).

template <typename T>
class PreparedSpectraTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PreparedSpectraTest, Precisions);

// Compares exactly, without a tolerance: a partition that received only zeros must hold zeros in
// all 512 values.
template <typename T>
void expectAllZero(kwxcPartitionSpectra<T, sizeof(T) == 8, 512>& spectra, int partition)
{
    const T* s = spectra.impulseSpectrum(partition);
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(s[k], T(0)) << "partition " << partition << " value " << k;
}

TYPED_TEST(PreparedSpectraTest, PartitionCounts)
{
    using T = TypeParam;
    // The lengths sit around the block edges: 255 frames give 1 partition, 256 and 257 give 2, 512
    // gives 3. An empty impulse is still accepted and gets one partition.
    for (int frames : {0, 255, 256, 257, 512, 88200}) {
        SCOPED_TRACE(frames);
        auto convolver = preparedConvolver<T, 9>(quietImpulse<T>(frames, 3), 44100.0f);
        ASSERT_TRUE(convolver);
        const int expected = frames / 256 + 1;
        EXPECT_EQ(convolver->partitionCount(), expected);
        if (frames == 0)
            expectAllZero<T>(convolver->spectra(0), 0);
        // At an exact multiple of 256 the extra partition has no samples left to hold, so it must
        // be all zero.
        if (frames == 256 || frames == 512)
            expectAllZero<T>(convolver->spectra(1), expected - 1);
    }
    EXPECT_EQ((preparedConvolver<T, 9>(quietImpulse<T>(88200, 3), 44100.0f)->partitionCount()), 345);
}

// A single quiet sample v is used as read: values 0 .. 256 are v x 22050 / (rate x 512), the rest 0.
TYPED_TEST(PreparedSpectraTest, SingleSampleGivesAFlatScaledSpectrum)
{
    using T = TypeParam;
    // Worked out for v = 0.02: at 22050 Hz the rate factor is 1, leaving 0.02 / 512, and at 44100
    // Hz it is one half, leaving 0.02 / 1024.
    struct Row { float rate; double expected; };
    for (Row row : {Row {22050.0f, 0.02 / 512}, Row {44100.0f, 0.02 / 1024}}) {
        SCOPED_TRACE(row.rate);
        auto convolver = preparedConvolver<T, 9>(std::vector<T> {T(0.02)}, row.rate);
        for (int c = 0; c < 2; ++c) {
            const T* s = convolver->spectra(c).impulseSpectrum(0);
            for (int k = 0; k <= 256; ++k)
                ASSERT_NEAR(s[k], row.expected, row.expected * 1e-6) << k;
            // FFTReal stores the imaginary parts here, after the 257 real parts. A lone sample at
            // index 0 has no phase shift, so they are exactly zero.
            for (int k = 257; k < 512; ++k)
                ASSERT_EQ(s[k], T(0)) << k;
        }
    }
}

TYPED_TEST(PreparedSpectraTest, SampleAtIndex256LandsInPartitionOne)
{
    using T = TypeParam;
    // Partition 0 covers samples 0 to 255, so index 256 is the first sample of partition 1. Placed
    // one sample off, it would turn the phase from bin to bin and the spectrum would no longer be
    // flat.
    std::vector<T> impulse(257, T(0));
    impulse[256] = T(0.02);
    auto convolver = preparedConvolver<T, 9>(impulse, 44100.0f);
    ASSERT_EQ(convolver->partitionCount(), 2);
    expectAllZero<T>(convolver->spectra(0), 0);
    // At its index 0: a flat spectrum.
    const T* s = convolver->spectra(0).impulseSpectrum(1);
    for (int k = 0; k <= 256; ++k)
        ASSERT_NEAR(s[k], 0.02 / 1024, 1e-12) << k;
}

TYPED_TEST(PreparedSpectraTest, MonoImpulseFillsBothChannelsAlike)
{
    using T = TypeParam;
    // Full-range noise rises above the head threshold, so unlike the quiet impulses this one goes
    // through resampling and normalisation as well.
    std::vector<T> impulse = noise<T>(3000, 5);
    auto convolver = std::make_unique<Convolver<T, 9>>();
    int frames = 3000;
    ASSERT_TRUE(convolver->prepareImpulse(impulse.data(), &frames, 1, 48000.0f, 44100.0f));
    // prepareImpulse writes the resampled length back through the pointer: 3000 x 0.91875 =
    // 2756.25, which floors to 2756.
    EXPECT_EQ(frames, int(std::floor(3000 * (44100.0f / 48000.0f))));
    for (int p = 0; p < convolver->partitionCount(); ++p)
        for (int k = 0; k < 512; ++k)
            ASSERT_EQ(convolver->spectra(0).impulseSpectrum(p)[k], convolver->spectra(1).impulseSpectrum(p)[k]);
}

TYPED_TEST(PreparedSpectraTest, SecondLoadStartsWithSilentDelayLines)
{
    using T = TypeParam;
    auto convolver = preparedConvolver<T, 9>(quietImpulse<T>(1000, 1), 44100.0f);
    // 4000 samples hold 15 whole blocks, more than the 4 delay-line entries of a 1000-frame
    // impulse, so old input would show in any entry left uncleared.
    std::vector<T> x = noise<T>(4000, 2);
    convolver->convolve(x.data(), 4000, 0, 2);
    convolver->convolve(x.data(), 4000, 1, 2);
    // The same length as the first impulse, hence the same partition count: stores kept because
    // their size still fits must be cleared too.
    const std::vector<T> second = quietImpulse<T>(1000, 9);
    int frames = 1000;
    ASSERT_TRUE(convolver->prepareImpulse(second.data(), &frames, 1, 44100.0f, 44100.0f));
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < convolver->partitionCount(); ++p)
            for (int k = 0; k < 512; ++k)
                ASSERT_EQ(convolver->spectra(c).delayLineEntry(p)[k], T(0));
}

TYPED_TEST(PreparedSpectraTest, NanSampleLeavesFiniteSpectra)
{
    using T = TypeParam;
    // Every spectrum value sums over all samples of its partition, so a single NaN left in place
    // would spread through that whole partition, and through the RMS scaling to the others.
    std::vector<T> impulse = noise<T>(700, 4);
    impulse[33] = std::numeric_limits<T>::quiet_NaN();
    auto convolver = preparedConvolver<T, 9>(impulse, 44100.0f);
    for (int p = 0; p < convolver->partitionCount(); ++p)
        for (int k = 0; k < 512; ++k)
            ASSERT_TRUE(std::isfinite(convolver->spectra(0).impulseSpectrum(p)[k]));
}

} // namespace
