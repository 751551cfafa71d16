// The harmonic distortion measurement against closed forms: a polynomial module's harmonic levels and labels, the
// band, the search windows and the warp at named rates, the three module calls, and the rates and outputs that
// measure nothing or read as silence.
#include "kwxThdMeasurement.h"

#include "kwxAnalysisTestModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Levels here are 8.656 * ln(ratio), while the exact factor 20 / ln 10 is about 8.686. The
// difference matters to these tests: the third harmonic at level 0 is -51.93 with this factor and
// -52.11 with the exact one, outside the tolerance of 0.05.
constexpr double kDbPerNeper = 8.656;

class kwxThdMeasurementTest : public ::testing::Test {
protected:
    // Prepares the module after the rate is set and then empties the call record, so later counts
    // hold only what the measurement does.
    void useRate(float rate)
    {
        m_engine.m_fProcessingRate = rate;
        m_module.prepare();
        m_module.m_calls.clear();
    }
    // Sets the square and cube factors to 0.1 and 0.01. For a tone of amplitude a, the square
    // gives 0.05a² at the second harmonic; the cube gives 0.0025a³ at the third and adds 0.0075a³
    // to the fundamental.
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

// At 40960 Hz the 8192-frame block gives bins of 5 Hz, so 150 Hz and its harmonics each fall on a
// whole bin. That is what allows the tight tolerances.
TEST_F(kwxThdMeasurementTest, PolynomialHarmonicsMatchTheClosedFormAtThreeLevels)
{
    useRate(40960.0f); // 150 Hz falls on bin 30 exactly
    usePolynomial();
    struct Case {
        float level;
        double second, third, thdPercent; // the table's rounded figures
    };
    for (const Case& c : {Case{0.0f, -26.0, -51.9, 4.97}, Case{8.0f, -18.3, -36.3, 12.12},
                          Case{-8.0f, -33.9, -67.9, 1.98}}) {
        SCOPED_TRACE(c.level);
        // For level 8, a is about 2.52 and the fundamental about 2.64. The second harmonic is then
        // 0.3175 / 2.64, or 0.120, which is -18.3 dB. Raising the level lifts each harmonic
        // relative to the fundamental, so one level alone would not test this.
        const double a = std::exp(c.level / kDbPerNeper);
        const double fundamental = a + 0.0075 * a * a * a;
        const double second = kDbPerNeper * std::log(0.05 * a * a / fundamental);
        const double third = kDbPerNeper * std::log(0.0025 * a * a * a / fundamental);
        EXPECT_NEAR(second, c.second, 0.05);
        EXPECT_NEAR(third, c.third, 0.05);

        const kwxThdResult result = kwxMeasureThd(&m_module, 150.0f, c.level, 6);
        ASSERT_TRUE(result.measured);
        const kwxThdLabel* l1 = labelOf(result, 1, 150.0f);
        const kwxThdLabel* l2 = labelOf(result, 2, 150.0f);
        const kwxThdLabel* l3 = labelOf(result, 3, 150.0f);
        ASSERT_TRUE(l1 && l2 && l3);
        EXPECT_NEAR(l1->y, 0.0, 1e-6);
        EXPECT_NEAR(l2->y, second, 0.05);
        EXPECT_NEAR(l3->y, third, 0.05);
        // A cubic creates nothing above the third harmonic, so these may have no label at all, or
        // one down in the rounding noise.
        for (int h = 4; h <= 6; ++h) {
            const kwxThdLabel* l = labelOf(result, h, 150.0f);
            if (l != nullptr) {
                EXPECT_LT(l->y, -100.0f) << "harmonic " << h;
            }
        }
        // The total distortion a user reads off the labels.
        double sum = 0.0;
        // Each level is turned back into a squared amplitude ratio, and the fundamental is left
        // out. At level 0 the root of 0.0496² + 0.0025² gives 4.97 percent.
        for (const kwxThdLabel& label : result.labels)
            if (label.x > 150.0f)
                sum += std::exp(2.0 * label.y / kDbPerNeper);
        EXPECT_NEAR(100.0 * std::sqrt(sum), c.thdPercent, 0.01);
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
    // -101.25 is exact in binary and lies halfway between two outputs; it goes to the even digit
    // and prints as -101.2.
    EXPECT_EQ(kwxThdLabelText(4, 150.0f, -101.25f), "4th, even, (600 Hz) -101.2 dB");
    EXPECT_EQ(kwxThdLabelText(11, 150.0f, -3.0f), "11th, odd, (1650 Hz) -3.0 dB");
    EXPECT_EQ(kwxThdLabelText(12, 5000.0f, -3.0f), "12th, even, (60000 Hz) -3.0 dB");
    ASSERT_EQ(result.levels.size(), static_cast<std::size_t>(kwxThdBins));
    EXPECT_NEAR(result.levels[30], 0.0f, 1e-6f); // the fundamental's exact bin is the reference
}

TEST_F(kwxThdMeasurementTest, IdentityLeavesEveryHarmonicBelowMinus110Decibels)
{
    useRate(40960.0f);
    // The module passes the tone through unchanged, so whatever shows up at the harmonics comes
    // from the measurement itself.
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
    // The values fit the natural logarithm of half the rate over the tone: ln(20480 / 150) is 4.92
    // and ln(22050 / 1000) is 3.09. At 5000 Hz that would be 1.48, and the lower limit of 2
    // applies.
    EXPECT_NEAR(kwxThdAlinearity(150.0f, 40960.0f), 4.92f, 0.005f);
    EXPECT_NEAR(kwxThdAlinearity(150.0f, 44100.0f), 4.99f, 0.005f);
    EXPECT_NEAR(kwxThdAlinearity(1000.0f, 44100.0f), 3.09f, 0.005f);
    EXPECT_EQ(kwxThdAlinearity(5000.0f, 44100.0f), 2.0f);
}

TEST_F(kwxThdMeasurementTest, DefaultsAt44100KeepTheBandAndSearchTheirCentres)
{
    useRate(44100.0f);
    usePolynomial();
    // 150 * 8192 / 44100 is 27.86, so the tone falls between two bins here.
    const float b = kwxThdFundamentalBin(150.0f, 44100.0f);
    EXPECT_NEAR(b, 27.86f, 0.005f);
    // Each centre is the multiple of the unrounded bin with its fraction cut off: 2 * 27.86 is
    // 55.73 and gives 55. Multiplying the cut value 27 would give 54 and drift further with each
    // harmonic.
    const int centres[] = {27, 55, 83, 111, 139, 167};
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(kwxThdSearchCentre(c, b), centres[c - 1]);
    const kwxThdResult result = kwxMeasureThd(&m_module, 150.0f, 0.0f, 6);
    ASSERT_TRUE(result.measured);
    EXPECT_NEAR(result.alinearityX, 4.99f, 0.005f);
    for (int k = 0; k < kwxThdBins; ++k) {
        // The band runs from half the fundamental's bin to half a bin spacing past the last
        // harmonic: 0.5 * 27.86 is 13.9 and 6.5 * 27.86 is 181.1, so bins 14 to 181 are inside.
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
    // The middle call has the 8192 frames that set the bin width. The calls before and after it
    // have 1024 each.
    const int frames[] = {1024, 8192, 1024};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_module.m_calls[i].iFrames, frames[i]);
        EXPECT_EQ(m_module.m_calls[i].iChannels, 2);
        EXPECT_TRUE(m_module.m_calls[i].bLockHeld);
        EXPECT_GE(m_module.m_calls[i].iSkipCounter, 1);
    }
    // The counter and the lock are taken for the calls and given back afterwards, so the engine
    // can go on processing.
    EXPECT_EQ(m_engine.m_iSkipCounter, 0);
    EXPECT_FALSE(m_engine.isLockHeld());
}

TEST_F(kwxThdMeasurementTest, HighToneSilentAndBrokenModulesLabelOnlyWhatIsThere)
{
    useRate(44100.0f);
    usePolynomial();
    // 5000 Hz: harmonics 5 to 12 would search at or beyond bin 4096.
    const kwxThdResult high = kwxMeasureThd(&m_module, 5000.0f, 0.0f, 12);
    ASSERT_TRUE(high.measured);
    EXPECT_LE(high.labels.size(), 4u);
    EXPECT_GE(high.labels.size(), 1u);

    kwxClosedFormSettings silence;
    silence.behaviour = kwxClosedForm::Silence;
    m_module.setSettings(silence);
    // Silence counts as measured, with no labels, even when the tone is fed in at a level of 64
    // dB.
    const kwxThdResult silent = kwxMeasureThd(&m_module, 150.0f, 64.0f, 6);
    ASSERT_TRUE(silent.measured);
    EXPECT_TRUE(silent.labels.empty());

    kwxClosedFormSettings broken;
    broken.behaviour = kwxClosedForm::Gain;
    broken.gain = std::numeric_limits<double>::quiet_NaN();
    m_module.setSettings(broken);
    // Broken output is treated like silence: the measurement succeeds without labels, and no NaN
    // reaches the levels, which a graph could not place.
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
        // The rate is set directly, not through useRate, so the module is not prepared with a
        // value it cannot use. The measurement has to turn the rate down before it calls the
        // module or touches the skip counter.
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
