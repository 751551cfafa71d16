// The half-rate path through an identity engine (one quiet sample of 0.02 prepared for 22050 Hz, so the engine is
// 0.02 times a delay of N half-rate samples): level at named frequencies, rejection above 0.3 fs, the delay near
// DC, the carry invariant over random call lengths, and no subnormal filter state after the tail has died.
#include "kwxAllocationCounter.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTestSupport.h"
#include "kwxcFFTConvolverTestSupport.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace kwxConvolverTest;

namespace {

constexpr double kEngineGain = 0.02; // the quiet sample, at a processing rate of 22050 Hz

template <typename T>
std::unique_ptr<Convolver<T, 9>> identityEngine(const kwxTempDir& dir)
{
    const std::string folder = dir.file("") ;
    {
        kwxmmFileHandling wave(folder + "one.wav", KWX_MM_RIFF, true);
        const float sample = float(kEngineGain);
        EXPECT_TRUE(wave.writeFloatWav(&sample, 1, 1, 44100));
    }
    FFTConvolverParameters params {};
    std::strcpy(params.fileName, "one.wav");
    params.relativePath = kFFTConvolverFlagOn;
    params.halfRate = kFFTConvolverFlagOn;
    auto convolver = std::make_unique<Convolver<T, 9>>();
    convolver->loadImpulse(44100.0f, &params, folder);
    EXPECT_EQ(convolver->partitionCount(), 1);
    return convolver;
}

struct Fit {
    double amplitude;
    double phase; // of the output against the input cosine, radians of lag
};

// Least-squares fit of y[n] = a cos(w n) + b sin(w n) over [from, to).
template <typename T>
Fit fitSine(const std::vector<T>& y, double w, int from, int to)
{
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (int n = from; n < to; ++n) {
        const double c = std::cos(w * n), s = std::sin(w * n);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[n] * c;
        ys += y[n] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    return {std::hypot(a, b), std::atan2(b, a)};
}

template <typename T>
std::vector<T> throughPath(Convolver<T, 9>& convolver, std::vector<T> x, int call)
{
    for (size_t start = 0; start < x.size(); start += call)
        convolver.convolve(x.data() + start, int(std::min<size_t>(call, x.size() - start)), 0, 2);
    return x;
}

class HalfRateTest : public ::testing::Test {
protected:
    kwxTempDir m_dir;
};

TEST_F(HalfRateTest, LevelAtNamedFrequencies)
{
    struct Row { const char* name; double frequency; double expectedDB; double toleranceDB; };
    const Row rows[] = {
        {"DC", 0.0, 0.0, 20 * std::log10(1 + 1e-6)},
        {"0.1 fs: cos^2 and the filters", 0.1, -0.9, 0.1},
        {"0.2 fs", 0.2, -3.7, 0.2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto convolver = identityEngine<double>(m_dir);
        const double w = 2 * std::numbers::pi * row.frequency;
        std::vector<double> x(40000);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = std::cos(w * n);
        const std::vector<double> y = throughPath(*convolver, x, 333);
        const double amplitude = row.frequency == 0 ? y.back() : fitSine(y, w, 4000, 40000).amplitude;
        EXPECT_NEAR(20 * std::log10(amplitude / kEngineGain), row.expectedDB, row.toleranceDB);
    }
}

TEST_F(HalfRateTest, InputAboveThreeTenthsOfTheRateIsRejected)
{
    auto convolver = identityEngine<double>(m_dir);
    const double w = 2 * std::numbers::pi * 0.35;
    std::vector<double> x(30000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::cos(w * n);
    const std::vector<double> y = throughPath(*convolver, x, 256);
    double sum = 0;
    for (size_t n = 5000; n < y.size(); ++n)
        sum += y[n] * y[n];
    const double rms = std::sqrt(sum / double(y.size() - 5000));
    EXPECT_LE(20 * std::log10(rms / (kEngineGain * std::sqrt(0.5))), -68.9);
}

// 2N full-rate samples of the engine, one of the pairing and repetition, about 2.29 for each half-band filter
// and 0.02 half-rate samples of the low pass: 2N + 5.6.
TEST_F(HalfRateTest, DelayNearDcIsTwoNPlusFivePointSix)
{
    auto convolver = identityEngine<double>(m_dir);
    const double w = 2 * std::numbers::pi * 0.0002;
    std::vector<double> x(60000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::cos(w * n);
    const std::vector<double> y = throughPath(*convolver, x, 700);
    const Fit fit = fitSine(y, w, 10000, 60000);
    EXPECT_NEAR(fit.phase / w, 2 * 512 + 5.6, 0.3);
}

// The half-rate path carries its odd samples and owed copies across calls: calls of 1, 7, 256 and 333 frames,
// and random lengths, give the stream of one whole call, bit for bit.
TEST_F(HalfRateTest, AnySplitGivesTheSameStream)
{
    const std::vector<float> x = noise<float>(9000, 21);
    std::vector<float> whole = x;
    identityEngine<float>(m_dir)->convolve(whole.data(), int(whole.size()), 1, 2);
    std::mt19937 random(3);
    for (int call : {1, 7, 256, 333, 0}) {
        SCOPED_TRACE(call);
        auto convolver = identityEngine<float>(m_dir);
        std::vector<float> y = x;
        for (size_t start = 0; start < y.size();) {
            const int n = std::min<int>(call ? call : int(random() % 600), int(y.size() - start));
            convolver->convolve(y.data() + start, n, 1, 2);
            start += n;
        }
        EXPECT_EQ(y, whole);
    }
}

// From construction (a stored zero sample waits): 3, 1 and 2 frames reach the engine as 2, 0 and 1 samples.
TEST_F(HalfRateTest, CallsOfThreeOneAndTwoFramesQueueTwoNoneAndOne)
{
    auto convolver = identityEngine<double>(m_dir);
    std::vector<double> buffer(3, 0.5);
    const int expectedQueue[] = {2, 2, 3};
    const int frames[] = {3, 1, 2};
    for (int call = 0; call < 3; ++call) {
        convolver->convolve(buffer.data(), frames[call], 0, 2);
        EXPECT_EQ(convolver->inputFifoCount(0), expectedQueue[call]) << call;
    }
}

TEST_F(HalfRateTest, PerSamplePathAllocatesNothing)
{
    auto convolver = identityEngine<float>(m_dir);
    convolver->active = true;
    convolver->setMix(10.0f);
    float y = 0;
    kwxAllocationCounter allocations;
    for (int i = 0; i < 20000; ++i)
        y += convolver->processSample(float(i % 7), i % 2, 2);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_NE(y, 0.0f);
}

TEST_F(HalfRateTest, CarryInvariantHoldsOverRandomCallLengths)
{
    auto convolver = identityEngine<float>(m_dir);
    std::mt19937 random(12);
    std::vector<float> buffer(700);
    for (int call = 0; call < 10000; ++call) {
        const int channel = call % 2;
        const int frames = int(random() % 701);
        std::fill(buffer.begin(), buffer.begin() + frames, 0.25f);
        convolver->convolve(buffer.data(), frames, channel, 2);
        const auto& filter = convolver->halfRateFilter();
        ASSERT_EQ(filter.m_doublePending[channel], !filter.m_halfPending[channel]) << call;
        ASSERT_EQ(convolver->inputFifoCount(channel) + convolver->outputFifoCount(channel), 768) << call;
    }
}

template <typename T>
void expectNoSubnormalState(Convolver<T, 9>& convolver)
{
    auto& filter = convolver.halfRateFilter();
    auto normalOrZero = [](T v) { return v == T(0) || std::fpclassify(v) == FP_NORMAL; };
    for (auto* halfband : {&filter.m_upFilter, &filter.m_downFilter})
        for (auto* path : {&halfband->pathA(), &halfband->pathB()})
            for (int i = 0; i < path->count(); ++i)
                for (int c = 0; c < 2; ++c) {
                    const auto& s = path->section(i);
                    for (T v : {s.x0[c], s.x1[c], s.x2[c], s.y0[c], s.y1[c], s.y2[c]})
                        ASSERT_TRUE(normalOrZero(v)) << v;
                }
    for (int c = 0; c < 2; ++c)
        for (T v : {filter.m_lowPass.m_x1[c], filter.m_lowPass.m_x2[c], filter.m_lowPass.m_y1[c],
                    filter.m_lowPass.m_y2[c]})
            ASSERT_TRUE(normalOrZero(v)) << v;
}

TEST_F(HalfRateTest, DecayingStatesReachExactZero)
{
    auto single = identityEngine<float>(m_dir);
    auto dual = identityEngine<double>(m_dir);
    std::vector<float> xf(100001, 0.0f);
    std::vector<double> xd(100001, 0.0);
    xf[0] = 1.0f;
    xd[0] = 1.0;
    throughPath(*single, xf, 256);
    throughPath(*dual, xd, 256);
    expectNoSubnormalState(*single);
    expectNoSubnormalState(*dual);
}

} // namespace
