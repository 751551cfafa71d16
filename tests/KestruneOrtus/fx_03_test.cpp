// The phaser: its stored block and ids, the set-up figures (sweep ends, coefficients, phase step, width), the
// notches of the all-pass chain against their closed form, the LFO period measured from the output, loop delay,
// feedback limit, shapes, the tweak page and the general rules (denormals, block splits, float against
// double, allocation).
#include "fx_03.h"

#include "chorus.h"
#include "kwxAllocationCounter.h"
#include "kwxModuleTestRig.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace kwxtest;

namespace {

// Typed fixture for the phaser's tests, each run once in single and once in double precision.
// Tests take a rig, most of them a prepared one, change the module through stock parameter ids or
// through load, then check either the derived figures or the samples that come out. Use load for
// stored values that have to be in place before the module is prepared, such as the loop delay;
// the pairs it takes are byte offsets into the 120-byte block and must leave room for four bytes.
template <class T>
class fx03Test : public RigFixture<fx_03, T> {
protected:
    using typename RigFixture<fx_03, T>::Module;

    // A block with some fields replaced, loaded and prepared.
    static void load(Module& m, const std::vector<std::pair<int, float>>& floats,
                     const std::vector<std::pair<int, std::int32_t>>& ints = {})
    {
        // The returned array belongs to the caller, so it is copied and freed with delete[] before
        // anything else can fail. A failed assertion here leaves only load; the calling test runs
        // on.
        unsigned char* p = m.OnGetPreset();
        ASSERT_NE(p, nullptr);
        std::vector<unsigned char> block(p, p + 120);
        delete[] p;
        for (const auto& [offset, v] : floats)
            std::memcpy(block.data() + offset, &v, 4);
        for (const auto& [offset, v] : ints)
            std::memcpy(block.data() + offset, &v, 4);
        m.OnSetPreset(block.data(), 120);
        // Preparing again builds the set-up figures and the delay lines from the new block, and
        // the tests read those right after load.
        m.unprepare();
        m.prepare();
    }
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(fx03Test, kwxSampleTypes);

} // namespace

TYPED_TEST(fx03Test, NewBlockHoldsTheDefaultsAndDefaultsRewriteOnlyTheirFields)
{
    typename TestFixture::Rig rig;
    auto& m = *rig.module;
    EXPECT_STREQ(m.getModuleName(), "fx_03");
    EXPECT_EQ(m.getCategory(), 5);
    EXPECT_EQ(m.getDefaultChannelMode(), 2);
    EXPECT_EQ(m.getPresetPayloadSize(), 120);
    unsigned char* p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    kwxByteReader reader(p, 120);
    // Fields are read in stored order, so this list covers offsets 0 to 20, the two integers sit
    // at 24 and 28, the next five floats at 32 to 48 and the last integer at 52.
    const float floats1[] = {150.0f, 1500.0f, 1.0f, 5.0f, 7.0f, 5.0f};
    for (float expected : floats1) {
        float f = 0;
        reader.readFloat(f);
        EXPECT_EQ(f, expected);
    }
    std::int32_t i = 0;
    reader.readInt32(i);
    EXPECT_EQ(i, 2006);
    reader.readInt32(i);
    EXPECT_EQ(i, 0);
    const float floats2[] = {0.0f, 500.0f, 0.0f, 0.35f, 0.0f};
    for (float expected : floats2) {
        // Starts at -1 because zeros are expected here: a read that leaves the variable alone
        // cannot pass.
        float f = -1;
        reader.readFloat(f);
        EXPECT_EQ(f, expected);
    }
    reader.readInt32(i);
    EXPECT_EQ(i, 3);
    // The fields above take up 56 bytes; the remaining 64 must start as zeros.
    for (int k = 56; k < 120; ++k)
        EXPECT_EQ(p[k], 0) << k;
    delete[] p;

    // Random bytes give floats and integers of no sensible range, so the round trip shows that the
    // block is stored untouched, without clamping.
    const std::vector<unsigned char> payload = randomBytes(120, 17);
    m.OnSetPreset(payload.data(), 120);
    p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 120), payload);
    delete[] p;
    // A null block brings back the defaults but keeps bytes 56 to 119, which must still hold the
    // random payload.
    m.OnSetPreset(nullptr, 0);
    p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::equal(p + 56, p + 120, payload.begin() + 56));
    EXPECT_EQ(m.parameters().phaser.fToFrequency, 1500.0f);
    delete[] p;
}

TYPED_TEST(fx03Test, SetUpFiguresOfTheDefaults)
{
    auto rig = TestFixture::prepared();
    auto& ph = rig->module->phaser();
    // The sweep ends are fractions of half the sample rate: 150 / 22050 = 0.0068027 and 1500 /
    // 22050 = 0.0680272.
    EXPECT_NEAR(ph.lo(), 0.0068027, 1e-7);
    EXPECT_NEAR(ph.hi(), 0.0680272, 1e-7);
    // A sweep position x gives the coefficient (1 - x) / (1 + x). Phase 3 pi/2 is the low end,
    // 0.99320 / 1.00680 = 0.98649; pi/2 is the high end, 0.87261; phase 0 lies midway at x =
    // 0.037415, giving 0.92787.
    EXPECT_NEAR(ph.coefficientAt(TypeParam(3 * 3.14159265 / 2)), 0.98649, 1e-5);
    EXPECT_NEAR(ph.coefficientAt(TypeParam(3.14159265 / 2)), 0.87261, 1e-5);
    EXPECT_NEAR(ph.coefficientAt(TypeParam(0)), 0.92787, 1e-5);
    // One LFO step is 2 pi x 1 Hz / 44100 = 0.00014248 rad.
    EXPECT_NEAR(ph.phaseIncrement(), 0.00014248, 1e-8);
    EXPECT_NEAR(ph.phase(1), 5.49779, 1e-4); // width 5: pi/4 behind channel 0
    EXPECT_NEAR(ph.crossfadeAt(TypeParam(3.14159265)), 1.0, 1e-3);

    // The squared sweep at phase 0.
    rig->module->OnSetPreset(nullptr, 0);
    // A zero at offset 24 selects the squared sweep. Halfway, 0.5 squared puts x a quarter of the
    // way up, 0.0068027 + 0.25 x 0.0612245 = 0.022109, hence the coefficient 0.95674.
    TestFixture::load(*rig->module, {}, {{24, 0}});
    EXPECT_NEAR(rig->module->phaser().coefficientAt(TypeParam(0)), 0.95674, 1e-5);
}

TYPED_TEST(fx03Test, NotchesOfTheStillChainAreDeep)
{
    // Rate 0 holds the coefficient at its phase-0 value h; depth 5 mixes equal parts, feedback 0: notches where
    // the six all-passes turn by 180 degrees (modulo 360).
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setChannelMode(1);
    m.setStockParameterFloat(31, 0.0f);
    m.setStockParameterFloat(144, 5.0f);
    m.setStockParameterFloat(142, 0.0f);
    const double fs = 44100.0;
    const double h = m.phaser().coefficientAt(TypeParam(0));
    EXPECT_NEAR(h, 0.92787, 1e-5);
    const double expected[3] = {140.73, 524.97, 1947.5};
    for (int k = 0; k < 3; ++k) {
        // Six equal stages turn by 180, 540 and 900 degrees in all when each turns by 30, 90 and
        // 150, so the half angles are 15, 45 and 75 degrees, or (2k + 1) pi / 12. For k = 1 the
        // tangent is 1 and f = 44100 / pi x atan(0.037415) = 524.97 Hz.
        const double f = fs / std::numbers::pi * std::atan(std::tan((2 * k + 1) * std::numbers::pi / 12) * (1 - h) / (1 + h));
        SCOPED_TRACE(f);
        EXPECT_NEAR(f, expected[k], 0.1);
        const int n = 4 * 44100;
        const auto y = rig->runMono(sine<TypeParam>(f, fs, 0.5, n));
        // Only the second half of the four seconds is measured, after the start-up transient has
        // died away. -40 dB means less than a hundredth of the input's amplitude is left.
        EXPECT_LT(dB(std::abs(componentAt(y, f, fs, n / 2, n)) / 0.5), -40.0);
    }
}

TYPED_TEST(fx03Test, EnvelopeRepeatsAtTheLfoRate)
{
    for (int shape : {0, 1}) {
        for (float rate : {0.5f, 1.0f, 4.0f}) {
            SCOPED_TRACE(shape);
            SCOPED_TRACE(rate);
            auto rig = TestFixture::prepared();
            auto& m = *rig->module;
            m.setChannelMode(1);
            m.setStockParameterBool(185, shape == 0);
            m.setStockParameterFloat(31, rate);
            const double fs = 44100.0, period = 1.0 / rate;
            const int n = static_cast<int>(2.6 * period * fs);
            // 525 Hz lies inside the 150 to 1500 Hz sweep and next to the middle notch at phase 0,
            // so the moving notches modulate its level strongly.
            const auto y = rig->runMono(sine<TypeParam>(525.0, fs, 0.5, n));
            const int w = 22; // 0.5 ms windows
            const auto e = windowPeaks(y, w);
            const double windowSeconds = w / fs;
            // The search stays within 10 % of the expected period so that a multiple of it cannot
            // win. At 4 Hz the period is about 501 windows, so one window is 0.2 %, finer than the
            // 0.5 % tolerance.
            const int lag = repeatLag(e, static_cast<int>(0.9 * period / windowSeconds),
                                      static_cast<int>(1.1 * period / windowSeconds));
            EXPECT_NEAR(lag * windowSeconds, period, 0.005 * period); // +-0.5 %
        }
    }
}

TYPED_TEST(fx03Test, DepthZeroPassesTheInputWhileTheLfoRuns)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterFloat(144, 0.0f);
    std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(300.0, 44100.0, 0.7, 3000),
                                           sine<TypeParam>(800.0, 44100.0, 0.7, 3000)};
    // The rig writes its output over the input, so the comparison needs this copy.
    const auto in = ch;
    const TypeParam phaseBefore = m.phaser().phase(0);
    rig->run(ch);
    EXPECT_EQ(ch, in);
    EXPECT_NE(m.phaser().phase(0), phaseBefore);
    // The last of the six stages holds a signal too: at depth zero the chain is still fed,
    // although the output equals the input bit for bit.
    EXPECT_NE(m.phaser().allpassState(5, 0), TypeParam(0));
}

TYPED_TEST(fx03Test, SettersStoreRawValuesAndUseSanitisedOnes)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterFloat(142, 10.0f);
    EXPECT_EQ(TestFixture::get(m, 142), 10.0f);
    EXPECT_NEAR(m.phaser().feedbackFactor(), 0.95, 1e-7);
    // The block keeps the NaN as given, while reading the parameter back yields 0.5 and the sweep
    // uses a valid frequency.
    m.setStockParameterFloat(29, std::nanf(""));
    EXPECT_TRUE(std::isnan(m.parameters().phaser.fFromFrequency));
    EXPECT_EQ(TestFixture::get(m, 29), 0.5f);
    EXPECT_NEAR(m.phaser().lo(), 100.0 / 22050.0, 1e-9); // 0.5 Hz, held to the control's 100 Hz
    m.setStockParameterFloat(163, -6.0f);
    EXPECT_EQ(m.parameters().phaser.colorFilter.bandGainDB, -6.0f);
    EXPECT_EQ(m.phaser().colorFilter().m_bandGainDB, TypeParam(-6));
    for (bool sine : {false, true}) {
        m.setStockParameterBool(185, sine);
        EXPECT_EQ(m.parameters().phaser.iLfoShape, sine ? 0 : 1);
        // Starts as the opposite of the expected answer, so a getter that writes nothing fails.
        bool b = !sine;
        m.getStockParameterBool(185, b);
        EXPECT_EQ(b, sine);
    }
    float f = 3.0f;
    int i = 0;
    bool b = false;
    // For this id both calls return 0, and the getter leaves the caller's value at 3.
    EXPECT_EQ(m.OnSetStockParameter(140, 1.0f, 0, false), 0);
    EXPECT_EQ(m.OnGetStockParameter(140, f, i, b), 0);
    EXPECT_EQ(f, 3.0f);
}

TYPED_TEST(fx03Test, LoopDelayLinesFollowTheStoredDelay)
{
    const struct {
        float ms;
        int delay; // 0: no lines
    } rows[] = {{0.5f, 22}, {1500.0f, 44100}, {0.001f, 1}, {0.0f, 0}, {-3.0f, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ms);
        auto rig = TestFixture::prepared();
        TestFixture::load(*rig->module, {{32, row.ms}});
        const auto* pLine = rig->module->phaser().delayLine(0);
        if (row.delay == 0) {
            EXPECT_EQ(pLine, nullptr);
            EXPECT_EQ(rig->module->phaser().delayLine(1), nullptr);
            continue;
        }
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->m_iLength, 44100);
        // Adding the length before the modulo keeps the result positive when the write index has
        // wrapped past the read index. Equal indices mean a full line of delay, not none, which
        // the next line allows for.
        const int distance = (pLine->m_iWriteIndex - pLine->m_iReadIndex + pLine->m_iLength) % pLine->m_iLength;
        EXPECT_EQ(distance == 0 ? pLine->m_iLength : distance, row.delay);
    }
}

TYPED_TEST(fx03Test, AStoredNegativeFeedbackIsLimited)
{
    auto rig = TestFixture::prepared();
    // Written into the block directly, so the limit is shown to hold for loaded values and not
    // just for the setter: -20 becomes -0.95.
    TestFixture::load(*rig->module, {{12, -20.0f}});
    EXPECT_NEAR(rig->module->phaser().feedbackFactor(), -0.95, 1e-7);
    std::vector<TypeParam> x(44100, TypeParam(0));
    for (int i = 0; i < 4410; ++i)
        x[i] = TypeParam(0.8 * std::sin(0.07 * i));
    const auto y = rig->runMono(x);
    // A tenth of a second of sine is followed by silence; a loop gain beyond 1 would keep growing
    // through it. NaN fails this comparison as well.
    for (TypeParam v : y)
        ASSERT_LT(std::fabs(static_cast<double>(v)), 10.0);
}

TYPED_TEST(fx03Test, AnUnknownShapeLeavesSamplesAndLfoAlone)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    TestFixture::load(m, {}, {{28, 2}});
    // Starts true, since a shape other than 0 must read back as not sine.
    bool b = true;
    m.getStockParameterBool(185, b);
    EXPECT_FALSE(b);
    const TypeParam phase = m.phaser().phase(0);
    std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(300.0, 44100.0, 0.7, 2000),
                                           sine<TypeParam>(900.0, 44100.0, 0.7, 2000)};
    const auto in = ch;
    rig->run(ch);
    EXPECT_EQ(ch, in);
    EXPECT_EQ(m.phaser().phase(0), phase);
}

TYPED_TEST(fx03Test, AChangeOfChannelCountRePlacesTheSecondLfo)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    std::vector<std::vector<TypeParam>> stereo(2, sine<TypeParam>(300.0, 44100.0, 0.5, 1000));
    rig->run(stereo);
    rig->runMono(sine<TypeParam>(300.0, 44100.0, 0.5, 777)); // channel 0 runs on alone
    // A single sample per channel, so the LFO moves on by exactly one step after channel 1 has
    // been placed.
    std::vector<std::vector<TypeParam>> again(2, std::vector<TypeParam>(1, TypeParam(0)));
    // Must be read before the run, which advances it. After 1777 samples it is about 0.2532, so
    // channel 1 belongs at 0.2532 - 0.7854 + 2 pi = 5.751; carried on from its own 1000 samples it
    // would stand near 5.640.
    const TypeParam phase0 = m.phaser().phase(0);
    // The stereo block re-places channel 1 at channel 0's phase less width x pi/20 before it runs.
    rig->run(again);
    double expected = static_cast<double>(phase0) - 5.0 * std::numbers::pi / 20.0;
    if (expected < 0)
        expected += 2 * std::numbers::pi;
    EXPECT_NEAR(m.phaser().phase(1), expected + m.phaser().phaseIncrement(), 1e-4);
}

TYPED_TEST(fx03Test, ColorPageIsTheColourFilter)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    kwxTweakPageRecorder dialog;
    EXPECT_EQ(m.buildTweakStages(&dialog), 1);
    ASSERT_EQ(dialog.pages.size(), 1u);
    EXPECT_EQ(dialog.pages[0].caption, "Color");
    // Addresses are compared, not values: the page has to be bound to the module's own record and
    // filter, not to copies.
    EXPECT_EQ(dialog.pages[0].record, &m.parameters().phaser.colorFilter);
    EXPECT_EQ(dialog.pages[0].part, &m.phaser().colorFilter());
    EXPECT_EQ(dialog.pages[0].a, 1);
    EXPECT_EQ(dialog.pages[0].b, 0x2000A);
}

TYPED_TEST(fx03Test, SilenceAfterABurstEndsInExactZeros)
{
    for (int shape : {0, 1}) {
        SCOPED_TRACE(shape);
        auto rig = TestFixture::prepared();
        auto& m = *rig->module;
        m.setStockParameterBool(185, shape == 0);
        // 10 gives the limit of 0.95, the largest loop gain and so the longest tail.
        m.setStockParameterFloat(142, 10.0f);
        // The loop decays by about 3.5e-4 nepers per sample: float reaches its smallest normal in 0.25 M
        // samples, double in 2.1 M.
        const int n = TestFixture::N == 0 ? 400000 : 2400000;
        std::vector<std::vector<TypeParam>> ch(2, std::vector<TypeParam>(n, TypeParam(0)));
        noiseBurst(ch[0], 2000, 8);
        ch[1] = ch[0];
        rig->run(ch, 512);
        for (int c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < ch[c].size(); ++i)
                ASSERT_FALSE(isSubnormal(ch[c][i])) << i;
            for (std::size_t i = ch[c].size() - 1000; i < ch[c].size(); ++i)
                ASSERT_EQ(ch[c][i], TypeParam(0)) << i;
            // The output alone is not enough: a tiny value left circulating in the loop or a stage
            // would keep the arithmetic in the slow subnormal range.
            EXPECT_EQ(m.phaser().feedbackState(c), TypeParam(0));
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(m.phaser().allpassState(k, c), TypeParam(0)) << k;
        }
    }
}

TYPED_TEST(fx03Test, AnyBlockSplitGivesTheSameOutputWithoutAllocation)
{
    for (int shape : {0, 1}) {
        SCOPED_TRACE(shape);
        std::vector<std::vector<TypeParam>> outputs;
        for (int block : {0, 1, 7, 256}) {
            auto rig = TestFixture::prepared();
            // 3 ms is 132 samples, longer than the blocks of 1 and 7 and shorter than 256, so the
            // loop is read both across and within blocks.
            TestFixture::load(*rig->module, {{32, 3.0f}}, {{28, shape}});
            rig->module->setStockParameterFloat(31, 3.0f);
            std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(220.0, 44100.0, 0.6, 5000),
                                                   sine<TypeParam>(660.0, 44100.0, 0.3, 5000)};
            rig->run(ch, block);
            outputs.push_back(ch[0]);
            outputs.push_back(ch[1]);
            if (block == 256) {
                // Created after the outputs are stored, because growing those vectors allocates
                // and would be counted. Processing, both sweep ends and a change of shape must all
                // leave the count at zero.
                kwxAllocationCounter counter;
                rig->module->OnProcess(rig->buffers, 256, 2);
                rig->module->setStockParameterFloat(29, 200.0f);
                rig->module->setStockParameterFloat(30, 1800.0f);
                rig->module->setStockParameterBool(185, shape != 0);
                EXPECT_EQ(counter.count(), 0u);
            }
        }
        // Each run adds two entries, left then right, so i % 2 picks the same channel of the first
        // run as the reference.
        for (std::size_t i = 2; i < outputs.size(); ++i)
            EXPECT_EQ(outputs[i], outputs[i % 2]) << i;
    }
}

TEST(fx03Precision, FloatAndDoubleAgree)
{
    // Over 0.1 s at 1 Hz. The LFO phase is a sample-type value: in single precision each step of 0.00014 rad
    // rounds to the phase's own grid (0.2 % of the step near 2 pi), so the float LFO drifts from the double one
    // over a whole cycle (-29 dB after 1 s) while both stay as close as this at any moment of a fresh start.
    for (bool sine : {true, false}) {
        SCOPED_TRACE(sine);
        // Both precisions are needed side by side, so the rigs are built here rather than by the
        // typed fixture, and each module has to be prepared by hand.
        ModuleRig<fx_03<float, 0>, float> f;
        ModuleRig<fx_03<double, 1>, double> d;
        f.module->prepare();
        d.module->prepare();
        f.module->setStockParameterBool(185, sine);
        d.module->setStockParameterBool(185, sine);
        // The qualified name is required: the loop variable hides the generator of the same name.
        const auto xf = kwxtest::sine<float>(440.0, 44100.0, 0.5, 4410);
        const auto xd = kwxtest::sine<double>(440.0, 44100.0, 0.5, 4410);
        EXPECT_LT(differenceDb(f.runMono(xf), d.runMono(xd)), -50.0);
    }
}

