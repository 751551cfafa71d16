// The Emberlin power-amp module: identity, its defaults against the amplifier's, controls, tweak pages,
// preparation and its chain, in both precisions at 44100 Hz; and the preamp into it in both product engines.
#include "power_tolvekEmberlin.h"

#include "EmberlinTestSupport.h"
#include "KortusNative_nimbse.h"
#include "amp_tolvekEmberlin.h"
#include "kwxAllocationCounter.h"
#include "kwxEngineTestSupport.h"
#include "kwxFakeEngine.h"
#include "kwxTweakPageRecorder.h"
#include "kwxLog/kwxZDlog.h"
#include "pre_tolvekEmberlin.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

// The type list below runs the tests for float and double. The base fixture supplies m_engine, N
// and make(), and the using declaration lets Module, a dependent name, appear unqualified in this
// class's own signatures.
template <class T>
class powerEmberlinTest : public kwxEmberlinFixture<power_tolvekEmberlin, T> {
public:
    using typename kwxEmberlinFixture<power_tolvekEmberlin, T>::Module;

    // Steady-state gain at f for a sine at dBFS, in dB.
    static double gainDB(Module& m, double f, double dBFS = -50.0)
    {
        // The tone lasts 0.6 s: 22050 samples to settle, then 4410 to measure. Those 0.1 s hold a
        // whole number of cycles at each frequency used here, 8 at 80 Hz and 500 at 5000 Hz, so a
        // cut cycle does not bias the amplitude.
        const std::vector<T> y = kwxRunModule(m, kwxSine<T>(f, dBFS, 22050 + 4410));
        // Dividing by the input amplitude, 0.00316 at -50 dBFS, makes the result a gain rather
        // than a level.
        return kwxToDB(kwxSineAmplitude(y, f, 44100.0, 22050) / std::pow(10.0, dBFS / 20.0));
    }
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(powerEmberlinTest, kwxSampleTypes);

} // namespace

TYPED_TEST(powerEmberlinTest, Identity)
{
    typename TestFixture::Module m(&this->m_engine);
    EXPECT_STREQ(m.getModuleName(), "power_tolvekEmberlin");
    EXPECT_EQ(m.getCategory(), 2);
    // The record that getPreset writes is 8 bytes longer than its payload: 2704 against 2696.
    EXPECT_EQ(m.getPresetPayloadSize(), 2696);
    EXPECT_EQ(m.getPresetSize(10), 2704);
    EXPECT_EQ(m.getDefaultChannelMode(), 1);
    // Seeded with text so that an empty result proves the call cleared the string.
    wxString cabinet = "x";
    m.getDefaultCabinet(cabinet);
    EXPECT_TRUE(cabinet.empty());
    EXPECT_EQ(m.createGUI(nullptr, wxPoint(0, 0)), nullptr);
}

TYPED_TEST(powerEmberlinTest, DefaultsDifferFromTheAmplifiersExactlyWhereTheyShould)
{
    constexpr int N = TestFixture::N;
    typename TestFixture::Module power(&this->m_engine);
    amp_tolvekEmberlin<TypeParam, N> amp(&this->m_engine);
    // Images are indexed by byte offset. Each tube record takes 180, so tube t starts at t * 180
    // and the fields after the eight tubes start at 1440.
    const auto a = kwxBlockImage(amp);
    const auto p = kwxBlockImage(power);
    // Outside the preamp tube records, which the power amp leaves zero.
    std::set<std::size_t> expected{1988, 1444, 1452, 1596, 1764, 1768, 1780, 1788, 1796, 2496, 5 * 180 + 96};
    for (int t : {5, 6})
        expected.insert(static_cast<std::size_t>(t) * 180 + 40);
    // Only offsets from 900 up are gathered, because the amplifier fills the first five tube
    // records while the power amp holds zeros there; the loop further down checks those. The sets
    // must be equal, so a default that starts to differ fails the test just like one that stops
    // differing.
    std::set<std::size_t> differing;
    for (std::size_t w : kwxDifferingWords(a, p))
        if (w >= 5 * 180)
            differing.insert(w);
    EXPECT_EQ(differing, expected);
    // ASSERT stops at the first byte that is not zero, instead of reporting up to 900 of them.
    for (std::size_t i = 0; i < 5 * 180; ++i)
        ASSERT_EQ(p[i], 0) << i;
    const EmberlinParameters& b = power.parameters();
    EXPECT_EQ(b.signalIO.fNominalInputLevel, 10.0f);
    EXPECT_EQ(b.tubes[5].supplyVolts, 380.0f);
    EXPECT_EQ(b.tubes[5].plateLoadKOhm, 400.0f);
    EXPECT_EQ(b.tubes[5].cathodeCapacitorUF, 22.0f);
    EXPECT_EQ(b.tubes[6].unityGain, 2006);
    EXPECT_EQ(b.tubes[6].cathodeUnbypassed, 2006);
    EXPECT_EQ(b.tubes[7].supplyVolts, 480.0f);
    EXPECT_EQ(b.tubes[7].configuration, 2);
    EXPECT_EQ(b.tubes[7].biasClass, 0.25f);
    EXPECT_EQ(b.powerSupply.templateId, 4);
    EXPECT_EQ(b.powerSupply.reserved4, 0);
    EXPECT_EQ(b.powerSupply.drainAmount, 0.02f);
    EXPECT_EQ(b.powerSupply.chargeSpeed, 0.0008f);
    EXPECT_EQ(b.powerSupply.capacitorSize, 5.0f);
    EXPECT_EQ(b.powerSupply.influenceSet, 2006);
    EXPECT_EQ(b.powerSupply.influence, 0.1f);
    EXPECT_EQ(b.transformer.matching, 5);
    EXPECT_EQ(b.transformer.primaryHighPassHz, 10.0f);
    EXPECT_EQ(b.transformer.directContribution, 0.05f);
    EXPECT_EQ(b.transformer.fluxLeakage, 0.0003f);
    EXPECT_EQ(b.reverb.mix, 0.0f);
    EXPECT_STREQ(b.reverb.fileName, "Amps/Emberlin.ewav");

    // Both precisions are named outright, so the float record is loaded into the double module in
    // either typed run.
    power_tolvekEmberlin<float, 0> f(&this->m_engine);
    power_tolvekEmberlin<double, 1> d(&this->m_engine);
    // The edit moves the record away from the defaults; without it a setPreset that ignored its
    // data could still pass.
    f.OnSetStockParameter(247, 2.5f, 0, false);
    unsigned char* record = f.getPreset(10);
    EXPECT_EQ(d.setPreset(record, f.getPresetSize(10), 10), 1);
    EXPECT_EQ(kwxBlockImage(d), kwxBlockImage(f));
    // getPreset hands over an array that the caller must free with delete[].
    delete[] record;
}

TYPED_TEST(powerEmberlinTest, OnlyItsIdsAnswer)
{
    const std::set<int> owned{28, 247, 248, 261};
    typename TestFixture::Module m(&this->m_engine);
    // Each id from 0 to 511 must be either owned and answered with 1, or refused with 0. A refused
    // set must also leave the block byte for byte as it was, so the image is taken afresh on each
    // pass.
    for (int id = 0; id < 512; ++id) {
        SCOPED_TRACE(id);
        const auto before = kwxBlockImage(m);
        float f = 0;
        int i = 0;
        bool b = false;
        EXPECT_EQ(m.OnGetStockParameter(id, f, i, b), owned.count(id) ? 1 : 0);
        if (!owned.count(id)) {
            // Both a float of 3 and a true flag are passed, so that an id accepted by mistake
            // would show whether it fed a number or a switch.
            EXPECT_EQ(m.OnSetStockParameter(id, 3.0f, 0, true), 0);
            EXPECT_EQ(kwxBlockImage(m), before);
        }
    }
    // Unity lies at 16 dB, and 6 dB is a factor of about 2. The ceiling 6.349835 is 1 / 0.157484,
    // so it lies as far above unity as 0 dB lies below: a huge request is held at the gain of 32
    // dB. The lowest float gives a gain of 0.
    const std::pair<float, double> levels[] = {{0.0f, 0.157484}, {16.0f, 1.0}, {1e30f, 6.349835}, {-3.4028235e38f, 0}};
    for (auto [dB, gain] : levels) {
        SCOPED_TRACE(dB);
        m.OnSetStockParameter(28, dB, 0, false);
        // The tolerance is absolute up to a gain of 1 and relative above it, about 6.3e-6 for the
        // largest row.
        EXPECT_NEAR(static_cast<double>(m.outputGain()), gain, 1e-6 * std::max(1.0, gain));
    }
    m.OnSetStockParameter(248, -3.4028235e38f, 0, false);
    EXPECT_EQ(m.outputGain(), TypeParam(0));
    // A value that is not a number must end as a finite position, here 0.5, since a NaN inside the
    // feedback loop would keep returning to its own input.
    m.OnSetStockParameter(247, std::numeric_limits<float>::quiet_NaN(), 0, false);
    EXPECT_EQ(m.power().presence().presencePosition(), TypeParam(0.5));
    m.OnSetStockParameter(261, 10.0f, 0, false);
    EXPECT_EQ(m.power().presence().resonancePosition(), TypeParam(10));
}

TYPED_TEST(powerEmberlinTest, TweakPages)
{
    typename TestFixture::Module m(&this->m_engine);
    kwxTweakPageRecorder rec;
    // Starting at 1 rather than 0 shows that columns are counted from the caller's current stage
    // and not from a fixed origin.
    rec.m_iCurrentStage = 1;
    EXPECT_EQ(m.buildTweakStages(&rec), 1);
    const EmberlinParameters& b = m.parameters();
    const bool dbl = sizeof(TypeParam) == 8;
    struct Page {
        const char* adder;
        const char* caption;
        const void* record;
        int column;
    };
    // The order matters, as pages are compared by index. The record pointers must point into the
    // module's own block, so that a page edits the live values and not a copy. The last four pages
    // share one column, and the supply and signal pages have their own adder for double.
    const Page expected[] = {
        {"tube", "Triode (V3A)", &b.tubes[5], 0},
        {"tube", "Triode (V3B)", &b.tubes[6], 1},
        {"picture", "Master Volume", nullptr, 2},
        {"tube", "Output stage", &b.tubes[7], 3},
        {dbl ? "powersupply_double" : "powersupply", "Power supply", &b.powerSupply, 4},
        {"transformer", "Output transformer", &b.transformer, 4},
        {"feedback", "Feedback loop (NFB)", &b.feedback, 4},
        {dbl ? "signalio_double" : "signalio", "Signal input / output", &b.signalIO, 4},
    };
    // The loop indexes expected by the recorded count, so a mismatch has to stop the test here.
    ASSERT_EQ(rec.pages.size(), std::size(expected));
    for (std::size_t i = 0; i < rec.pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec.pages[i].adder, expected[i].adder);
        EXPECT_EQ(rec.pages[i].caption, expected[i].caption);
        EXPECT_EQ(rec.pages[i].column, 1 + expected[i].column);
        if (expected[i].record) {
            EXPECT_EQ(rec.pages[i].record, expected[i].record);
        }
    }
    EXPECT_EQ(rec.pages[2].icon, "tweak_gain.png");
    // The stage is left on the last column used, 5, not on the one after it.
    EXPECT_EQ(rec.m_iCurrentStage, 1 + 4);
}

TYPED_TEST(powerEmberlinTest, PreparationTouchesOnlyThePowerSection)
{
    using T = TypeParam;
    constexpr int N = TestFixture::N;
    auto m = this->make();
    // make() returns a prepared module, and preparation has filled this ratio in the three tubes
    // the power amp runs. The five preamp records must still be zero afterwards.
    for (int t = 5; t < 8; ++t)
        EXPECT_EQ(m->parameters().tubes[t].sagSupplyRatio, 0.95f);
    const auto img = kwxBlockImage(*m);
    for (std::size_t i = 0; i < 5 * 180; ++i)
        ASSERT_EQ(img[i], 0) << i;

    // A copy is needed because parameters() is read-only while setParameters takes a mutable
    // pointer. The three tubes built from it give stage gains without asking the module for them.
    EmberlinParameters copy = m->parameters();
    kwxcTube3<T, N> v3a, v3b, out;
    v3a.setParameters(44100.0f, &copy.tubes[5]);
    v3b.setParameters(44100.0f, &copy.tubes[6]);
    out.setParameters(44100.0f, &copy.tubes[7]);
    const double P = 2.0 * 2.118958 * static_cast<double>(v3a.getStageGain()) * static_cast<double>(v3b.getStageGain())
                     * static_cast<double>(out.getStageGain());
    // The feedback gain is scaled by the inverse of the forward gain P, so their product stays at
    // 8 whatever the tubes amplify. If P were 400, the feedback gain would have to be 0.02.
    EXPECT_NEAR(static_cast<double>(m->power().feedbackGain()) * P, 8.0, 1e-4 * 8.0);
    // A normalisation of -1 leaves the tube gains out: the coefficient 0.5 then gives 0.5 * 8 = 4.
    auto unnormalised = this->make([](EmberlinParameters& b) {
        b.fFeedbackNormalisation = -1.0f;
        b.feedback.coefficient = 0.5f;
    });
    EXPECT_NEAR(static_cast<double>(unnormalised->power().feedbackGain()), 4.0, 1e-6);

    // The preparation leaves the supply charged, as silence does; emptied, it refills to 1 - 1/e in 1250 samples.
    EXPECT_EQ(m->powerSupply().supplyLevel(0), T(1));
    EXPECT_EQ(m->powerSupply().supplyLevel(1), T(1));
    // The accessor is read-only, so the cast is what lets the test empty the supply. The second
    // template argument has to match the module's precision: 1 for double, 0 for float.
    const_cast<kwxcPowerSupply<T, sizeof(T) == 8 ? 1 : 0>&>(m->powerSupply()).setSupplyLevel(0, T(0));
    kwxRunModule(*m, std::vector<T>(1250, T(0)));
    EXPECT_NEAR(static_cast<double>(m->powerSupply().supplyLevel(0)), 0.6323, 0.005);
}

TYPED_TEST(powerEmberlinTest, ControlsShapeTheSound)
{
    using T = TypeParam;
    {
        auto a = this->make();
        auto b = this->make();
        b->setStockParameterFloat(248, 6.0f);
        const auto x = kwxSine<T>(1000.0, -50.0, 8000);
        const auto ya = kwxRunModule(*a, x);
        const auto yb = kwxRunModule(*b, x);
        // The tone's period is 44.1 samples, so steps of 97 land on varied phases. Samples near a
        // zero crossing are skipped, because rounding would dominate their ratio.
        for (std::size_t i = 100; i < ya.size(); i += 97)
            if (std::abs(ya[i]) > 1e-6) {
                // A ratio that is the same at each sample shows that the output level purely
                // scales the finished sound. The step of 6 dB is 2.000027 here, not the 1.9953 of
                // 10^(6/20), and the tolerance is tight enough to tell them apart.
                ASSERT_NEAR(static_cast<double>(yb[i] / ya[i]), 2.000027, sizeof(T) == 4 ? 2e-5 : 1e-6) << i;
            }
    }
    {
        // A coefficient of 0 opens the loop. Closing it at the default must cost more than 1 dB,
        // which shows that the feedback subtracts.
        auto none = this->make([](EmberlinParameters& b) { b.feedback.coefficient = 0.0f; });
        auto full = this->make();
        EXPECT_LT(this->gainDB(*full, 1000.0), this->gainDB(*none, 1000.0) - 1.0);
    }
    {
        auto p0 = this->make([](EmberlinParameters& b) { b.fPresence = 0.0f; });
        auto p10 = this->make([](EmberlinParameters& b) { b.fPresence = 10.0f; });
        const double treble0 = this->gainDB(*p0, 5000.0);
        const double treble10 = this->gainDB(*p10, 5000.0);
        EXPECT_GE(treble10 - treble0, 2.0);
        // The rise at 5 kHz must also exceed the one at 1 kHz; otherwise a plain change of volume
        // would pass as presence.
        EXPECT_GT(treble10 - this->gainDB(*p10, 1000.0), treble0 - this->gainDB(*p0, 1000.0));
    }
    {
        auto r0 = this->make([](EmberlinParameters& b) { b.fResonance = 0.0f; });
        auto r10 = this->make([](EmberlinParameters& b) { b.fResonance = 10.0f; });
        EXPECT_GE(this->gainDB(*r10, 80.0) - this->gainDB(*r0, 80.0), 2.0);
    }
    {
        // No reverb in the power amp: its record changes nothing.
        auto a = this->make();
        auto b = this->make([](EmberlinParameters& p) {
            p.reverb.mix = 10.0f;
            std::strcpy(p.reverb.fileName, "/etc/passwd");
            p.reverb.relativePath = 0;
        });
        const auto x = kwxSine<T>(440.0, -20.0, 6000);
        // The comparison is exact, so even a slight trace of the reverb in the output would fail.
        EXPECT_EQ(kwxRunModule(*a, x), kwxRunModule(*b, x));
    }
}

TYPED_TEST(powerEmberlinTest, RobustAndRepeatable)
{
    using T = TypeParam;
    auto mono = this->make();
    auto stereo = this->make();
    std::vector<T> l = kwxSine<T>(220.0, 0.0, 4410);
    // The burst lasts 0.1 s and the silence 10 s, long enough for filter and loop states to decay
    // towards zero, where very small numbers can appear.
    l.resize(4410 + 441000, T(0));
    std::vector<T> r = l;
    const auto y = kwxRunModule(*mono, l, 512);
    // The stereo run works in place and leaves its output in l and r, so the mono run, which needs
    // l as input, has to come first.
    kwxRunModuleStereo(*stereo, l, r, 512);
    // The casts give the three pointers one type, which a braced list in a range-for needs.
    for (const std::vector<T>* v : {&y, static_cast<const std::vector<T>*>(&l), static_cast<const std::vector<T>*>(&r)})
        for (std::size_t i = 0; i < v->size(); ++i)
            ASSERT_TRUE(kwxIsCleanSample((*v)[i])) << i;
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(kwxIsCleanSample(stereo->power().feedbackState(c)));

    std::vector<T> x = kwxSine<T>(330.0, -12.0, 9000);
    auto whole = this->make();
    const auto reference = kwxRunModule(*whole, x, 9000);
    // Blocks of 7, 64 and 256 do not divide 9000, so they end on a short one: 35 * 256 leaves 40
    // samples. Each size gets a fresh module, since state left by an earlier run would change the
    // result.
    for (int block : {1, 7, 64, 256, 1000}) {
        auto split = this->make();
        EXPECT_EQ(kwxRunModule(*split, x, block), reference) << block;
    }

    auto a = this->make();
    auto b = this->make();
    // The copy is taken before sample 900 is changed, so the inputs differ only there: 0 in one
    // and NaN in the other. Equal outputs mean the NaN was played as 0 and left nothing in the
    // state.
    auto xNaN = x;
    x[900] = T(0);
    xNaN[900] = std::numeric_limits<T>::quiet_NaN();
    EXPECT_EQ(kwxRunModule(*a, x), kwxRunModule(*b, xNaN));

    // A negative coefficient turns the feedback positive, and 1e30 makes it enormous. The output
    // and the stored loop state must stay finite in both cases, as the state feeds the samples
    // that follow.
    for (float coefficient : {-10.0f, 1e30f}) {
        auto runaway = this->make([coefficient](EmberlinParameters& p) { p.feedback.coefficient = coefficient; });
        for (T v : kwxRunModule(*runaway, kwxSine<T>(300.0, 0.0, 22050)))
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(runaway->power().feedbackState(0)));
    }
}

TYPED_TEST(powerEmberlinTest, FloatAndDoubleAgreeAndNothingAllocates)
{
    auto f = kwxPreparedModule<power_tolvekEmberlin<float, 0>>(&this->m_engine, [](EmberlinParameters&) {});
    auto d = kwxPreparedModule<power_tolvekEmberlin<double, 1>>(&this->m_engine, [](EmberlinParameters&) {});
    const auto yf = kwxRunModule(*f, kwxSine<float>(1000.0, -20.0, 22050));
    const auto yd = kwxRunModule(*d, kwxSine<double>(1000.0, -20.0, 22050));
    // The difference is taken as RMS error over the RMS of the double output; -60 dB allows one
    // part in a thousand.
    double e = 0;
    for (std::size_t i = 0; i < yf.size(); ++i)
        e += (static_cast<double>(yf[i]) - yd[i]) * (static_cast<double>(yf[i]) - yd[i]);
    EXPECT_LE(kwxToDB(std::sqrt(e / static_cast<double>(yf.size())) / kwxRms(yd)), -60.0);

    auto m = this->make();
    std::vector<TypeParam> block = kwxSine<TypeParam>(440.0, -12.0, 256);
    kwxcAlignedBuffer<TypeParam> buffer;
    buffer.attach(block.data(), 256);
    // The counter starts once the module, block and buffer exist, so only the loop's allocations
    // are counted.
    kwxAllocationCounter counter;
    for (int i = 0; i < 1000; ++i) {
        // Changing values make the controls do real work on each pass: presence and resonance
        // visit 0 to 10 and the level runs from -10 to 9 dB.
        m->OnSetStockParameter(247, static_cast<float>(i % 11), 0, false);
        m->OnSetStockParameter(261, static_cast<float>((i * 3) % 11), 0, false);
        m->OnSetStockParameter(248, static_cast<float>(i % 20 - 10), 0, false);
        m->OnProcess(&buffer, 256, 1);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(EmberlinHalves, PreampIntoPowerAmpInBothEngines)
{
    kwxDataDirScope data;
    kwxInstallationDirScope install;
    ASSERT_TRUE(kwxWriteEmberlinReverb(install.dir().path().string()));
    const std::vector<float> x = kwxSine<float>(1000.0, -20.0, 44100);
    // The null pointer only carries the engine type, which lets one lambda run both engines; it is
    // never dereferenced.
    auto fundamental = [&x](auto* tag) {
        using Engine = std::remove_pointer_t<decltype(tag)>;
        Engine engine(nullptr);
        engine.postCtor(-1, -1);
        engine.setExternalSampleRate(44100.0f);
        // Insertion order is signal order, so the preamp goes in first and front() below finds it.
        // The 4 here selects a module, while the 4 passed to setStockParameterBool is the id of
        // the channel switch.
        engine.insertModuleLast(4);
        engine.insertModuleLast(5);
        engine.prepareProcessing();
        // The clean channel's bright network turns near 13 kHz, where the two rates' designs part; the lead
        // channel shows the halves themselves.
        engine.chain().front()->setStockParameterBool(4, false);
        std::vector<float> inL = x, inR = x, outL(x.size()), outR(x.size());
        // The last block is short: 172 blocks of 256 cover 44032 samples and leave 68.
        for (std::size_t at = 0; at < x.size(); at += 256) {
            float* in[2] = {inL.data() + at, inR.data() + at};
            float* out[2] = {outL.data() + at, outR.data() + at};
            engine.process(in, out, static_cast<int>(std::min<std::size_t>(256, x.size() - at)));
        }
        for (float v : outL)
            EXPECT_TRUE(std::isfinite(v));
        return kwxToDB(kwxSineAmplitude(outL, 1000.0, 44100.0, outL.size() - 4410));
    };
    const double realTime = fundamental(static_cast<KortusNative_nimbse<float, 0>*>(nullptr));
    const double mixDown = fundamental(static_cast<KortusNative_nimbse<double, 1>*>(nullptr));
    // This floor keeps two nearly silent engines from passing the comparison below merely because
    // they agree.
    EXPECT_GT(realTime, -60.0);
    EXPECT_NEAR(realTime, mixDown, 1.5);
}

TEST(EmberlinHalves, PreparationsTraceTheirClassAndOnlyTheReverbOwnersReadAFile)
{
    kwxDataDirScope data;
    kwxInstallationDirScope install;
    const std::string logPath = data.file("capture.htm");
    kwxLogStartSession("capture", logPath);
    kwxFakeEngine engine;
    // The file name serves as a marker: it reaches the log when a module tries to load it.
    auto missing = [](EmberlinParameters& b) { std::strcpy(b.reverb.fileName, "Amps/Missing.ewav"); };
    kwxPreparedModule<power_tolvekEmberlin<float, 0>>(&engine, missing);
    kwxPreparedModule<power_tolvekEmberlin<double, 1>>(&engine, missing);
    std::string text = kwxReadFileText(logPath);
    // The log accumulates, so this count has to be read before the preamp and amplifier below are
    // prepared with the same name.
    EXPECT_EQ(kwxCountOccurrences(text, "Missing.ewav"), 0);
    // The log is HTML and may hold the angle brackets escaped or plain, so both spellings are
    // counted.
    EXPECT_GE(kwxCountOccurrences(text, "power_tolvekEmberlin&lt;float, 0&gt;::OnPrepare")
                  + kwxCountOccurrences(text, "power_tolvekEmberlin<float, 0>::OnPrepare"),
              1);
    kwxPreparedModule<pre_tolvekEmberlin<double, 1>>(&engine, missing);
    kwxPreparedModule<amp_tolvekEmberlin<float, 0>>(&engine, missing);
    kwxLogStopSession();
    text = kwxReadFileText(logPath);
    // One mention at least is expected from each of the two modules that load a reverb.
    EXPECT_GE(kwxCountOccurrences(text, "Missing.ewav"), 2);
    for (const char* scope : {"power_tolvekEmberlin<double, 1>::OnPrepare", "pre_tolvekEmberlin<double, 1>::OnPrepare",
                              "amp_tolvekEmberlin<float, 0>::OnPrepare"}) {
        std::string escaped = scope;
        // The replacement text holds no angle bracket, so each pass removes one and the loop ends.
        for (std::size_t at; (at = escaped.find('<')) != std::string::npos;)
            escaped.replace(at, 1, "&lt;");
        for (std::size_t at; (at = escaped.find('>')) != std::string::npos;)
            escaped.replace(at, 1, "&gt;");
        EXPECT_GE(kwxCountOccurrences(text, scope) + kwxCountOccurrences(text, escaped), 1) << scope;
    }
}
