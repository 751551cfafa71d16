// The harmonic distortion measurement against closed forms: a polynomial module's harmonic levels and labels, the
// band, the search windows and the warp at named rates, the three module calls, and the rates and outputs that
// measure nothing or read as silence.
#include "kwxThdMeasurement.h"

#include "kwxAnalysisTestModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double kDbPerNeper = 8.656;
constexpr double kPi = std::numbers::pi;

// The sine coefficient b_n of the odd curve y(sin t) over one period: (2 / pi) times the integral over 0 .. pi of
// y(sin t) sin(n t), by the midpoint rule on 20000 points (far finer than any harmonic the rows read).
double sineCoefficient(const std::function<double(double)>& y, int n)
{
    constexpr int kPoints = 20000;
    double sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const double t = (i + 0.5) * kPi / kPoints;
        sum += y(std::sin(t)) * std::sin(n * t);
    }
    return 2.0 * sum / kPoints;
}

// b_n of a unit sine held to +-c, in closed form: with t0 = asin c, (4 / pi) times the integral over 0 .. t0 of
// sin t sin(n t) plus c times the integral over t0 .. pi/2 of sin(n t); odd n only (the even ones are 0).
double clippedSineCoefficient(double c, int n)
{
    const double t0 = std::asin(c);
    const double below = n == 1 ? 0.5 * (t0 - 0.5 * std::sin(2.0 * t0))
                                : 0.5 * (std::sin((n - 1) * t0) / (n - 1) - std::sin((n + 1) * t0) / (n + 1));
    const double above = c * std::cos(n * t0) / n;
    return 4.0 / kPi * (below + above);
}

// The level a bin reads of a tone delta bins beside it through the Hann window, relative to the tone on a bin:
// sinc(delta) / (1 - delta^2), in dB. A label reads the nearest bin, so its level is off by this scalloping.
double hannScallopingDb(double delta)
{
    if (std::fabs(delta) < 1e-9)
        return 0.0;
    const double x = kPi * delta;
    return kDbPerNeper * std::log(std::fabs(std::sin(x) / x / (1.0 - delta * delta)));
}

class kwxThdMeasurementTest : public ::testing::Test {
protected:
    void useRate(float rate)
    {
        m_engine.m_fProcessingRate = rate;
        m_module.prepare();
        m_module.m_calls.clear();
    }
    void usePolynomial()
    {
        kwxClosedFormSettings s;
        s.behaviour = kwxClosedForm::Polynomial;
        s.a2 = 0.1;
        s.a3 = 0.01;
        m_module.setSettings(s);
    }
    // The label of harmonic c (by its position), or null.
    static const kwxThdLabel* labelOf(const kwxThdResult& result, int c, float frequency)
    {
        for (const kwxThdLabel& label : result.labels)
            if (label.x == static_cast<float>(c) * frequency)
                return &label;
        return nullptr;
    }

    kwxFakeEngine m_engine;
    kwxAnalysisTestModule<float, 0> m_module{&m_engine};
};

TEST_F(kwxThdMeasurementTest, PolynomialHarmonicsMatchTheClosedFormAtThreeLevels)
{
    useRate(40960.0f); // 150 Hz falls on bin 30 exactly
    usePolynomial();
    // y = x + 0.1 x^2 + 0.01 x^3 of a sine of amplitude a: the fundamental a + 0.0075 a^3, the 2nd 0.05 a^2, the
    // 3rd 0.0025 a^3. At 0, +8 and -8 dB that is 2nd -26.0, -18.3, -33.9 dB, 3rd -51.9, -36.3, -67.9 dB and THD
    // 4.97, 12.12, 1.98 %.
    for (float level : {0.0f, 8.0f, -8.0f}) {
        SCOPED_TRACE(level);
        const double a = std::exp(level / kDbPerNeper);
        const double fundamental = a + 0.0075 * a * a * a;
        const double second = kDbPerNeper * std::log(0.05 * a * a / fundamental);
        const double third = kDbPerNeper * std::log(0.0025 * a * a * a / fundamental);
        const double thdPercent = 100.0 * std::hypot(0.05 * a * a, 0.0025 * a * a * a) / fundamental;

        const kwxThdResult result = kwxMeasureThd(&m_module, 150.0f, level, 6);
        ASSERT_TRUE(result.measured);
        const kwxThdLabel* l1 = labelOf(result, 1, 150.0f);
        const kwxThdLabel* l2 = labelOf(result, 2, 150.0f);
        const kwxThdLabel* l3 = labelOf(result, 3, 150.0f);
        ASSERT_TRUE(l1 && l2 && l3);
        EXPECT_NEAR(l1->y, 0.0, 1e-6);
        EXPECT_NEAR(l2->y, second, 0.05);
        EXPECT_NEAR(l3->y, third, 0.05);
        for (int h = 4; h <= 6; ++h) {
            const kwxThdLabel* l = labelOf(result, h, 150.0f);
            if (l != nullptr) {
                EXPECT_LT(l->y, -100.0f) << "harmonic " << h;
            }
        }
        // The total distortion a user reads off the labels.
        double sum = 0.0;
        for (const kwxThdLabel& label : result.labels)
            if (label.x > 150.0f)
                sum += std::exp(2.0 * label.y / kDbPerNeper);
        EXPECT_NEAR(100.0 * std::sqrt(sum), thdPercent, 0.01);
    }
}

// Odd curves at the common rates, where no harmonic falls on a bin: the search finds each harmonic's peak bin, so
// the fundamental's label reads 0 dB (it is the reference) and each harmonic its closed-form level within the Hann
// window's scalloping: a tone half a bin off reads 1.42 dB low, and the harmonic and the fundamental each have
// their own offset (measured here: up to 0.63 dB). Rows: hard clip at +-0.5 of a unit sine (3rd -12.86, 5th
// -26.79, 7th -35.70 dB re the fundamental, THD 23.14 %); tanh(2x) (-15.40, -28.20, -40.74 dB, THD 17.34 %).
TEST_F(kwxThdMeasurementTest, OddCurvesOffTheBinsMatchTheirClosedFormsAt44100And48000)
{
    struct Row {
        const char* name;
        kwxClosedForm behaviour;
        std::function<double(int)> coefficient;
    };
    const Row rows[] = {
        {"hard clip at 0.5", kwxClosedForm::HardClip, [](int n) { return clippedSineCoefficient(0.5, n); }},
        {"tanh(2x)", kwxClosedForm::Tanh,
         [](int n) { return sineCoefficient([](double x) { return std::tanh(2.0 * x); }, n); }},
    };
    constexpr float kTone = 1000.0f;
    constexpr int kHarmonics = 7;
    const double kScalloping = -hannScallopingDb(0.5); // 1.42 dB
    for (float rate : {44100.0f, 48000.0f}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << " at " << rate << " Hz");
            useRate(rate);
            kwxClosedFormSettings settings;
            settings.behaviour = row.behaviour;
            m_module.setSettings(settings);
            const kwxThdResult result = kwxMeasureThd(&m_module, kTone, 0.0f, kHarmonics);
            ASSERT_TRUE(result.measured);
            const double fundamental = row.coefficient(1);
            const kwxThdLabel* l1 = labelOf(result, 1, kTone);
            ASSERT_NE(l1, nullptr);
            EXPECT_NEAR(l1->y, 0.0, 0.1) << "the fundamental's label is not its peak bin: the harmonic search "
                                            "missed the bin nearest the tone";
            double expectedSum = 0.0, labelSum = 0.0;
            for (int c = 2; c <= kHarmonics; ++c) {
                const kwxThdLabel* l = labelOf(result, c, kTone);
                ASSERT_NE(l, nullptr) << "harmonic " << c;
                labelSum += std::exp(2.0 * l->y / kDbPerNeper);
                if (c % 2 == 0) {
                    EXPECT_LT(l->y, -90.0f) << "even harmonic " << c << " of an odd curve";
                    continue;
                }
                const double level = kDbPerNeper * std::log(std::fabs(row.coefficient(c)) / fundamental);
                expectedSum += std::exp(2.0 * level / kDbPerNeper);
                EXPECT_NEAR(l->y, level, kScalloping) << "harmonic " << c << ": beyond the window's scalloping, "
                                                                             "the search missed its peak bin";
            }
            // The total distortion a user reads off the labels, within the same scalloping.
            const double thd = 100.0 * std::sqrt(labelSum), expectedThd = 100.0 * std::sqrt(expectedSum);
            EXPECT_NEAR(kDbPerNeper * std::log(thd / expectedThd), 0.0, kScalloping)
                << "THD " << thd << " % against " << expectedThd << " %";
        }
    }
}

TEST_F(kwxThdMeasurementTest, LabelsNameOrderParityFrequencyAndLevelAtTheirPoints)
{
    useRate(40960.0f);
    usePolynomial();
    const kwxThdResult result = kwxMeasureThd(&m_module, 150.0f, 0.0f, 6);
    ASSERT_GE(result.labels.size(), 3u);
    EXPECT_EQ(result.labels[0].text, "Fundamental (150 Hz) 0.0 dB");
    EXPECT_EQ(result.labels[1].text, "2nd, even, (300 Hz) -26.0 dB");
    EXPECT_EQ(result.labels[2].text, "3rd, odd,  (450 Hz) -51.9 dB");
    EXPECT_EQ(result.labels[2].x, 450.0f);
    EXPECT_EQ(kwxThdLabelText(4, 150.0f, -101.25f), "4th, even, (600 Hz) -101.2 dB");
    EXPECT_EQ(kwxThdLabelText(11, 150.0f, -3.0f), "11th, odd, (1650 Hz) -3.0 dB");
    EXPECT_EQ(kwxThdLabelText(12, 5000.0f, -3.0f), "12th, even, (60000 Hz) -3.0 dB");
    ASSERT_EQ(result.levels.size(), static_cast<std::size_t>(kwxThdBins));
    EXPECT_NEAR(result.levels[30], 0.0f, 1e-6f); // the fundamental's exact bin is the reference
}

TEST_F(kwxThdMeasurementTest, IdentityLeavesEveryHarmonicBelowMinus110Decibels)
{
    useRate(40960.0f);
    const kwxThdResult result = kwxMeasureThd(&m_module, 150.0f, 0.0f, 6);
    ASSERT_TRUE(result.measured);
    ASSERT_NE(labelOf(result, 1, 150.0f), nullptr);
    for (int h = 2; h <= 6; ++h) {
        const kwxThdLabel* l = labelOf(result, h, 150.0f);
        if (l != nullptr) {
            EXPECT_LT(l->y, -110.0f) << "harmonic " << h;
        }
    }
}

TEST_F(kwxThdMeasurementTest, WarpFollowsTheToneAndTheRate)
{
    EXPECT_NEAR(kwxThdAlinearity(150.0f, 40960.0f), 4.92f, 0.005f);
    EXPECT_NEAR(kwxThdAlinearity(150.0f, 44100.0f), 4.99f, 0.005f);
    EXPECT_NEAR(kwxThdAlinearity(1000.0f, 44100.0f), 3.09f, 0.005f);
    EXPECT_EQ(kwxThdAlinearity(5000.0f, 44100.0f), 2.0f);
}

TEST_F(kwxThdMeasurementTest, DefaultsAt44100KeepTheBandAndSearchTheirCentres)
{
    useRate(44100.0f);
    usePolynomial();
    const float b = kwxThdFundamentalBin(150.0f, 44100.0f);
    EXPECT_NEAR(b, 27.86f, 0.005f);
    const int centres[] = {27, 55, 83, 111, 139, 167};
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(kwxThdSearchCentre(c, b), centres[c - 1]);
    const kwxThdResult result = kwxMeasureThd(&m_module, 150.0f, 0.0f, 6);
    ASSERT_TRUE(result.measured);
    EXPECT_NEAR(result.alinearityX, 4.99f, 0.005f);
    for (int k = 0; k < kwxThdBins; ++k) {
        const bool inBand = k >= 14 && k <= 181;
        EXPECT_EQ(kwxThdInBand(k, b, 6), inBand) << "bin " << k;
        // Out of band the level lies 400 dB down; in band a Hann spectrum of floats stays far above that.
        if (inBand) {
            EXPECT_GT(result.levels[k], -250.0f) << "bin " << k;
        } else {
            EXPECT_LT(result.levels[k], -300.0f) << "bin " << k;
        }
    }
    EXPECT_EQ(result.labels.size(), 6u);
}

TEST_F(kwxThdMeasurementTest, FeedsThreeLockedTwoChannelCallsAndReleasesAll)
{
    useRate(44100.0f);
    usePolynomial();
    ASSERT_TRUE(kwxMeasureThd(&m_module, 150.0f, 0.0f, 6).measured);
    ASSERT_EQ(m_module.m_calls.size(), 3u);
    const int frames[] = {1024, 8192, 1024};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_module.m_calls[i].iFrames, frames[i]);
        EXPECT_EQ(m_module.m_calls[i].iChannels, 2);
        EXPECT_TRUE(m_module.m_calls[i].bLockHeld);
        EXPECT_GE(m_module.m_calls[i].iSkipCounter, 1);
    }
    EXPECT_EQ(m_engine.m_iSkipCounter, 0);
    EXPECT_FALSE(m_engine.isLockHeld());
}

TEST_F(kwxThdMeasurementTest, HighToneSilentAndBrokenModulesLabelOnlyWhatIsThere)
{
    useRate(44100.0f);
    usePolynomial();
    // 5000 Hz (bin 928.8): harmonics 5 to 12 would search at or beyond bin 4096 and get no label; the 4th, which
    // the polynomial does not make, reads the floor of the float spectrum.
    const kwxThdResult high = kwxMeasureThd(&m_module, 5000.0f, 0.0f, 12);
    ASSERT_TRUE(high.measured);
    ASSERT_EQ(high.labels.size(), 4u);
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(high.labels[c - 1].x, 5000.0f * c);
    EXPECT_LT(high.labels[3].y, -100.0f);

    kwxClosedFormSettings silence;
    silence.behaviour = kwxClosedForm::Silence;
    m_module.setSettings(silence);
    const kwxThdResult silent = kwxMeasureThd(&m_module, 150.0f, 64.0f, 6);
    ASSERT_TRUE(silent.measured);
    EXPECT_TRUE(silent.labels.empty());

    kwxClosedFormSettings broken;
    broken.behaviour = kwxClosedForm::Gain;
    broken.gain = std::numeric_limits<double>::quiet_NaN();
    m_module.setSettings(broken);
    const kwxThdResult nan = kwxMeasureThd(&m_module, 150.0f, 0.0f, 6);
    ASSERT_TRUE(nan.measured);
    EXPECT_TRUE(nan.labels.empty());
    for (float level : nan.levels)
        ASSERT_FALSE(std::isnan(level));
}

TEST_F(kwxThdMeasurementTest, UnusableRatesMeasureNothing)
{
    for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        m_engine.m_fProcessingRate = rate;
        m_module.m_calls.clear();
        const kwxThdResult result = kwxMeasureThd(&m_module, 150.0f, 0.0f, 6);
        EXPECT_FALSE(result.measured) << rate;
        EXPECT_TRUE(result.labels.empty());
        EXPECT_TRUE(m_module.m_calls.empty());
        EXPECT_EQ(m_engine.m_iSkipCounter, 0);
    }
}

} // namespace
