// The overdrive pedal: block and defaults, the paired stock ids, the tone taper, the small-signal response
// against its first-order sections in closed form, drive and diode harmonics, mix, guard words, in both
// precisions on the fake engine at 44100 Hz.
#include "ped_screamer.h"

#include "../primitives/kwxModeling/kwxTestSignals.h"
#include "kwxAllocationCounter.h"
#include "kwxAllocationsWhilePlaying.h"
#include "kwxFakeEngine.h"
#include "kwxModuleTestRig.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

namespace {

using kwxtest::Engines;

// The test tones, the closed forms and the expected filter poles use this rate. The poles checked
// below are close to exp(-2 pi f / 44100), about 0.90244 for 720.484 Hz, so another engine rate
// would move them.
constexpr double kFs = 44100.0;

// Runs the tests below once for each engine type in Engines. E fixes the sample type T and the
// engine index N. Signals go in and out as double, so tests that compare exactly must first round
// to T themselves.
template <class E>
class PedScreamerTest : public kwxtest::ModuleFixture<ped_screamer, E> {
public:
    using Base = kwxtest::ModuleFixture<ped_screamer, E>;
    using typename Base::Module;
    using typename Base::T;
    static constexpr int N = E::N;

    std::vector<double> run(Module& m, const std::vector<double>& in, int blockSize = 256)
    {
        return Base::runBlocks(m, in, nullptr, 1, blockSize);
    }
    static std::vector<double> sine(double f, double amplitude, int n)
    {
        return kwxtest::sine<double>(f, kFs, amplitude, n);
    }
    // Gain in dB at f of a small sine (on the linear part of both diode tables), measured over whole periods
    // after half a second.
    double gainDb(Module& m, double f, double amplitude = 5e-4)
    {
        // The filters need time to forget the start of the sine, so the first 22050 samples are
        // run but not measured.
        const int settle = int(kFs / 2);
        // Rounds the half second up to whole periods, so that the mirror frequency cancels in the
        // sum. At 100 Hz this is 50 periods in 22050 samples; an odd 523 Hz would take 262 periods
        // in 22092 samples.
        const int count = int(std::lround(std::ceil(0.5 * f) / f * kFs));
        const std::vector<double> out = run(m, sine(f, amplitude, settle + count));
        std::complex<double> sum = 0;
        // Correlates the output with a rotating phasor at f. A sine of amplitude A adds up to a
        // magnitude of A * count / 2, hence the factor 2 / count below. The phase depends on where
        // the sum starts, but only the magnitude is used.
        for (int i = settle; i < settle + count; ++i)
            sum += out[i] * std::polar(1.0, -2 * std::numbers::pi * f * i / kFs);
        return 20 * std::log10(2 * std::abs(sum) / count / amplitude);
    }
};
TYPED_TEST_SUITE(PedScreamerTest, Engines);

double componentAt(const std::vector<double>& y, double f, std::size_t start, std::size_t count)
{
    return kwxtest::magnitudeAt(y, f, kFs, start, count);
}

TYPED_TEST(PedScreamerTest, NewModuleReportsItsDefaultsAndAnswersItsIdsOnly)
{
    // Without a prepare the module still holds the settings it was constructed with.
    auto m = this->make(false);
    EXPECT_STREQ(m->getModuleName(), "ped_screamer");
    EXPECT_EQ(m->getCategory(), 5);
    EXPECT_EQ(m->getPresetPayloadSize(), 92);
    EXPECT_EQ(m->getChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
    struct Row {
        int id;
        float value;
    };
    // 12 and 16 give in decibels what 237 and 238 give as knob positions, so the middle position 5
    // there goes with 0 here.
    for (const Row& r : {Row{234, 2.0f}, Row{51, 2.0f}, Row{240, 5.0f}, Row{236, 0.0f}, Row{241, 100.0f},
                         Row{141, 100.0f}, Row{12, 0.0f}, Row{16, 0.0f}, Row{237, 5.0f}, Row{238, 5.0f}})
        EXPECT_EQ(this->getFloat(*m, r.id), r.value) << r.id;
    bool germanium = true;
    EXPECT_EQ(m->getStockParameterBool(60, germanium), 1);
    EXPECT_FALSE(germanium);

    std::set<int> answered;
    // Scans the ids from 0 to 511 and compares the whole set, so an id answered by accident fails
    // just as a lost one does. An id added to the module below 512 has to be added to the expected
    // set too.
    for (int id = 0; id < 512; ++id) {
        float f = 0;
        int i = 0;
        bool b = false;
        if (m->OnGetStockParameter(id, f, i, b))
            answered.insert(id);
    }
    const std::set<int> expected = {12, 16, 51, 52, 60, 109, 141, 234, 236, 237, 238, 240, 241};
    EXPECT_EQ(answered, expected);
    // Ids the module does not own must be refused with 0, whichever of the three value types the
    // caller fills in.
    for (int id : {235, 239, 24}) {
        EXPECT_EQ(m->OnSetStockParameter(id, 3.0f, 3, true), 0);
    }
    // The caller owns the returned array and frees it with delete[]. The settings take the first
    // 28 bytes, with the mix at offset 16, and the 64 reserved bytes from 28 to 91 start as zero.
    unsigned char* p = m->OnGetPreset();
    for (int i = 28; i < 92; ++i)
        ASSERT_EQ(p[i], 0) << i;
    float f = 0;
    std::memcpy(&f, p + 16, 4);
    EXPECT_EQ(f, 100.0f);
    delete[] p;
}

TYPED_TEST(PedScreamerTest, PrepareDerivesGainsAndDesignsTheFixedFilters)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    // Drive 2 gives 30 here and drive 10 gives 110 below; both points lie on 10 + 10 * drive.
    EXPECT_EQ(m->getDriveGain(), T(30));
    EXPECT_NEAR(double(m->getOutputGain()), std::exp(-16.5 / 8.656), 1e-6);
    EXPECT_NEAR(double(m->getOutputGain()), 0.148645, 1e-6);
    // The default mix of 100 is fully wet, so the dry share is exactly 0 and not merely small.
    EXPECT_EQ(m->getWetGain(), T(1));
    EXPECT_EQ(m->getDryGain(), T(0));
    EXPECT_NEAR(double(m->feedbackHighPass().m_foPole), 0.902444, 1e-6);
    EXPECT_NEAR(double(m->clipLowPass().m_foPole), 0.902065, 1e-6);
    EXPECT_NEAR(double(m->toneFilter().m_frequency), 36.0, 1e-4);
    EXPECT_EQ(m->toneFilter().m_type, GENFILTER_HIGHSHELF);
    // On a prepared module a setter derives the gains again at once; no second prepare is made
    // before they are read.
    m->setStockParameterFloat(234, 10.0f);
    EXPECT_EQ(m->getDriveGain(), T(110));
    // This is exp(-18.5 / 8.656). From drive 2 to drive 10 the decibels in the exponent fall from
    // -16.5 to -18.5, so part of the added drive is taken back at the output.
    EXPECT_NEAR(double(m->getOutputGain()), 0.117979, 1e-6);
    // The lowest float as volume must end in a gain of exactly 0, not in a NaN or a tiny
    // remainder.
    m->setStockParameterFloat(236, -3.4028235e38f);
    EXPECT_EQ(m->getOutputGain(), T(0));
}

TYPED_TEST(PedScreamerTest, ToneTaperAndBreakpoints)
{
    auto m = this->make();
    struct Row {
        float knob;
        double frequencyHz, bandGainDB;
    };
    // The frequency depends on the distance from the middle and the sign of the gain on the side:
    // knobs 0 and 10 share 3200 Hz with -14 and +14 dB. Knob 20 lies past the end and must give
    // the same as 10. One module takes the rows in turn, so nothing may linger from the row
    // before.
    const Row rows[] = {{0.0f, 3200, -14}, {5.0f, 36, 0}, {10.0f, 3200, 14}, {7.5f, 699.42, 4.996}, {20.0f, 3200, 14}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.knob);
        m->setStockParameterFloat(240, r.knob);
        EXPECT_NEAR(double(m->toneFilter().m_frequency), r.frequencyHz, 0.01);
        EXPECT_NEAR(double(m->toneFilter().m_bandGainDB), r.bandGainDB, 0.001);
    }
    // The taper is steep around the middle: from knob 4 to knob 6 the position goes from about
    // 0.12 to 0.88. The two values add up to 1, so both sides of 5 mirror each other.
    EXPECT_NEAR(pedScreamerTonePosition(7.5f), 0.949908, 1e-6);
    EXPECT_NEAR(pedScreamerTonePosition(4.0f), 0.12, 0.01);
    EXPECT_NEAR(pedScreamerTonePosition(6.0f), 0.88, 0.01);
    // The id without a table entry does the same.
    m->setStockParameterFloat(52, 0.0f);
    EXPECT_NEAR(double(m->toneFilter().m_bandGainDB), -14.0, 1e-6);
    // Both ids work on one stored value: what was set through 52 is read back through 240, which
    // stood at 20 before.
    EXPECT_EQ(this->getFloat(*m, 240), 0.0f);
}

TYPED_TEST(PedScreamerTest, BassAndMidKnobsStoreDecibels)
{
    auto m = this->make();
    // The stored decibels are (knob - 5) * 1.6, so 0 gives -8, 10 gives 8 and 2.5 gives -4.
    m->setStockParameterFloat(237, 0.0f);
    EXPECT_EQ(m->parameters().bassDB, -8.0f);
    m->setStockParameterFloat(237, 10.0f);
    EXPECT_EQ(m->parameters().bassDB, 8.0f);
    EXPECT_NEAR(double(m->bassShelf().m_bandGainDB), 8.0, 1e-6);
    // Set in decibels, the value may leave the knob's range: 12 / 1.6 + 5 = 12.5 is reported as it
    // is and not cut to 10.
    m->setStockParameterFloat(12, 12.0f);
    EXPECT_EQ(this->getFloat(*m, 237), 12.5f);
    EXPECT_EQ(this->getFloat(*m, 12), 12.0f);
    m->setStockParameterFloat(238, 2.5f);
    EXPECT_EQ(m->parameters().midDB, -4.0f);
    EXPECT_NEAR(double(m->midPeak().m_bandGainDB), -4.0, 1e-6);
    EXPECT_EQ(this->getFloat(*m, 16), -4.0f);
    // Values are stored as sent and sanitised where used.
    m->setStockParameterFloat(241, std::numeric_limits<float>::quiet_NaN());
    // The block keeps the NaN while the getter and the gains use 0.5 in its place, which makes the
    // wet gain 0.5 / 100 = 0.005.
    EXPECT_TRUE(std::isnan(m->parameters().mix));
    EXPECT_EQ(this->getFloat(*m, 241), 0.5f);
    EXPECT_NEAR(double(m->getWetGain()), 0.005, 1e-9);
}

// The linear stage is s = x + 30 HP(x); then the fixed low pass; tone, bass and mid at their centres are unity.
TYPED_TEST(PedScreamerTest, SmallSignalResponseFollowsTheFirstOrderSections)
{
    struct Row {
        double f, expectedDb;
    };
    const Row rows[] = {{100, -3.811}, {720, 7.279}, {2000, 3.377}, {10000, -9.608}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.f);
        auto m = this->make();
        const std::complex<double> lp = kwxtest::onePoleLowPass(r.f, kFs, 723.431f, 1.0);
        const std::complex<double> hp = kwxtest::onePoleHighPass(r.f, kFs, 720.484f, 1.0);
        // Near 720 Hz the high pass is about 0.5 + 0.5i, so 1 + 30 HP is about 16 + 15i, or 26.8
        // dB. The low pass takes off 3.0 dB and the output gain 16.6 dB, which leaves about the
        // 7.28 dB of the table.
        const double closed = 20 * std::log10(std::exp(-16.5 / 8.656) * std::abs(lp) * std::abs(1.0 + 30.0 * hp));
        // The table pins the formula first, then the formula pins the module. A failure here means
        // the closed form changed; a failure only in the next check means the module did.
        EXPECT_NEAR(closed, r.expectedDb, 0.005);
        EXPECT_NEAR(this->gainDb(*m, r.f), closed, 0.02);
    }
}

TYPED_TEST(PedScreamerTest, ToneBassAndMidAgainstTheirCentres)
{
    struct Row {
        const char* name;
        int id;
        float value;
        double f, expectedDb;
    };
    // At 10 kHz the tone shelf has nearly reached its 14 dB and at 100 Hz it has almost no effect,
    // with both ends of the knob mirrored. The bass shelf falls away from its 8 dB as the
    // frequency rises, and the mid peak has its full 8 dB at 450 Hz.
    const Row rows[] = {{"tone 0", 240, 0.0f, 10000, -13.63}, {"tone 0", 240, 0.0f, 100, -0.10},
                        {"tone 10", 240, 10.0f, 10000, 13.63}, {"tone 10", 240, 10.0f, 100, 0.10},
                        {"bass 10", 237, 10.0f, 30, 7.94},     {"bass 10", 237, 10.0f, 190, 5.65},
                        {"bass 10", 237, 10.0f, 2000, 0.20},   {"mid 10", 238, 10.0f, 450, 8.00},
                        {"mid 10", 238, 10.0f, 100, 1.54}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.name << " at " << r.f);
        // Two fresh modules differ in one knob only. Subtracting their gains removes the response
        // of the drive stage, the low pass and the output gain, and leaves the turned filter
        // alone.
        auto centre = this->make();
        auto turned = this->make();
        turned->setStockParameterFloat(r.id, r.value);
        EXPECT_NEAR(this->gainDb(*turned, r.f) - this->gainDb(*centre, r.f), r.expectedDb, 0.05);
    }
}

// H3 of a 200 Hz sine at 0.1 against its fundamental, and H2 (the limiter is odd). Germanium starts limiting at
// a far lower voltage: more H3 while the drive is low. Deep in the limit both curves are nearly square and the
// germanium one, lower, leaves more of the clean input in the sum: there it limits the level, not the ratio.
TYPED_TEST(PedScreamerTest, DriveRaisesOddHarmonicsAndGermaniumClipsHarder)
{
    const int n = int(kFs);
    struct Result {
        double h1, h2Db, h3Db;
    };
    auto measure = [&](float drive, bool germanium) {
        auto m = this->make();
        m->setStockParameterFloat(234, drive);
        m->setStockParameterBool(60, germanium);
        const std::vector<double> out = this->run(*m, this->sine(200, 0.1, n));
        // Only the second half of the second is measured, after the filters have settled. Its
        // 22050 samples hold 100 periods of 200 Hz, 200 of 400 Hz and 300 of 600 Hz, so the
        // harmonics do not leak into one another.
        const double h1 = componentAt(out, 200, n / 2, n / 2);
        // The 1e-300 keeps the logarithm finite if a harmonic is exactly 0; it then reads about
        // -6000 dB.
        return Result{h1, 20 * std::log10(componentAt(out, 400, n / 2, n / 2) / h1 + 1e-300),
                      20 * std::log10(componentAt(out, 600, n / 2, n / 2) / h1 + 1e-300)};
    };
    // Start values far below any real reading let the first drive setting pass; after that each
    // setting must show more H3 than the one before it, separately for silicon and germanium.
    double previous[2] = {-1e9, -1e9};
    for (float drive : {0.0f, 2.0f, 5.0f, 10.0f}) {
        SCOPED_TRACE(drive);
        const Result si = measure(drive, false);
        const Result ge = measure(drive, true);
        EXPECT_GT(si.h3Db, previous[0]);
        EXPECT_GT(ge.h3Db, previous[1]);
        if (drive <= 2.0f)
            EXPECT_GT(ge.h3Db, si.h3Db + 3.0);
        else
            EXPECT_LT(ge.h1, si.h1);
        EXPECT_LT(si.h2Db, -90.0);
        EXPECT_LT(ge.h2Db, -90.0);
        previous[0] = si.h3Db;
        previous[1] = ge.h3Db;
    }
}

TYPED_TEST(PedScreamerTest, MixZeroGivesTenTimesTheInputAtTheOutputGain)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    m->setStockParameterFloat(241, 0.0f);
    const std::vector<double> in = this->sine(300, 0.3, 3000);
    const std::vector<double> out = this->run(*m, in);
    // The comparison is exact, so the order of operations counts: the input is rounded to T, then
    // multiplied by 10, then by the output gain. Another order could round the last bit
    // differently.
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], double(T(in[i]) * T(10) * m->getOutputGain())) << i;
    // The filters kept running: back at mix 100 the output continues without a fresh start.
    EXPECT_NE(m->clipLowPass().m_y1[0], T(0));
}

TYPED_TEST(PedScreamerTest, GermaniumSwitchRebuildsTheTableAtOnce)
{
    using T = typename TestFixture::T;
    // The first switch happens before any prepare, so the diode table must follow the setter and
    // not wait for one.
    auto m = this->make(false);
    m->setStockParameterBool(60, true);
    EXPECT_EQ(m->parameters().germanium, 2006);
    EXPECT_EQ(m->diode().getKnee(), T(0.07f));
    m->prepare();
    // The counter is created after the prepare, so it measures only the switch back to silicon,
    // which has to refill the table in the memory already there.
    kwxAllocationCounter counter;
    m->setStockParameterBool(60, false);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(m->diode().getKnee(), T(0.48f));
    // A stored value other than 2006 is silicon.
    m->parameters().germanium = 1;
    // Writing the field directly bypasses the setter, so the module is prepared again to act on
    // it.
    m->unprepare();
    m->prepare();
    bool b = true;
    m->getStockParameterBool(60, b);
    EXPECT_FALSE(b);
    EXPECT_EQ(m->diode().getKnee(), T(0.48f));
}

TYPED_TEST(PedScreamerTest, PresetsRoundTripAndResetKeepsTheReservedBytes)
{
    auto m = this->make(false);
    std::vector<unsigned char> block(92);
    unsigned char* p = m->OnGetPreset();
    std::memcpy(block.data(), p, 92);
    delete[] p;
    // The pattern wraps at 256 (86 * 3 = 258 becomes 2) but gives no zero between 28 and 91, and
    // neighbouring bytes differ. A cleared, lost or shifted reserved byte therefore shows up.
    for (int i = 28; i < 92; ++i)
        block[i] = static_cast<unsigned char>(i * 3);
    const float drive = 7.0f;
    std::memcpy(block.data(), &drive, 4);
    m->OnSetPreset(block.data(), 92);
    p = m->OnGetPreset();
    EXPECT_EQ(std::memcmp(p, block.data(), 92), 0);
    delete[] p;
    m->resetPreset();
    EXPECT_EQ(m->parameters().drive, 2.0f);
    for (int i = 28; i < 92; ++i)
        ASSERT_EQ(m->parameters().reserved[i - 28], static_cast<unsigned char>(i * 3));
    // Across precisions, and a longer payload leaves the defaults.
    p = m->getPreset(KWX_MODULE_PRESET_TYPE_10);
    // The preset has 8 bytes in front of the 92-byte block, hence the length 100 and the
    // comparison from p + 8. The receiver is always the double module, also when the sender is the
    // float one.
    ped_screamer<double, 1> twin(&this->m_engine);
    twin.setPreset(p, 100, KWX_MODULE_PRESET_TYPE_10);
    unsigned char* q = twin.OnGetPreset();
    EXPECT_EQ(std::memcmp(p + 8, q, 92), 0);
    delete[] q;
    delete[] p;
    // One byte more than the block has. If it were read as settings, 0x22222222 would be a drive
    // close to 0 and not 2.
    std::vector<unsigned char> longer(8 + 93, 0x22);
    twin.setPreset(longer.data(), int(longer.size()), KWX_MODULE_PRESET_TYPE_10);
    EXPECT_EQ(twin.parameters().drive, 2.0f);
    EXPECT_EQ(twin.parameters().mix, 100.0f);
}

// The guard words sit between the module's parts; a broken one is logged and shown once when the module goes.
TEST(PedScreamerGuards, ACorruptGuardWordIsReportedAtDestruction)
{
    kwxTempDir dir;
    const std::string path = dir.file("Session.htm");
    kwxLogStartSession("Guards", path);
    std::vector<std::string> boxes;
    // The hook answers OK in place of a dialog, so nothing waits for a click, and it keeps the
    // text. It refers to boxes and is therefore taken out again before boxes goes out of scope.
    kwxMessageSetAnswerHook([&](long, const char*, const char* text) {
        boxes.push_back(text);
        return wxID_OK;
    });
    kwxFakeEngine engine;
    {
        // The inner block ends the module's life while the log session and the hook are still
        // active, because the report is made at destruction.
        auto m = std::make_unique<ped_screamer<float, 0>>(&engine);
        m->prepare();
        EXPECT_TRUE(boxes.empty());
        m->guardWord(2) = 0xdeadbeefu;
    }
    kwxMessageSetAnswerHook({});
    kwxZDlog::install(nullptr);
    // The session is stopped before the file is read. The log is HTML, so the arrows are looked
    // for in their escaped form.
    kwxLogStopSession();
    const std::string log = kwxReadFileText(path);
    EXPECT_EQ(kwxCountOccurrences(log, "ped_screamer =&gt; pCheckGuardBytes02 != KWX_GUARD_BYTES =&gt; 0xdeadbeef"), 1);
    EXPECT_EQ(kwxCountOccurrences(log, "pCheckGuardBytes00"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("When ctor, \"ped_screamer\" has corrupt guard bytes"), std::string::npos);
}

TYPED_TEST(PedScreamerTest, SilenceAfterABurstIsExactlyZero)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    m->setStockParameterFloat(234, 10.0f);
    // A full-scale burst at the highest drive fills the filter histories; the 400000 zeros after
    // it, about 9 seconds, give them time to run out.
    std::vector<double> in = this->sine(150, 1.0, 20000);
    in.resize(in.size() + 400000, 0.0);
    const std::vector<double> out = this->run(*m, in);
    // The value is classified as T: a number that is subnormal as a float is a normal one as a
    // double and would go unnoticed. The whole output is checked, because such values would appear
    // during the decay and not only at its end.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NE(std::fpclassify(T(out[i])), FP_SUBNORMAL) << i;
    for (std::size_t i = out.size() - 1000; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0) << i;
}

TYPED_TEST(PedScreamerTest, AnyBlockSplitGivesTheSameOutput)
{
    const std::vector<double> in = this->sine(523, 0.4, 5000);
    auto whole = this->make();
    const std::vector<double> reference = this->run(*whole, in, 5000);
    // Exact equality means no state may depend on block borders. 5000 is not a multiple of 7 or
    // 256, so the last blocks are short ones, of 2 and 136 samples.
    for (int blockSize : {1, 7, 256}) {
        auto m = this->make();
        EXPECT_EQ(this->run(*m, in, blockSize), reference) << blockSize;
    }
}

TYPED_TEST(PedScreamerTest, NoAllocationWhileProcessingAndTurningTheKnobs)
{
    auto m = this->make();
    // The cycles of 11, 7, 5 and 2 share no factor, so for consecutive b the same combination of
    // settings returns only after 770 calls.
    const auto turn = [&](int b) {
        m->setStockParameterFloat(234, float(b % 11));
        m->setStockParameterFloat(240, float(b % 7));
        m->setStockParameterFloat(237, float(b % 5));
        m->setStockParameterBool(60, b % 2 == 0);
        return 2;
    };
    EXPECT_EQ(kwxAllocationsWhilePlaying<typename TestFixture::T>(*m, 200, 0.3, 0.03, turn), 0u);
}

TEST(PedScreamerPrecision, FloatAndDoubleAgree)
{
    kwxFakeEngine engine;
    ped_screamer<float, 0> single(&engine);
    ped_screamer<double, 1> twin(&engine);
    single.prepare();
    twin.prepare();
    for (auto* m : {static_cast<Vo_miscCoreAccess*>(&single), static_cast<Vo_miscCoreAccess*>(&twin)})
        m->setStockParameterFloat(234, 6.0f);
    kwxcAlignedBuffer<float> fb[2];
    kwxcAlignedBuffer<double> db[2];
    // Only the first of the two buffers gets memory, because OnProcess is asked for a single
    // channel.
    fb[0].grow(256);
    db[0].grow(256);
    double diff = 0, sum = 0;
    for (int b = 0; b < 100; ++b) {
        for (int i = 0; i < 256; ++i) {
            // The sample is rounded to float before it goes to both modules. The inputs are then
            // identical and the difference comes from the processing alone.
            const float x = float(0.2 * std::sin(2 * std::numbers::pi * 330.0 * (b * 256 + i) / kFs));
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
    // This is a ratio of energies, hence 10 and not 20: -80 dB is an error energy of 1e-8 of the
    // signal's, or about 1e-4 in amplitude.
    EXPECT_LT(10 * std::log10(diff / sum), -80.0);
}

// A NaN from upstream is taken as 0 and never reaches the filter histories; a prepare clears one that is not
// finite, finite histories carry over.
TYPED_TEST(PedScreamerTest, APrepareClearsHistoriesThatAreNotFinite)
{
    auto m = this->make();
    this->run(*m, std::vector<double>(1, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(std::isfinite(double(m->midPeak().m_y1[0])));
    m->unprepare();
    m->prepare();
    // The only sample so far counted as 0, so a history that is carried over still reads 0.
    EXPECT_EQ(m->midPeak().m_y1[0], typename TestFixture::T(0));
    for (double y : this->run(*m, this->sine(200, 0.2, 1000)))
        ASSERT_TRUE(std::isfinite(y));
}

} // namespace
