// The wah pedal: stock parameters and control modes, its stored block, the two sweep tables against cookbook
// designs made here, the sweep of each control mode measured from the output, overtones and mix, and the
// general rules (denormals, block splits, float against double, no allocation).
#include "wah.h"

#include "kwxAllocationCounter.h"
#include "kwxModuleTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

using namespace kwxtest;

namespace {

template <class T>
class wahTest : public RigFixture<wah, T> {
protected:
    using typename RigFixture<wah, T>::Module;

    static float getFloat(Module& m, int id)
    {
        float f = -12345.0f;
        m.getStockParameterFloat(id, f);
        return f;
    }
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(wahTest, kwxSampleTypes);

// A guitar-like test signal: three partials under a decaying envelope, restarted every 0.25 s.
template <class T>
std::vector<T> plucks(int n, double fs)
{
    std::vector<T> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = std::fmod(i / fs, 0.25);
        const double env = 0.6 * std::exp(-t * 12.0);
        const double ph = 2.0 * std::numbers::pi * i / fs;
        x[i] = static_cast<T>(env * (std::sin(196.0 * ph) + 0.5 * std::sin(392.0 * ph) + 0.3 * std::sin(1175.0 * ph)));
    }
    return x;
}

// The entry a table should hold at frequency f and Q q, against one of the module's entries.
template <class T>
void expectStep(const WahSweepStep<T>& s, const Biquad& ref, double tolerance)
{
    EXPECT_NEAR(s.b0, ref.b0, tolerance);
    EXPECT_NEAR(s.b1, ref.b1, tolerance);
    EXPECT_NEAR(s.b2, ref.b2, tolerance);
    EXPECT_NEAR(s.a1, ref.a1, tolerance);
    EXPECT_NEAR(s.a2, ref.a2, tolerance);
}

} // namespace

TYPED_TEST(wahTest, NewModuleAnswersItsDefaultsAndOnlyItsIds)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    EXPECT_STREQ(m.getModuleName(), "wah");
    EXPECT_EQ(m.getCategory(), 5);
    EXPECT_EQ(m.getDefaultChannelMode(), 1);
    EXPECT_EQ(m.getPresetPayloadSize(), 112);
    const struct {
        int id;
        float value;
    } floats[] = {{11, 200.0f}, {13, 1.5f}, {15, 1500.0f}, {17, 1.6f}, {186, 2.0f}, {178, 0.0f}, {243, 100.0f},
                  {141, 100.0f}, {242, 2.0f}};
    for (const auto& row : floats)
        EXPECT_EQ(TestFixture::getFloat(m, row.id), row.value) << row.id;
    int type = -1, mode = -1;
    m.getStockParameterInt(14, type);
    m.getStockParameterInt(185, mode);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(mode, 0);

    const std::set<int> expected{11, 13, 14, 15, 17, 141, 178, 185, 186, 242, 243};
    std::set<int> answered;
    for (int id = 0; id < 512; ++id) {
        float f = 0;
        int i = 0;
        bool b = false;
        if (m.OnGetStockParameter(id, f, i, b))
            answered.insert(id);
    }
    EXPECT_EQ(answered, expected);
    std::set<int> accepted;
    for (int id = 0; id < 512; ++id) {
        if (expected.count(id))
            continue;
        if (m.OnSetStockParameter(id, 1.0f, 1, true))
            accepted.insert(id);
    }
    EXPECT_TRUE(accepted.empty());
}

TYPED_TEST(wahTest, EachControlModeKeepsItsOwnAmount)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterInt(185, WAH_MODE_MIDI);
    m.setStockParameterFloat(186, 5.0f);
    EXPECT_EQ(m.parameters().amountMidi, 5.0f);
    EXPECT_EQ(m.parameters().amountBpm, 2.0f);
    EXPECT_EQ(m.parameters().amountSmart, 2.0f);
    EXPECT_EQ(m.parameters().amountAuto, 7.0f);
    m.setStockParameterInt(185, WAH_MODE_BPM);
    EXPECT_EQ(TestFixture::getFloat(m, 186), 2.0f);
    m.setStockParameterInt(185, WAH_MODE_MIDI);
    EXPECT_EQ(TestFixture::getFloat(m, 186), 5.0f);
    // Entering MIDI with amount 5 places both pedals at 0.5 at once.
    EXPECT_EQ(m.pedalPosition(0), TypeParam(5.0f) * TypeParam(0.1f));
    EXPECT_EQ(m.pedalPosition(1), TypeParam(5.0f) * TypeParam(0.1f));

    // 242 is 186 and 243 is 141 under other names.
    m.setStockParameterFloat(242, 7.5f);
    EXPECT_EQ(m.parameters().amountMidi, 7.5f);
    EXPECT_EQ(TestFixture::getFloat(m, 186), 7.5f);
    m.setStockParameterFloat(243, 40.0f);
    EXPECT_EQ(TestFixture::getFloat(m, 141), 40.0f);
    m.setStockParameterFloat(141, 30.0f);
    EXPECT_EQ(TestFixture::getFloat(m, 243), 30.0f);
}

TYPED_TEST(wahTest, AnUnknownModeIsStoredAndLeavesTheSamplesAlone)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterFloat(141, 50.0f);
    EXPECT_EQ(m.setStockParameterInt(185, 7), 1);
    int mode = 0;
    m.getStockParameterInt(185, mode);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(m.setStockParameterFloat(186, 9.0f), 1);
    EXPECT_EQ(TestFixture::getFloat(m, 186), -12345.0f); // handled, result untouched
    const auto x = plucks<TypeParam>(4000, 44100.0);
    EXPECT_EQ(rig->runMono(x), x); // mix 50 included
}

TYPED_TEST(wahTest, MixSetsDryAndWetWithinTheControlsRange)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterFloat(141, 0.0f);
    const auto x = plucks<TypeParam>(4000, 44100.0);
    EXPECT_EQ(rig->runMono(x), x);
    m.setStockParameterFloat(141, 150.0f); // held to the control's 100 %
    EXPECT_EQ(m.wetGain(), TypeParam(100.0f) * TypeParam(0.01f));
    EXPECT_EQ(m.dryGain(), TypeParam(1) - TypeParam(100.0f) * TypeParam(0.01f));
    EXPECT_NEAR(m.wetGain(), 1.0, 1e-6);
    EXPECT_NEAR(m.dryGain(), 0.0, 1e-6);
}

// Read as half a hertz, built at the control's floor of 10 Hz.
TYPED_TEST(wahTest, ANotANumberFrequencyReadsAsHalfAHertzAndBuildsAtTheFloor)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterFloat(11, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(m.parameters().minFrequencyHz)); // stored as given
    EXPECT_EQ(TestFixture::getFloat(m, 11), 0.5f);
    expectStep(m.mainStep(0), cookbook(Cookbook::LowPass, 10.0, 44100.0, 2.35, 0.0, -3.0), 1e-6);
}

TYPED_TEST(wahTest, PresetPayloadsRoundTripAndDefaultsKeepTheReservedBytes)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    const std::vector<unsigned char> payload = randomBytes(112, 7);
    EXPECT_EQ(m.OnSetPreset(payload.data(), 112), 1);
    unsigned char* pCopy = m.OnGetPreset();
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(pCopy, pCopy + 112), payload);
    delete[] pCopy;

    // The defaults rewrite bytes 0-47 and leave the 64 reserved bytes as they were.
    EXPECT_EQ(m.OnSetPreset(nullptr, 0), 1);
    pCopy = m.OnGetPreset();
    ASSERT_NE(pCopy, nullptr);
    EXPECT_TRUE(std::equal(pCopy + 48, pCopy + 112, payload.begin() + 48));
    float f = 0;
    std::memcpy(&f, pCopy + 8, 4);
    EXPECT_EQ(f, 1500.0f);
    delete[] pCopy;

    // A longer payload never reaches past the block; through the record path it leaves the defaults.
    std::vector<unsigned char> longer(200, 0x41);
    EXPECT_EQ(m.OnSetPreset(longer.data(), 200), 1);
    EXPECT_EQ(m.parameters().reserved[63], 0x41);
    std::vector<unsigned char> record(8 + 116, 0x42);
    m.setPreset(record.data(), static_cast<int>(record.size()), 10);
    EXPECT_EQ(m.parameters().minFrequencyHz, 200.0f);
    EXPECT_EQ(m.parameters().mix, 100.0f);
}

TYPED_TEST(wahTest, TablesHoldTheCookbookDesignsAlongTheSweep)
{
    const struct {
        const char* name;
        int type;
        Cookbook main;
        double qShare, outputDb;
    } rows[] = {{"low pass", 0, Cookbook::LowPass, 1.0, -3.0},
                {"band pass", 1, Cookbook::BandPass, 0.25, 0.0},
                {"high pass", 2, Cookbook::HighPass, 1.0, -3.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rig = TestFixture::prepared();
        auto& m = *rig->module;
        m.setStockParameterInt(14, row.type);
        // Entry m lies at fLo + m df and Q0 + m dq, the sums formed by repeated addition in 32-bit floats.
        const float q0 = (1.5f * 0.9f + 1.0f) * static_cast<float>(row.qShare);
        const float q1 = (1.6f * 0.9f + 1.0f) * static_cast<float>(row.qShare);
        const float df = (1500.0f - 200.0f) / 1000.0f, dq = (q1 - q0) / 1000.0f;
        float f = 200.0f, q = q0;
        for (int k = 0; k < 1000; ++k) {
            if (k % 37 == 0 || k == 999) {
                SCOPED_TRACE(k);
                expectStep(m.mainStep(k), cookbook(row.main, f, 44100.0, q, 0.0, row.outputDb), 1e-6);
                expectStep(m.overtoneStep(k), cookbook(Cookbook::BandPass, 2.0 * f, 44100.0, q, 0.0, -3.0), 1e-6);
            }
            // Entry 999 lies one step short of the upper corner: f = 1498.71 Hz, q = 2.4398 times the share.
            f += df;
            q += dq;
        }
    }
}

TYPED_TEST(wahTest, SteadyStateGainAtBothEndsOfTheSweep)
{
    // MIDI mode: amount 0 holds entry 0; amount 10 reaches entry 999 after 2000 samples.
    const struct {
        const char* name;
        int type;
        double gainLowDb, gainHighDb;
    } rows[] = {{"LP", 0, 4.411, 4.737}, {"BP", 1, 0.0, 0.0}, {"HP", 2, 4.411, 4.737}};
    const double fs = 44100.0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int end = 0; end < 2; ++end) {
            auto rig = TestFixture::prepared();
            auto& m = *rig->module;
            m.setStockParameterInt(14, row.type);
            m.setStockParameterInt(185, WAH_MODE_MIDI);
            const double f = end == 0 ? 200.0 : 1498.71;
            if (end == 1) {
                m.setStockParameterFloat(186, 10.0f);
                rig->runMono(std::vector<TypeParam>(2100, TypeParam(0)));
            }
            const int n = 3 * 44100;
            const auto y = rig->runMono(sine<TypeParam>(f, fs, 0.25, n));
            const double gain = std::abs(componentAt(y, f, fs, n / 2, n)) / 0.25;
            EXPECT_NEAR(dB(gain), end == 0 ? row.gainLowDb : row.gainHighDb, 0.05); // 0.05 dB: the window's leakage stays far below it
        }
    }
}

TYPED_TEST(wahTest, TypesOutsideTheListPassTheMainPathAndHighOvertonesAreCapped)
{
    for (int type : {3, 10, -1}) {
        SCOPED_TRACE(type);
        auto rig = TestFixture::prepared();
        rig->module->setStockParameterInt(14, type);
        const auto x = plucks<TypeParam>(6000, 44100.0);
        EXPECT_EQ(rig->runMono(x), x);
    }
    auto rig = TestFixture::prepared();
    rig->module->setStockParameterFloat(11, 15000.0f); // overtone at 30 kHz, above 0.49 fs
    expectStep(rig->module->overtoneStep(0), cookbook(Cookbook::BandPass, 0.49 * 44100.0, 44100.0, 2.35, 0, -3),
               1e-6);
}

TYPED_TEST(wahTest, PositionsBeyondTheTableUseItsEnds)
{
    // In MIDI mode a not-a-number or huge position stays (or moves by one step), so the entry it selects shows
    // in the output: it must be entry 0 or entry 999, never an undefined conversion.
    const struct {
        const char* name;
        TypeParam position;
        int entry;
    } rows[] = {{"NaN", std::numeric_limits<TypeParam>::quiet_NaN(), 0},
                {"huge", TypeParam(1e30f), 999},
                {"negative", TypeParam(-5), 0},
                {"exactly one", TypeParam(1), 999}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rig = TestFixture::prepared();
        auto& m = *rig->module;
        m.setStockParameterInt(185, WAH_MODE_MIDI);
        m.setStockParameterFloat(186, row.entry == 0 ? 0.0f : 10.0f);
        m.setPedalPosition(0, row.position);
        const auto x = plucks<TypeParam>(300, 44100.0);
        const auto y = rig->runMono(x);
        // Reference: the selected entry run here on a fresh history, in the module's precision.
        const WahSweepStep<TypeParam>& s = m.mainStep(row.entry);
        TypeParam x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < 300; ++i) {
            TypeParam v = s.b0 * x[i] + (s.b1 * x1 - s.a1 * y1) + (s.b2 * x2 - s.a2 * y2);
            v = kwxFlushDenormal(v);
            x2 = x1, x1 = x[i], y2 = y1, y1 = v;
            // Mix 100 is 100 x 0.01f: exactly 1 in float, 1 - 2.2e-8 in double.
            ASSERT_EQ(y[i], m.dryGain() * x[i] + m.wetGain() * v) << i;
        }
    }
}

TYPED_TEST(wahTest, BpmSweepRepeatsAtItsRateAtEveryProcessingRate)
{
    const struct {
        float rate;
        float amount;
        double period;
    } rows[] = {{44100.0f, 2.0f, 2.0 / (2.1 * 0.00001 * 44100)},
                {48000.0f, 2.0f, 2.0 / (2.1 * 0.00001 * 44100)},
                {96000.0f, 2.0f, 2.0 / (2.1 * 0.00001 * 44100)},
                {44100.0f, 10.0f, 0.4490}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        SCOPED_TRACE(row.amount);
        auto rig = TestFixture::prepared(row.rate);
        rig->module->setStockParameterFloat(186, row.amount);
        const double fs = row.rate;
        const int n = static_cast<int>(2.6 * row.period * fs);
        const auto y = rig->runMono(sine<TypeParam>(1000.0, fs, 0.5, n));
        const int w = static_cast<int>(std::lround(fs / 2000.0)); // 0.5 ms windows
        const auto e = windowPeaks(y, w);
        const double windowSeconds = w / fs;
        const int lag = repeatLag(e, static_cast<int>(0.9 * row.period / windowSeconds),
                                  static_cast<int>(1.1 * row.period / windowSeconds));
        EXPECT_NEAR(lag * windowSeconds, row.period, 0.005 * row.period); // +-0.5 %
    }
}

TYPED_TEST(wahTest, MidiPositionSlewsAtItsStepWithADeadBand)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterInt(185, WAH_MODE_MIDI);
    m.setStockParameterFloat(186, 10.0f);
    int reached = -1;
    for (int i = 0; i < 2100 && reached < 0; ++i) {
        rig->step(TypeParam(0));
        if (TypeParam(1000) * m.pedalPosition(0) >= TypeParam(999))
            reached = i + 1;
    }
    EXPECT_NEAR(reached, 1998, 2); // entry 999 is reached at position 0.999: 1998 steps of 0.0005

    m.setStockParameterFloat(186, 5.0f);
    m.setStockParameterInt(185, WAH_MODE_MIDI); // jump to 0.5
    m.setStockParameterFloat(186, 5.004f);      // target moves by less than one step
    rig->runMono(std::vector<TypeParam>(500, TypeParam(0.1)));
    EXPECT_EQ(m.pedalPosition(0), TypeParam(5.0f) * TypeParam(0.1f));
}

TYPED_TEST(wahTest, AutoModeClimbsPastTheTopAndReturnsAtItsStep)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterInt(185, WAH_MODE_AUTO); // amount 7: gain 28
    // A steady 0.5 drives the target to 28 x 0.5 = 14; the position follows at 0.0005 per sample.
    rig->runMono(std::vector<TypeParam>(30000, TypeParam(0.5)));
    // 0.05: the single-precision 10 Hz envelope biquad has its DC gain a fraction of a percent off.
    const TypeParam settled = m.pedalPosition(0);
    EXPECT_NEAR(settled, 14.0, 0.05);
    rig->runMono(std::vector<TypeParam>(5000, TypeParam(0.5)));
    EXPECT_NEAR(m.pedalPosition(0), settled, 0.001); // inside the dead band of the target: it stays

    // From a position of 3 over silence (target 0) the filter stays fully open for 4000 samples.
    auto quiet = TestFixture::prepared();
    auto& q = *quiet->module;
    q.setStockParameterInt(185, WAH_MODE_AUTO);
    q.setPedalPosition(0, TypeParam(3));
    int below = -1;
    for (int i = 0; i < 4100 && below < 0; ++i) {
        quiet->step(TypeParam(0));
        if (q.pedalPosition(0) < TypeParam(1))
            below = i + 1;
    }
    EXPECT_NEAR(below, 4000, 2);
}

TYPED_TEST(wahTest, SmartModeLeaksTowardsClosedInSilence)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterInt(185, WAH_MODE_SMART);
    m.setPedalPosition(0, TypeParam(0.5));
    double expected = 0.5;
    for (int i = 0; i < 20000; ++i) {
        rig->step(TypeParam(0));
        expected *= static_cast<double>(TypeParam(0.99999f));
        ASSERT_EQ(m.sweepDirection(0), TypeParam(1)) << i;
    }
    EXPECT_NEAR(m.pedalPosition(0), expected, 1e-4 * expected);
}

TYPED_TEST(wahTest, OvertonesAddTheSaturatedBandPassAndFreezeWhenOff)
{
    // MIDI amount 5: position 0.5, entry 500, frequency 200 + 500 x 1.3 = 850 Hz, Q 2.35 + 500 x 0.00009.
    const double fs = 44100.0;
    auto make = [&](float overtones) {
        auto rig = TestFixture::prepared();
        rig->module->setStockParameterInt(185, WAH_MODE_MIDI);
        rig->module->setStockParameterFloat(186, 5.0f);
        rig->module->setStockParameterInt(185, WAH_MODE_MIDI);
        rig->module->setStockParameterFloat(141, 60.0f);
        rig->module->setStockParameterFloat(178, overtones);
        return rig;
    };
    auto off = make(0.0f);
    auto on = make(10.0f);
    const int n = 8000;
    const auto x = sine<TypeParam>(300.0, fs, 0.5, n);
    const auto yOff = off->runMono(x);
    const auto yOn = on->runMono(x);

    // Overtones 0: exactly dry x + wet yA, yA the main entry on its own history.
    const WahSweepStep<TypeParam>& s = off->module->mainStep(500);
    TypeParam x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const TypeParam dry = off->module->dryGain(), wet = off->module->wetGain();
    for (int i = 0; i < n; ++i) {
        TypeParam yA = s.b0 * x[i] + (s.b1 * x1 - s.a1 * y1) + (s.b2 * x2 - s.a2 * y2);
        yA = kwxFlushDenormal(yA);
        x2 = x1, x1 = x[i], y2 = y1, y1 = yA;
        ASSERT_EQ(yOff[i], dry * x[i] + wet * yA) << i;
    }
    EXPECT_EQ(off->module->overtoneFilter().m_x1[0], TypeParam(0)); // history frozen

    // Overtones 10 add wet x atan(15 yB), yB from an overtone band pass made here.
    const double q = 2.35 + 500 * ((2.44 - 2.35) / 1000);
    const Biquad b = cookbook(Cookbook::BandPass, 2 * 850.0, fs, q, 0.0, -3.0);
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    double worst = 0;
    for (int i = 0; i < n; ++i) {
        const double yB = b.b0 * x[i] + b.b1 * u1 + b.b2 * u2 - b.a1 * v1 - b.a2 * v2;
        u2 = u1, u1 = x[i], v2 = v1, v1 = yB;
        const double added = static_cast<double>(yOn[i]) - static_cast<double>(yOff[i]);
        worst = std::max(worst, std::fabs(added - 0.6 * std::atan(15.0 * yB)));
    }
    EXPECT_LT(worst, 1e-5);

    // Switched off again, the overtone history stays where it was.
    on->module->setStockParameterFloat(178, 0.0f);
    const TypeParam frozen = on->module->overtoneFilter().m_x1[0];
    on->runMono(x);
    EXPECT_EQ(on->module->overtoneFilter().m_x1[0], frozen);
}

TYPED_TEST(wahTest, SilenceAfterABurstEndsInExactZeros)
{
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        auto rig = TestFixture::prepared();
        auto& m = *rig->module;
        m.setStockParameterInt(185, mode);
        m.setStockParameterFloat(178, 10.0f);
        std::vector<TypeParam> x(2000 + 800000, TypeParam(0));
        noiseBurst(x, 2000, 3);
        const auto y = rig->runMono(x, 512);
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_FALSE(isSubnormal(y[i])) << i;
        for (std::size_t i = y.size() - 1000; i < y.size(); ++i)
            ASSERT_EQ(y[i], TypeParam(0)) << i;
        const auto& h = m.overtoneFilter();
        for (int c = 0; c < 2; ++c)
            EXPECT_FALSE(isSubnormal(h.m_y1[c]) || isSubnormal(h.m_y2[c]));
    }
}

TYPED_TEST(wahTest, AnyBlockSplitGivesTheSameOutput)
{
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        std::vector<std::vector<TypeParam>> outputs;
        for (int block : {0, 1, 7, 256}) {
            auto rig = TestFixture::prepared();
            rig->module->setChannelMode(2);
            rig->module->setStockParameterInt(185, mode);
            rig->module->setStockParameterFloat(178, 4.0f);
            std::vector<std::vector<TypeParam>> ch{plucks<TypeParam>(5000, 44100.0),
                                                   sine<TypeParam>(440.0, 44100.0, 0.3, 5000)};
            rig->run(ch, block);
            outputs.push_back(ch[0]);
            outputs.push_back(ch[1]);
        }
        for (std::size_t i = 2; i < outputs.size(); ++i)
            EXPECT_EQ(outputs[i], outputs[i % 2]) << i;
    }
}

TEST(wahPrecision, FloatAndDoubleAgree)
{
    // The pedal stays within its range here: far above 1 (AUTO with a high amount) the float position drifts
    // from the double one by the rounding of its many 0.0005 steps, and the two select entries far apart.
    // AUTO follows its envelope biquad (10 Hz low pass); in single precision that section's DC gain is a
    // fraction of a percent off, so the float pedal sits some entries away: -40 dB is what it reaches.
    const struct {
        int mode;
        float amount;
        double boundDb;
    } rows[] = {{WAH_MODE_MIDI, 6.0f, -80.0}, {WAH_MODE_BPM, 3.0f, -60.0}, {WAH_MODE_SMART, 3.0f, -60.0},
                {WAH_MODE_AUTO, 0.5f, -40.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        ModuleRig<wah<float, 0>, float> f;
        ModuleRig<wah<double, 1>, double> d;
        f.module->prepare();
        d.module->prepare();
        for (auto* m : {static_cast<Vo_miscCoreAccess*>(f.module.get()), static_cast<Vo_miscCoreAccess*>(d.module.get())}) {
            m->setStockParameterInt(185, row.mode);
            m->setStockParameterFloat(186, row.amount);
            m->setStockParameterInt(185, row.mode); // MIDI: the pedal jumps to its position
            m->setStockParameterFloat(178, 3.0f);
        }
        const auto xf = plucks<float>(44100, 44100.0);
        const auto xd = plucks<double>(44100, 44100.0);
        const auto yf = f.runMono(xf);
        const auto yd = d.runMono(xd);
        EXPECT_LT(differenceDb(yf, yd), row.boundDb);
    }
}

TYPED_TEST(wahTest, NeitherProcessingNorATableRebuildAllocates)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    std::vector<TypeParam> x = plucks<TypeParam>(512, 44100.0);
    rig->runMono(x); // buffers grown
    std::size_t count = 0;
    {
        kwxAllocationCounter counter;
        for (int mode = 0; mode < 4; ++mode) {
            m.setStockParameterInt(185, mode);
            m.setStockParameterFloat(11, 300.0f + mode);
            m.setStockParameterInt(14, mode % 3);
            m.setStockParameterFloat(242, 4.0f);
            std::memcpy(rig->buffers[0].data(), x.data(), sizeof(TypeParam) * x.size());
            m.OnProcess(rig->buffers, 512, 1);
        }
        count = counter.count();
    }
    EXPECT_EQ(count, 0u);
}

