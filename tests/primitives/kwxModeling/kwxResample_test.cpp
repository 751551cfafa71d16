// The impulse resampler: equal rates, 2:1 and 1:2 conversions, constants, single samples, a measured sine
// through 48 kHz -> 44.1 kHz, buffer growth, and refusal of unusable rates and oversized results.
#include "kwxResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Runs the resampler in float and double on buffers that it converts in place. Each test loads a
// buffer through fill, builds a resampler from an input and an output rate, and calls process,
// which reports the new frame count through a pointer. Results are compared exactly where an
// output position falls on an input sample, and within a tolerance where it falls between samples.
// The later tests cover buffer growth, attached memory and refused calls, which must leave the
// samples untouched.
template <typename T, int N>
struct Precision {
    using Sample = T;
    using Resampler = kwxResample<T, N>;
};
template <typename P>
class ResampleTest : public ::testing::Test {};
using Precisions = ::testing::Types<Precision<float, 0>, Precision<double, 1>>;
TYPED_TEST_SUITE(ResampleTest, Precisions);

template <typename T>
void fill(kwxcAlignedBuffer<T>& buffer, const std::vector<double>& values)
{
    // A failed ASSERT returns only from this helper, not from the calling test. Growing first
    // matters because the loop writes every index up to values.size().
    ASSERT_TRUE(buffer.grow(static_cast<std::int32_t>(values.size())));
    for (size_t i = 0; i < values.size(); ++i)
        buffer[static_cast<std::int32_t>(i)] = static_cast<T>(values[i]);
}

std::vector<double> noise(int n)
{
    std::vector<double> v(n);
    unsigned state = 12345;
    for (double& x : v) {
        // The unsigned product wraps modulo 2^32, which gives the same sequence on every run.
        state = state * 1103515245u + 12345u;
        // The shift leaves 24 bits, and dividing by 2^23 and subtracting 1 maps them to [-1, 1).
        // Each result is a multiple of 2^-23 that a float holds exactly, so the cast to float in
        // fill loses nothing.
        x = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

TYPED_TEST(ResampleTest, EqualRatesLeaveTheBufferUnchanged)
{
    using T = typename TypeParam::Sample;
    kwxcAlignedBuffer<T> buffer;
    const std::vector<double> input = noise(100);
    fill(buffer, input);
    // Starting at -1 shows that process writes the count even when there is nothing to convert.
    int out = -1;
    typename TypeParam::Resampler resampler(44100.0f, 44100.0f);
    EXPECT_TRUE(resampler.process(buffer, 100, &out));
    EXPECT_EQ(out, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(buffer[i], static_cast<T>(input[i]));
}

TYPED_TEST(ResampleTest, HalvingAndDoublingHitTheInputSamples)
{
    using T = typename TypeParam::Sample;
    const std::vector<double> input = noise(1000);
    {
        kwxcAlignedBuffer<T> buffer;
        fill(buffer, input);
        int out = 0;
        // The step is two input samples, so output i falls exactly on input 2i and needs no
        // interpolation; hence the exact comparison.
        typename TypeParam::Resampler down(88200.0f, 44100.0f);
        down.process(buffer, 1000, &out);
        ASSERT_EQ(out, 500);
        for (int i = 0; i < out; ++i)
            EXPECT_EQ(buffer[i], static_cast<T>(input[2 * i])) << i;
    }
    {
        kwxcAlignedBuffer<T> buffer;
        fill(buffer, std::vector<double>(input.begin(), input.begin() + 100));
        int out = 0;
        // The step is half an input sample: even outputs fall on input i / 2 and are compared
        // exactly, while odd ones lie between samples and are not checked here.
        typename TypeParam::Resampler up(44100.0f, 88200.0f);
        up.process(buffer, 100, &out);
        ASSERT_EQ(out, 200);
        // The buffer was filled with 100 samples, so it must have grown before outputs up to index
        // 199 can be read.
        ASSERT_GE(buffer.size(), 200);
        for (int i = 0; i < out; i += 2)
            EXPECT_EQ(buffer[i], static_cast<T>(input[i / 2])) << i;
    }
}

TYPED_TEST(ResampleTest, ConstantsStayConstantAndTheFirstSampleIsKept)
{
    using T = typename TypeParam::Sample;
    struct Row {
        const char* name;
        float rateIn, rateOut;
        std::vector<double> input;
    };
    const Row table[] = {
        {"constant 44.1 -> 48 kHz", 44100, 48000, std::vector<double>(300, 0.625)},
        {"constant 96 -> 44.1 kHz", 96000, 44100, std::vector<double>(300, -0.25)},
        {"one sample up by 3", 16000, 48000, {0.75}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        kwxcAlignedBuffer<T> buffer;
        fill(buffer, row.input);
        int out = 0;
        typename TypeParam::Resampler resampler(row.rateIn, row.rateOut);
        resampler.process(buffer, static_cast<int>(row.input.size()), &out);
        // The count is truncated, not rounded: 300 samples from 44.1 to 48 kHz give 326.5, so 326
        // are expected. The arithmetic is in single precision.
        EXPECT_EQ(out, static_cast<int>(row.rateOut / row.rateIn * static_cast<float>(row.input.size())));
        // Every output is checked, including those at the edges, where the interpolation reaches
        // beyond the block. Neighbours out there must act as if the constant went on; a zero in
        // their place would pull the ends down. With a single input sample this applies to nearly
        // all neighbours.
        for (int i = 0; i < out; ++i)
            EXPECT_NEAR(buffer[i], row.input[0], 1e-6) << i;
    }
    const std::vector<double> input = noise(64);
    for (float rateOut : {22050.0f, 32000.0f, 48000.0f, 192000.0f}) {
        kwxcAlignedBuffer<T> buffer;
        fill(buffer, input);
        int out = 0;
        // Output 0 sits at input position 0 whatever the ratio, so it must equal the first sample
        // exactly.
        typename TypeParam::Resampler(44100.0f, rateOut).process(buffer, 64, &out);
        EXPECT_EQ(buffer[0], static_cast<T>(input[0])) << rateOut;
    }
}

// The 6-point spline reproduces polynomials up to degree 4 (its weights are exact for them), so a quartic sampled
// at the input rate comes out as the same quartic at the output positions i x step, step being 1 / ratio in
// single precision; only positions whose six neighbours lie inside the block are compared.
TYPED_TEST(ResampleTest, QuarticComesOutAtTheFractionalPositions)
{
    using T = typename TypeParam::Sample;
    auto quartic = [](double t) {
        // Scaling by 100 keeps u at or below 4 over the 400 frames, so the fourth-degree term
        // stays near 2.56 at most and the absolute tolerances remain meaningful.
        const double u = t / 100.0;
        return 0.3 - 0.7 * u + 0.2 * u * u - 0.05 * u * u * u + 0.01 * u * u * u * u;
    };
    struct Row {
        const char* name;
        float rateIn, rateOut;
    };
    const Row table[] = {{"44.1 -> 48 kHz", 44100, 48000}, {"48 -> 44.1 kHz", 48000, 44100},
                         {"22.05 -> 96 kHz", 22050, 96000}, {"96 -> 32 kHz", 96000, 32000}};
    const int frames = 400;
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        std::vector<double> input(frames);
        for (int n = 0; n < frames; ++n)
            input[static_cast<size_t>(n)] = quartic(n);
        kwxcAlignedBuffer<T> buffer;
        fill(buffer, input);
        int out = 0;
        ASSERT_TRUE(typename TypeParam::Resampler(row.rateIn, row.rateOut).process(buffer, frames, &out));
        const float ratio = row.rateOut / row.rateIn;
        ASSERT_EQ(out, static_cast<int>(ratio * static_cast<float>(frames)));
        // The division is done in float and only then widened, so that i * step follows the
        // single-precision step; a double-precision step would drift away from it as i grows.
        const double step = 1.0f / ratio;
        int compared = 0;
        for (int i = 0; i < out; ++i) {
            const double t = i * step;
            // Interpolation takes two samples before the position's own index and three after it.
            // At t = 396 these are 394 to 399, the last index of the 400 frames.
            if (t < 2 || t > frames - 4)
                continue;
            EXPECT_NEAR(buffer[i], quartic(t), sizeof(T) == 4 ? 1e-6 : 1e-9) << i;
            ++compared;
        }
        // Guards against a pass with hardly any comparisons, should the position filter skip most
        // outputs.
        EXPECT_GT(compared, out / 2);
    }
}

// Level of a sine of frequency f (Hz at rate fs) in x, from its projection on sine and cosine over whole
// periods of the 1 kHz test tone.
double levelAt(const std::vector<double>& x, double f, double fs)
{
    // Using both sine and cosine makes the result independent of phase. A unit sine in phase sums
    // to N / 2 in s and to nearly 0 in c, so the factor 2 / N brings back 1.
    double s = 0, c = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        s += x[n] * std::sin(2 * std::numbers::pi * f * static_cast<double>(n) / fs);
        c += x[n] * std::cos(2 * std::numbers::pi * f * static_cast<double>(n) / fs);
    }
    return 2 * std::hypot(s, c) / static_cast<double>(x.size());
}

TYPED_TEST(ResampleTest, SineKeepsItsFrequencyAndLevel)
{
    using T = typename TypeParam::Sample;
    std::vector<double> input(48000);
    for (int n = 0; n < 48000; ++n)
        input[n] = std::sin(2 * std::numbers::pi * 1000.0 * n / 48000.0);
    kwxcAlignedBuffer<T> buffer;
    fill(buffer, input);
    int out = 0;
    typename TypeParam::Resampler(48000.0f, 44100.0f).process(buffer, 48000, &out);
    ASSERT_EQ(out, 44100);
    // 0.1 s in from each end, a whole number of 1 kHz periods (4410 samples = 100 periods at 44.1 kHz).
    std::vector<double> middle;
    // Leaves 35280 samples, or 800 whole periods of the tone, and keeps the block edges out of the
    // measurement.
    for (int n = 4410; n < 44100 - 4410; ++n)
        middle.push_back(buffer[n]);
    const double level = 20 * std::log10(levelAt(middle, 1000, 44100));
    EXPECT_NEAR(level, 0.0, 0.1);
    // At the wrong rate's frequency (1000 x 48/44.1) the projection nearly vanishes.
    EXPECT_LT(levelAt(middle, 1000 * 48000 / 44100.0, 44100), 0.05);
}

TYPED_TEST(ResampleTest, OwnedBuffersGrowAndAttachedOnesMustFit)
{
    using T = typename TypeParam::Sample;
    kwxcAlignedBuffer<T> owned;
    fill(owned, std::vector<double>(10, 0.5));
    int out = 0;
    typename TypeParam::Resampler(22050.0f, 44100.0f).process(owned, 10, &out);
    EXPECT_EQ(out, 20);
    EXPECT_EQ(owned.size(), 20);

    // Declared before the buffer attached to it, so the memory outlives that buffer.
    std::vector<T> memory(12, T(0.5));
    kwxcAlignedBuffer<T> attached;
    attached.attach(memory.data(), 12);
    typename TypeParam::Resampler up(22050.0f, 44100.0f);
    EXPECT_FALSE(up.process(attached, 10, &out)); // 20 samples do not fit 12 that cannot grow
    EXPECT_EQ(out, 10);
    // The resampler that has just refused a call is used again: 6 samples become 12, exactly
    // filling the attached memory.
    EXPECT_TRUE(up.process(attached, 6, &out));
    EXPECT_EQ(out, 12);
}

TYPED_TEST(ResampleTest, RefusesUnusableRatesCountsAndOversizedResults)
{
    using T = typename TypeParam::Sample;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float rateIn, rateOut;
        int frames;
        std::int32_t bound;
    };
    // Each row breaks one condition. The tiny rate gives a ratio of 4.41e7, so 50 frames would
    // become about 2.2e9, beyond both the bound and a 32-bit int. The bound of 199 is one short of
    // the 200 samples that 50 frames make at ratio 4.
    const Row table[] = {
        {"input rate NaN", nan, 44100, 50, 1 << 20},
        {"output rate NaN", 44100, nan, 50, 1 << 20},
        {"input rate zero", 0, 44100, 50, 1 << 20},
        {"negative rate", 44100, -48000, 50, 1 << 20},
        {"infinite rate", 44100, inf, 50, 1 << 20},
        {"tiny declared rate", 1e-3f, 44100, 50, 1 << 20},
        {"result over the caller's bound", 11025, 44100, 50, 199},
        {"count beyond the buffer", 44100, 48000, 51, 1 << 20},
        {"negative count", 44100, 48000, -1, 1 << 20},
    };
    const std::vector<double> input = noise(50);
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        kwxcAlignedBuffer<T> buffer;
        fill(buffer, input);
        int out = 0;
        typename TypeParam::Resampler resampler(row.rateIn, row.rateOut);
        EXPECT_FALSE(resampler.process(buffer, row.frames, &out, row.bound));
        // A refused call reports the input count as it was given, even -1, so the caller's count
        // still describes the unchanged buffer.
        EXPECT_EQ(out, row.frames);
        EXPECT_EQ(buffer.size(), 50);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(buffer[i], static_cast<T>(input[i]));
    }
    // The bound itself is allowed.
    kwxcAlignedBuffer<T> buffer;
    fill(buffer, input);
    int out = 0;
    EXPECT_TRUE(typename TypeParam::Resampler(11025.0f, 44100.0f).process(buffer, 50, &out, 200));
    EXPECT_EQ(out, 200);
    // No input gives no output and leaves the buffer alone.
    EXPECT_TRUE(typename TypeParam::Resampler(44100.0f, 48000.0f).process(buffer, 0, &out));
    // The count still held 200 from the previous call, so 0 shows that it was written.
    EXPECT_EQ(out, 0);
}

} // namespace
