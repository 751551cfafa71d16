// The tube stage's Bode run: which routine of the stage each configuration calls, with which arguments, how
// often, and that a real stage's run fills one response.
#include "kwxTubeBodeRun.h"

#include "kwxModeling/kwxcTube3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Records the calls the run makes; answers each with half its input.
struct RecordingModel {
    // Only the default: the routing test overwrites it per row, and getConfiguration() is how the
    // run learns which routine to call.
    int configuration = TUBE_PLATE_FOLLOWER;
    long oversampled = 0, base = 0, pushPull = 0;
    bool argumentsAsExpected = true;
    bool sawDenormal = false;
    int getConfiguration() const { return configuration; }
    double processSampleOversampled(double x, double w, int c)
    {
        ++oversampled;
        check(w, c);
        // Looks at the input as it arrives, so a subnormal that slips past the run's flushing is
        // remembered for the rest of the run. Only this routine keeps watch; in the other rows the
        // flag stays false by itself.
        sawDenormal = sawDenormal || (x != 0 && std::fpclassify(x) == FP_SUBNORMAL);
        return 0.5 * x;
    }
    double processSample(double x, double w, int c)
    {
        ++base;
        check(w, c);
        return 0.5 * x;
    }
    double processPushPull(double x, double second, double w, int c)
    {
        ++pushPull;
        check(w, c);
        // The second grid must get the exact negative of the first, with no tolerance. A zero
        // input passes too, because -0.0 == 0.0.
        argumentsAsExpected = argumentsAsExpected && second == -x;
        return 0.5 * x;
    }
    // The flag is sticky: one wrong call among the 655360 leaves it false to the end, so a single
    // check after the run covers them all.
    void check(double w, int c) { argumentsAsExpected = argumentsAsExpected && w == 1.0 && c == 0; }
};

TEST(TubeBodeRun, EachConfigurationRunsItsRoutineOnEverySample)
{
    struct Case {
        const char* name;
        int configuration;
        bool baseRate;
        // Expected call counts. Two of the three are zero in each row, which also proves that no
        // sample goes through a second routine. The push-pull and single-ended rows show that
        // baseRate makes no difference to an output stage.
        long oversampled, base, pushPull;
    };
    const Case cases[] = {
        {"plate follower", TUBE_PLATE_FOLLOWER, false, 655360, 0, 0},
        {"plate follower, Shift held", TUBE_PLATE_FOLLOWER, true, 0, 655360, 0},
        {"push-pull", TUBE_PUSH_PULL, false, 0, 0, 655360},
        {"push-pull, Shift held", TUBE_PUSH_PULL, true, 0, 0, 655360},
        {"single ended, Shift held", TUBE_SINGLE_ENDED, true, 0, 0, 655360},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Model and logger are new for each row, so the counts and takes start from zero.
        RecordingModel model;
        model.configuration = row.configuration;
        kwxBodeFlogger<double, 1> logger;
        kwxRunTubeBode(model, logger, row.baseRate);
        EXPECT_EQ(model.oversampled, row.oversampled);
        EXPECT_EQ(model.base, row.base);
        EXPECT_EQ(model.pushPull, row.pushPull);
        EXPECT_TRUE(model.argumentsAsExpected);
        EXPECT_FALSE(model.sawDenormal);
        // Fatal, because the lines below index probes 0 and 1. The reference has to be the first
        // probe and the output the second: computeBode(1, 0) relies on it.
        ASSERT_EQ(logger.getProbeCount(), 2);
        EXPECT_EQ(logger.getProbe(0).line, kwxBodeReferenceLine);
        EXPECT_EQ(logger.getProbe(1).line, kwxTubeBodeOutputLine);
        EXPECT_EQ(logger.getProbe(0).takes, 16);
        EXPECT_EQ(logger.getProbe(1).takes, 16);
        // The model halves: -6 dB in every bin the sweep reaches.
        const kwxBodeResponse r = logger.computeBode(1, 0);
        // 8.656 * ln(0.5) is about -6.000. At a tolerance of 1e-6 the factor here has to be the
        // one the response is computed with.
        EXPECT_NEAR(r.magnitude[1000], 8.656 * std::log(0.5), 1e-6);
    }
}

// A default 12AX7 plate follower at 44.1 kHz: finite everywhere, and near its small-signal gain in the middle.
TEST(TubeBodeRun, ARealStageGivesAFiniteResponseNearItsGain)
{
    kwxcTube3<double, 1> stage;
    TubeParameters record;
    stage.loadDefaults(TUBE_12AX7_A, &record);
    stage.setParameters(kwxTubeBodeSampleRate, &record);
    kwxBodeFlogger<double, 1> logger;
    kwxRunTubeBode(stage, logger, false);
    const kwxBodeResponse r = logger.computeBode(1, 0);
    ASSERT_NE(r.magnitude, nullptr);
    // Bin 0, the constant part, is left out, and the loop stops below half the length.
    for (int k = 1; k < logger.getLength() / 2; ++k) {
        ASSERT_TRUE(std::isfinite(r.magnitude[k])) << k;
        ASSERT_TRUE(std::isfinite(r.phase[k])) << k;
    }
    // The bin at or just below 1 kHz: bins are 44100 / length Hz apart and the cast rounds down.
    const int k1k = static_cast<int>(1000.0 * logger.getLength() / 44100.0);
    const double gainDB = 8.656 * std::log(stage.getStageGain());
    EXPECT_NEAR(r.magnitude[k1k], gainDB, 3.0);
}

// The run logs in blocks; logging the same stage sample by sample (the probes in turn, each sample) gives the
// same takes bit for bit, for each routine.
TEST(TubeBodeRun, TheBlockRunEqualsTheSampleBySampleRun)
{
    struct Case {
        const char* name;
        int tube;
        bool baseRate;
    };
    for (const Case& row : {Case{"plate follower", TUBE_12AX7_A, false},
                            Case{"plate follower, base rate", TUBE_12AX7_A, true},
                            Case{"push-pull", TUBE_6L6GC_5881, false}}) {
        SCOPED_TRACE(row.name);
        // Two stages with equal settings, one per run, so nothing the first run leaves in a stage
        // can reach the second.
        kwxcTube3<double, 1> a, b;
        TubeParameters recordA, recordB;
        a.loadDefaults(row.tube, &recordA);
        a.setParameters(kwxTubeBodeSampleRate, &recordA);
        b.loadDefaults(row.tube, &recordB);
        b.setParameters(kwxTubeBodeSampleRate, &recordB);
        kwxBodeFlogger<double, 1> byBlock, bySample;
        kwxRunTubeBode(a, byBlock, row.baseRate);
        const bool bOutputStage = b.getConfiguration() != TUBE_PLATE_FOLLOWER;
        for (int i = 0; i < kwxTubeBodeRunLengths * bySample.getLength(); ++i) {
            double x = 0.0;
            // The reference is logged before the stage runs, since x as this call leaves it is the
            // stage's input.
            bySample.log(&x, true, kwxBodeReferenceLine, nullptr);
            if (bOutputStage)
                x = b.processPushPull(x, -x, 1.0, 0);
            else if (!row.baseRate)
                x = b.processSampleOversampled(kwxFlushTinyValue(x), 1.0, 0);
            else
                x = b.processSample(x, 1.0, 0);
            // Logged after the stage has replaced x, which makes this the second probe, as in the
            // block run.
            bySample.log(&x, true, kwxTubeBodeOutputLine, nullptr);
        }
        // Exact comparison of doubles here and below: the two ways of logging may not differ even
        // by rounding.
        EXPECT_EQ(byBlock.getAmplitude(), bySample.getAmplitude());
        ASSERT_EQ(byBlock.getProbeCount(), 2);
        for (int p = 0; p < 2; ++p) {
            const kwxBodeProbe &x = byBlock.getProbe(p), &y = bySample.getProbe(p);
            EXPECT_EQ(x.takes, 16);
            EXPECT_EQ(x.takes, y.takes);
            EXPECT_EQ(x.position, y.position);
            for (int i = 0; i < byBlock.getLength(); ++i)
                ASSERT_EQ(x.published[i], y.published[i]) << p << " " << i;
        }
    }
}

} // namespace
