// The per-sample path (size 512, 44100 Hz, two channels): latency of 3B, the fade-in, the wet gain applied as values
// leave, the active switch, reset in the middle of a block, and a convolver that never prepared an impulse.
#include "kwxcFFTConvolverTestSupport.h"

#include <gtest/gtest.h>

using namespace kwxConvolverTest;

namespace {

constexpr int kLatency = 768; // 3B at full rate

template <typename T>
class SamplePathTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SamplePathTest, Precisions);

template <typename T>
std::unique_ptr<Convolver<T, 9>> activeConvolver(const std::vector<T>& h)
{
    auto convolver = preparedConvolver<T, 9>(h, 44100.0f);
    convolver->setMix(10.0f);
    convolver->active = true;
    return convolver;
}

TYPED_TEST(SamplePathTest, UnitSampleComesOutAfterThreeBlocksScaledByTheFirstFadeStep)
{
    using T = TypeParam;
    const std::vector<T> h = quietImpulse<T>(600, 4);
    auto convolver = activeConvolver<T>(h);
    std::vector<T> out;
    for (int call = 0; call < 2000; ++call)
        out.push_back(convolver->processSample(call == 0 ? T(1) : T(0), 0, 2));
    for (int call = 0; call < kLatency; ++call)
        ASSERT_EQ(out[call], T(0)) << call;
    // fade 0.001, rate factor 22050 / 44100, wet 1
    for (int j = 0; j < 600; ++j)
        ASSERT_NEAR(out[kLatency + j], T(0.001) * h[j] * T(0.5), 1e-9) << j;
}

TYPED_TEST(SamplePathTest, FadeReachesOneAndStaysThere)
{
    using T = TypeParam;
    auto convolver = activeConvolver<T>(quietImpulse<T>(10, 1));
    for (int i = 0; i < 999; ++i)
        convolver->processSample(T(0), 1, 2);
    EXPECT_LT(convolver->fadeGain(1), T(1));
    for (int i = 0; i < 3; ++i)
        convolver->processSample(T(0), 1, 2);
    EXPECT_EQ(convolver->fadeGain(1), T(1));
    EXPECT_EQ(convolver->fadeGain(0), T(0)); // channels fade on their own
}

TYPED_TEST(SamplePathTest, InactiveReturnsZeroAndFreezesPositionAndFade)
{
    using T = TypeParam;
    const std::vector<T> h = quietImpulse<T>(300, 2);
    const std::vector<T> x = noise<T>(3000, 3);
    auto reference = activeConvolver<T>(h);
    auto paused = activeConvolver<T>(h);
    std::vector<T> expected, got;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back(reference->processSample(x[i], 0, 2));
        if (i == 1000) {
            paused->active = false;
            for (int k = 0; k < 123; ++k)
                ASSERT_EQ(paused->processSample(T(1), 0, 2), T(0));
            paused->active = true;
        }
        got.push_back(paused->processSample(x[i], 0, 2));
    }
    EXPECT_EQ(got, expected);
}

TYPED_TEST(SamplePathTest, NewMixActsOnTheNextValue)
{
    using T = TypeParam;
    const std::vector<T> h = quietImpulse<T>(300, 2);
    auto full = activeConvolver<T>(h);
    auto half = activeConvolver<T>(h);
    for (int i = 0; i < 1500; ++i) {
        const T x = T((i * 37) % 11) / T(11);
        const T wet = full->processSample(x, 0, 2);
        if (i == 1200)
            half->setMix(5.0f);
        const T y = half->processSample(x, 0, 2);
        ASSERT_EQ(y, i < 1200 ? wet : wet * T(0.5f)) << i;
    }
    EXPECT_EQ(half->wetGain(), 0.5f);
    EXPECT_EQ(half->dryGain(), 0.5f);
}

// Reset at block position 52: the next 3B values carry nothing of the input before the reset, nor of the input
// after it. The last 52 of them come from the first block convolved after the reset, whose leading samples are
// silence: zero up to the rounding of the transforms.
TYPED_TEST(SamplePathTest, ResetMidBlockSilencesTheNextThreeBlocks)
{
    using T = TypeParam;
    auto convolver = activeConvolver<T>(quietImpulse<T>(2000, 5));
    const std::vector<T> x = noise<T>(6000, 6);
    for (int i = 0; i < 2100; ++i)
        convolver->processSample(x[i], 0, 2);
    convolver->reset();
    EXPECT_EQ(convolver->fadeGain(0), T(0));
    std::vector<T> y;
    for (int i = 0; i < 3000; ++i)
        y.push_back(convolver->processSample(x[2100 + i], 0, 2));
    const int position = 2100 % 256;
    for (int i = 0; i < kLatency - position; ++i)
        ASSERT_EQ(y[i], T(0)) << i;
    double peak = 0;
    for (T v : y)
        peak = std::max(peak, std::abs(double(v)));
    for (int i = kLatency - position; i < kLatency; ++i)
        ASSERT_LE(std::abs(double(y[i])), tolerance<T>() * peak) << i;
    EXPECT_GT(peak, 0.0);
}

// A load sets the FIFOs up for two channels; a mono owner's first block convolution changes the count to 1, which
// restarts the fade-in after B samples.
TYPED_TEST(SamplePathTest, MonoOwnerRestartsTheFadeAfterTheFirstBlock)
{
    using T = TypeParam;
    auto convolver = activeConvolver<T>(quietImpulse<T>(300, 7));
    for (int i = 0; i < 255; ++i)
        convolver->processSample(T(0.5), 0, 1);
    EXPECT_NEAR(convolver->fadeGain(0), T(0.255), 1e-5);
    convolver->processSample(T(0.5), 0, 1);
    EXPECT_EQ(convolver->channelCount(), 1);
    EXPECT_EQ(convolver->fadeGain(0), T(0));
    convolver->processSample(T(0.5), 0, 1);
    EXPECT_EQ(convolver->fadeGain(0), T(0.001));
}

TYPED_TEST(SamplePathTest, NeverPreparedReturnsZero)
{
    using T = TypeParam;
    Convolver<T, 9> convolver;
    convolver.active = true;
    convolver.setMix(10.0f);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(convolver.processSample(T(1), i % 2, 2), T(0));
    convolver.reset();
    EXPECT_EQ(convolver.processSample(T(1), 0, 2), T(0));
}

} // namespace
