// Natural logarithm and arctangent written without calls or branches, so that the Bode update's per-bin loops
// vectorise: display curves need about six digits, not the last bit. Inline; any thread (pure functions).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// ln x for positive x, +inf included: relative error below 1e-8 (subnormals included). For 0, negative values
// and NaN the value is unspecified; callers that replace those anyway skip the selects of kwxFastLog.
inline double kwxFastLogOfPositive(double x)
{
    constexpr double kSubnormalScale = 0x1p54;
    constexpr double kSqrt2 = 1.4142135623730951;
    constexpr double kLn2 = 0.69314718055994531;
    // The biased exponent read as a double: its 11 bits placed in the mantissa of 2^52.
    constexpr std::uint64_t kTwo52Bits = 0x4330000000000000ULL;
    constexpr double kTwo52PlusBias = 0x1p52 + 1023.0;

    // Subnormals are scaled into the normal range first; their exponent is corrected after.
    const bool bTiny = x < std::numeric_limits<double>::min();
    const double scaled = bTiny ? x * kSubnormalScale : x;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(scaled);
    double exponent = std::bit_cast<double>(kTwo52Bits | ((bits >> 52) & 0x7ffULL)) - kTwo52PlusBias;
    exponent -= bTiny ? 54.0 : 0.0;
    // The mantissa in [1, 2), then in [sqrt(1/2), sqrt(2)) so that f = m - 1 is small on both sides of 1.
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    const bool bHigh = m > kSqrt2;
    m = bHigh ? m * 0.5 : m;
    exponent += bHigh ? 1.0 : 0.0;
    // ln(1 + f) = 2 atanh(s) with s = f / (2 + f), |s| <= 0.1716: the series to s^9 leaves below 3e-9
    // relative, and stays relative near x = 1 where the result goes to 0.
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double series =
        2.0 * s * (1.0 + z * (1.0 / 3.0 + z * (1.0 / 5.0 + z * (1.0 / 7.0 + z * (1.0 / 9.0 + z * (1.0 / 11.0))))));
    const double r = series + exponent * kLn2;
    return x == std::numeric_limits<double>::infinity() ? x : r;
}

// ln x for every double: relative error below 1e-8 for positive finite x (subnormals included); 0 gives -inf,
// +inf gives +inf, a negative value or NaN gives NaN, as std::log does.
inline double kwxFastLog(double x)
{
    double r = kwxFastLogOfPositive(x);
    r = x == 0.0 ? -std::numeric_limits<double>::infinity() : r;
    r = x < 0.0 ? std::numeric_limits<double>::quiet_NaN() : r;
    r = x != x ? x : r;
    return r;
}

// atan x for every float: absolute error below 1e-6 rad; +-inf gives +-pi/2, NaN gives NaN, -0 gives -0.
inline float kwxFastAtan(float x)
{
    constexpr float kTanThreeEighthsPi = 2.4142135623730950f;
    constexpr float kTanEighthPi = 0.4142135623730950f;
    constexpr float kHalfPi = 1.5707963267948966f;
    constexpr float kQuarterPi = 0.7853981633974483f;

    // Reduced to |t| <= tan(pi/8): atan a = pi/2 + atan(-1/a) above tan(3pi/8), pi/4 + atan((a-1)/(a+1))
    // between; one division serves the three cases.
    const float a = std::fabs(x);
    const bool bFar = a > kTanThreeEighthsPi;
    const bool bMid = a > kTanEighthPi;
    const float numerator = bFar ? -1.0f : (bMid ? a - 1.0f : a);
    const float denominator = bFar ? a : (bMid ? a + 1.0f : 1.0f);
    const float t = numerator / denominator;
    const float base = bFar ? kHalfPi : (bMid ? kQuarterPi : 0.0f);
    // Minimax odd polynomial of atan over |t| <= tan(pi/8).
    const float z = t * t;
    const float poly =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
    return std::copysign(base + poly, x);
}

// atan(y / x) for x != 0 without forming the quotient, whose reduction then costs a second division: the
// reduction of kwxFastAtan reads |y| and |x| directly, scaled by a power of two when either is near the ends
// of the float range so that their sum and the comparisons stay exact enough. Absolute error below 1e-6 rad;
// NaN in either gives NaN, y / x infinite gives +-pi/2, the sign is that of the quotient (zeros included).
inline float kwxFastAtanOf(float y, float x)
{
    constexpr float kTanThreeEighthsPi = 2.4142135623730950f;
    constexpr float kTanEighthPi = 0.4142135623730950f;
    constexpr float kHalfPi = 1.5707963267948966f;
    constexpr float kQuarterPi = 0.7853981633974483f;

    const float absY = std::fabs(y), absX = std::fabs(x);
    const float largest = absY > absX ? absY : absX; // either when one is NaN: the quotient is NaN anyway
    const float scale = largest > 0x1p120f ? 0x1p-8f : (largest < 0x1p-100f ? 0x1p100f : 1.0f);
    const float ay = absY * scale;
    const float ax = absX * scale;
    // |y/x| above tan(3pi/8): pi/2 + atan(-|x|/|y|); above tan(pi/8): pi/4 + atan((|y|-|x|)/(|y|+|x|)).
    const bool bFar = ay > kTanThreeEighthsPi * ax;
    const bool bMid = ay > kTanEighthPi * ax;
    const float numerator = bFar ? -ax : (bMid ? ay - ax : ay);
    const float denominator = bFar ? ay : (bMid ? ay + ax : ax);
    const float t = numerator / denominator;
    const float base = bFar ? kHalfPi : (bMid ? kQuarterPi : 0.0f);
    const float z = t * t;
    const float poly =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
    return std::copysign(base + poly, y) * std::copysign(1.0f, x);
}
