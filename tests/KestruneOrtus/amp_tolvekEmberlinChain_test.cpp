// The Emberlin amplifier playing: preparation, the fixed filters, the signal chain with its reverb, feedback loop
// and sagging supply, measured on signals in both precisions at 44100 Hz unless a test says otherwise.
#include "amp_tolvekEmberlin.h"

#include "EmberlinTestSupport.h"
#include "../primitives/kwxModeling/kwxTestSignals.h"
#include "kwxAllocationCounter.h"
#include "kwxEngineTestSupport.h"
#include "kwxFakeEngine.h"
#include "KortusNative_nimbse.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Each test gets its own fake engine and installation folder, builds amplifiers with make() and
// pushes whole signals through them with run() or runStereo(). The amplifiers keep their state
// between run() calls, so consecutive calls continue one stream, and a comparison of two settings
// needs two modules. The body runs once with float and once with double.
template <class T>
class ampEmberlinChain : public ::testing::Test {
public:
    // Float pairs with 0 and double with 1, the same pairs that FloatAndDoubleAgree and the engine
    // test spell out by hand.
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Module = amp_tolvekEmberlin<T, N>;
    using Edit = std::function<void(EmberlinParameters&)>;

    // The reverb file has to be in the folder before a module is prepared, since preparation reads
    // it. A failed ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(kwxWriteEmberlinReverb(m_install.dir().path().string())); }

    // A module with the block edited as a preset load would, then prepared.
    std::unique_ptr<Module> make(const Edit& edit = {})
    {
        // The module starts with the defaults of its constructor. Without an edit nothing is
        // loaded, so a plain make() tests exactly those defaults.
        auto m = std::make_unique<Module>(&m_engine);
        if (edit) {
            // The edit changes a copy of the block. Only its stored bytes go back to the module,
            // so an edit that the stored form cannot carry has no effect on the test.
            EmberlinParameters b = m->parameters();
            edit(b);
            std::vector<std::uint8_t> bytes(EmberlinParameters::STORED_SIZE);
            // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and does
            // not compile in a function that returns one.
            EXPECT_TRUE(writeEmberlinParameters(b, bytes.data(), bytes.size()));
            m->OnSetPreset(bytes.data(), static_cast<int>(bytes.size()));
        }
        // Preparation follows the preset, so that filters, supply and feedback gain are derived
        // from the edited block and not from the defaults.
        m->prepare();
        return m;
    }

    static std::vector<T> run(Module& m, std::vector<T> x, int block = 256)
    {
        // The signal is taken by value and moved on, so the caller's input stays intact and can be
        // fed to a second module.
        return kwxRunModule(m, std::move(x), block);
    }

    static void runStereo(Module& m, std::vector<T>& l, std::vector<T>& r, int block = 256)
    {
        // Unlike run(), this overwrites both vectors with the output. Keep a copy of the input if
        // the test still needs it.
        kwxRunModuleStereo(m, l, r, block);
    }

    static void set(Module& m, int id, float v) { m.setStockParameterFloat(id, v); }
    static void setBool(Module& m, int id, bool v) { m.setStockParameterBool(id, v); }

    // Steady-state gain at f for a sine at dBFS, in dB.
    double gainDB(Module& m, double f, double dBFS = -50.0)
    {
        // Half a second (22050 samples) lets the chain settle, and the last 4410 samples are
        // measured. They last 0.1 s, so a multiple of 10 Hz fits in whole cycles, 8 of them at 80
        // Hz.
        const std::vector<T> y = run(m, kwxSine<T>(f, dBFS, 22050 + 4410));
        // Dividing by the input amplitude, 0.00316 at -50 dBFS, turns the measured amplitude into
        // a gain. The chain distorts, so a gain holds only for the level it was measured at.
        return kwxToDB(kwxSineAmplitude(y, f, 44100.0, 22050) / std::pow(10.0, dBFS / 20.0));
    }

    // Modules keep a pointer to this engine, so it must outlive them; those made in a test body
    // are gone before the fixture is. A test that wants another rate sets it here before calling
    // make().
    kwxFakeEngine m_engine;
    kwxInstallationDirScope m_install;
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ampEmberlinChain, kwxSampleTypes);

// The open-loop product of the feedback loop, from stages the test designs from the module's records.
template <class T, int N>
double loopProduct(const EmberlinParameters& b, float fs)
{
    kwxcTube3<T, N> v3a, v3b, out;
    // The stages get pointers into a local copy, which leaves the caller's block unchanged by
    // their design.
    EmberlinParameters copy = b;
    v3a.setParameters(fs, &copy.tubes[5]);
    v3b.setParameters(fs, &copy.tubes[6]);
    out.setParameters(fs, &copy.tubes[7]);
    // FeedbackGainIsNormalisedByTheLoop multiplies the module's feedback gain by this product, so
    // a change to the gain of record 5, 6 or 7 moves both sides together and the test still holds.
    return 2.0 * 2.118958 * static_cast<double>(v3a.getStageGain()) * static_cast<double>(v3b.getStageGain())
           * static_cast<double>(out.getStageGain());
}

} // namespace

// Preparation splits the supply into a direct share, written to every tube record, and an
// influence kept by the supply itself. In each row the two add up to 1.
TYPED_TEST(ampEmberlinChain, PreparationWritesTheSupplyIntoTheRecords)
{
    struct Row {
        const char* name;
        typename TestFixture::Edit edit;
        float direct;
        float influence;
    };
    // With the influence switch at 0 the block's own influence of 0 is not used and the split
    // becomes 0.75 and 0.25.
    const Row rows[] = {
        {"default", {}, 1.0f, 0.0f},
        {"ideal supply", [](EmberlinParameters& b) { b.powerSupply.templateId = 0; }, 1.0f, 0.0f},
        {"influence switch off", [](EmberlinParameters& b) { b.powerSupply.influenceSet = 0; }, 0.75f, 0.25f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = this->make(r.edit);
        for (const TubeParameters& t : m->parameters().tubes)
            EXPECT_EQ(t.sagSupplyRatio, r.direct);
        // Plain auto makes a copy of the supply, so reading the influence cannot disturb the one
        // in the module.
        auto supply = m->powerSupply();
        EXPECT_EQ(static_cast<float>(supply.getInfluence()), r.influence);
    }
    // An unprepared module still holds 0.85, which shows that the ratios above come from
    // preparation and not from the constructor.
    auto fresh = std::make_unique<typename TestFixture::Module>(&this->m_engine);
    EXPECT_EQ(fresh->parameters().tubes[3].sagSupplyRatio, 0.85f);
    // A capacitor size of 0 does not survive make(): the block ends up with the default of 15.
    auto repaired = this->make([](EmberlinParameters& b) { b.powerSupply.capacitorSize = 0.0f; });
    EXPECT_EQ(repaired->parameters().powerSupply.capacitorSize, 15.0f);
}

// With a normalisation of 1 the gain is 8 times the coefficient divided by the loop product, so
// gain times product must give back 8 times the coefficient, whatever the tubes amplify.
TYPED_TEST(ampEmberlinChain, FeedbackGainIsNormalisedByTheLoop)
{
    using T = TypeParam;
    constexpr int N = TestFixture::N;
    struct Row {
        const char* name;
        float coefficient;
        float normalisation;
        double expectedCoefficient;
    };
    // Expected coefficients differ from the given ones where the module steps in: not-a-number
    // counts as 0.5, and 1e30 is limited to 10, which makes the checked product 80. A negative
    // coefficient keeps its sign.
    const Row rows[] = {{"default", 1.0f, 1.0f, 1.0},
                        {"inverted", -2.0f, 1.0f, -2.0},
                        {"not a number", std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.5},
                        {"runaway limited", 1e30f, 1.0f, 10.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = this->make([&](EmberlinParameters& b) {
            b.feedback.coefficient = r.coefficient;
            b.fFeedbackNormalisation = r.normalisation;
        });
        const double P = loopProduct<T, N>(m->parameters(), 44100.0f);
        // The tolerance is relative, one part in ten thousand of the expected value, and takes the
        // absolute value because the inverted row expects -16.
        EXPECT_NEAR(static_cast<double>(m->power().feedbackGain()) * P, 8.0 * r.expectedCoefficient,
                    1e-4 * std::abs(8.0 * r.expectedCoefficient));
    }
    // At a normalisation of -1 the loop product drops out and the gain is simply 8 * 0.75 = 6.
    auto unnormalised = this->make([](EmberlinParameters& b) {
        b.feedback.coefficient = 0.75f;
        b.fFeedbackNormalisation = -1.0f;
    });
    EXPECT_NEAR(static_cast<double>(unnormalised->power().feedbackGain()), 6.0, 1e-6);
}

TYPED_TEST(ampEmberlinChain, SecondPreparationKeepsTheConvolverAndTheSound)
{
    auto once = this->make();
    auto twice = this->make();
    const Vo_fftconv<TypeParam, TestFixture::N>* conv = twice->reverb();
    // ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(conv, nullptr);
    EXPECT_TRUE(conv->active);
    // The second module goes through unprepare() and prepare() before it has played anything, so
    // both modules should then start from the same state.
    twice->unprepare();
    twice->prepare();
    // An equal address means the convolver object was kept and not replaced by another one.
    EXPECT_EQ(twice->reverb(), conv);
    const auto x = kwxSine<TypeParam>(440.0, -12.0, 20000);
    // Vectors are compared sample by sample without a tolerance. State left over from the first
    // preparation would show, and so would a NaN, which never equals itself.
    EXPECT_EQ(this->run(*once, x), this->run(*twice, x));
}

// Fixed sections of the preamp against the closed forms of their designs; the figures in the names are their
// values at 100 Hz, 1 kHz and 5 kHz for 44.1 kHz, for the reader.
TYPED_TEST(ampEmberlinChain, FixedFilterResponses)
{
    using T = TypeParam;
    using namespace kwxtest;
    constexpr int N = TestFixture::N;
    struct Row {
        const char* name;
        // Reads one filter out of a prepared module by reference.
        std::function<const kwxcGenfilter<T, N>&(const typename TestFixture::Module&)> filter;
        cplx (*closedForm)(double f, double fs);
    };
    // The lambdas spell out a reference as return type. Without it they would return a copy, and
    // the std::function would hand on a reference to a temporary that is already gone. The cast
    // double(4.4f) keeps the rounding that 4.4 has as a float.
    const Row rows[] = {
        {"symmetric high shelf 950 Hz +4.4 dB, -6.15 dB (-6.121, -3.853, -1.916)",
         [](const auto& m) -> const auto& { return m.preamp().leadPostV1BShelf3(); },
         [](double f, double fs) { return highShelfM(f, fs, 950, double(4.4f), systemGain(-6.15)); }},
        {"low pass 2 kHz, -3.25 dB (-3.272, -4.231, -11.888)",
         [](const auto& m) -> const auto& { return m.preamp().leadPreGainLowPass(); },
         [](double f, double fs) { return onePoleLowPass(f, fs, 2000, systemGain(-3.25)); }},
        {"high pass 480 Hz (-13.806, -0.897, -0.036)",
         [](const auto& m) -> const auto& { return m.preamp().leadPreGainHighPass(); },
         [](double f, double fs) { return onePoleHighPass(f, fs, 480, 1.0); }},
        {"symmetric low shelf 180 Hz +1 dB (0.767, 0.032, 0.001)",
         [](const auto& m) -> const auto& { return m.preamp().cleanPostToneShelf3(); },
         [](double f, double fs) { return lowShelfM(f, fs, 180, 1); }},
    };
    for (float rate : {44100.0f, 176400.0f}) {
        // Set before make(), because the filters are designed for the engine's rate during
        // preparation. The closed form gets the same rate, so each rate is checked against its own
        // design.
        this->m_engine.m_fProcessingRate = rate;
        auto m = this->make();
        for (const Row& r : rows)
            for (double f : {100.0, 1000.0, 5000.0}) {
                SCOPED_TRACE(testing::Message() << r.name << " at " << f << " Hz, " << rate);
                // 0.003 dB: steady-state sine measurement in T
                const double measured = kwxFirstOrderCascadeDB<T, N>({r.filter(*m)}, f, rate);
                // 0.003 dB is a deviation of about 0.035 percent in amplitude.
                EXPECT_NEAR(measured, dB(std::abs(r.closedForm(f, rate))), 0.003);
            }
    }
}

TYPED_TEST(ampEmberlinChain, EmptyCallsChangeNothing)
{
    auto touched = this->make();
    auto fresh = this->make();
    std::vector<TypeParam> probe{TypeParam(0.25)};
    kwxcAlignedBuffer<TypeParam> buffer;
    buffer.attach(probe.data(), 1);
    // Zero samples with one channel, then one sample with zero channels: neither may touch the
    // buffer.
    touched->OnProcess(&buffer, 0, 1);
    touched->OnProcess(&buffer, 1, 0);
    EXPECT_EQ(probe[0], TypeParam(0.25));
    // An untouched buffer is not enough. The filters, supply and reverb must not have moved
    // either, so the module has to play exactly like one that never got an empty call.
    const auto x = kwxSine<TypeParam>(1000.0, -20.0, 3000);
    EXPECT_EQ(this->run(*touched, x), this->run(*fresh, x));
}

TYPED_TEST(ampEmberlinChain, ReverbTail)
{
    std::vector<TypeParam> x(44100, TypeParam(0));
    // The fixed seed gives the same 50 ms noise burst on every run.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> noise(-0.25, 0.25);
    for (int i = 0; i < 2205; ++i)
        x[i] = TypeParam(noise(random));

    auto dry = this->make([](EmberlinParameters& b) { b.reverb.mix = 0.0f; });
    // A module that never had an impulse and cannot find its file plays without reverb, sample for
    // sample like the one with the mix at 0.
    auto missing = this->make([](EmberlinParameters& b) { std::strcpy(b.reverb.fileName, "Amps/Missing.ewav"); });
    auto wet = this->make();
    const auto yDry = this->run(*dry, x);
    EXPECT_EQ(yDry, this->run(*missing, x));
    const auto yWet = this->run(*wet, x);
    // 100 to 600 ms after the burst has ended.
    const double ratio = kwxRms(yWet, 2205 + 4410, 2205 + 26460) / kwxRms(yDry, 2205 + 4410, 2205 + 26460);
    // 20 dB means that the wet tail has at least ten times the RMS level of the dry one.
    EXPECT_GE(kwxToDB(ratio), 20.0);

    // Turned down to 0.2 the reverb is off and its tail is gone at once.
    auto cut = this->make();
    // A tenth of a second is played first, so that the convolver holds a tail when the amount
    // drops.
    this->run(*cut, std::vector<TypeParam>(x.begin(), x.begin() + 4410));
    // Control 162 runs from 0 to 100 and is stored as a tenth, so 0.2 arrives as a mix of 0.02.
    this->set(*cut, 162, 0.2f);
    EXPECT_FALSE(cut->reverb()->active);
}

TYPED_TEST(ampEmberlinChain, SupplyChargesAndSags)
{
    auto m = this->make();
    EXPECT_EQ(m->powerSupply().supplyLevel(0), TypeParam(0));
    // 1250 samples are one time constant at the default charge speed of 0.0008. Charging by that
    // fraction of the gap each sample reaches 1 - (1 - 0.0008)^1250 = 0.6323.
    this->run(*m, std::vector<TypeParam>(1250, TypeParam(0)));
    EXPECT_NEAR(static_cast<double>(m->powerSupply().supplyLevel(0)), 0.6323, 0.005);
    // Another second of silence brings the supply to rest, and that level is the reference for the
    // sag.
    this->run(*m, std::vector<TypeParam>(44100, TypeParam(0)));
    const double rested = static_cast<double>(m->powerSupply().supplyLevel(0));
    // A full-scale tone for half a second draws the supply down. The level is read right after the
    // last sample, before it can recover.
    this->run(*m, kwxSine<TypeParam>(100.0, 0.0, 22050));
    EXPECT_LT(static_cast<double>(m->powerSupply().supplyLevel(0)), rested - 1e-3);
}

TYPED_TEST(ampEmberlinChain, ControlsShapeTheSound)
{
    {
        auto a = this->make();
        auto b = this->make();
        // The output control scales the finished signal, so 6 dB more multiplies each sample by
        // one factor. In the level law used here that factor is 2.000027, not the 1.9953 of the
        // usual 20 log10.
        this->set(*b, 248, 6.0f);
        const auto x = kwxSine<TypeParam>(1000.0, -50.0, 8000);
        const auto ya = this->run(*a, x);
        const auto yb = this->run(*b, x);
        // The steps of 97 samples fall on changing phases of the 44.1 sample period. Samples near
        // zero are left out, since their quotient would be mostly rounding error.
        for (std::size_t i = 100; i < ya.size(); i += 97)
            if (std::abs(ya[i]) > 1e-6) {
                ASSERT_NEAR(static_cast<double>(yb[i] / ya[i]), 2.000027, 2e-6 * (sizeof(TypeParam) == 4 ? 10 : 1))
                    << i;
            }
    }
    {
        // A coefficient of 0 opens the loop. Closing it has to cost more than 1 dB of gain at 1
        // kHz, which also fixes the sign of the feedback.
        auto none = this->make([](EmberlinParameters& b) { b.feedback.coefficient = 0.0f; });
        auto full = this->make();
        EXPECT_LT(this->gainDB(*full, 1000.0), this->gainDB(*none, 1000.0) - 1.0);
    }
    {
        auto p0 = this->make([](EmberlinParameters& b) { b.fPresence = 0.0f; });
        auto p10 = this->make();
        // The presence shelf of the loop turns at about 540 Hz, so it lifts 1 kHz nearly as much as 5 kHz.
        const double treble0 = this->gainDB(*p0, 5000.0);
        const double treble10 = this->gainDB(*p10, 5000.0);
        // The tilt is the gain at 5 kHz minus that at 1 kHz, so a change in overall level cancels
        // out of it.
        const double tilt0 = treble0 - this->gainDB(*p0, 1000.0);
        const double tilt10 = treble10 - this->gainDB(*p10, 1000.0);
        EXPECT_GE(treble10 - treble0, 2.0);
        EXPECT_GT(tilt10, tilt0);
    }
    {
        auto r0 = this->make([](EmberlinParameters& b) { b.fResonance = 0.0f; });
        auto r10 = this->make();
        EXPECT_GE(this->gainDB(*r10, 80.0) - this->gainDB(*r0, 80.0), 2.0);
    }
    {
        // Only the difference between 5 kHz and 500 Hz is compared, because the bright switch may
        // also move the overall level.
        auto plain = this->make([](EmberlinParameters& b) { b.iBright = 0; });
        auto bright = this->make();
        const double tiltPlain = this->gainDB(*plain, 5000.0) - this->gainDB(*plain, 500.0);
        const double tiltBright = this->gainDB(*bright, 5000.0) - this->gainDB(*bright, 500.0);
        EXPECT_GE(tiltBright - tiltPlain, 6.0);
    }
}

TYPED_TEST(ampEmberlinChain, LeadDistortsMoreAndGainAddsHarmonics)
{
    auto clean = this->make([](EmberlinParameters& b) { b.reverb.mix = 0.0f; });
    auto lead = this->make([](EmberlinParameters& b) {
        b.reverb.mix = 0.0f;
        b.iCleanChannel = 0;
    });
    // At -20 dBFS and equal input, the lead channel's harmonics must lie at least 10 dB above the
    // clean channel's.
    const auto x = kwxSine<TypeParam>(1000.0, -20.0, 22050);
    EXPECT_GE(kwxHarmonicsDB(this->run(*lead, x), 1000.0), kwxHarmonicsDB(this->run(*clean, x), 1000.0) + 10.0);

    // The very low start value lets the first gain setting pass the comparison in the loop.
    double previous = -1e9, first = 0;
    for (float gain : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
        SCOPED_TRACE(gain);
        auto m = this->make([gain](EmberlinParameters& b) {
            b.reverb.mix = 0.0f;
            b.iCleanChannel = 0;
            b.fLeadGain = gain;
        });
        const double h = kwxHarmonicsDB(this->run(*m, kwxSine<TypeParam>(1000.0, -50.0, 22050)), 1000.0);
        if (gain == 0.0f)
            first = h;
        // A step may fall back by up to 1 dB, so the rise need not be strict. The check after the
        // loop, where previous holds the reading at gain 10, demands 3 dB over the whole range.
        EXPECT_GE(h, previous - 1.0);
        previous = h;
    }
    EXPECT_GE(previous, first + 3.0);
}

TYPED_TEST(ampEmberlinChain, ChannelSwitchBetweenBlocks)
{
    const auto x = kwxSine<TypeParam>(700.0, -20.0, 2048);
    auto steady = this->make();
    auto switched = this->make();
    std::vector<TypeParam> head(x.begin(), x.begin() + 1024), tail(x.begin() + 1024, x.end());
    const auto ySteady = this->run(*steady, x);
    const auto yHead = this->run(*switched, head);
    // Control 4 set to false selects the lead channel. The switch falls between two run() calls,
    // and the module keeps its state across them.
    this->setBool(*switched, 4, false);
    const auto yTail = this->run(*switched, tail);
    EXPECT_TRUE(std::equal(yHead.begin(), yHead.end(), ySteady.begin()));
    // The very first sample after the switch must already differ from the module that stayed
    // clean, so the change may not wait for a later block.
    EXPECT_NE(yTail[0], ySteady[1024]);
}

TYPED_TEST(ampEmberlinChain, SilenceAfterABurstStaysClean)
{
    for (int channels : {1, 2})
        for (bool lead : {false, true}) {
            SCOPED_TRACE(testing::Message() << channels << " channels" << (lead ? ", lead" : ""));
            auto m = this->make([lead](EmberlinParameters& b) { b.iCleanChannel = lead ? 0 : 2006; });
            std::vector<TypeParam> l = kwxSine<TypeParam>(220.0, 0.0, 4410);
            // Ten seconds of silence give decaying filter states time to sink into the range of
            // subnormal numbers, where arithmetic can become very slow.
            l.resize(4410 + 441000, TypeParam(0));
            std::vector<TypeParam> r = l;
            if (channels == 1)
                l = this->run(*m, l, 512);
            else
                this->runStereo(*m, l, r, 512);
            for (const auto* y : {&l, &r}) {
                // In the mono case r still holds the input and has nothing to check.
                if (channels == 1 && y == &r)
                    continue;
                for (std::size_t i = 0; i < y->size(); ++i)
                    ASSERT_TRUE(std::isfinite((*y)[i]) && std::fpclassify((*y)[i]) != FP_SUBNORMAL) << i;
            }
            for (int c = 0; c < channels; ++c) {
                // The feedback state is fed into later samples, so it is checked itself and not
                // only through the output.
                const TypeParam s = m->power().feedbackState(c);
                EXPECT_TRUE(std::isfinite(s) && std::fpclassify(s) != FP_SUBNORMAL);
            }
        }
}

TYPED_TEST(ampEmberlinChain, HostileSamplesAndCoefficientsStayFinite)
{
    auto a = this->make();
    auto b = this->make();
    auto x = kwxSine<TypeParam>(500.0, -12.0, 4000);
    auto xNaN = x;
    x[1000] = TypeParam(0);
    // A NaN sample has to play exactly like a zero in its place; the comparison below is exact, so
    // nothing of it may linger in a filter.
    xNaN[1000] = std::numeric_limits<TypeParam>::quiet_NaN();
    EXPECT_EQ(this->run(*a, x), this->run(*b, xNaN));

    for (float coefficient : {-10.0f, 1e30f, -1e30f}) {
        SCOPED_TRACE(coefficient);
        // Extreme coefficients of both signs are tried with the loop normalisation at 1 and close
        // to -1, under a full-scale tone, so that the gain limits are what keeps the samples
        // finite.
        for (float q : {1.0f, -0.999f}) {
            auto m = this->make([=](EmberlinParameters& p) {
                p.feedback.coefficient = coefficient;
                p.fFeedbackNormalisation = q;
            });
            const auto y = this->run(*m, kwxSine<TypeParam>(300.0, 0.0, 22050));
            for (TypeParam v : y)
                ASSERT_TRUE(std::isfinite(v));
            EXPECT_TRUE(std::isfinite(m->power().feedbackState(0)));
        }
    }
}

TYPED_TEST(ampEmberlinChain, BlockSplitsAndChannelsAgree)
{
    std::vector<TypeParam> x = kwxSine<TypeParam>(330.0, -12.0, 12000);
    // The first 600 samples also carry a tone of about 6.3 kHz, so the signal starts with fast
    // changes.
    for (std::size_t i = 0; i < 600; ++i)
        x[i] += TypeParam(0.3 * std::sin(0.9 * static_cast<double>(i)));
    auto whole = this->make();
    const auto reference = this->run(*whole, x, 12000);
    // Sizes that do not divide 12000 end in a short block: 7 leaves 2 samples and 256 leaves 224.
    for (int block : {1, 7, 64, 256, 1000}) {
        SCOPED_TRACE(block);
        auto m = this->make();
        EXPECT_EQ(this->run(*m, x, block), reference);
    }
    auto random = this->make();
    std::vector<TypeParam> y = x;
    std::mt19937 gen(11);
    for (std::size_t at = 0; at < y.size();) {
        // Random lengths from 1 to 700, the last one cut to what is left. The buffer is attached
        // to y itself, so the output replaces the input in place.
        const int n = std::min<int>(static_cast<int>(gen() % 700) + 1, static_cast<int>(y.size() - at));
        kwxcAlignedBuffer<TypeParam> buffer;
        buffer.attach(y.data() + at, n);
        random->OnProcess(&buffer, n, 1);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(y, reference);

    auto dry = [](EmberlinParameters& b) { b.reverb.mix = 0.0f; };
    auto stereo = this->make(dry);
    auto mono = this->make(dry);
    std::vector<TypeParam> l = kwxSine<TypeParam>(1000.0, -30.0, 5000), r = x;
    r.resize(5000);
    // Left and right carry different signals. A leak from left into right would break the equality
    // with the mono run below.
    this->runStereo(*stereo, l, r);
    std::vector<TypeParam> r0 = x;
    r0.resize(5000);
    // A mono module runs channel 0; its own channel 1 state equals channel 0's at the start.
    EXPECT_EQ(r, this->run(*mono, r0));
}

TYPED_TEST(ampEmberlinChain, BlockFormMatchesThePerSampleForm)
{
    // The helper builds its modules through make(), so they go through the same preset load and
    // preparation as the ones in the other tests.
    kwxExpectBlockFormMatchesPerSampleForm<TypeParam>(
        this->m_engine, [this](const std::function<void(EmberlinParameters&)>& edit) { return this->make(edit); });
}

TYPED_TEST(ampEmberlinChain, FloatAndDoubleAgree)
{
    kwxFakeEngine engine;
    for (bool lead : {false, true}) {
        SCOPED_TRACE(lead ? "lead" : "clean");
        auto edit = [lead](EmberlinParameters& b) { b.iCleanChannel = lead ? 0 : 2006; };
        // The argument is a null pointer that is never followed; only its type says which
        // precision to build. Both precisions are built here whatever the type parameter is.
        auto makeOne = [&](auto* tag) {
            using M = std::remove_pointer_t<decltype(tag)>;
            auto m = std::make_unique<M>(&engine);
            EmberlinParameters b = m->parameters();
            edit(b);
            std::vector<std::uint8_t> bytes(2696);
            writeEmberlinParameters(b, bytes.data(), bytes.size());
            m->OnSetPreset(bytes.data(), 2696);
            m->prepare();
            return m;
        };
        auto f = makeOne(static_cast<amp_tolvekEmberlin<float, 0>*>(nullptr));
        auto d = makeOne(static_cast<amp_tolvekEmberlin<double, 1>*>(nullptr));
        const auto xf = kwxSine<float>(1000.0, -20.0, 22050);
        const auto xd = kwxSine<double>(1000.0, -20.0, 22050);
        const auto yf = ampEmberlinChain<float>::run(*f, xf);
        const auto yd = ampEmberlinChain<double>::run(*d, xd);
        // Sums the squared difference, whose RMS is then related to the RMS of the double output.
        double e = 0;
        for (std::size_t i = 0; i < yf.size(); ++i)
            e += (static_cast<double>(yf[i]) - yd[i]) * (static_cast<double>(yf[i]) - yd[i]);
        const double diffDB = kwxToDB(std::sqrt(e / static_cast<double>(yf.size())) / kwxRms(yd));
        // The lead channel amplifies and distorts more, and rounding differences with it, so it
        // may differ by 1 percent (-40 dB) and the clean channel by 0.1 percent (-60 dB).
        EXPECT_LE(diffDB, lead ? -40.0 : -60.0);
    }
}

TYPED_TEST(ampEmberlinChain, ProcessingAndControlsAllocateNothing)
{
    auto m = this->make();
    std::vector<TypeParam> block = kwxSine<TypeParam>(440.0, -12.0, 256);
    kwxcAlignedBuffer<TypeParam> buffer;
    buffer.attach(block.data(), 256);
    // The counter starts once the module, block and buffer exist, so only the loop is counted.
    kwxAllocationCounter counter;
    // The controls move before each block: the channel changes every 50 blocks, and the reverb
    // amount steps by 7 modulo 101, which visits each value from 0 to 100 and so turns the reverb
    // off and on again. The block is never refilled, so each pass processes the previous output.
    for (int i = 0; i < 1000; ++i) {
        m->OnSetStockParameter(1 + i % 3, static_cast<float>(i % 11), 0, false);
        m->OnSetStockParameter(4, 0.0f, 0, (i / 50) % 2 == 0);
        m->OnSetStockParameter(162, static_cast<float>((i * 7) % 101), 0, false);
        m->OnSetStockParameter(21, 0.0f, 0, i % 3 == 0);
        m->OnProcess(&buffer, 256, 1);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TYPED_TEST(ampEmberlinChain, PlaysTheGeneratedReverb)
{
    const std::string generated = std::string(KWX_TEST_DATA_DIR) + "/reverbs/Amps/Emberlin.ewav";
    // The generated data is optional, so a missing folder skips the test instead of failing it.
    if (!std::filesystem::exists(generated))
        GTEST_SKIP() << "no generated data folder with " << generated;
    kwxInstallationDirScope scope;
    // Replaces the folder that SetUp filled, before make(), because preparation looks up the
    // reverb file there.
    kwxInstallationDir = KWX_TEST_DATA_DIR;
    auto wet = this->make();
    auto dry = this->make([](EmberlinParameters& b) { b.reverb.mix = 0.0f; });
    std::vector<TypeParam> x(22050, TypeParam(0));
    for (int i = 0; i < 2205; ++i)
        x[i] = TypeParam(0.2 * std::sin(0.3 * i));
    const auto yWet = this->run(*wet, x);
    const auto yDry = this->run(*dry, x);
    // Measured from 50 ms after the burst has ended to the end of the signal.
    EXPECT_GT(kwxRms(yWet, 4410, 22050), 3.0 * kwxRms(yDry, 4410, 22050));
}

namespace {

// The 1 kHz fundamental at the output of an edition engine of precision <T, N> holding one module, in dB, after
// the given switches were sent to the module.
template <typename T, int N>
double engineFundamentalDB(int moduleIndex, const std::vector<float>& input,
                           const std::vector<std::pair<int, bool>>& switches)
{
    KortusNative_nimbse<T, N> engine(nullptr);
    engine.postCtor(-1, -1);
    engine.setExternalSampleRate(44100.0f);
    engine.insertModuleLast(moduleIndex);
    // Rate and module are set before preparation, and the switches are sent afterwards, as a
    // player would turn them.
    engine.prepareProcessing();
    for (auto [id, on] : switches)
        engine.chain().front()->setStockParameterBool(id, on);
    std::vector<float> inL = input, inR = input, outL(input.size()), outR(input.size());
    for (std::size_t at = 0; at < input.size(); at += 256) {
        float* in[2] = {inL.data() + at, inR.data() + at};
        float* out[2] = {outL.data() + at, outR.data() + at};
        // The last call gets what remains: 44100 samples make 172 blocks of 256 and one of 68.
        engine.process(in, out, static_cast<int>(std::min<std::size_t>(256, input.size() - at)));
    }
    for (float v : outL)
        EXPECT_TRUE(std::isfinite(v));
    // Only the left output is measured, over its last 4410 samples, which hold 100 cycles of 1
    // kHz.
    return kwxToDB(kwxSineAmplitude(outL, 1000.0, 44100.0, outL.size() - 4410));
}

} // namespace

TEST(ampEmberlinEngines, BothEnginesAgreeOnTheFundamental)
{
    kwxDataDirScope data;
    kwxInstallationDirScope install;
    ASSERT_TRUE(kwxWriteEmberlinReverb(install.dir().path().string()));
    const std::vector<float> x = kwxSine<float>(1000.0, -20.0, 44100);
    struct Row {
        const char* name;
        std::vector<std::pair<int, bool>> switches;
        double tolerance;
    };
    // The bright network's corner sits near 13 kHz at the default clean volume, where its first-order design
    // at 44100 Hz and at 176400 Hz part by 1.6 dB at 1 kHz.
    const Row rows[] = {{"clean, bright", {}, 1.8}, {"clean", {{19, false}}, 1.5}, {"lead", {{4, false}}, 1.5},
                        {"lead, both boosts", {{4, false}, {20, true}, {21, true}}, 1.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double realTime = engineFundamentalDB<float, 0>(2, x, r.switches);
        const double mixDown = engineFundamentalDB<double, 1>(2, x, r.switches);
        // Two silent engines would agree perfectly, so the level has to be above -60 dB for the
        // comparison to count.
        EXPECT_GT(realTime, -60.0);
        EXPECT_NEAR(realTime, mixDown, r.tolerance);
    }
}

TYPED_TEST(ampEmberlinChain, WithoutConvolverOrImpulseTheAmplifierPlaysDry)
{
    std::vector<TypeParam> burst(22050, TypeParam(0));
    for (int i = 0; i < 2205; ++i)
        burst[i] = TypeParam(0.2 * std::sin(0.37 * i));
    auto dry = this->make([](EmberlinParameters& b) { b.reverb.mix = 0.0f; });
    const auto yDry = this->run(*dry, burst);

    // No memory at preparation: it completes without a convolver and the chain runs (the other blocks fall
    // back as they do on their own); the next preparation with memory brings the reverb back.
    auto starved = std::make_unique<typename TestFixture::Module>(&this->m_engine);
    {
        // The module is allocated before this scope, so only the allocations made in prepare() are
        // hit.
        kwxAllocationFailure failure;
        starved->prepare();
    }
    EXPECT_EQ(starved->reverb(), nullptr);
    for (TypeParam v : this->run(*starved, burst))
        ASSERT_TRUE(std::isfinite(v));
    starved->unprepare();
    starved->prepare();
    ASSERT_NE(starved->reverb(), nullptr);

    // A module that had an impulse keeps it when a later preparation cannot read the named file.
    auto kept = this->make();
    const auto yWet = this->run(*kept, burst);
    EmberlinParameters b = kept->parameters();
    std::strcpy(b.reverb.fileName, "Amps/Missing.ewav");
    std::vector<std::uint8_t> bytes(2696);
    writeEmberlinParameters(b, bytes.data(), bytes.size());
    // The preset with the missing name is loaded before the module is unprepared, so the next
    // prepare() is the first to look for that file.
    kept->OnSetPreset(bytes.data(), 2696);
    kept->unprepare();
    kept->prepare();
    const auto yAgain = this->run(*kept, burst);
    // Three times the dry level from 100 ms after the burst shows that the old impulse still
    // sounds, in contrast to the module in ReverbTail that never had one.
    EXPECT_GT(kwxRms(yAgain, 6615, 22050), 3.0 * kwxRms(yDry, 6615, 22050));
    (void)yWet;
}
