// The modulated delay voice: buffer lengths and sweep amounts, the unmodulated path against two cookbook low
// passes built here, restart and its phase offset, the character wave and change weight, the swept delay
// recovered from a sine, the guards against a negative depth and a missing buffer, and the block run against the
// per-sample step bit for bit. Both precisions.
#include "kwxModeling/kwxcDelayChannel.h"

#include "kwxPluckedTone.h"
#include "kwxTestEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

template <class E>
class DelayChannelTest : public ::testing::Test {
public:
    using T = typename E::T;
    static constexpr int N = E::N;
    using Channel = kwxcDelayChannel<T, N>;

    static DelayChannelParameters settings(float rate, float depth, std::int32_t character = 0)
    {
        DelayChannelParameters p;
        p.rateHz = rate;
        p.depth = depth;
        p.characterSwitch = character;
        return p;
    }
};
TYPED_TEST_SUITE(DelayChannelTest, kwxtest::Engines);

// The cookbook low pass with the system's angular factor, run in double precision.
struct CookbookLowPass {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    CookbookLowPass(double fs, double f, double q)
    {
        const double w = double(6.283f) * f / fs;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        b0 = (1 - std::cos(w)) / 2 / a0;
        b1 = (1 - std::cos(w)) / a0;
        b2 = b0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

TYPED_TEST(DelayChannelTest, BufferLengthAndSweepAmount)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    EXPECT_FALSE(ch.m_bPrepared);
    EXPECT_EQ(ch.m_iLength, 0);
    struct Row {
        double fs;
        int length;
    };
    for (const Row& r : {Row{44100, 1102}, Row{48000, 1200}, Row{176400, 4410}}) {
        const DelayChannelParameters p = TestFixture::settings(1.2f, 10.0f);
        ch.setup(T(r.fs), &p);
        EXPECT_EQ(ch.m_iLength, r.length);
        EXPECT_EQ(ch.m_aBuffer[0].size(), r.length);
        EXPECT_TRUE(ch.m_bPrepared);
        EXPECT_NEAR(double(ch.m_fModAmount), 0.375, 1e-6);
    }
    struct Amount {
        float depth;
        std::int32_t character;
        double amount;
    };
    for (const Amount& a : {Amount{10, 2006, 0.75}, Amount{40, 0, 1.0}, Amount{10, 1, 0.375},
                            Amount{10, -2006, 0.375}, Amount{-10, 0, 0.0}, Amount{-1e30f, 2006, 0.0}}) {
        const DelayChannelParameters p = TestFixture::settings(1.2f, a.depth, a.character);
        ch.setup(T(44100), &p);
        EXPECT_NEAR(double(ch.m_fModAmount), a.amount, 1e-6) << a.depth << " " << a.character;
    }
    ch.setModulationDepth(T(40));
    EXPECT_EQ(ch.m_fModAmount, T(1));
    EXPECT_EQ(ch.m_iLength, 1102);
}

TYPED_TEST(DelayChannelTest, DepthZeroIsTwoCookbookLowPasses)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    const DelayChannelParameters p = TestFixture::settings(1.2f, 0.0f);
    ch.setup(T(44100), &p);
    CookbookLowPass first(44100, double(0.375f) * 44100, double(0.7f));
    CookbookLowPass second(44100, double(0.375f) * 44100, double(0.7f));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    double worst = 0;
    for (int i = 0; i < 4000; ++i) {
        const double x = double(T(noise(rng)));
        const double expected = second.step(first.step(x));
        worst = std::max(worst, std::fabs(double(ch.process(T(x), i & 1 ? 0 : 0)) - expected));
    }
    EXPECT_LT(worst, 1e-6);
}

TYPED_TEST(DelayChannelTest, RestartSetsThePhaseOffsetOncePerChannelCount)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    const DelayChannelParameters p = TestFixture::settings(1.2f, 10.0f);
    ch.setup(T(44100), &p);
    for (int i = 0; i < 100; ++i)
        ch.process(T(0.5), 0);
    ch.restart(2, T(1.0));
    EXPECT_EQ(ch.m_afLfoPhase[0], T(0));
    EXPECT_EQ(ch.m_afLfoPhase[1], T(128));
    EXPECT_EQ(ch.m_aiWritePos[0], 0);
    EXPECT_EQ(ch.m_aBuffer[0][50], T(0));
    for (int i = 0; i < 10; ++i)
        ch.process(T(0.5), 1);
    const T phase = ch.m_afLfoPhase[1];
    ch.restart(2, T(0.25));
    EXPECT_EQ(ch.m_afLfoPhase[1], phase);
    ch.restart(1, T(0.5));
    EXPECT_EQ(ch.m_afLfoPhase[1], T(64));
    ch.restart(2, T(3.0));
    EXPECT_EQ(ch.m_afLfoPhase[1], T(128));
}

TYPED_TEST(DelayChannelTest, CharacterWaveAndChangeWeight)
{
    using T = typename TestFixture::T;
    using Channel = typename TestFixture::Channel;
    Channel ch;
    const DelayChannelParameters p = TestFixture::settings(1.2f, 10.0f, 2006);
    ch.setup(T(44100), &p);
    const T* t = ch.m_lfoTable.m_afTable;
    // The character wave in closed form: s(k) = -Im sum_{j<=k} (r e^{i theta})^j
    // = -Im[(1 - z^{k+1}) / (1 - z)] with z = 0.98 e^{i 2 pi / 512}, less its linear trend k s(255) / 256, over
    // its largest magnitude.
    const std::complex<double> z = std::polar(0.98, 2.0 * std::numbers::pi / 512.0);
    std::vector<double> wave(256);
    for (int k = 0; k < 256; ++k)
        wave[k] = -((1.0 - std::pow(z, k + 1)) / (1.0 - z)).imag();
    const double total = wave[255];
    double largest = 0.0;
    for (int k = 0; k < 256; ++k) {
        wave[k] -= k * total / 256.0;
        largest = std::max(largest, std::fabs(wave[k]));
    }
    for (int k = 0; k < 256; ++k)
        EXPECT_NEAR(double(t[k]), wave[k] / largest, 1e-4) << k; // float sums of 256 terms
    EXPECT_EQ(t[0], T(0));
    EXPECT_EQ(*std::min_element(t, t + 256), T(-1));
    EXPECT_EQ(Channel::changeWeight(T(0.2f)), T(0));
    EXPECT_NEAR(double(Channel::changeWeight(T(0.1f))), 0.5, 1e-6);
    EXPECT_EQ(Channel::changeWeight(T(0)), T(1));
    // Off again: the sine.
    const DelayChannelParameters off = TestFixture::settings(1.2f, 10.0f);
    ch.setup(T(44100), &off);
    EXPECT_NEAR(double(ch.m_lfoTable.m_afTable[64]), 1.0, 1e-6);
    // Character mode plays: bounded, finite output.
    ch.setup(T(44100), &p);
    double peak = 0;
    for (int i = 0; i < 44100; ++i) {
        const double y = double(ch.process(T(0.5 * std::sin(0.05 * i)), 0));
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_GT(peak, 0.01);
}

// A 1 kHz sine through the voice: the delay swings between 0 and 0.9 L x amount at the LFO rate.
TYPED_TEST(DelayChannelTest, SweptDelayFollowsTheLfo)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    const double fs = 44100, rate = 1.2;
    const DelayChannelParameters p = TestFixture::settings(float(rate), 10.0f);
    ch.setup(T(fs), &p);
    EXPECT_NEAR(double(ch.m_fLfoStep), rate * 256 / fs, 1e-9);
    const double w = 2 * std::numbers::pi * 1000 / fs;
    const int n = int(fs * 2);
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i)
        y[i] = double(ch.process(T(std::sin(w * i)), 0));
    // The expected delay at sample i from the LFO phase (i + 1) x step, the step as the voice rounds it.
    const double amount = double(ch.m_fModAmount), L = 1102;
    const double step = double(T(rate * 256 / fs));
    double worst = 0;
    for (int i = 2000; i < n; i += 97) {
        const double lfo = std::sin(2 * std::numbers::pi * std::fmod((i + 1) * step, 256.0) / 256);
        const double d = amount * L * 0.45 * (lfo + 1);
        // The filters' group delay near 1 kHz is well under one sample; compare loosely.
        const double expected = std::sin(w * (i - d));
        worst = std::max(worst, std::fabs(y[i] - expected));
    }
    EXPECT_LT(worst, 0.12);
}

TYPED_TEST(DelayChannelTest, UnpreparedOrEmptyChannelPassesThrough)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    EXPECT_EQ(ch.process(T(0.25), 0), T(0.25));
    const DelayChannelParameters p = TestFixture::settings(1.2f, 10.0f);
    ch.setup(T(20), &p); // below 40 Hz: no buffer
    EXPECT_EQ(ch.m_iLength, 0);
    EXPECT_FALSE(ch.m_bPrepared);
    EXPECT_EQ(ch.process(T(0.25), 1), T(0.25));
}

// Depths from still to the widest sweep, slow and fast rates, both audio channels (channel 1 phase-shifted) and
// character mode, at three rates: the block run in blocks that cross the buffer's wrap at many offsets gives
// the per-sample outputs.
TYPED_TEST(DelayChannelTest, BlockRunEqualsPerSampleBitForBit)
{
    using T = typename TestFixture::T;
    using Channel = typename TestFixture::Channel;
    struct Row {
        float rate, depth;
        std::int32_t character;
    };
    const Row rows[] = {{1.2f, 0.0f, 0}, {1.2f, 2.0f, 0}, {0.3f, 10.0f, 0}, {9.0f, 40.0f, 0},
                        {3.0f, 10.0f, KWX_DELAY_CHARACTER_ON}};
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        kwxPluckedTone<T> tone(0.9, fs, 12000);
        const std::vector<T>& x = tone.samples();
        for (const Row& r : rows) {
            const DelayChannelParameters p = TestFixture::settings(r.rate, r.depth, r.character);
            const auto make = [&](Channel& ch) {
                ch.setup(T(fs), &p);
                ch.restart(2, T(0.5));
            };
            Channel reference;
            make(reference);
            std::vector<T> want[2] = {std::vector<T>(x.size()), std::vector<T>(x.size())};
            for (std::size_t i = 0; i < x.size(); ++i) {
                want[0][i] = reference.process(x[i], 0);
                want[1][i] = reference.process(-x[x.size() - 1 - i], 1);
            }
            for (int block : {1, 7, 64, 256, 1709}) {
                SCOPED_TRACE(testing::Message() << fs << " Hz, depth " << r.depth << ", character " << r.character
                                                << ", block " << block);
                Channel ch;
                make(ch);
                std::vector<T> got[2] = {x, std::vector<T>(x.size())};
                for (std::size_t i = 0; i < x.size(); ++i)
                    got[1][i] = -x[x.size() - 1 - i];
                for (std::size_t start = 0; start < x.size(); start += std::size_t(block)) {
                    const int n = int(std::min(x.size() - start, std::size_t(block)));
                    for (int c = 0; c < 2; ++c)
                        ch.processBlock(got[c].data() + start, got[c].data() + start, n, c);
                }
                EXPECT_TRUE(got[0] == want[0]);
                EXPECT_TRUE(got[1] == want[1]);
                EXPECT_EQ(ch.m_afLfoPhase[1], reference.m_afLfoPhase[1]);
            }
        }
    }
}

} // namespace
