// The tube stage's per-sample and block routines against their plain form on the same design: every tube
// type's defaults through the base-rate, oversampled and push-pull routines on both channels, and long
// plucked-tone runs at three drive levels, float and double.
#include "kwxModeling/kwxcTube3.h"
#include "kwxTestEngines.h"
#include "kwxPluckedTone.h"
#include "kwxTube3Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Allowed difference relative to the output's peak: rounding of a reordered expression, carried by the
// filters.
template <class T>
constexpr double kTolerance = sizeof(T) == sizeof(float) ? 1e-6 : 1e-12;

enum Routine { BASE_RATE, OVERSAMPLED, PUSH_PULL };

template <class P>
class TubeReferenceTest : public ::testing::Test {
protected:
    using T = typename P::T;
    using Stage = kwxcTube3<T, P::N>;
    using Reference = kwxTube3Reference<T, P::N>;

    template <class Runner>
    static T run(Runner& r, Routine routine, T x, T w, int c)
    {
        switch (routine) {
        case BASE_RATE: return r.processSample(x, w, c);
        case OVERSAMPLED: return r.processSampleOversampled(x, w, c);
        default: return r.processPushPull(x, T(-0.8) * x, w, c);
        }
    }

    // Runs both forms on a fresh design of the record over n samples of the tone scaled by drive, the two
    // channels taking turns and the supply weight sagging with the signal, as a power supply tap would.
    static void expectMatch(const TubeParameters& record, Routine routine, double drive, int n)
    {
        TubeParameters r = record;
        auto stage = std::make_unique<Stage>();
        stage->setParameters(44100.0f, &r);
        Reference reference(*stage);
        kwxPluckedTone<double> tone(drive, 44100.0, n);
        double worst = 0.0, peak = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = tone.samples()[static_cast<size_t>(i)];
            const int c = (i / 64) & 1;
            const T w = T(1.0 - 0.3 * std::fabs(x) / std::max(drive, 1e-9));
            const double fast = run(*stage, routine, T(x), w, c);
            const double plain = run(reference, routine, T(x), w, c);
            if (!std::isfinite(plain)) {
                ASSERT_FALSE(std::isfinite(fast)) << "sample " << i;
                continue;
            }
            worst = std::max(worst, std::fabs(fast - plain));
            peak = std::max(peak, std::fabs(plain));
        }
        EXPECT_LE(worst, kTolerance<T> * std::max(peak, 1e-30)) << "peak " << peak;
    }

    static constexpr int kLongestBlock = 256;

    static void runBlock(Stage& s, Routine routine, T* samples, int n, T w, int c)
    {
        switch (routine) {
        case BASE_RATE: s.processBlock(samples, samples, n, w, c); break;
        case OVERSAMPLED: s.processBlockOversampled(samples, samples, n, w, c); break;
        default: {
            T second[kLongestBlock];
            for (int i = 0; i < n; ++i)
                second[i] = T(-0.8) * samples[i];
            s.processPushPullBlock(samples, second, samples, n, w, c);
        }
        }
    }

    // The block forms in place, in blocks of uneven lengths, each block on the other channel at its own supply
    // weight, against the plain form sample by sample.
    static void expectBlocksMatch(const TubeParameters& record, Routine routine, double drive, int n)
    {
        TubeParameters r = record;
        auto stage = std::make_unique<Stage>();
        stage->setParameters(44100.0f, &r);
        Reference reference(*stage);
        kwxPluckedTone<double> tone(drive, 44100.0, n);
        constexpr int kLengths[] = {1, 64, 7, kLongestBlock, 3, 100};
        double worst = 0.0, peak = 0.0;
        T block[kLongestBlock];
        for (int start = 0, b = 0; start < n; start += kLengths[b % 6], ++b) {
            const int length = std::min(kLengths[b % 6], n - start);
            const int c = b & 1;
            const double* x = tone.samples().data() + start;
            const T w = T(1.0 - 0.3 * std::fabs(x[0]) / std::max(drive, 1e-9));
            for (int i = 0; i < length; ++i)
                block[i] = T(x[i]);
            runBlock(*stage, routine, block, length, w, c);
            for (int i = 0; i < length; ++i) {
                const double plain = run(reference, routine, T(x[i]), w, c);
                if (!std::isfinite(plain)) {
                    ASSERT_FALSE(std::isfinite(block[i])) << "sample " << start + i;
                    continue;
                }
                worst = std::max(worst, std::fabs(block[i] - plain));
                peak = std::max(peak, std::fabs(plain));
            }
        }
        EXPECT_LE(worst, kTolerance<T> * std::max(peak, 1e-30)) << "peak " << peak;
    }
};
TYPED_TEST_SUITE(TubeReferenceTest, kwxtest::Engines);

TYPED_TEST(TubeReferenceTest, EveryTypeThroughEveryRoutineOnBothChannels)
{
    for (int type = 0; type < TUBE_TYPE_COUNT; ++type) {
        for (Routine routine : {BASE_RATE, OVERSAMPLED, PUSH_PULL}) {
            for (double drive : {0.05, 1.0, 20.0}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " routine " << routine << " drive " << drive);
                TubeParameters r;
                loadTubeTypeDefaults(type, &r);
                TestFixture::expectMatch(r, routine, drive, 8192);
                TestFixture::expectBlocksMatch(r, routine, drive, 8192);
                if (routine == PUSH_PULL) {
                    r.configuration = TUBE_SINGLE_ENDED; // the single-tube branch of the push-pull routine
                    TestFixture::expectMatch(r, routine, drive, 8192);
                    TestFixture::expectBlocksMatch(r, routine, drive, 8192);
                }
            }
        }
    }
}

// A million samples: long enough for the cathode loop and the output reference to carry any difference.
TYPED_TEST(TubeReferenceTest, MillionSamplesOfAPluckedToneAtThreeDrives)
{
    for (double drive : {0.1, 1.0, 8.0}) {
        SCOPED_TRACE(testing::Message() << "drive " << drive);
        TubeParameters preamp, power;
        loadTubeTypeDefaults(TUBE_12AX7_A, &preamp);
        loadTubeTypeDefaults(TUBE_EL84, &power);
        TestFixture::expectMatch(preamp, BASE_RATE, drive, 1 << 20);
        TestFixture::expectMatch(preamp, OVERSAMPLED, drive, 1 << 20);
        TestFixture::expectMatch(power, PUSH_PULL, 2.5 * drive, 1 << 20);
        TestFixture::expectBlocksMatch(preamp, BASE_RATE, drive, 1 << 20);
        TestFixture::expectBlocksMatch(preamp, OVERSAMPLED, drive, 1 << 20);
        TestFixture::expectBlocksMatch(power, PUSH_PULL, 2.5 * drive, 1 << 20);
    }
}

// Every routine at full supply (the single-tube routines then read one table) and on a sagging supply, per
// sample and in blocks, against the plain form on the plucked phrase at three drives and three rates: the
// error's RMS, as a share of full scale, stays within 1e-4 (float) or 1e-9 (double), and the block form gives
// the per-sample form's values bit for bit.
TYPED_TEST(TubeReferenceTest, FullAndSaggingSupplyMatchThePlainFormAtThreeRates)
{
    using T = typename TestFixture::T;
    using Stage = typename TestFixture::Stage;
    using Reference = typename TestFixture::Reference;
    const double limit = sizeof(T) == sizeof(float) ? 1e-4 : 1e-9;
    struct Case {
        int type;
        int configuration; // -1: the type's own
        Routine routine;
        double driveScale;
    };
    const Case cases[] = {{TUBE_12AX7_A, -1, BASE_RATE, 1.0},
                          {TUBE_12AX7_A, -1, OVERSAMPLED, 1.0},
                          {TUBE_EL84, -1, PUSH_PULL, 2.5},
                          {TUBE_EL84, TUBE_SINGLE_ENDED, PUSH_PULL, 2.5}};
    for (const Case& k : cases) {
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            for (double drive : {0.1, 1.0, 8.0}) {
                for (bool full : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "type " << k.type << " routine " << k.routine << " rate "
                                                    << rate << " drive " << drive << (full ? " full" : " sagging"));
                    TubeParameters r;
                    loadTubeTypeDefaults(k.type, &r);
                    if (k.configuration >= 0)
                        r.configuration = k.configuration;
                    TubeParameters rb = r;
                    auto stage = std::make_unique<Stage>();
                    auto blockStage = std::make_unique<Stage>();
                    stage->setParameters(rate, &r);
                    blockStage->setParameters(rate, &rb);
                    Reference reference(*stage);
                    const int n = static_cast<int>(rate) * 2;
                    const double peak = drive * k.driveScale;
                    kwxPluckedTone<double> tone(peak, rate, n);
                    constexpr int kBlock = TestFixture::kLongestBlock;
                    T block[kBlock];
                    double squares = 0.0;
                    int unequal = 0;
                    for (int start = 0; start < n; start += kBlock) {
                        const int m = std::min(kBlock, n - start);
                        const double* x = tone.samples().data() + start;
                        // A sagging tap moves a little from block to block.
                        const T w = full ? T(1) : T(0.8 + 0.15 * std::fabs(x[0]) / peak);
                        for (int i = 0; i < m; ++i)
                            block[i] = T(x[i]);
                        TestFixture::runBlock(*blockStage, k.routine, block, m, w, 0);
                        for (int i = 0; i < m; ++i) {
                            const double fast = TestFixture::run(*stage, k.routine, T(x[i]), w, 0);
                            const double plain = TestFixture::run(reference, k.routine, T(x[i]), w, 0);
                            squares += (fast - plain) * (fast - plain);
                            unequal += block[i] != T(fast) ? 1 : 0;
                        }
                    }
                    EXPECT_LE(std::sqrt(squares / n), limit);
                    EXPECT_EQ(unequal, 0);
                }
            }
        }
    }
}

} // namespace
