// The Emberlin preamp module: identity, its defaults against the amplifier's, controls, tweak pages, preparation
// and its chain, in both precisions at 44100 Hz.
#include "pre_tolvekEmberlin.h"

#include "EmberlinTestSupport.h"
#include "amp_tolvekEmberlin.h"
#include "kwxAllocationCounter.h"
#include "kwxEngineTestSupport.h"
#include "kwxFakeEngine.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Preparing this module reads a reverb impulse, so the fixture adds an installation folder to the
// shared engine and make().
template <class T>
class preEmberlinTest : public kwxEmberlinFixture<pre_tolvekEmberlin, T> {
public:
    // Runs before each test body. A failed ASSERT here skips the body, which would otherwise run
    // without its impulse.
    void SetUp() override { ASSERT_TRUE(kwxWriteEmberlinReverb(m_install.dir().path().string())); }

    // As a member it lasts for the whole test, so modules prepared late in a body still find the
    // folder.
    kwxInstallationDirScope m_install;
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(preEmberlinTest, kwxSampleTypes);

// Passed to make() as an edit of the block before preparation; 0 selects the lead channel.
auto leadChannel = [](EmberlinParameters& b) { b.iCleanChannel = 0; };

} // namespace

TYPED_TEST(preEmberlinTest, Identity)
{
    typename TestFixture::Module m(&this->m_engine);
    EXPECT_STREQ(m.getModuleName(), "pre_tolvekEmberlin");
    EXPECT_EQ(m.getCategory(), 0);
    EXPECT_EQ(m.getPresetPayloadSize(), 2696);
    EXPECT_EQ(m.getPresetSize(10), 2704);
    EXPECT_EQ(m.getDefaultChannelMode(), 1);
    // The text is there to be cleared; an untouched string would fail the check.
    wxString cabinet = "x";
    m.getDefaultCabinet(cabinet);
    EXPECT_TRUE(cabinet.empty());
    EXPECT_EQ(m.createGUI(nullptr, wxPoint(0, 0)), nullptr);
}

TYPED_TEST(preEmberlinTest, DefaultsDifferFromTheAmplifiersExactlyWhereTheyShould)
{
    constexpr int N = TestFixture::N;
    typename TestFixture::Module pre(&this->m_engine);
    amp_tolvekEmberlin<TypeParam, N> amp(&this->m_engine);
    const auto a = kwxBlockImage(amp);
    const auto p = kwxBlockImage(pre);
    // Unlike the power amp, the preamp fills all the tube records, so the whole image is compared.
    // Seven tubes differ at offset 40 of their record, from 40 for tube 0 to 1120 for tube 6; the
    // output tube, number 7, matches the amplifier's.
    std::set<std::size_t> expected{1988, 1444, 1452, 1596, 1764, 1768, 1780, 1788, 1796, 2496, 5 * 180 + 96};
    for (int t : {0, 1, 2, 3, 4, 5, 6})
        expected.insert(static_cast<std::size_t>(t) * 180 + 40);
    const auto differing = kwxDifferingWords(a, p);
    EXPECT_EQ(std::set<std::size_t>(differing.begin(), differing.end()), expected);
    const EmberlinParameters& b = pre.parameters();
    EXPECT_EQ(b.signalIO.fNominalInputLevel, 0.02f);
    for (int t : {0, 1, 2, 3})
        EXPECT_EQ(b.tubes[t].supplyVolts, 340.0f);
    for (int t : {4, 5, 6})
        EXPECT_EQ(b.tubes[t].supplyVolts, 380.0f);
    EXPECT_EQ(b.tubes[5].plateLoadKOhm, 400.0f);
    EXPECT_EQ(b.cleanTonestack.fBass, 6.0f);
    EXPECT_EQ(b.cleanTonestack.fTreble, 10.0f);
    EXPECT_EQ(b.fCleanGain, 10.0f);
    EXPECT_EQ(b.fPresence, 5.0f);
    EXPECT_EQ(b.fResonance, 5.0f);
    EXPECT_EQ(b.powerSupply.drainAmount, 0.02f);
    EXPECT_EQ(b.powerSupply.influence, 0.1f);
    EXPECT_EQ(b.powerSupply.capacitorSize, 5.0f);
    EXPECT_EQ(b.reverb.mix, 0.0f);

    // Both precisions write the same bytes; a record of one loads into the other byte for byte.
    pre_tolvekEmberlin<float, 0> f(&this->m_engine);
    pre_tolvekEmberlin<double, 1> d(&this->m_engine);
    EXPECT_EQ(kwxBlockImage(f), kwxBlockImage(d));
    // Moves the float module off the shared defaults, so the equality below can only come from
    // loading the record.
    f.OnSetStockParameter(107, 3.25f, 0, false);
    unsigned char* record = f.getPreset(10);
    EXPECT_EQ(d.setPreset(record, f.getPresetSize(10), 10), 1);
    EXPECT_EQ(kwxBlockImage(d), kwxBlockImage(f));
    delete[] record;
}

TYPED_TEST(preEmberlinTest, OnlyItsIdsAnswer)
{
    // The presence and resonance ids 247 and 261, which the power amp answers, must be refused
    // here.
    const std::set<int> owned{1, 2, 3, 4, 19, 20, 21, 28, 106, 107, 162, 244, 245, 246, 248};
    typename TestFixture::Module m(&this->m_engine);
    for (int id = 0; id < 512; ++id) {
        SCOPED_TRACE(id);
        // Taken on each pass, so a refused set that still writes to the block is caught at the id
        // that did it.
        const auto before = kwxBlockImage(m);
        float f = 0;
        int i = 0;
        bool b = false;
        EXPECT_EQ(m.OnGetStockParameter(id, f, i, b), owned.count(id) ? 1 : 0);
        if (!owned.count(id)) {
            EXPECT_EQ(m.OnSetStockParameter(id, 3.0f, 0, true), 0);
            EXPECT_EQ(kwxBlockImage(m), before);
        }
    }
    struct Level {
        float dB;
        double gain;
    };
    // Unity lies at 5 dB here: 1 / 0.561225 is 1.7818, the factor for 5 dB. The ceiling 22.628805
    // is the factor for 27 dB, so a huge request is held at 5 + 27 = 32 dB.
    const Level levels[] = {{0.0f, 0.561225}, {5.0f, 1.0}, {1e30f, 22.628805}, {-3.4028235e38f, 0.0}};
    for (const Level& l : levels) {
        SCOPED_TRACE(l.dB);
        m.OnSetStockParameter(248, l.dB, 0, false);
        // The allowed error is 1e-5 up to a gain of 1 and grows with the gain above it, to about
        // 2.3e-4 at the ceiling.
        EXPECT_NEAR(static_cast<double>(m.outputGain()), l.gain, 1e-5 * std::max(1.0, l.gain));
    }
    m.OnSetStockParameter(248, -3.4028235e38f, 0, false);
    EXPECT_EQ(m.outputGain(), TypeParam(0));
}

TYPED_TEST(preEmberlinTest, TweakPages)
{
    typename TestFixture::Module m(&this->m_engine);
    kwxTweakPageRecorder rec;
    rec.m_iCurrentStage = 2;
    EXPECT_EQ(m.buildTweakStages(&rec), 1);
    const EmberlinParameters& b = m.parameters();
    const bool dbl = sizeof(TypeParam) == 8;
    struct Page {
        const char* adder;
        const char* caption;
        const char* icon;
        const void* record;
        int column;
    };
    const char* arrowIcon = "tweak_arrow_right.png";
    // Pages are matched by index, so arrows count too and their order within a column matters. The
    // power section's pages follow the preamp's and point into this module's own block.
    const Page expected[] = {
        {"tube", "Triode (V1A)", "", &b.tubes[0], 0},
        {"picture", "Clean Gain", "tweak_gain.png", nullptr, 1},
        {"picture", "", arrowIcon, nullptr, 1},
        {"picture", "", arrowIcon, nullptr, 2},
        {"tube", "Triode (V1B No Cap)", "", &b.tubes[1], 2},
        {"tube", "Triode (V1B Cap)", "", &b.tubes[2], 2},
        {"picture", "", arrowIcon, nullptr, 3},
        {"tube", "Triode (V2A)", "", &b.tubes[3], 3},
        {"picture", "", arrowIcon, nullptr, 4},
        {"picture", "", arrowIcon, nullptr, 4},
        {"picture", "", arrowIcon, nullptr, 5},
        {"tube", "Triode (V2B)", "", &b.tubes[4], 5},
        {"picture", "", arrowIcon, nullptr, 6},
        {"picture", "Ultra & Crunch Volume", "tweak_gain.png", nullptr, 6},
        {"picture", "", arrowIcon, nullptr, 7},
        {"tube", "Triode (V3A)", "", &b.tubes[5], 7},
        {"picture", "Channel merge", "tweak_add_2.png", nullptr, 8},
        {"tube", "Triode (V3B)", "", &b.tubes[6], 9},
        {"picture", "Master Volume", "tweak_gain.png", nullptr, 10},
        {"tube", "Output stage", "", &b.tubes[7], 11},
        {dbl ? "powersupply_double" : "powersupply", "Power supply", "", &b.powerSupply, 12},
        {"transformer", "Output transformer", "", &b.transformer, 12},
        {"feedback", "Feedback loop (NFB)", "", &b.feedback, 12},
        {dbl ? "signalio_double" : "signalio", "Signal input / output", "", &b.signalIO, 12},
    };
    ASSERT_EQ(rec.pages.size(), std::size(expected));
    for (std::size_t i = 0; i < rec.pages.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& p = rec.pages[i];
        EXPECT_EQ(p.adder, expected[i].adder);
        EXPECT_EQ(p.caption, expected[i].caption);
        EXPECT_EQ(p.icon, expected[i].icon);
        EXPECT_EQ(p.column, 2 + expected[i].column);
        // Pictures carry no record, so their pointer is not compared.
        if (expected[i].record) {
            EXPECT_EQ(p.record, expected[i].record);
        }
        if (p.adder == "tube") {
            EXPECT_EQ(p.a, 0);
            EXPECT_EQ(p.b, 0);
            // A tube page also needs the live tube object, not just its parameters.
            EXPECT_NE(p.part, nullptr);
        }
    }
    // The stage ends on the last column used, 2 + 12 = 14.
    EXPECT_EQ(rec.m_iCurrentStage, 2 + 12);
}

TYPED_TEST(preEmberlinTest, PreparationLoadsTheReverbSwitchedOff)
{
    auto m = this->make();
    // Preparation fills the ratio in all eight tubes here, whereas the power amp's test expects it
    // only from tube 5 on.
    for (const TubeParameters& t : m->parameters().tubes)
        EXPECT_EQ(t.sagSupplyRatio, 0.95f);
    ASSERT_NE(m->reverb(), nullptr);
    // With a mix of 0 the reverb is loaded but inactive, so turning it up later needs no new
    // preparation.
    EXPECT_FALSE(m->reverb()->active);

    // The burst lasts 2205 samples, 0.05 s, and the rest of the half second is silence in which a
    // tail can be heard.
    std::vector<TypeParam> burst(22050, TypeParam(0));
    for (int i = 0; i < 2205; ++i)
        burst[i] = TypeParam(0.3 * std::sin(0.41 * i));
    // The dry reference needs its own module, because m is about to have its reverb switched on.
    auto dry = this->make();
    const auto yDry = kwxRunModule(*dry, burst);
    m->setStockParameterFloat(162, 50.0f);
    EXPECT_TRUE(m->reverb()->active);
    const auto yWet = kwxRunModule(*m, burst);
    // The window opens at 6615, which is 4410 samples after the burst ends, when the dry sound has
    // had 0.1 s to die away. A gain of 10 dB means the tail has at least 3.16 times the dry RMS.
    EXPECT_GE(kwxToDB(kwxRms(yWet, 6615, 22050) / kwxRms(yDry, 6615, 22050)), 10.0);

    // Amount 0 is the same sound as amount 50 with no impulse to read.
    auto missing = this->make([](EmberlinParameters& b) {
        // The block stores the amount divided by ten, so 5 here matches 50 on control 162.
        b.reverb.mix = 5.0f;
        std::strcpy(b.reverb.fileName, "Amps/Missing.ewav");
    });
    // Exact equality shows that a missing impulse bypasses the reverb altogether and does not
    // lower the dry part to make room for it.
    EXPECT_EQ(kwxRunModule(*missing, burst), yDry);
}

TYPED_TEST(preEmberlinTest, ChainLeavesTheSupplyAndDistortsInTheLead)
{
    auto m = this->make();
    kwxRunModule(*m, kwxSine<TypeParam>(100.0, 0.0, 22050));
    // After half a second at full scale the supply level is still 0, while the prepared power amp
    // holds it at 1: this chain neither charges the supply nor plays through it.
    EXPECT_EQ(m->powerSupply().supplyLevel(0), TypeParam(0));

    auto clean = this->make();
    auto lead = this->make(leadChannel);
    const auto x = kwxSine<TypeParam>(1000.0, -20.0, 22050);
    EXPECT_GE(kwxHarmonicsDB(kwxRunModule(*lead, x), 1000.0), kwxHarmonicsDB(kwxRunModule(*clean, x), 1000.0) + 10.0);

    // Starts so low that the first gain always passes.
    double previous = -1e9;
    for (float gain : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
        SCOPED_TRACE(gain);
        auto g = this->make([gain](EmberlinParameters& b) {
            b.iCleanChannel = 0;
            b.fLeadGain = gain;
        });
        const double h = kwxHarmonicsDB(kwxRunModule(*g, kwxSine<TypeParam>(1000.0, -40.0, 22050)), 1000.0);
        // The harmonics may slip by up to 1 dB from one step to the next, which leaves room for
        // them to level off once the tubes saturate.
        EXPECT_GE(h, previous - 1.0);
        previous = h;
    }
}

TYPED_TEST(preEmberlinTest, RobustAndRepeatable)
{
    for (bool lead : {false, true}) {
        SCOPED_TRACE(lead ? "lead" : "clean");
        auto edit = [lead](EmberlinParameters& b) {
            // 0 selects the lead and 2006 the clean channel. The reverb is on as well, so its tail
            // takes part in the silence and block size checks.
            b.iCleanChannel = lead ? 0 : 2006;
            b.reverb.mix = 5.0f;
        };
        // A full-scale burst, then 10 s of silence, mono and stereo.
        auto mono = this->make(edit);
        auto stereo = this->make(edit);
        std::vector<TypeParam> l = kwxSine<TypeParam>(220.0, 0.0, 4410);
        l.resize(4410 + 441000, TypeParam(0));
        std::vector<TypeParam> r = l;
        // Has to run before the stereo pass, which overwrites l and r with its output.
        const auto y = kwxRunModule(*mono, l, 512);
        kwxRunModuleStereo(*stereo, l, r, 512);
        for (const std::vector<TypeParam>* v : {&y, static_cast<const std::vector<TypeParam>*>(&l), static_cast<const std::vector<TypeParam>*>(&r)})
            for (std::size_t i = 0; i < v->size(); ++i)
                ASSERT_TRUE(kwxIsCleanSample((*v)[i])) << i;

        // Any split into blocks gives the same samples, with the reverb.
        std::vector<TypeParam> x = kwxSine<TypeParam>(330.0, -12.0, 9000);
        auto whole = this->make(edit);
        const auto reference = kwxRunModule(*whole, x, 9000);
        // 7, 64 and 256 leave a short last block: 9000 is 1285 * 7 + 5. A reverb that tied its
        // work to the caller's block size would fail here.
        for (int block : {1, 7, 64, 256, 1000}) {
            auto split = this->make(edit);
            EXPECT_EQ(kwxRunModule(*split, x, block), reference) << block;
        }
    }
    // A sample that is not a number plays as a 0.
    auto a = this->make();
    auto b = this->make();
    auto x = kwxSine<TypeParam>(500.0, -12.0, 4000);
    auto xNaN = x;
    x[900] = TypeParam(0);
    // An infinity has to be replaced at the input; once in a filter or in the reverb's history it
    // would spoil the samples after it.
    xNaN[900] = std::numeric_limits<TypeParam>::infinity();
    EXPECT_EQ(kwxRunModule(*a, x), kwxRunModule(*b, xNaN));
}

TYPED_TEST(preEmberlinTest, BlockFormMatchesThePerSampleForm)
{
    // The helper prepares its modules through this lambda, because make() belongs to the fixture
    // and a free function cannot call it alone.
    kwxExpectBlockFormMatchesPerSampleForm<TypeParam>(this->m_engine, [this](const auto& edit) { return this->make(edit); });
}

TYPED_TEST(preEmberlinTest, FloatAndDoubleAgree)
{
    for (bool lead : {false, true}) {
        SCOPED_TRACE(lead ? "lead" : "clean");
        auto edit = [lead](EmberlinParameters& b) { b.iCleanChannel = lead ? 0 : 2006; };
        auto f = kwxPreparedModule<pre_tolvekEmberlin<float, 0>>(&this->m_engine, edit);
        auto d = kwxPreparedModule<pre_tolvekEmberlin<double, 1>>(&this->m_engine, edit);
        const auto yf = kwxRunModule(*f, kwxSine<float>(1000.0, -20.0, 22050));
        const auto yd = kwxRunModule(*d, kwxSine<double>(1000.0, -20.0, 22050));
        double e = 0;
        for (std::size_t i = 0; i < yf.size(); ++i)
            e += (static_cast<double>(yf[i]) - yd[i]) * (static_cast<double>(yf[i]) - yd[i]);
        // The lead channel is allowed ten times the error, 1 % against 0.1 %, since its higher
        // gain and distortion enlarge small rounding differences.
        EXPECT_LE(kwxToDB(std::sqrt(e / static_cast<double>(yf.size())) / kwxRms(yd)), lead ? -40.0 : -60.0);
    }
}

TYPED_TEST(preEmberlinTest, ProcessingAndControlsAllocateNothing)
{
    auto m = this->make();
    std::vector<TypeParam> block = kwxSine<TypeParam>(440.0, -12.0, 256);
    kwxcAlignedBuffer<TypeParam> buffer;
    buffer.attach(block.data(), 256);
    // Created last, so that preparing the module and loading the impulse are not counted.
    kwxAllocationCounter counter;
    for (int i = 0; i < 1000; ++i) {
        // Ids 244, 245 and 246 take turns. As 3 and 11 share no factor, each of them meets all the
        // values 0 to 10 within 33 passes.
        m->OnSetStockParameter(244 + i % 3, static_cast<float>(i % 11), 0, false);
        // The channel flips every 50 blocks, about 0.29 s of sound, so both paths and the change
        // between them are covered.
        m->OnSetStockParameter(4, 0.0f, 0, (i / 50) % 2 == 0);
        // The amount runs over 0 to 100 and returns to 0 every 101 passes, so switching the reverb
        // on and off must not allocate either.
        m->OnSetStockParameter(162, static_cast<float>((i * 7) % 101), 0, false);
        m->OnSetStockParameter(106, static_cast<float>(i % 10), 0, false);
        m->OnProcess(&buffer, 256, 1);
    }
    EXPECT_EQ(counter.count(), 0u);
}
