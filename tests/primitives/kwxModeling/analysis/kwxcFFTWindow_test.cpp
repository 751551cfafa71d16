// The analysis windows: shapes at named points, reciprocals and the gain correction against closed forms, and
// the two ways of applying a window.
#include "kwxcFFTWindow.h"

#include "kwxAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// One coefficient to look up and the value it must have.
struct WindowPoint {
    int index;
    double value;
};

// The three constructor arguments of a window, followed by what it must then report. A tolerance
// of 0 demands exact coefficients, which the flat rows can meet.
struct WindowRow {
    const char* name;
    int count, type;
    float scale;
    std::vector<WindowPoint> points;
    double gainCorrection;
    double tolerance; // float coefficients of values near 1
};

// Gain corrections in closed form: Hann 2N / (N - 1), Hamming N / (0.54 N - 0.46), the triangle's sum N / 2.
const WindowRow kRows[] = {
    {"Hann 8192", 8192, 1, 1.0f, {{0, 0.0}, {8191, 0.0}, {4096, 1.0}}, 2.0 * 8192 / 8191, 1e-6},
    {"Hamming 8192", 8192, 0, 1.0f, {{0, 0.08}, {8191, 0.08}}, 8192 / (0.54 * 8192 - 0.46), 1e-6},
    {"decay 8192", 8192, 4, 1.0f, {{8191, 0.0}, {0, 0.05005}, {5492, 0.99927}}, 1.86069, 1e-5},
    {"triangle 8", 8, 6, 1.0f, {{0, 0}, {1, .25}, {2, .5}, {3, .75}, {4, 1}, {5, .75}, {6, .5}, {7, .25}}, 2.0, 1e-7},
    {"flat type 2", 64, 2, 0.5f, {{0, 0.5}, {63, 0.5}}, 1.0, 0},
    {"flat type 3", 64, 3, 0.5f, {{0, 0.5}, {63, 0.5}}, 1.0, 0},
    {"flat type 5", 64, 5, 2.0f, {{0, 2.0}, {63, 2.0}}, 1.0, 0},
    {"unknown type", 64, 99, 1.0f, {{0, 1.0}, {33, 1.0}}, 1.0, 0},
    {"flat scale 0", 64, 2, 0.0f, {{0, 0.0}, {63, 0.0}}, 1.0, 0},
    {"Hann scale 0", 64, 1, 0.0f, {{32, 0.0}}, 1.0, 0},
};

TEST(kwxcFFTWindowTest, ShapesAndGainCorrectionMatchTheirClosedForms)
{
    for (const WindowRow& row : kRows) {
        SCOPED_TRACE(row.name);
        const kwxcFFTWindow window(row.count, row.type, row.scale);
        ASSERT_EQ(window.getCount(), row.count);
        EXPECT_EQ(window.getType(), row.type);
        // The coefficients must start on a 32-byte boundary, whatever the count or type.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(window.getCoefficients()) % 32, 0u);
        // The decay row's expected values are written to five decimals, so type 4 gets a further
        // 5e-6 for their rounding, 1.5e-5 in total.
        for (const WindowPoint& p : row.points)
            EXPECT_NEAR(window.getCoefficients()[p.index], p.value, row.tolerance + 5e-6 * (row.type == 4))
                << "coefficient " << p.index;
        // The added 1e-6 leaves the rows of zero tolerance some room here, while Hann at 8192 gets
        // 3e-6 around 2.000244.
        EXPECT_NEAR(window.getGainCorrection(), row.gainCorrection, row.tolerance * 2 + 1e-6);
    }
}

TEST(kwxcFFTWindowTest, HannIsThePeriodOfCountMinusOneAndTheDecayPeaksWhereItsClosedFormDoes)
{
    const int n = 8192;
    const kwxcFFTWindow hann(n, 1, 1.0f);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < n; i += 97)
        ASSERT_NEAR(hann.getCoefficients()[i], 0.5 - 0.5 * std::cos(2 * pi * i / (n - 1)), 1e-7) << i;
    // With a period of 8191 the true top lies at 4095.5, between two samples. Sample 4096 is half
    // a step away and falls short of 1 by only about 4e-8, inside the tolerance.
    EXPECT_NEAR(hann.getCoefficients()[4096], 1.0, 1e-7);

    const kwxcFFTWindow decay(n, 4, 1.0f);
    int peak = 0;
    // The strict comparison keeps the first of equal maxima, so on a flat top the peak found may
    // sit one sample before the expected one.
    for (int i = 1; i < n; ++i)
        if (decay.getCoefficients()[i] > decay.getCoefficients()[peak])
            peak = i;
    // d/dj (j e^(-k j^2)) = 0 at j = N / sqrt(2 ln 100) = 2699.3, written backwards from the last sample; the
    // top is so flat that its neighbour rounds to the same float.
    const int expected = n - 1 - static_cast<int>(std::lround(n / std::sqrt(2.0 * std::log(100.0))));
    // Pins the formula by number: sqrt(2 ln 100) is 3.0349, 8192 / 3.0349 rounds to 2699, and 8191
    // - 2699 = 5492, the index the decay row of the table also reads.
    EXPECT_EQ(expected, 5492);
    EXPECT_LE(std::abs(peak - expected), 1);
    EXPECT_EQ(decay.getCoefficients()[expected], decay.getCoefficients()[peak]);
}

TEST(kwxcFFTWindowTest, ReciprocalsAreOneWhereACoefficientIsZero)
{
    // This Hann window is zero at its two end samples only. There the reciprocal is 1 instead of
    // an infinite quotient, and everywhere between them coefficient times reciprocal gives 1 back.
    const kwxcFFTWindow hann(256, 1, 1.0f);
    EXPECT_EQ(hann.getReciprocals()[0], 1.0f);
    EXPECT_EQ(hann.getReciprocals()[255], 1.0f);
    for (int i = 1; i < 255; ++i)
        ASSERT_FLOAT_EQ(hann.getReciprocals()[i] * hann.getCoefficients()[i], 1.0f) << i;
    // A flat window of scale 0 has no usable coefficient at all, so the whole reciprocal table
    // falls back to 1.
    const kwxcFFTWindow silent(16, 2, 0.0f);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(silent.getReciprocals()[i], 1.0f) << i;
}

TEST(kwxcFFTWindowTest, CountBelowOneOrNoMemoryGivesNoCoefficients)
{
    for (int count : {0, -5}) {
        const kwxcFFTWindow window(count, 1, 1.0f);
        EXPECT_EQ(window.getCount(), 0);
        EXPECT_EQ(window.getCoefficients(), nullptr);
        float sample = 3.0f;
        // Applying a window without coefficients must leave the data as it was, so a caller may do
        // so without checking the count first.
        window.applyWindow(&sample);
        EXPECT_EQ(sample, 3.0f);
    }
    // Must be alive before the window is built. The same arguments gave 8192 coefficients in the
    // shape test; here the constructor has to end with count 0 and a neutral gain correction of 1.
    kwxAllocationFailure noMemory;
    const kwxcFFTWindow window(8192, 1, 1.0f);
    EXPECT_EQ(window.getCount(), 0);
    EXPECT_EQ(window.getGainCorrection(), 1.0f);
}

TEST(kwxcFFTWindowTest, TypeFiveRemovesTheLineThroughTheEndsOthersMultiply)
{
    const int n = 8;
    const kwxcFFTWindow detrend(n, 5, 1.0f);
    // x = 3 + 2 i + a bump: the line through x[0] and x[N-1] has slope (x[7] - x[0]) / 8 = 14 / 8.
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 3.0 + 2.0 * i + (i == 4 ? 1.0 : 0.0);
    // applyWindow works in place, so the expected values need a copy taken beforehand.
    const std::vector<double> original = x;
    detrend.applyWindow(x.data());
    // With x[0] = 3 and slope 1.75, sample 4 goes from 12 to 12 - 3 - 7 = 2. The last sample keeps
    // 17 - 3 - 12.25 = 1.75, because the slope divides by N and not N - 1.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(x[i], original[i] - original[0] - i * (original[n - 1] - original[0]) / n, 1e-12) << i;

    const kwxcFFTWindow triangle(n, 6, 1.0f);
    // Constant input of 2 makes the output twice the triangle's coefficients, 0.25 becoming 0.5,
    // and runs the float form of applyWindow where the detrending above ran the double one.
    std::vector<float> y(n, 2.0f);
    triangle.applyWindow(y.data());
    const float expected[n] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 1.5f, 1.0f, 0.5f};
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(y[i], expected[i]) << i;
}

} // namespace
