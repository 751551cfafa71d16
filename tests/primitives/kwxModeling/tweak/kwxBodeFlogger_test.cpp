// The Bode probe logger: the sweep it feeds in, its takes and pauses, the level adaptation, and responses of
// paths built here against their closed forms.
#include "kwxBodeFlogger.h"
#include "kwxTubeBodeRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Logger = kwxBodeFlogger<double, 1>;
constexpr int kN = 32768;
constexpr int kPause = 8192;
constexpr double kPi = 3.14159265358979323846;
constexpr int kProbeLine = 77;

// Runs the reference and one probe, the probe taking path(x) of each reference sample.
template <class Path>
void run(Logger& logger, long samples, Path&& path)
{
    for (long i = 0; i < samples; ++i) {
        double x = 0;
        logger.log(&x, true, kwxBodeReferenceLine, nullptr);
        double y = path(x);
        logger.log(&y, true, kProbeLine, "out");
    }
}

TEST(BodeFlogger, RecordFalseCreatesNothingAndTheReferenceStartsWithItsPause)
{
    Logger logger;
    double v = 3.5;
    logger.log(&v, false, kwxBodeReferenceLine, nullptr);
    EXPECT_EQ(v, 3.5);
    EXPECT_EQ(logger.getProbeCount(), 0);

    for (int i = 0; i < kPause; ++i) {
        v = 7;
        logger.log(&v, true, kwxBodeReferenceLine, nullptr);
        ASSERT_EQ(v, 0.0) << i;
    }
    logger.log(&v, true, kwxBodeReferenceLine, nullptr);
    EXPECT_EQ(v, 0.0); // 0.001 sin(0)
    logger.log(&v, true, kwxBodeReferenceLine, nullptr);
    EXPECT_NEAR(v, 0.001 * std::sin(6.283 / 44100), 1e-18);
    EXPECT_NEAR(v, 1.42472e-7, 1e-12);
    ASSERT_EQ(logger.getProbeCount(), 1);
    EXPECT_EQ(logger.getProbe(0).line, kwxBodeReferenceLine);
    EXPECT_EQ(logger.getProbe(0).name, "");
    EXPECT_EQ(logger.getProbe(0).position, 2);
}

// The sweep's instantaneous frequency runs from 1 Hz to 22050 Hz over one take (6.283 taken as 2 pi).
TEST(BodeFlogger, AReferenceAloneMovesTheLevelHalfwayToOneEveryTake)
{
    Logger logger;
    double v = 0;
    for (int i = 0; i < kPause + kN - 1; ++i)
        logger.log(&v, true, kwxBodeReferenceLine, nullptr);
    EXPECT_EQ(logger.getProbe(0).takes, 0);
    EXPECT_DOUBLE_EQ(logger.getAmplitude(), 0.001);
    logger.log(&v, true, kwxBodeReferenceLine, nullptr);
    const kwxBodeProbe& reference = logger.getProbe(0);
    EXPECT_EQ(reference.takes, 1);
    EXPECT_EQ(reference.position, -kPause);
    EXPECT_DOUBLE_EQ(logger.getAmplitude(), 0.5005);
    // The published take is one sweep: the phase of sample n is the sum of n increments growing geometrically.
    const double m = std::pow(22050.0, 1.0 / kN);
    for (int n : {1, 1000, 20000, kN - 1}) {
        const double phase = 6.283 / 44100 * (std::pow(m, n) - 1) / (m - 1);
        EXPECT_NEAR(reference.published[n], 0.001 * std::sin(phase), 1e-12) << n;
    }
    for (int i = 0; i < kPause + kN; ++i)
        logger.log(&v, true, kwxBodeReferenceLine, nullptr);
    EXPECT_DOUBLE_EQ(logger.getAmplitude(), 0.75025);
    EXPECT_EQ(logger.getProbe(0).takes, 2);
}

TEST(BodeFlogger, TwentyLengthsGiveSixteenTakesAndALateProbeRunsItsOwnPause)
{
    Logger logger;
    run(logger, 20L * kN, [](double x) { return x; });
    ASSERT_EQ(logger.getProbeCount(), 2);
    EXPECT_EQ(logger.getProbe(0).takes, 16);
    EXPECT_EQ(logger.getProbe(1).takes, 16);
    EXPECT_EQ(logger.getProbe(1).line, kProbeLine);
    EXPECT_EQ(logger.getProbe(1).name, "out");
    EXPECT_EQ(logger.getProbe(0).position, -kPause);

    // A probe first logged 100 samples in records 100 samples behind the reference.
    Logger late;
    double v = 0;
    for (int i = 0; i < 100; ++i)
        late.log(&v, true, kwxBodeReferenceLine, nullptr);
    for (int i = 0; i < kPause + kN - 100; ++i) {
        late.log(&v, true, kwxBodeReferenceLine, nullptr);
        double y = 1.0;
        late.log(&y, true, 5, nullptr);
    }
    EXPECT_EQ(late.getProbe(0).takes, 1);
    EXPECT_EQ(late.getProbe(1).takes, 0);
    EXPECT_EQ(late.getProbe(1).position, kN - 100);
    // The level saw the late probe's take so far, the sample of this step not yet logged: peak 1, mean
    // (kN - 101) / kN. Above the amplitude, so the amplitude moves halfway up to it.
    const double level = 0.01 / (1.0 - double(kN - 101) / kN);
    EXPECT_NEAR(late.getAmplitude(), (level + 0.001) * 0.5, 1e-9);
}

// A one-pole low pass y += (1 - a)(x - y), a = exp(-2 pi fc / fs): H = (1 - a) / (1 - a e^-jw).
struct OnePole {
    explicit OnePole(double fc) : a(std::exp(-2 * kPi * fc / 44100.0)) {}
    double operator()(double x) { return y = (1 - a) * x + a * y; }
    double magnitudeDB(double f) const
    {
        const double w = 2 * kPi * f / 44100.0;
        const double re = 1 - a * std::cos(w), im = a * std::sin(w);
        return 8.656 * std::log((1 - a) / std::sqrt(re * re + im * im));
    }
    double phase(double f) const
    {
        const double w = 2 * kPi * f / 44100.0;
        return -std::atan2(a * std::sin(w), 1 - a * std::cos(w));
    }
    double a, y = 0;
};

TEST(BodeFlogger, ResponsesOfPathsBuiltHereMatchTheirClosedForms)
{
    {
        SCOPED_TRACE("identity");
        Logger logger;
        run(logger, 20L * kN, [](double x) { return x; });
        const kwxBodeResponse r = logger.computeBode(1, 0);
        ASSERT_NE(r.magnitude, nullptr);
        for (int k = 1; k < kN / 2; ++k) {
            ASSERT_EQ(r.magnitude[k], 0.0) << k;
            ASSERT_EQ(r.phase[k], 0.0) << k;
        }
    }
    {
        SCOPED_TRACE("half gain");
        Logger logger;
        run(logger, 20L * kN, [](double x) { return 0.5 * x; });
        const kwxBodeResponse r = logger.computeBode(1, 0);
        for (int k : {1, 100, 8000, kN / 2 - 1})
            EXPECT_NEAR(r.magnitude[k], 8.656 * std::log(0.5), 1e-9) << k; // -5.9999
        EXPECT_NEAR(r.phase[100], 0.0, 1e-12);
    }
    {
        SCOPED_TRACE("one-pole low pass at 1 kHz");
        Logger logger;
        OnePole filter(1000);
        run(logger, 20L * kN, [&](double x) { return filter(x); });
        const kwxBodeResponse r = logger.computeBode(1, 0);
        const double binHz = 44100.0 / kN;
        for (double f : {100.0, 1000.0, 5000.0}) {
            const int k = static_cast<int>(std::lround(f / binHz));
            EXPECT_NEAR(r.magnitude[k], filter.magnitudeDB(k * binHz), 0.05) << f;
            EXPECT_NEAR(r.phase[k], filter.phase(k * binHz), 0.01) << f;
        }
    }
}

// Probe 0 records silence and probe 1 a constant: every bin of probe 0 and bins 1.. of probe 1 are exactly 0.
TEST(BodeFlogger, EmptyBinsStayFiniteAndInvalidIndexesGiveNothing)
{
    Logger logger;
    for (int i = 0; i < kPause + kN; ++i) {
        double zero = 0, one = 1;
        logger.log(&zero, true, 10, nullptr);
        logger.log(&one, true, 11, nullptr);
    }
    // Against a reference of 0 the divisor is the floor 0.0001: bin 0 is 10000 kN / 0.0001, not infinite.
    const kwxBodeResponse r = logger.computeBode(1, 0);
    ASSERT_NE(r.magnitude, nullptr);
    EXPECT_NEAR(r.magnitude[0], 8.656 * std::log(double(kN) * 10000.0 / double(0.0001f)), 1e-6);
    for (int k = 0; k < kN / 2; ++k) {
        ASSERT_TRUE(std::isfinite(r.magnitude[k])) << k;
        ASSERT_TRUE(std::isfinite(r.phase[k])) << k;
    }
    // A probe bin of 0: the silence value.
    EXPECT_EQ(r.magnitude[1], -double(std::numeric_limits<float>::max()));

    for (auto [probe, reference] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{1, 2}, std::pair{1, -1}}) {
        const kwxBodeResponse none = logger.computeBode(probe, reference);
        EXPECT_EQ(none.magnitude, nullptr);
        EXPECT_EQ(none.phase, nullptr);
    }
}

// A path that breaks down (NaN from the middle of the run on) still ends its run; its response is NaN, which the
// curve dialog leaves out, not the silence value that would stretch its range to -3.4e38 dB.
TEST(BodeFlogger, APathGivingNaNEndsItsRunAndItsResponse)
{
    Logger logger;
    long n = 0;
    run(logger, 20L * kN, [&](double x) { return ++n > 10L * kN ? std::nan("") : x; });
    EXPECT_EQ(logger.getProbe(1).takes, 16);
    EXPECT_TRUE(std::isfinite(logger.getAmplitude()));
    const kwxBodeResponse r = logger.computeBode(1, 0);
    ASSERT_NE(r.magnitude, nullptr);
    for (int k : {0, 100, kN / 2 - 1}) {
        EXPECT_TRUE(std::isnan(r.magnitude[k])) << k;
        EXPECT_TRUE(std::isnan(r.phase[k])) << k;
    }
}

TEST(BodeFlogger, TheReferenceAloneShowsNoCurve)
{
    Logger logger;
    double v = 0;
    for (int i = 0; i < kPause + kN; ++i)
        logger.log(&v, true, kwxBodeReferenceLine, nullptr);
    // No probe after the first: nothing is computed or shown (no display needed).
    logger.showBode(nullptr, "Bode (frequency response)");
    EXPECT_EQ(logger.getProbeCount(), 1);
}

// A path whose level depends on the sweep's (so the level adaptation has something to follow) and on its past.
struct BentLowPass {
    double operator()(double x) { return y = 0.7 * y + 0.3 * std::tanh(60.0 * x + 0.002); }
    double y = 0;
};

void expectSameTakes(const kwxBodeProbe& a, const kwxBodeProbe& b, int length)
{
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.takes, b.takes);
    EXPECT_EQ(a.position, b.position);
    for (int i = 0; i < length; ++i) {
        ASSERT_EQ(a.published[i], b.published[i]) << "line " << a.line << ", sample " << i;
        ASSERT_EQ(a.recording[i], b.recording[i]) << "line " << a.line << ", sample " << i;
    }
}

// Blocks of uneven sizes that cross pauses and takes, each ended before a take's last sample as the block form
// asks, against sample-by-sample logging: the reference's written samples, both probes' takes and the sweep level
// are the same bits. One row starts the probe 100 samples after the reference, so their takes end apart.
TEST(BodeFlogger, BlocksEqualSampleBySampleLogging)
{
    const int blockSizes[] = {1, 7, 256, 5000, 3, 40000, 8191, 2};
    for (int lateBy : {0, 100}) {
        SCOPED_TRACE(lateBy);
        Logger bySample, byBlock;
        BentLowPass pathA, pathB;
        const long total = 7L * kN;
        std::vector<double> writtenBySample, writtenByBlock;
        for (long i = 0; i < total; ++i) {
            double x = 0;
            bySample.log(&x, true, kwxBodeReferenceLine, nullptr);
            writtenBySample.push_back(x);
            double y = pathA(x);
            if (i >= lateBy)
                bySample.log(&y, true, kProbeLine, "out");
        }
        std::vector<double> block(40000);
        long i = 0;
        for (int b = 0; i < total; ++b) {
            long n = std::min<long>(blockSizes[b % 8], total - i);
            n = std::min<long>(n, byBlock.samplesBeforeTakeEnd(kwxBodeReferenceLine));
            if (i >= lateBy)
                n = std::min<long>(n, byBlock.samplesBeforeTakeEnd(kProbeLine));
            else
                n = std::min<long>(n, lateBy - i);
            n = std::max<long>(n, 1);
            byBlock.logBlock(block.data(), int(n), true, kwxBodeReferenceLine, nullptr);
            writtenByBlock.insert(writtenByBlock.end(), block.begin(), block.begin() + n);
            for (long j = 0; j < n; ++j)
                block[j] = pathB(block[j]);
            if (i >= lateBy)
                byBlock.logBlock(block.data(), int(n), true, kProbeLine, "out");
            i += n;
        }
        ASSERT_EQ(writtenByBlock.size(), writtenBySample.size());
        for (std::size_t k = 0; k < writtenBySample.size(); ++k)
            ASSERT_EQ(writtenByBlock[k], writtenBySample[k]) << k;
        ASSERT_EQ(byBlock.getProbeCount(), 2);
        EXPECT_EQ(byBlock.getProbe(1).name, "out");
        EXPECT_EQ(byBlock.getAmplitude(), bySample.getAmplitude());
        EXPECT_GE(byBlock.getProbe(0).takes, 5);
        for (int p = 0; p < 2; ++p)
            expectSameTakes(byBlock.getProbe(p), bySample.getProbe(p), kN);
    }
}

TEST(BodeFlogger, ABlockNotRecordedChangesNothingAndTheTakeEndIsCounted)
{
    Logger logger;
    EXPECT_EQ(logger.samplesBeforeTakeEnd(kwxBodeReferenceLine), kPause + kN - 1);
    std::vector<double> v(300, 3.5);
    logger.logBlock(v.data(), 300, false, kwxBodeReferenceLine, nullptr);
    EXPECT_EQ(logger.getProbeCount(), 0);
    EXPECT_EQ(v[299], 3.5);
    logger.logBlock(v.data(), 300, true, kwxBodeReferenceLine, nullptr);
    EXPECT_EQ(v[299], 0.0);
    EXPECT_EQ(logger.samplesBeforeTakeEnd(kwxBodeReferenceLine), kPause + kN - 301);
    EXPECT_EQ(logger.samplesBeforeTakeEnd(kProbeLine), kPause + kN - 1);
}

// Probes handed back to a store after a run of another path (and a third probe) start the next logger as new
// ones: its takes, level and the late probe's view of the level are those of a logger without a store.
TEST(BodeFlogger, ProbesKeptInAStoreStartTheNextRunAsNewOnes)
{
    kwxBodeTakeStore store;
    {
        Logger loud(&store);
        run(loud, 3L * kN, [](double x) { return 40.0 * x + 0.3; });
        double y = 2.0;
        loud.log(&y, true, 12, "third");
        EXPECT_EQ(loud.getProbeCount(), 3);
    }
    EXPECT_EQ(store.keptCount(), 3u);
    auto lateRun = [](Logger& logger) {
        double v = 0;
        for (int i = 0; i < 100; ++i)
            logger.log(&v, true, kwxBodeReferenceLine, nullptr);
        BentLowPass path;
        for (int i = 0; i < 3 * (kPause + kN); ++i) {
            logger.log(&v, true, kwxBodeReferenceLine, nullptr);
            double y = path(v);
            logger.log(&y, true, 5, nullptr);
        }
    };
    Logger kept(&store), fresh;
    EXPECT_EQ(store.keptCount(), 3u); // a logger takes probes only when it makes them
    lateRun(kept);
    lateRun(fresh);
    EXPECT_EQ(store.keptCount(), 1u);
    EXPECT_EQ(kept.getAmplitude(), fresh.getAmplitude());
    ASSERT_EQ(kept.getProbeCount(), 2);
    EXPECT_EQ(kept.getProbe(1).name, "");
    for (int p = 0; p < 2; ++p)
        expectSameTakes(kept.getProbe(p), fresh.getProbe(p), kN);
}

TEST(BodeFlogger, TinyValuesAreFlushedByTheirExponentBits)
{
    const double smallestNormal = std::numeric_limits<double>::min();
    EXPECT_EQ(kwxFlushTinyValue(std::numeric_limits<double>::denorm_min()), 0.0);
    EXPECT_EQ(kwxFlushTinyValue(-smallestNormal), 0.0);
    EXPECT_EQ(kwxFlushTinyValue(smallestNormal * 1.999), 0.0); // exponent field 1
    EXPECT_EQ(kwxFlushTinyValue(smallestNormal * 2), smallestNormal * 2);
    EXPECT_EQ(kwxFlushTinyValue(1e-300), 1e-300);
    EXPECT_EQ(kwxFlushTinyValue(-0.25), -0.25);
}

} // namespace
