// The impulse measurement of a module's frequency response: levels in program dB and unwrapped phases at named
// bins against the closed forms of the test module, the axis ranges of both level scales, and the frame's
// locking. Both precisions of the module.
#include "kwxFrequencyResponseMeasurement.h"

#include "kwxAllocationCounter.h"
#include "kwxAnalysisTestModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace {

// Half this rate is 20480 Hz, and the measurement spreads it over 4096 bins, so each bin is 5 Hz
// wide. Test frequencies such as 100, 1000 and 5000 Hz then land exactly on bins 20, 200 and 1000,
// and a measured bin can be compared with a closed form without interpolation.
constexpr float kRate = 40960.0f; // bin k is 5 k Hz
// Factor on natural logarithms. It is a little below 20 / ln 10 = 8.686, so a gain of 2 reads
// 8.656 * 0.6931 = 6.000 instead of 6.021. Expected values must use this factor, because the
// difference exceeds the 0.01 tolerance of the tests.
constexpr double kProgramDb = 8.656;

kwxClosedFormSettings behaviour(kwxClosedForm form)
{
    kwxClosedFormSettings s;
    s.behaviour = form;
    return s;
}

// The cookbook peaking filter at 1 kHz, +12 dB, Q 2.
kwxClosedFormSettings peak(double rate)
{
    // A is the square root of the peak gain: 10^(12 / 40) = 1.995, and its square 3.981 is +12 dB
    // at the centre frequency.
    const double A = std::pow(10.0, 12.0 / 40.0);
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / rate;
    const double alpha = std::sin(w0) / (2.0 * 2.0);
    // Every coefficient is divided by a0, so the recursion needs no leading coefficient of its
    // own. The rate passed in must be the one the engine runs at, otherwise the peak moves away
    // from 1 kHz.
    const double a0 = 1.0 + alpha / A;
    kwxClosedFormSettings s = behaviour(kwxClosedForm::Biquad);
    s.b0 = (1.0 + alpha * A) / a0;
    s.b1 = -2.0 * std::cos(w0) / a0;
    s.b2 = (1.0 - alpha * A) / a0;
    s.a1 = -2.0 * std::cos(w0) / a0;
    s.a2Biquad = (1.0 - alpha / A) / a0;
    return s;
}

// Runs one measurement per call of measure() and keeps its outcome in m_result, from which
// levelAt() and phaseAt() pick single bins. The expected values come from the double-precision
// formula for both module types, so the float module is held to the same numbers.
template <class Module>
class kwxFrequencyResponseMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine.m_fProcessingRate = kRate;
        m_module.prepare();
    }
    // Applies the settings, measures and returns whether the measurement took place. Each call
    // reuses m_result, so a test has to read what it needs before it measures again.
    bool measure(const kwxClosedFormSettings& s, kwxResponseLevelScale scale = kwxResponseLevelScale::Measured)
    {
        m_module.setSettings(s);
        // Leaves m_calls with the blocks of this measurement alone; the block count and the checks
        // for no calls at all rely on it.
        m_module.m_calls.clear();
        return kwxMeasureFrequencyResponse(&m_module, scale, m_result);
    }
    // 8.656 ln |H| at the frequency, from the module's own formula.
    static double expectedLevel(const kwxClosedFormSettings& s, double hz)
    {
        // Evaluated at kRate whatever the engine is set to, so this holds only for tests that
        // leave the rate alone.
        return kProgramDb * std::log(std::abs(kwxClosedFormProcessor<double>::response(s, hz, kRate)));
    }
    // The phase as a half turn sees it (atan of im / re): an inversion reads 0, as the dialogs draw it.
    static double expectedPhase(const kwxClosedFormSettings& s, double hz)
    {
        const std::complex<double> h = kwxClosedFormProcessor<double>::response(s, hz, kRate);
        // The quotient loses the common sign of both parts, so the result stays within a quarter
        // turn either side of 0. It can be compared with the unwrapped measured phase only where
        // unwrapping has added no half turn.
        return std::atan(h.imag() / h.real());
    }
    // Rounds to the nearest bin, so 1000 Hz reads index 200. The 5 Hz step is that of kRate, and
    // the index is not checked: the frequency must lie below 20480 Hz and a measurement must have
    // filled the vectors.
    float levelAt(double hz) const { return m_result.level[static_cast<std::size_t>(std::lround(hz / 5.0))]; }
    float phaseAt(double hz) const { return m_result.phase[static_cast<std::size_t>(std::lround(hz / 5.0))]; }
    void expectReleased()
    {
        EXPECT_EQ(m_engine.m_iSkipCounter, 0);
        EXPECT_FALSE(m_engine.isLockHeld());
    }

    // Declared before the module, which is built with its address and is destroyed first.
    kwxFakeEngine m_engine;
    Module m_module{&m_engine};
    kwxFrequencyResponse m_result;
};

using Modules = ::testing::Types<kwxAnalysisTestModule<float, 0>, kwxAnalysisTestModule<double, 1>>;
// Each test body below is compiled once per module type. The fixture is a dependent base class
// there, hence the this-> in front of its members.
TYPED_TEST_SUITE(kwxFrequencyResponseMeasurementTest, Modules);

TYPED_TEST(kwxFrequencyResponseMeasurementTest, LinearModulesReadTheirClosedFormsAtNamedBins)
{
    const double frequencies[] = {100.0, 1000.0, 5000.0, 10000.0};
    const kwxClosedFormSettings lowPass = behaviour(kwxClosedForm::LowPass); // pole e^(-2 pi 1000 / fs)
    kwxClosedFormSettings gain = behaviour(kwxClosedForm::Gain);
    gain.gain = 2.0;
    // The measured scale reaches from 64 below the highest level to 1 above it. A peak at 0 gives
    // -64 to 1, a gain of 2 with its level 6 gives -58 to 7, and the peaking filter with 11.96
    // gives about -52.04 to 12.96.
    const struct {
        const char* name;
        kwxClosedFormSettings settings;
        float levelMin, levelMax;
    } cases[] = {
        {"identity", behaviour(kwxClosedForm::Identity), -64.0f, 1.0f},
        {"invert", behaviour(kwxClosedForm::Invert), -64.0f, 1.0f},
        {"low pass", lowPass, -64.0f, 1.0f},
        {"peak", peak(kRate), -52.05f, 12.95f},
        {"gain 2", gain, -58.0f, 7.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(this->measure(c.settings));
        for (double hz : frequencies) {
            SCOPED_TRACE(hz);
            EXPECT_NEAR(this->levelAt(hz), this->expectedLevel(c.settings, hz), 0.01);
            EXPECT_NEAR(this->phaseAt(hz), this->expectedPhase(c.settings, hz), 0.001);
        }
        EXPECT_NEAR(this->m_result.fLevelMin, c.levelMin, 0.02);
        EXPECT_NEAR(this->m_result.fLevelMax, c.levelMax, 0.02);
        EXPECT_EQ(this->m_result.fMaxX, kRate * 0.5f);
        ASSERT_EQ(this->m_result.level.size(), 4096u);
        ASSERT_EQ(this->m_result.phase.size(), 4096u);
    }
    // Values the formula gives, as a check of the formula itself (program dB, not 20 log10).
    EXPECT_NEAR(this->expectedLevel(lowPass, 1000.0), -2.992, 0.001);
    // The pole is e^(-0.1534) = 0.858, which at 1 kHz gives -atan(0.1311 / 0.1523) = -0.7107.
    EXPECT_NEAR(this->expectedPhase(lowPass, 1000.0), -0.7107, 0.0001);
    // 12 dB is a factor of 3.981, and 8.656 * ln 3.981 = 11.959.
    EXPECT_NEAR(this->expectedLevel(peak(kRate), 1000.0), 11.959, 0.001);
    EXPECT_NEAR(this->expectedLevel(gain, 1000.0), 6.000, 0.001);
}

TYPED_TEST(kwxFrequencyResponseMeasurementTest, FlatModulesAreFlatInEveryBin)
{
    kwxClosedFormSettings gain = behaviour(kwxClosedForm::Gain);
    gain.gain = 2.0;
    kwxClosedFormSettings mutedLeft = behaviour(kwxClosedForm::MuteChannel);
    mutedLeft.mutedChannel = 0;
    // Muting one of the two channels halves the result, 8.656 * ln 0.5 = -6.000, so both channels
    // enter the measured response with equal weight. The unity rows get a far tighter tolerance
    // than the rows whose level is a logarithm other than 0.
    const struct {
        const char* name;
        kwxClosedFormSettings settings;
        double level, tolerance;
    } cases[] = {
        {"identity", behaviour(kwxClosedForm::Identity), 0.0, 1e-5},
        {"invert", behaviour(kwxClosedForm::Invert), 0.0, 1e-5},
        {"gain 2", gain, kProgramDb * std::log(2.0), 0.01},
        {"left muted", mutedLeft, kProgramDb * std::log(0.5), 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(this->measure(c.settings));
        // Bins out of tolerance are counted, so a broken curve reports one failure per case and
        // not thousands.
        int wrong = 0;
        for (int k = 0; k < 4096; ++k)
            wrong += std::fabs(this->m_result.level[static_cast<std::size_t>(k)] - c.level) > c.tolerance ||
                     std::fabs(this->m_result.phase[static_cast<std::size_t>(k)]) > 0.001;
        EXPECT_EQ(wrong, 0);
    }
    // Measured again because m_result still holds the muted case.
    ASSERT_TRUE(this->measure(behaviour(kwxClosedForm::Identity)));
    // A phase of 0 throughout leaves only the margin of 1 on either side.
    EXPECT_EQ(this->m_result.fPhaseMin, -1.0f);
    EXPECT_EQ(this->m_result.fPhaseMax, 1.0f);
}

TYPED_TEST(kwxFrequencyResponseMeasurementTest, SilenceReadsTheLowestLevelAndAQuarterTurnInBothScales)
{
    // The lowest level is the lowest finite float, and lowering to a peak at 0 must leave it
    // untouched. Both constants are compared exactly, since they are fixed results for an empty
    // bin and carry no rounding.
    for (kwxResponseLevelScale scale : {kwxResponseLevelScale::Measured, kwxResponseLevelScale::PeakAtZero}) {
        ASSERT_TRUE(this->measure(behaviour(kwxClosedForm::Silence), scale));
        int wrong = 0;
        for (int k = 0; k < 4096; ++k)
            wrong += this->m_result.level[static_cast<std::size_t>(k)] != -3.4028235e38f ||
                     this->m_result.phase[static_cast<std::size_t>(k)] != 1.5707963f;
        EXPECT_EQ(wrong, 0);
        // Every phase is a quarter turn, yet the range still includes 0: the lower end is 0 - 1
        // and the upper end 1.5707963 + 1.
        EXPECT_EQ(this->m_result.fPhaseMin, -1.0f);
        EXPECT_EQ(this->m_result.fPhaseMax, 2.5707963f);
    }
    // The loop ended with the other scale, so the measured scale is taken once more. Its range is
    // that of a peak at 0, not one hung below the lowest float.
    ASSERT_TRUE(this->measure(behaviour(kwxClosedForm::Silence)));
    EXPECT_EQ(this->m_result.fLevelMin, -64.0f);
    EXPECT_EQ(this->m_result.fLevelMax, 1.0f);
}

TYPED_TEST(kwxFrequencyResponseMeasurementTest, PeakAtZeroLowersOnlyLevelsAboveZero)
{
    const kwxClosedFormSettings peaking = peak(kRate);
    ASSERT_TRUE(this->measure(peaking, kwxResponseLevelScale::PeakAtZero));
    // About 11.96, the amount by which the whole curve has to drop.
    const double top = this->expectedLevel(peaking, 1000.0);
    EXPECT_NEAR(this->levelAt(1000.0), 0.0, 0.01);
    EXPECT_NEAR(this->levelAt(100.0), this->expectedLevel(peaking, 100.0) - top, 0.01);
    // At 100 Hz the filter itself gives only about 0.05, so after the shift 0.05 - 11.96 = -11.91
    // remains. The literal catches an error that the formula and the measurement might share.
    EXPECT_NEAR(this->levelAt(100.0), -11.91, 0.01);
    // In this scale the axis is -64 to 6, although the highest level of the curve is 0.
    EXPECT_EQ(this->m_result.fLevelMin, -64.0f);
    EXPECT_EQ(this->m_result.fLevelMax, 6.0f);

    kwxClosedFormSettings gain = behaviour(kwxClosedForm::Gain);
    // +6 and -6 program dB: a gain of e^(6 / 8.656) is lowered to 0, the quieter one stays where it is.
    const struct {
        double gain, level;
    } gains[] = {{std::exp(6.0 / kProgramDb), 0.0}, {std::exp(-6.0 / kProgramDb), -6.0}};
    for (const auto& g : gains) {
        SCOPED_TRACE(g.gain);
        gain.gain = g.gain;
        ASSERT_TRUE(this->measure(gain, kwxResponseLevelScale::PeakAtZero));
        for (double hz : {100.0, 1000.0, 10000.0})
            EXPECT_NEAR(this->levelAt(hz), g.level, 0.01);
    }
}

TYPED_TEST(kwxFrequencyResponseMeasurementTest, TenBlocksAreFedUnderTheLockAndAllIsReleased)
{
    ASSERT_TRUE(this->measure(behaviour(kwxClosedForm::LowPass)));
    // Ten blocks of 1024 frames make 10240 frames for one measurement. The lock and counter values
    // were recorded during each call, so they show the state while the module was running.
    ASSERT_EQ(this->m_module.m_calls.size(), 10u);
    for (const kwxAnalysisTestCall& call : this->m_module.m_calls) {
        EXPECT_EQ(call.iFrames, 1024);
        EXPECT_EQ(call.iChannels, 2);
        EXPECT_TRUE(call.bLockHeld);
        EXPECT_GE(call.iSkipCounter, 1);
    }
    this->expectReleased();

    // The rate changes after the module was prepared, so the result has to take it from the engine
    // at the time of measuring.
    this->m_engine.m_fProcessingRate = 176400.0f;
    ASSERT_TRUE(this->measure(behaviour(kwxClosedForm::Identity)));
    EXPECT_EQ(this->m_result.fRate, 176400.0f);
    EXPECT_EQ(this->m_result.fMaxX, 88200.0f);
}

TYPED_TEST(kwxFrequencyResponseMeasurementTest, UnusableRatesAndNoMemoryMeasureNothing)
{
    // NaN fails every ordered comparison and infinity passes a plain test for being positive, so
    // each needs a row beside zero and the negative rate.
    const float rates[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        this->m_engine.m_fProcessingRate = rate;
        EXPECT_FALSE(this->measure(behaviour(kwxClosedForm::Identity)));
        EXPECT_TRUE(this->m_module.m_calls.empty());
        this->expectReleased();
    }
    // A usable rate again, so the missing memory is the only reason left for the next measurement
    // to fail.
    this->m_engine.m_fProcessingRate = kRate;
    {
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(this->measure(behaviour(kwxClosedForm::Identity)));
    }
    EXPECT_TRUE(this->m_module.m_calls.empty());
    this->expectReleased();
    // No measurement in this test succeeded, so the result has to be as empty as at the start.
    EXPECT_TRUE(this->m_result.level.empty());
}

// The arguments are the real part, the imaginary part and the phase of the bin before. The plain
// arctangent is moved by half turns until it lies near that previous phase.
TEST(kwxUnwrappedBinPhaseTest, HalfTurnsAreRemovedAgainstThePreviousBin)
{
    EXPECT_FLOAT_EQ(kwxUnwrappedBinPhase(1.0f, 1.0f, 0.0f), 0.7853982f);
    // The arctangent 0.785 is 2.71 away from 3.5, more than a quarter turn. One half turn more
    // gives 3.927, only 0.43 away.
    EXPECT_FLOAT_EQ(kwxUnwrappedBinPhase(1.0f, 1.0f, 3.5f), 0.7853982f + 3.1415925f);
    EXPECT_FLOAT_EQ(kwxUnwrappedBinPhase(1.0f, -1.0f, -3.5f), -0.7853982f - 3.1415925f);
    // A zero real part allows no quotient, so the sign of the imaginary part chooses the quarter
    // turn. With both parts zero it is the positive one, the phase a silent module shows in each
    // bin.
    EXPECT_EQ(kwxUnwrappedBinPhase(0.0f, -2.0f, 0.0f), -1.5707963f);
    EXPECT_EQ(kwxUnwrappedBinPhase(0.0f, 0.0f, 0.0f), 1.5707963f);
}

} // namespace
