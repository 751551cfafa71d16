// The oscilloscope and transient measurements against closed forms: tone and burst lengths, time axes, the sent
// signal sample by sample, each curve's own scale, the three one-channel module calls, and silent or broken
// modules that still give finite scales.
#include "kwxScopeMeasurement.h"

#include "kwxAnalysisTestModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sends known tones and bursts through a float module and compares both returned curves with
// closed forms. use() selects what the module does, the measuring function then returns input,
// output and scales together, and the module's call log shows how the signal was fed. That log
// grows with every measurement, so it has to be cleared or checked before the next one when calls
// are counted.
class kwxScopeMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine.m_fProcessingRate = 44100.0f;
        m_module.prepare();
        m_module.m_calls.clear();
    }
    // Sets all coefficients at once; the behaviour decides which of them count. It leaves the call
    // log alone.
    void use(kwxClosedForm behaviour, double gain = 1.0)
    {
        kwxClosedFormSettings s;
        s.behaviour = behaviour;
        s.gain = gain;
        s.a2 = 0.1;
        s.a3 = 0.01;
        m_module.setSettings(s);
    }
    // The signal goes out in the middle call, in one piece, between two calls of 1024 frames.
    // Exactly one measurement may have run since the log was last cleared.
    void expectThreeOneChannelCalls(int frames)
    {
        ASSERT_EQ(m_module.m_calls.size(), 3u);
        const int expected[] = {1024, frames, 1024};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m_module.m_calls[i].iFrames, expected[i]);
            EXPECT_EQ(m_module.m_calls[i].iChannels, 1);
            EXPECT_TRUE(m_module.m_calls[i].bLockHeld);
            EXPECT_GE(m_module.m_calls[i].iSkipCounter, 1);
        }
        EXPECT_EQ(m_engine.m_iSkipCounter, 0);
        EXPECT_FALSE(m_engine.isLockHeld());
    }
    // NaN samples are passed over, because std::max keeps its first argument when the comparison
    // is false. No samples give 0.
    static float peak(const std::vector<float>& samples)
    {
        float p = 0.0f;
        for (float s : samples)
            p = std::max(p, std::fabs(s));
        return p;
    }

    kwxFakeEngine m_engine;
    kwxAnalysisTestModule<float, 0> m_module{&m_engine};
};

TEST_F(kwxScopeMeasurementTest, OscilloscopeDefaultsThroughIdentityAndPolynomial)
{
    use(kwxClosedForm::Identity);
    const kwxScopeResult identity = kwxMeasureOscilloscope(&m_module, 300.0f, 0.0f, 4.0f);
    ASSERT_TRUE(identity.measured);
    // Four periods of 300 Hz at 44100 Hz are 4 * 147 = 588 samples, or 13.333 ms.
    ASSERT_EQ(identity.input.size(), 588u);
    EXPECT_NEAR(identity.timeMaxMs, 13.333f, 0.001f);
    // The scale is 1.5 times the largest sample. With 147 samples per period none falls exactly on
    // the crest; the nearest is a quarter sample off and reaches 0.99994.
    EXPECT_NEAR(identity.inputScale, 1.49992f, 1e-5f);
    EXPECT_EQ(identity.output, identity.input);
    // Step and phase are kept in single precision and summed, so the expected sine collects the
    // same rounding as the sent one. A phase computed as i * step in double would drift away from
    // it.
    const float step = 2.0f * 300.0f * 3.1415927f / 44100.0f;
    float phase = 0.0f;
    for (std::size_t i = 0; i < identity.input.size(); ++i, phase += step)
        ASSERT_NEAR(identity.input[i], std::sin(static_cast<double>(phase)), 1e-6) << i;
    // Checked here because the next measurement adds three more calls to the log.
    expectThreeOneChannelCalls(588);

    use(kwxClosedForm::Polynomial);
    const kwxScopeResult polynomial = kwxMeasureOscilloscope(&m_module, 300.0f, 0.0f, 4.0f);
    const double x = peak(polynomial.input);
    // The positive crest is the larger one: near x = 1 the polynomial gives 1.11, near -1 only
    // -0.91. Hence 1.5 * 1.11, about 1.665.
    EXPECT_NEAR(polynomial.outputScale, 1.5 * (x + 0.1 * x * x + 0.01 * x * x * x), 1e-5);
    EXPECT_NEAR(polynomial.outputScale, 1.66489f, 1e-4f);
}

TEST_F(kwxScopeMeasurementTest, EachCurveHasItsOwnScaleAndShortTonesKeepTheirLength)
{
    use(kwxClosedForm::Gain, 100.0);
    const kwxScopeResult loud = kwxMeasureOscilloscope(&m_module, 300.0f, 0.0f, 4.0f);
    ASSERT_TRUE(loud.measured);
    EXPECT_NEAR(loud.outputScale / loud.inputScale, 100.0f, 1e-3f); // drawn at the height of the input
    for (std::size_t i = 0; i < loud.input.size(); ++i)
        ASSERT_FLOAT_EQ(loud.output[i], static_cast<float>(100.0 * loud.input[i]));

    // The loud measurement left its three calls in the log.
    m_module.m_calls.clear();
    // One period of 5000 Hz is 8.82 samples, which is cut to 8 and not rounded to 9.
    const kwxScopeResult short_ = kwxMeasureOscilloscope(&m_module, 5000.0f, 0.0f, 1.0f);
    EXPECT_EQ(short_.output.size(), 8u);
    expectThreeOneChannelCalls(8);
}

TEST_F(kwxScopeMeasurementTest, SilentAndBrokenOutputsGiveFiniteScales)
{
    use(kwxClosedForm::Silence);
    const kwxScopeResult silent = kwxMeasureOscilloscope(&m_module, 300.0f, 50.0f, 4.0f);
    ASSERT_TRUE(silent.measured);
    // A peak of 0 would give a scale of 0, so silence gets 1 instead.
    EXPECT_EQ(silent.outputScale, 1.0f);
    // 50 program dB are a factor of about 323, so the scale is near 484. The wide tolerance leaves
    // room for samples that miss the crest.
    EXPECT_NEAR(silent.inputScale, 1.5f * std::exp(50.0f / 8.656f), 0.5f);

    // Multiplying by NaN makes every output sample NaN, which must not reach the scale.
    use(kwxClosedForm::Gain, std::numeric_limits<double>::quiet_NaN());
    const kwxScopeResult broken = kwxMeasureTransient(&m_module, 300.0f, 0.0f, 100.0f, 100.0f);
    ASSERT_TRUE(broken.measured);
    EXPECT_EQ(broken.outputScale, 1.0f);
    EXPECT_TRUE(std::isfinite(broken.inputScale));

    // The silence level and NaN send nothing.
    EXPECT_EQ(peak(kwxMeasureOscilloscope(&m_module, 300.0f, -3.4028235e38f, 4.0f).input), 0.0f);
    EXPECT_EQ(kwxScopeScale(nullptr, 0), 1.0f);
}

TEST_F(kwxScopeMeasurementTest, TransientBurstStartsAtAQuarterAndDecaysByItsHalfLife)
{
    use(kwxClosedForm::Identity);
    // 10 ms at 44100 Hz: 441 samples, the burst from index 111 (the first not below 441 / 4), halving every
    // 100 ms = 4410 samples.
    const kwxScopeResult shortWindow = kwxMeasureTransient(&m_module, 300.0f, 0.0f, 100.0f, 10.0f);
    ASSERT_TRUE(shortWindow.measured);
    ASSERT_EQ(shortWindow.input.size(), 441u);
    EXPECT_NEAR(shortWindow.timeMaxMs, 10.0f, 0.001f);
    const double w = 2.0 * 300.0 * 3.1415927 / 44100.0;
    // The decay per sample: its 4410th power is exactly one half.
    const double k = std::exp(std::log(0.5) / 4410.0);
    for (int i = 0; i < 441; ++i) {
        if (i < 111) {
            ASSERT_EQ(shortWindow.input[i], 0.0f) << i;
        } else {
            // The phase is a plain product in double here, unlike the sent signal, so the
            // tolerance is wider than for the tone.
            ASSERT_NEAR(shortWindow.input[i], std::pow(k, i - 111) * std::sin((i - 111) * w), 1e-4) << i;
        }
    }
    EXPECT_EQ(shortWindow.output, shortWindow.input);

    const kwxScopeResult defaults = kwxMeasureTransient(&m_module, 300.0f, 0.0f, 100.0f, 1000.0f);
    ASSERT_EQ(defaults.input.size(), 44100u);
    EXPECT_NEAR(defaults.timeMaxMs, 1000.0f, 0.001f);
    // The quarter is a whole number here, so that index itself belongs to the burst. Its sample is
    // still 0 because the sine starts at phase 0, and the first sound comes one sample later.
    const int start = 11025; // the first index not below 44100 / 4
    EXPECT_EQ(defaults.input[start - 1], 0.0f);
    EXPECT_EQ(defaults.input[start], 0.0f);
    EXPECT_NE(defaults.input[start + 1], 0.0f);
    // The burst's sine runs on a single-precision phase that grows by w per sample, as the sender's does.
    std::vector<double> sine(44100, 0.0);
    float phase = 0.0f;
    const float wf = 2.0f * 300.0f * 3.1415927f / 44100.0f;
    for (int i = start; i < 44100; ++i, phase += wf)
        sine[i] = std::sin(static_cast<double>(phase));
    int checked = 0;
    // Steps of 97 samples share no factor with the period of 147, so the checks visit different
    // points of the sine.
    for (int i = start + 1; i + 4410 < 44100; i += 97) {
        // Near a zero crossing the division below would magnify rounding errors, so only samples
        // with a large sine are used.
        if (std::fabs(sine[i]) < 0.5 || std::fabs(sine[i + 4410]) < 0.5)
            continue;
        // Dividing by the sine leaves the envelope alone, and two envelope values one half-life
        // apart must have the ratio 0.5.
        const double ratio = (defaults.input[i + 4410] / sine[i + 4410]) / (defaults.input[i] / sine[i]);
        ASSERT_NEAR(ratio, 0.5, 0.0005) << i;
        ++checked;
    }
    // Makes sure the skipping above did not leave the loop without checks.
    EXPECT_GT(checked, 20);
}

TEST_F(kwxScopeMeasurementTest, FiveSecondTransientGoesToTheModuleInOneCall)
{
    use(kwxClosedForm::Gain, 3.0);
    const kwxScopeResult result = kwxMeasureTransient(&m_module, 300.0f, 0.0f, 100.0f, 5000.0f);
    ASSERT_TRUE(result.measured);
    ASSERT_EQ(result.output.size(), 220500u); // 5 s at 44100 Hz
    // The long signal is not split into blocks: the middle call carries all 220500 frames.
    expectThreeOneChannelCalls(220500);
    for (std::size_t i = 0; i < result.input.size(); ++i)
        ASSERT_FLOAT_EQ(result.output[i], static_cast<float>(3.0 * result.input[i]));
    EXPECT_FLOAT_EQ(result.outputScale, 1.5f * peak(result.output));
    EXPECT_FLOAT_EQ(result.inputScale, 1.5f * peak(result.input));
}

TEST_F(kwxScopeMeasurementTest, UnusableRatesMeasureNothing)
{
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        m_engine.m_fProcessingRate = rate;
        EXPECT_FALSE(kwxMeasureOscilloscope(&m_module, 300.0f, 0.0f, 4.0f).measured);
        EXPECT_FALSE(kwxMeasureTransient(&m_module, 300.0f, 0.0f, 100.0f, 1000.0f).measured);
    }
    // SetUp() emptied the log, so a single call for any of these rates would show.
    EXPECT_TRUE(m_module.m_calls.empty());
    EXPECT_EQ(m_engine.m_iSkipCounter, 0);
}

} // namespace
