// The Bode update's vectorisable log and atan against the standard library over their whole input ranges, and
// the phase functions built on them against the same functions written with std::atan.
#include "kwxBodeAnalysis.h"
#include "kwxBodeFastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every binade from the least subnormal to the greatest double, a spread of mantissas in each, and the values
// a few ulps and a few decades around 1, where ln x goes to 0.
std::vector<double> logArguments()
{
    std::vector<double> xs;
    std::mt19937_64 random(106);
    for (int e = -1074; e <= 1023; ++e)
        for (int i = 0; i < 64; ++i) {
            const double m = i == 0 ? 1.0 : (i == 1 ? std::nextafter(2.0, 0.0) : 1.0 + (random() >> 11) * 0x1p-53);
            const double x = std::ldexp(m, e);
            if (x > 0.0 && std::isfinite(x))
                xs.push_back(x);
        }
    for (int i = 1; i <= 1000; ++i) {
        xs.push_back(1.0 + i * std::numeric_limits<double>::epsilon());
        xs.push_back(1.0 - i * std::numeric_limits<double>::epsilon() / 2);
    }
    for (int d = 1; d <= 15; ++d) {
        xs.push_back(1.0 + std::pow(10.0, -d));
        xs.push_back(1.0 - std::pow(10.0, -d));
    }
    xs.push_back(std::numeric_limits<double>::denorm_min());
    xs.push_back(std::numeric_limits<double>::min());
    xs.push_back(std::numeric_limits<double>::max());
    xs.push_back(std::sqrt(2.0));
    xs.push_back(std::nextafter(std::sqrt(2.0), 0.0));
    return xs;
}

bool sameNonFinite(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// atan(im / re), +-pi/2 when re is 0, with the library's atan: the form the phase functions stand for.
float referenceAngle(float im, float re)
{
    if (re != 0.0f)
        return std::atan(im / re);
    return im >= 0.0f ? 1.5707963f : -1.5707963f;
}

} // namespace

TEST(BodeFastMath, LogStaysWithinOnePartInAMillionOverEveryDouble)
{
    double worst = 0.0, worstAt = 0.0;
    for (const double x : logArguments()) {
        const double expected = std::log(x);
        const double got = kwxFastLog(x);
        if (expected == 0.0) {
            EXPECT_EQ(got, 0.0) << x;
            continue;
        }
        const double error = std::fabs(got - expected) / std::fabs(expected);
        if (!(error <= worst))
            worst = error, worstAt = x;
    }
    std::printf("kwxFastLog: largest relative error %.3g at %.17g\n", worst, worstAt);
    EXPECT_LE(worst, 1e-6) << worstAt;
}

TEST(BodeFastMath, LogOfZeroNegativeAndNonFiniteValuesIsTheLibrarys)
{
    const double cases[] = {0.0,   -0.0,  -1.0, -std::numeric_limits<double>::denorm_min(), -kInf,
                            kInf,  kNaN,  -kNaN, -std::numeric_limits<double>::max()};
    for (const double x : cases)
        EXPECT_TRUE(sameNonFinite(kwxFastLog(x), std::log(x))) << x << " gives " << kwxFastLog(x);
}

TEST(BodeFastMath, AtanStaysWithinAMicroradianOverEveryFloat)
{
    // One float in 257 over all bit patterns (both signs, subnormals, the largest values), then the specials.
    double worst = 0.0;
    float worstAt = 0.0f;
    for (std::uint64_t bits = 0; bits <= 0xffffffffULL; bits += 257) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(x))
            continue;
        const double error = std::fabs(static_cast<double>(kwxFastAtan(x)) - std::atan(static_cast<double>(x)));
        if (!(error <= worst))
            worst = error, worstAt = x;
    }
    std::printf("kwxFastAtan: largest absolute error %.3g rad at %.9g\n", worst, static_cast<double>(worstAt));
    EXPECT_LE(worst, 1e-6) << worstAt;

    const float limits[] = {0.41421354f, 0.41421357f, 2.4142134f, 2.4142137f, 1.0f, -1.0f,
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()};
    for (const float x : limits)
        EXPECT_NEAR(kwxFastAtan(x), std::atan(static_cast<double>(x)), 1e-6) << x;
    EXPECT_FLOAT_EQ(kwxFastAtan(std::numeric_limits<float>::infinity()), 1.5707963f);
    EXPECT_FLOAT_EQ(kwxFastAtan(-std::numeric_limits<float>::infinity()), -1.5707963f);
    EXPECT_TRUE(std::isnan(kwxFastAtan(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::signbit(kwxFastAtan(-0.0f)));
    EXPECT_EQ(kwxFastAtan(-0.0f), 0.0f);
}

TEST(BodeFastMath, AtanOfAQuotientStaysWithinAMicroradianWithoutFormingIt)
{
    // y over one float bit pattern in 4099 against denominators of both signs across the range (its ends, where
    // the arguments are scaled, and the subnormals among them); the reference quotient is formed in double,
    // where it neither overflows nor underflows.
    const float xs[] = {1.0f,     -1.0f,    3.7f,    -0.01f,   1e-3f,   1e30f,   -1e-30f, 0x1.8p120f, 0x1p-100f,
                        0x1p-101f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::denorm_min(), 1e-40f, -3e-39f};
    double worst = 0.0;
    float worstY = 0.0f, worstX = 0.0f;
    for (const float x : xs)
        for (std::uint64_t bits = 0; bits <= 0xffffffffULL; bits += 4099) {
            const float y = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
            if (!std::isfinite(y))
                continue;
            const double expected = std::atan(static_cast<double>(y) / static_cast<double>(x));
            const double error = std::fabs(static_cast<double>(kwxFastAtanOf(y, x)) - expected);
            if (!(error <= worst))
                worst = error, worstY = y, worstX = x;
        }
    std::printf("kwxFastAtanOf: largest absolute error %.3g rad at %.9g / %.9g\n", worst,
                static_cast<double>(worstY), static_cast<double>(worstX));
    EXPECT_LE(worst, 1e-6) << worstY << " / " << worstX;

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(kwxFastAtanOf(inf, 2.0f), 1.5707963f);
    EXPECT_FLOAT_EQ(kwxFastAtanOf(inf, -2.0f), -1.5707963f);
    EXPECT_FLOAT_EQ(kwxFastAtanOf(-1.0f, 1e-45f), -1.5707963f);
    EXPECT_EQ(kwxFastAtanOf(3.0f, inf), 0.0f);
    EXPECT_TRUE(std::isnan(kwxFastAtanOf(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(kwxFastAtanOf(1.0f, nan)));
    EXPECT_TRUE(std::isnan(kwxFastAtanOf(inf, inf)));
    EXPECT_TRUE(std::signbit(kwxFastAtanOf(-0.0f, 1.0f)));
    EXPECT_TRUE(std::signbit(kwxFastAtanOf(0.0f, -1.0f)));
    EXPECT_FALSE(std::signbit(kwxFastAtanOf(-0.0f, -1.0f)));
    EXPECT_EQ(kwxFastAtanOf(0.0f, 5.0f), 0.0f);
}

TEST(BodeFastMath, PhaseFunctionsResolveQuadrantsAndEdgesAsTheLibraryForm)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float huge = std::numeric_limits<float>::max();
    // re 0 (either sign) picks +-pi/2 by the sign test of im, NaN im included; a quotient that overflows,
    // underflows or is NaN goes through atan.
    const float cases[][2] = {{1.0f, 0.0f},   {-1.0f, 0.0f},  {0.0f, 0.0f},   {-0.0f, 0.0f},  {1.0f, -0.0f},
                              {-1.0f, -0.0f}, {nan, 0.0f},    {nan, 1.0f},    {1.0f, nan},    {inf, 1.0f},
                              {-inf, 1.0f},   {inf, inf},     {1.0f, inf},    {-1.0f, -inf},  {huge, tiny},
                              {-huge, tiny},  {tiny, huge},   {3.0f, -4.0f},  {-3.0f, -4.0f}, {-3.0f, 4.0f},
                              {2.5f, 1.0f},   {0.4f, 1.0f},   {1.0f, 1.0f},   {-1e-30f, 1e-30f}};
    for (const auto& c : cases) {
        const float got = kwxBodePhaseAngle(c[0], c[1]);
        const float expected = referenceAngle(c[0], c[1]);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << c[0] << ", " << c[1];
        else
            EXPECT_NEAR(got, expected, 1e-6) << c[0] << ", " << c[1];
    }
    // The unwrapping around the library form's angles, away from its thresholds by more than the error.
    const float previous[] = {0.0f, 2.9f, -2.9f, 7.0f, nan, inf};
    for (const float p : previous)
        for (const auto& a : cases)
            for (const auto& b : cases) {
                const float got = kwxBodePhaseDifference(a[0], a[1], b[0], b[1], p);
                const float d = referenceAngle(a[0], a[1]) - referenceAngle(b[0], b[1]);
                // Where d - p lies within 1e-4 of the jump (0.65 pi, -0.35 pi modulo pi), the two may step apart.
                if (std::isfinite(d) && std::isfinite(p) &&
                    std::fabs(std::fabs(std::remainder(d - p, 3.1415925)) - 1.0995574) < 1e-4)
                    continue;
                float expected = d;
                if (std::isfinite(d) && std::isfinite(p)) {
                    while (expected - p > 2.0420351f)
                        expected -= 3.1415925f;
                    while (expected - p < -2.0420351f)
                        expected += 3.1415925f;
                }
                if (std::isnan(expected))
                    EXPECT_TRUE(std::isnan(got));
                else
                    EXPECT_NEAR(got, expected, 1e-5) << a[0] << "/" << a[1] << " - " << b[0] << "/" << b[1] << " from " << p;
            }
}
