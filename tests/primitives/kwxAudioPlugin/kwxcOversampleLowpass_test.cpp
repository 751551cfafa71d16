// The mix-down resampling filter: unity at DC, the two-channel pass equal to two one-channel passes, and the
// interpolation and decimation steps on known samples.
#include "kwxcOversampleLowpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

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

} // namespace
