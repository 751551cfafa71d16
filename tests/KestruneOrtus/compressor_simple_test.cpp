// The compressor pedal: block and defaults, its controls, the settled curve against the closed form, the make-up
// gain at the reference level, the step response, the meter, channels, and the safe forms, in both precisions
// on the fake engine at 44100 Hz.
#include "compressor_simple.h"

#include "kwxAllocationCounter.h"
#include "kwxAllocationsWhilePlaying.h"
#include "kwxFakeEngine.h"
#include "kwxModuleTestRig.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using kwxtest::Engines;

constexpr double kFs = 44100.0;
// Tests turn a decibel setting into a factor as exp(dB / 8.656), so 6 dB is 2.0000 and -48 dB is
// 0.0039058. The value goes through float first to keep that type's rounding. Measured ratios use
// 20 * log10 instead, whose factor is about 8.686, so the two scales must not be mixed.
constexpr double kDbFactor = static_cast<double>(8.656f);

// The curve in closed form: x up to t, above it t + ln(1 + k (x - t)) / k.
double curve(double x, double thresholdDB, double k)
{
    const double t = std::exp(thresholdDB / kDbFactor);
    if (x <= t)
        return x;
    // Level and slope both meet the straight part at t, since the slope here is 1 / (1 + k (x -
    // t)). k must not be 0. With t = 0.0039058 and k = 500, x = 0.125 gives 0.0039058 + ln(61.547)
    // / 500 = 0.012145.
    return t + std::log1p(k * (x - t)) / k;
}

// Neither helper resets the module, so a second call on the same module starts from the envelope
// the first one left. The step tests rely on this to settle at one level and then jump to another.
template <class E>
class CompressorSimpleTest : public kwxtest::ModuleFixture<compressor_simple, E> {
public:
    using Base = kwxtest::ModuleFixture<compressor_simple, E>;
    using typename Base::Module;
    using typename Base::T;
    static constexpr int N = E::N;

    // Runs channel 0 (and channel 1 when given) through the module in blocks of blockSize.
    std::vector<double> run(Module& m, const std::vector<double>& left, const std::vector<double>* right = nullptr,
                            int blockSize = 256)
    {
        return Base::runBlocks(m, left, right, right ? 2 : 1, blockSize);
    }
    // The gain a constant level settles on (a DC input; the envelope settles to the level itself).
    double settledGain(Module& m, double level, int samples = 100000)
    {
        // The last sample counts as settled: at the default 100 ms the envelope's time constant is
        // about 702 samples, so 100000 samples are over 140 of them. The level must not be 0, as
        // the result is divided by it.
        const std::vector<double> out = run(m, std::vector<double>(samples, level));
        return out.back() / level;
    }
};
TYPED_TEST_SUITE(CompressorSimpleTest, Engines);

TYPED_TEST(CompressorSimpleTest, NewModuleReportsItsDefaults)
{
    // With false the module is left unprepared; tests that pass it call prepare themselves or look
    // only at stored values.
    auto m = this->make(false);
    EXPECT_STREQ(m->getModuleName(), "compressor_simple");
    EXPECT_EQ(m->getCategory(), 5);
    EXPECT_EQ(m->getPresetPayloadSize(), 80);
    EXPECT_EQ(m->getChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
    EXPECT_EQ(this->getFloat(*m, 111), -48.0f);
    EXPECT_EQ(this->getFloat(*m, 110), 5.0f);
    EXPECT_EQ(this->getFloat(*m, 262), 100.0f);
    EXPECT_EQ(this->getFloat(*m, 113), 0.0f);
    EXPECT_EQ(this->getFloat(*m, 120), 0.0f); // no table yet
    unsigned char* p = m->OnGetPreset();
    float amount = 0;
    // The amount sits at byte 4 and is stored as 100 times what control 110 shows, so 5.0 is 500
    // here.
    std::memcpy(&amount, p + 4, 4);
    EXPECT_EQ(amount, 500.0f);
    // Bytes 12 to 43 and 48 to 79 are reserved and start as zeros; the output level lies between
    // them at byte 44.
    for (int i = 12; i < 44; ++i)
        ASSERT_EQ(p[i], 0) << i;
    for (int i = 48; i < 80; ++i)
        ASSERT_EQ(p[i], 0) << i;
    delete[] p;
}

TYPED_TEST(CompressorSimpleTest, ControlsAnswerAndStore)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    float f = 0;
    for (int id : {110, 111, 113, 262})
        EXPECT_EQ(m->getStockParameterFloat(id, f), 1) << id;
    // The meter, id 120, is read-only and no stock control: both stock calls answer 0 for it where
    // the four controls answer 1.
    EXPECT_EQ(m->getStockParameterFloat(120, f), 0);
    EXPECT_EQ(m->setStockParameterFloat(120, 3.0f), 0);
    for (int id : {0, 112, 114 + 1, 261, 511}) {
        int i = 0;
        bool b = false;
        f = -5.0f;
        EXPECT_EQ(m->OnGetStockParameter(id, f, i, b), 0) << id;
        EXPECT_EQ(m->OnSetStockParameter(id, 1.0f, 1, true), 0) << id;
    }
    // The amount is the control value times 100 with a floor of 1: 0.005 would give 0.5 and is
    // raised to 1, which reads back as 0.01. The floor keeps the curve's division by k defined.
    for (float v : {0.0f, 0.005f, 0.01f, -3.0f}) {
        m->setStockParameterFloat(110, v);
        EXPECT_EQ(m->parameters().compressor.fAmount, 1.0f) << v;
        EXPECT_EQ(this->getFloat(*m, 110), 0.01f) << v;
    }
    m->setStockParameterFloat(110, 7.0f);
    EXPECT_EQ(m->parameters().compressor.fAmount, 700.0f);
    EXPECT_EQ(this->getFloat(*m, 110), 7.0f);
    // A control reaches both compressors, even while the module is in mono mode.
    EXPECT_EQ(m->compressor(1).getAmount(), T(700));
    m->setStockParameterFloat(111, 6.0f); // outside the stock range: stored as sent
    EXPECT_EQ(this->getFloat(*m, 111), 6.0f);
    struct Row {
        float attackMs;
        double cornerHz;
    };
    // The corner is 1000 / ms, so 250 ms gives 4 Hz. Zero and negative times give 100 Hz, and 0.01
    // ms would give 100000 Hz but is held at 0.49 of the sample rate, 21609 Hz. Only the filter
    // sees these limits; the parameter keeps the time as sent.
    for (const Row& r : {Row{0.0f, 100}, Row{-1.0f, 100}, Row{250.0f, 4}, Row{0.01f, 0.49 * kFs}}) {
        m->setStockParameterFloat(262, r.attackMs);
        EXPECT_EQ(m->parameters().compressor.fAttackMs, r.attackMs);
        EXPECT_NEAR(double(m->compressor(0).attackFilter().m_frequency), r.cornerHz, 1e-3 * r.cornerHz) << r.attackMs;
        EXPECT_NEAR(double(m->compressor(1).attackFilter().m_frequency), r.cornerHz, 1e-3 * r.cornerHz);
    }
}

// With the defaults (t = 0.0039058, k = 500) the output level of a settled constant input, against the level
// 0.125 leaves, follows the closed-form curve.
TYPED_TEST(CompressorSimpleTest, SettledLevelsFollowTheCurve)
{
    auto m = this->make();
    EXPECT_NEAR(double(m->compressor(0).getThreshold()), 0.0039058, 1e-7);
    struct Row {
        double level, expectedDb;
    };
    // For 0.5 the curve gives 0.014941 against 0.012145 at the reference, which is 1.80 dB. From
    // 0.0625 to 1.0 the input rises 24 dB and the output only 3.65 dB.
    const Row rows[] = {{0.0625, -1.08}, {0.25, 0.95}, {0.5, 1.80}, {1.0, 2.57}};
    const double reference = curve(0.125, -48, 500);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        const double closed = 20 * std::log10(curve(r.level, -48, 500) / reference);
        // The hand-entered decibels check the test's own formula first; the module is then held
        // against that formula.
        EXPECT_NEAR(closed, r.expectedDb, 0.01);
        auto fresh = this->make();
        const double out = r.level * this->settledGain(*fresh, r.level);
        // Dividing by the output at 0.125 from the same module cancels the make-up gain, leaving
        // the curve alone.
        const double at125 = 0.125 * this->settledGain(*fresh, 0.125);
        EXPECT_NEAR(20 * std::log10(out / at125), closed, 0.05);
    }
}

TYPED_TEST(CompressorSimpleTest, TheReferenceLevelLeavesAtTheOutputLevel)
{
    struct Curve {
        float thresholdDB, compression;
    };
    // With -48 and 5 the curve alone turns 0.125 down to a gain of 0.0972, so the make-up at 0 dB
    // has to be about 10.3. With -12 the threshold is 0.25, above the reference, so the curve
    // leaves 0.125 as it is and only the output level remains.
    for (const Curve& c : {Curve{-48, 5}, Curve{-24, 3}, Curve{-12, 1}}) {
        for (float out : {-6.0f, 0.0f, 6.0f}) {
            SCOPED_TRACE(testing::Message() << c.thresholdDB << " / " << c.compression << " / " << out);
            auto m = this->make();
            m->setStockParameterFloat(111, c.thresholdDB);
            m->setStockParameterFloat(110, c.compression);
            m->setStockParameterFloat(113, out);
            const double expected = std::exp(out / kDbFactor);
            EXPECT_NEAR(this->settledGain(*m, 0.125), expected, 1e-4 * expected);
        }
    }
}

// A step 0.125 -> 0.5 with a 100 ms attack: the envelope follows the first-order section in closed form, and the
// gain settles (to 0.1 dB) when that envelope, through the curve, says it does.
TYPED_TEST(CompressorSimpleTest, StepResponseFollowsTheEnvelope)
{
    auto m = this->make();
    this->settledGain(*m, 0.125, 200000);
    // The pole for 100 ms, a corner of 10 Hz: p is about 0.998576 at this rate.
    const double p = std::exp(-6.283 * 10.0 / kFs);
    const int n = 40000;
    const std::vector<double> out = this->run(*m, std::vector<double>(n, 0.5));
    const double gainEnd = out.back() / 0.5;
    const double makeup = double(m->getMakeupGain());
    // The gain comes from the envelope and not from the sample: curve(e) / e times the make-up,
    // then applied to the input.
    auto gainOfEnvelope = [&](double e) { return makeup * curve(e, -48, 500) / e; };
    int expectedSettle = -1, measuredSettle = -1;
    for (int i = 0; i < n; ++i) {
        // i = 0 is the first sample at 0.5. It already covers (1 - p) / 1.12 of the step, bringing
        // the envelope from 0.125 to about 0.12548; after that the remaining distance shrinks by p
        // per sample.
        const double envelope = 0.5 - 0.375 * ((p + 0.12) / 1.12) * std::pow(p, i);
        // The gain falls steadily as the envelope rises, so the first index within 0.1 dB is also
        // where it stays within. That is near sample 2800, about 64 ms.
        if (expectedSettle < 0 && std::fabs(20 * std::log10(gainOfEnvelope(envelope) / gainEnd)) < 0.1)
            expectedSettle = i;
        if (measuredSettle < 0 && std::fabs(20 * std::log10(out[i] / 0.5 / gainEnd)) < 0.1)
            measuredSettle = i;
    }
    // An index still at -1 means the gain was never found to settle, and 0 would mean there was no
    // step to follow.
    ASSERT_GT(expectedSettle, 0);
    EXPECT_NEAR(measuredSettle, expectedSettle, 0.05 * expectedSettle);
}

// The envelope in closed form, sample by sample after the step, on a module fed one sample at a time.
TYPED_TEST(CompressorSimpleTest, EnvelopeOfTheStepMatchesTheClosedForm)
{
    auto m = this->make();
    this->settledGain(*m, 0.125, 200000);
    const double p = std::exp(-6.283 * 10.0 / kFs);
    for (int i = 0; i < 20000; ++i) {
        // Blocks of one sample let the envelope be read after each input, which a longer block
        // would hide.
        this->run(*m, std::vector<double>(1, 0.5));
        const double expected = 0.5 - 0.375 * ((p + 0.12) / 1.12) * std::pow(p, i);
        ASSERT_NEAR(double(m->compressor(0).getEnvelope()), expected, 2e-4) << i;
    }
}

TYPED_TEST(CompressorSimpleTest, MeterShowsChannelZerosGainReduction)
{
    auto m = this->make();
    EXPECT_EQ(this->getFloat(*m, 120), 0.0f);
    this->settledGain(*m, 0.5, 100000);
    // The meter shows the curve's gain without the make-up: 0.014941 / 0.5 = 0.02988, or -30.39 dB
    // with the 8.656 factor.
    EXPECT_NEAR(this->getFloat(*m, 120), kDbFactor * std::log(curve(0.5, -48, 500) / 0.5), 0.01);
    EXPECT_NEAR(this->getFloat(*m, 120), -30.39, 0.01);
    // A new prepare clears the reading, so an old reduction does not stay on show.
    m->unprepare();
    m->prepare();
    EXPECT_EQ(this->getFloat(*m, 120), 0.0f);
    // A loud right channel moves neither the meter nor the left gain.
    auto stereo = this->make();
    stereo->setChannelMode(KWX_CHANNEL_MODE_STEREO);
    const std::vector<double> left(50000, 0.125), right(50000, 1.0);
    auto mono = this->make();
    const std::vector<double> alone = this->run(*mono, left);
    const std::vector<double> withRight = this->run(*stereo, left, &right);
    // Exact equality is meant: the channels have separate detectors, so the right one must not
    // change a single bit of the left.
    EXPECT_EQ(alone, withRight);
    EXPECT_NEAR(this->getFloat(*stereo, 120), this->getFloat(*mono, 120), 1e-6);
    // Proves the right channel was really processed; otherwise the equality above would say
    // nothing.
    EXPECT_GT(stereo->compressor(1).getEnvelope(), typename TestFixture::T(0.9));
}

TYPED_TEST(CompressorSimpleTest, MonoLeavesTheSecondCompressorUntouched)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    this->run(*m, std::vector<double>(5000, 0.7));
    // The filter's history is checked as well as the envelope, since leftovers there would colour
    // the first samples after a switch to stereo.
    EXPECT_EQ(m->compressor(1).getEnvelope(), T(0));
    EXPECT_EQ(m->compressor(1).attackFilter().m_y1[0], T(0));
    EXPECT_EQ(m->compressor(1).attackFilter().m_x1[0], T(0));
}

TYPED_TEST(CompressorSimpleTest, LoudInputIsDetectedAsTwenty)
{
    auto m = this->make();
    this->run(*m, std::vector<double>(100000, 50.0));
    // The detector's input is limited to 20, so a constant 50 settles there.
    EXPECT_NEAR(double(m->compressor(0).getEnvelope()), 20.0, 2e-3);
}

TYPED_TEST(CompressorSimpleTest, SilenceLevelAndExtremeCurvesStayFinite)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    // The lowest finite float stands for silence: the make-up becomes exactly 0, and so does each
    // output sample.
    m->setStockParameterFloat(113, -3.4028235e38f);
    EXPECT_EQ(m->getMakeupGain(), T(0));
    for (double y : this->run(*m, std::vector<double>(2000, 0.3)))
        ASSERT_EQ(y, 0.0);
    // A preset with the zero-level threshold and an amount of 0: the curve's gain at 0.125 would be 0.
    auto z = this->make(false);
    // The fields are written directly because control 110 would raise an amount of 0 to its floor.
    // prepare has to cope with whatever is stored.
    z->parameters().compressor.fThresholdDB = -3.4028235e38f;
    z->parameters().compressor.fAmount = 0.0f;
    z->prepare();
    EXPECT_TRUE(std::isfinite(double(z->getMakeupGain())));
    for (double y : this->run(*z, std::vector<double>(5000, 0.3)))
        ASSERT_TRUE(std::isfinite(y));
    // A negative stored amount is read as the control's floor.
    auto negative = this->make(false);
    // Taken as it stands, -50 with an input of 10 would need the logarithm of about 1 - 500, which
    // is not a number.
    negative->parameters().compressor.fAmount = -50.0f;
    negative->prepare();
    EXPECT_EQ(negative->compressor(0).getAmount(), T(1));
    for (double y : this->run(*negative, std::vector<double>(5000, 10.0)))
        ASSERT_TRUE(std::isfinite(y));
}

TYPED_TEST(CompressorSimpleTest, OutputLevelBeforeThePrepareWaitsForIt)
{
    auto m = this->make(false);
    // Before prepare the control is only stored; prepare then works it into the make-up gain, here
    // a factor of 2.
    m->setStockParameterFloat(113, 6.0f);
    EXPECT_EQ(m->parameters().outputDB, 6.0f);
    m->prepare();
    EXPECT_NEAR(this->settledGain(*m, 0.125), std::exp(6.0 / kDbFactor), 1e-4);
}

TYPED_TEST(CompressorSimpleTest, SilenceAfterABurstIsExactlyZero)
{
    auto m = this->make();
    std::vector<double> in(20000);
    for (int i = 0; i < 20000; ++i)
        in[i] = std::sin(0.05 * i);
    in.resize(300000, 0.0);
    const std::vector<double> out = this->run(*m, in);
    // The gain multiplies the input with no delay or tail, so the first zero in is already a zero
    // out.
    for (std::size_t i = 20000; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0) << i;
    // Shrinking by p per sample, a float envelope would enter the subnormal range after some 61000
    // zeros, where arithmetic can become very slow; the 280000 zeros here go far past that point.
    EXPECT_NE(std::fpclassify(m->compressor(0).getEnvelope()), FP_SUBNORMAL);
}

TYPED_TEST(CompressorSimpleTest, AnyBlockSplitGivesTheSameOutput)
{
    std::vector<double> in(6000);
    for (int i = 0; i < 6000; ++i)
        in[i] = (i / 1500 % 2 ? 0.8 : 0.05) * std::sin(0.07 * i);
    auto whole = this->make();
    const std::vector<double> reference = this->run(*whole, in, nullptr, 6000);
    // 7 does not divide 6000, so that run ends on a block of one sample. The output must match bit
    // for bit, which means no state may depend on block borders.
    for (int blockSize : {1, 7, 256}) {
        auto m = this->make();
        EXPECT_EQ(this->run(*m, in, nullptr, blockSize), reference) << blockSize;
    }
}

// Compression and threshold may arrive from mapped MIDI on the audio thread: once prepared they rebuild the
// tables in place.
TYPED_TEST(CompressorSimpleTest, NoAllocationWhileProcessingAndTurningTheControls)
{
    auto m = this->make();
    // The remainders sweep each control over its own cycle, so combinations keep changing; each
    // tenth value sends a compression of 0 and so takes the path through the floor.
    const auto turn = [&](int b) {
        m->setStockParameterFloat(110, float(b % 10));
        m->setStockParameterFloat(111, -float(b % 48));
        m->setStockParameterFloat(113, float(b % 16));
        m->setStockParameterFloat(262, float(1 + b % 500));
        return 2;
    };
    EXPECT_EQ(kwxAllocationsWhilePlaying<typename TestFixture::T>(*m, 200, 0.5, 0.02, turn), 0u);
}

TYPED_TEST(CompressorSimpleTest, PresetsRoundTripAndTheDefaultsKeepTheReservedBytes)
{
    auto m = this->make(false);
    std::vector<unsigned char> block(80);
    // The 80 bytes all differ, so a byte moved, swapped or cleared shows up. Threshold and output
    // are then overwritten with real numbers, while the amount keeps its pattern and must still
    // come back as stored.
    for (int i = 0; i < 80; ++i)
        block[i] = static_cast<unsigned char>(7 * i + 1);
    const float threshold = -20.0f, output = 3.0f;
    std::memcpy(block.data(), &threshold, 4);
    std::memcpy(block.data() + 44, &output, 4);
    m->OnSetPreset(block.data(), 80);
    unsigned char* p = m->OnGetPreset();
    EXPECT_EQ(std::memcmp(p, block.data(), 80), 0);
    delete[] p;
    m->resetPreset();
    p = m->OnGetPreset();
    // A reset puts the defaults into the used fields but leaves the reserved bytes as the last
    // preset set them.
    for (int i = 12; i < 44; ++i)
        ASSERT_EQ(p[i], block[i]) << i;
    for (int i = 48; i < 80; ++i)
        ASSERT_EQ(p[i], block[i]) << i;
    float f = 0;
    std::memcpy(&f, p + 44, 4);
    EXPECT_EQ(f, 0.0f);
    delete[] p;
    // Other sizes leave the defaults; a record crosses precisions byte for byte.
    std::vector<unsigned char> longer(8 + 81, 0x40);
    m->setPreset(longer.data(), int(longer.size()), KWX_MODULE_PRESET_TYPE_10);
    EXPECT_EQ(m->parameters().compressor.fThresholdDB, -48.0f);
    m->setStockParameterFloat(111, -30.0f);
    unsigned char* record = m->getPreset(KWX_MODULE_PRESET_TYPE_10);
    compressor_simple<double, 1> twin(&this->m_engine);
    twin.setPreset(record, 88, KWX_MODULE_PRESET_TYPE_10);
    EXPECT_EQ(twin.parameters().compressor.fThresholdDB, -30.0f);
    delete[] record;
}

TEST(CompressorSimplePrecision, FloatAndDoubleAgree)
{
    kwxFakeEngine engine;
    compressor_simple<float, 0> single(&engine);
    compressor_simple<double, 1> twin(&engine);
    single.prepare();
    twin.prepare();
    kwxcAlignedBuffer<float> fb[2];
    kwxcAlignedBuffer<double> db[2];
    // Only channel 0 gets memory, as OnProcess is called for one channel.
    fb[0].grow(256);
    db[0].grow(256);
    double diff = 0, sum = 0;
    for (int b = 0; b < 200; ++b) {
        for (int i = 0; i < 256; ++i) {
            const int n = b * 256 + i;
            // Rounding to float before both buffers are filled gives the two modules identical
            // input, so any difference comes from their own arithmetic. The level switches every
            // 8000 samples to keep the envelopes moving.
            const float x = float((n / 8000 % 2 ? 0.6 : 0.02) * std::sin(2 * std::numbers::pi * 220.0 * n / kFs));
            fb[0][i] = x;
            db[0][i] = x;
        }
        single.OnProcess(fb, 256, 1);
        twin.OnProcess(db, 256, 1);
        for (int i = 0; i < 256; ++i) {
            diff += (double(fb[0][i]) - db[0][i]) * (double(fb[0][i]) - db[0][i]);
            sum += db[0][i] * db[0][i];
        }
    }
    // diff and sum are energies, hence the factor 10: -80 dB allows an error of one ten-thousandth
    // of the signal's amplitude.
    EXPECT_LT(10 * std::log10(diff / sum), -80.0);
}

} // namespace
