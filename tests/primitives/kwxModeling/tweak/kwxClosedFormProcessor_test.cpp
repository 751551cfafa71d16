// The closed-form test processing agrees with its own exact answers, so the analysis dialogs' tests can check
// measurements against them: a sine's steady-state level and phase against H, the static curves sample by sample.
#include "kwxClosedFormProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

template <class T>
class kwxClosedFormProcessorTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(kwxClosedFormProcessorTest, SampleTypes);

// The sine's answer as a complex amplitude, from a correlation over whole periods after the transient.
template <class T>
std::complex<double> measureSine(kwxClosedFormProcessor<T>& processor, double frequency, double rate)
{
    // 4 s of settling: the slowest row (feedback 0.5 every 10 ms) has decayed far below the tolerance.
    const int settle = 48000, length = 48000;
    std::vector<T> x(static_cast<std::size_t>(settle * 4 + length));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<T>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    T* channels[1] = {x.data()};
    processor.process(channels, static_cast<int>(x.size()), 1);
    std::complex<double> sum = 0.0;
    for (int i = settle * 4; i < settle * 4 + length; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * i / rate;
        sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * std::polar(1.0, -phase);
    }
    // sin = (e^(i p) - e^(-i p)) / 2i: the correlation of H sin with e^(-i p) is H / 2i per sample.
    return sum / static_cast<double>(length) * std::complex<double>(0.0, 2.0);
}

TYPED_TEST(kwxClosedFormProcessorTest, LinearBehavioursAnswerTheirResponseAtNamedFrequencies)
{
    using T = TypeParam;
    struct Row {
        const char* name;
        kwxClosedFormSettings settings;
        double frequency;
    };
    kwxClosedFormSettings lowPass;
    lowPass.behaviour = kwxClosedForm::LowPass;
    lowPass.cutoffHz = 1000.0;
    kwxClosedFormSettings biquad; // a resonant low pass: poles at radius 0.9, angle 0.2
    biquad.behaviour = kwxClosedForm::Biquad;
    biquad.b0 = 0.1;
    biquad.b1 = 0.2;
    biquad.b2 = 0.1;
    biquad.a1 = -2.0 * 0.9 * std::cos(0.2);
    biquad.a2Biquad = 0.81;
    kwxClosedFormSettings delay;
    delay.behaviour = kwxClosedForm::DelayFeedback;
    delay.delayFrames = 480;
    delay.feedback = 0.5;
    kwxClosedFormSettings gain;
    gain.behaviour = kwxClosedForm::Gain;
    gain.gain = 0.25;
    const Row rows[] = {{"low pass at 1 kHz", lowPass, 1000.0},  {"low pass at 5 kHz", lowPass, 5000.0},
                        {"biquad at 1.5 kHz", biquad, 1500.0},   {"biquad at 8 kHz", biquad, 8000.0},
                        {"delay at 150 Hz", delay, 150.0},       {"delay at 100 Hz", delay, 100.0},
                        {"gain at 1 kHz", gain, 1000.0}};
    const double rate = 48000.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxClosedFormProcessor<T> processor(row.settings);
        processor.prepare(rate);
        const std::complex<double> measured = measureSine(processor, row.frequency, rate);
        const std::complex<double> expected =
            kwxClosedFormProcessor<T>::response(row.settings, row.frequency, rate);
        // 1e-3 of the level: single-precision rounding over 240000 samples of recursion.
        EXPECT_NEAR(measured.real(), expected.real(), 1e-3 * std::abs(expected) + 1e-6);
        EXPECT_NEAR(measured.imag(), expected.imag(), 1e-3 * std::abs(expected) + 1e-6);
    }
}

TYPED_TEST(kwxClosedFormProcessorTest, MemorylessBehavioursFollowTheirCurvesPerChannel)
{
    using T = TypeParam;
    kwxClosedFormSettings poly;
    poly.behaviour = kwxClosedForm::Polynomial;
    poly.a2 = 0.5;
    poly.a3 = -0.25;
    kwxClosedFormSettings mute;
    mute.behaviour = kwxClosedForm::MuteChannel;
    mute.mutedChannel = 1;
    kwxClosedFormSettings invert;
    invert.behaviour = kwxClosedForm::Invert;
    kwxClosedFormSettings silence;
    silence.behaviour = kwxClosedForm::Silence;
    for (const kwxClosedFormSettings& s : {poly, mute, invert, silence, kwxClosedFormSettings{}}) {
        kwxClosedFormProcessor<T> processor(s);
        processor.prepare(44100.0);
        std::vector<T> left = {T(-1), T(-0.5), T(0), T(0.5), T(1)}, right = left;
        T* channels[2] = {left.data(), right.data()};
        processor.process(channels, 5, 2);
        for (int i = 0; i < 5; ++i) {
            const double x = -1.0 + 0.5 * i;
            const double y = s.behaviour == kwxClosedForm::Polynomial ? x + 0.5 * x * x - 0.25 * x * x * x
                             : s.behaviour == kwxClosedForm::Invert   ? -x
                             : s.behaviour == kwxClosedForm::Silence  ? 0.0
                                                                      : x;
            EXPECT_NEAR(left[static_cast<std::size_t>(i)], y, 1e-7) << static_cast<int>(s.behaviour);
            const double yRight = s.behaviour == kwxClosedForm::MuteChannel ? 0.0 : y;
            EXPECT_NEAR(right[static_cast<std::size_t>(i)], yRight, 1e-7) << static_cast<int>(s.behaviour);
        }
    }
}

} // namespace
