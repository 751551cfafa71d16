// The integrator and differentiator block: ratios and decays per rate, the per-sample steps, channel
// independence, set-up clearing the state, and the two filters it designs.
#include "kwxcDiffint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

template <typename T, int N>
struct Precision {
    using Sample = T;
    using Block = kwxcDiffint<T, N>;
    static constexpr double kEps = sizeof(T) == 4 ? 1e-6 : 1e-12;
};
template <typename P>
class DiffintTest : public ::testing::Test {};
using Precisions = ::testing::Types<Precision<float, 0>, Precision<double, 1>>;
TYPED_TEST_SUITE(DiffintTest, Precisions);

TYPED_TEST(DiffintTest, RatiosAndDecaysFollowTheRate)
{
    using T = typename TypeParam::Sample;
    struct Row {
        double fs, up, down, decayA, decayB;
    };
    const double a = 0.999f, b = 0.9997f;
    const Row table[] = {
        {44100, 1, 1, a, b},
        {48000, 48000 / 44100.0, 0.91875, std::pow(a, 0.91875), std::pow(b, 0.91875)},
        {88200, 2, 0.5, std::pow(a, 0.5), std::pow(b, 0.5)},
        {22050, 0.5, 2, a * a, b * b},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.fs);
        typename TypeParam::Block block;
        block.setup(static_cast<T>(row.fs), T(10), T(20000));
        const double eps = TypeParam::kEps;
        EXPECT_NEAR(block.m_fUpRatio, row.up, eps * row.up);
        EXPECT_NEAR(block.m_fDownRatio, row.down, eps * row.down);
        EXPECT_NEAR(block.m_fDecayA, row.decayA, eps);
        EXPECT_NEAR(block.m_fDecayB, row.decayB, eps);
        EXPECT_EQ(block.m_fLeak, block.m_fDecayB);
    }
    typename TypeParam::Block unity;
    unity.setup(T(44100), T(220), T(8000));
    EXPECT_EQ(unity.m_fUpRatio, T(1));
}

TYPED_TEST(DiffintTest, DifferenceAndLeakyIntegralScaledTo44k1)
{
    using T = typename TypeParam::Sample;
    const double eps = TypeParam::kEps;
    typename TypeParam::Block block;
    block.setup(T(44100), T(220), T(8000));
    EXPECT_NEAR(block.differentiate(T(0.3), 0), 0.3, eps);
    EXPECT_NEAR(block.differentiate(T(0.5), 0), 0.2, eps);
    const double leak = 0.9997f;
    EXPECT_NEAR(block.integrate(T(1), 0), leak, eps);
    EXPECT_NEAR(block.integrate(T(1), 0), (1 + leak) * leak, eps);

    // At twice the rate a constant input integrates to the same value per unit of time (one second here).
    typename TypeParam::Block slow, fast;
    slow.setup(T(44100), T(10), T(1000));
    fast.setup(T(88200), T(10), T(1000));
    double slowValue = 0, fastValue = 0;
    for (int n = 0; n < 44100; ++n)
        slowValue = slow.integrate(T(0.01), 1);
    for (int n = 0; n < 88200; ++n)
        fastValue = fast.integrate(T(0.01), 1);
    // Both are geometric sums x L (1 - L^n) / (1 - L), the fast one with sqrt(L) over twice the samples and
    // scaled by 0.5: their ratio is 0.5 (1 + sqrt(L)) / sqrt(L), within 1e-4 of 1.
    const double rootLeak = std::sqrt(leak);
    EXPECT_NEAR(fastValue / slowValue, 0.5 * (1 + rootLeak) / rootLeak, sizeof(T) == 4 ? 1e-4 : 1e-9);
    // A ramp of slope 1 per 44.1 kHz sample differentiates to 1 at any rate.
    EXPECT_NEAR(fast.differentiate(T(0.5), 0), 1.0, eps);
}

TYPED_TEST(DiffintTest, ChannelsAreIndependentAndSetupClearsTheState)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Block block;
    block.setup(T(48000), T(30), T(5000));
    const T first = block.integrate(T(1), 0);
    const T state = block.m_afIntegrator[0];
    for (int n = 0; n < 20; ++n) {
        block.integrate(T(n), 1);
        block.differentiate(T(n), 1);
    }
    EXPECT_EQ(block.m_afIntegrator[0], state);
    EXPECT_EQ(block.m_afPrevious[0], T(0));
    block.m_highPass.processBiquad(T(1), 0);
    block.m_lowPass.processFirstOrder(T(1), 1);
    block.setup(T(48000), T(30), T(5000));
    EXPECT_EQ(block.integrate(T(1), 0), first);
    EXPECT_EQ(block.m_highPass.m_x1[0], T(0));
    EXPECT_EQ(block.m_lowPass.m_y1[1], T(0));
}

TYPED_TEST(DiffintTest, DesignsAHighPassAtQHalfAndALowPassAtQ07)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Block block;
    block.setup(T(44100), T(220), T(40000));
    EXPECT_EQ(block.m_highPass.m_type, GENFILTER_HIGHPASS);
    EXPECT_EQ(block.m_highPass.m_q, T(0.5f));
    EXPECT_EQ(block.m_highPass.m_frequency, T(220));
    EXPECT_EQ(block.m_lowPass.m_type, GENFILTER_LOWPASS);
    EXPECT_EQ(block.m_lowPass.m_q, T(0.7f));
    EXPECT_NEAR(block.m_lowPass.m_frequency, 21609.0, 1e-3); // capped at 0.49 fs
    // The low pass passes DC at unity, the high pass blocks it.
    T low = 0, high = 1;
    for (int n = 0; n < 20000; ++n) {
        low = block.m_lowPass.processBiquad(T(1), 0);
        high = block.m_highPass.processBiquad(T(1), 0);
    }
    EXPECT_NEAR(low, 1.0, 1e-5);
    EXPECT_NEAR(high, 0.0, 1e-5);
}

} // namespace
