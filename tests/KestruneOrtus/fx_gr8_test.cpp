// The graphic equaliser: its defaults pass the signal bit for bit, slider scaling per band, the measured
// response against a cascade of cookbook sections made here, stored-block repairs, the band editor binding and
// its lock, channel memories, denormals, float against double and allocation.
#include "fx_gr8.h"

#include "kwxAllocationCounter.h"
#include "kwxModuleTestRig.h"
#include "kwxTestSupport.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace kwxtest;

namespace {

// Drives an eight-band equaliser through a test rig and compares what it does with gains,
// responses and stored bytes worked out here. A test prepares a module, sets sliders by id or
// edits bands through a recording editor, then reads the sections the module computes with or the
// samples it returns. Index k means the same band in the tables, the stored block and section(k),
// while "band 6" in a comment is index 5. The response helper feeds one impulse and evaluates its
// transform at chosen frequencies, so it needs a rig whose filter memories are still silent.
template <class T>
class fxGr8Test : public RigFixture<fx_gr8, T> {
protected:
    using typename RigFixture<fx_gr8, T>::Module;
    using typename RigFixture<fx_gr8, T>::Rig;

    // The module's response at f, from its impulse response.
    static double responseDb(Rig& rig, const std::vector<double>& frequencies, std::vector<double>& out)
    {
        // 65536 samples, about 1.5 s at 44100 Hz. What still rings after that is cut off and
        // missing from the sum, so the slowest low band has to die away within it.
        const int n = 1 << 16;
        std::vector<T> x(n, T(0));
        x[0] = T(1);
        const auto h = rig.runMono(x);
        out.clear();
        for (double f : frequencies) {
            std::complex<double> sum = 0.0;
            // One sample of rotation at f; after i multiplications w is the Fourier factor for
            // sample i. At 1000 Hz the step is about -0.1425 rad. Summing directly reaches the
            // exact frequency instead of the nearest bin of an FFT.
            const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * f / 44100.0);
            std::complex<double> w = 1.0;
            for (int i = 0; i < n; ++i) {
                sum += static_cast<double>(h[i]) * w;
                w *= step;
            }
            out.push_back(dB(std::abs(sum)));
        }
        return 0.0;
    }
};
using kwxSampleTypes = ::testing::Types<float, double>;
// Each TYPED_TEST below runs once with float and once with double samples, so its tolerances must
// suit float.
TYPED_TEST_SUITE(fxGr8Test, kwxSampleTypes);

// Slider ids by band index. The id 90 written out in some tests is entry 5, and 78 is entry 3.
const int kGainIds[8] = {12, 16, 65, 78, 84, 90, 96, 102};
// Each frequency id is one below the gain id of the same band: 11 and 12 for the first, 101 and
// 102 for the last.
const int kFrequencyIds[8] = {11, 15, 64, 77, 83, 89, 95, 101};
const double kFrequencies[8] = {115, 250, 500, 700, 1000, 1400, 2800, 6200};
const float kQs[8] = {0.5f, 0.5f, 0.7f, 1.0f, 0.5f, 1.4f, 0.33f, 0.5f};
// Factor for a slider above zero; kCut holds the one for a slider below zero. Index 5 turns +24
// into 24 x 0.3 = 7.2 dB and -24 into -24 x 1.5 = -36 dB, so boost and cut are not mirror images
// there.
const float kBoost[8] = {1.0f, 0.5f, 0.5f, 0.5f, 0.3f, 0.3f, 0.5f, 1.0f};
const float kCut[8] = {1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.5f, 0.5f, 1.0f};

// The cascade of the eight default bands made here, for slider values s[k].
double cascadeDb(const float (&s)[8], double f)
{
    // Sections in series multiply their complex responses, phase included, so the product starts
    // at 1 and is turned into dB once at the end.
    std::complex<double> h = 1.0;
    for (int k = 0; k < 8; ++k) {
        // A slider at exactly zero takes the boost factor, which makes no difference since the
        // product is 0 dB either way.
        const double g = static_cast<double>(s[k]) * (s[k] < 0 ? kCut[k] : kBoost[k]);
        // The outermost bands are shelves and the six between them peaks.
        const Cookbook type = k == 0 ? Cookbook::LowShelf : (k == 7 ? Cookbook::HighShelf : Cookbook::Peaking);
        h *= cookbook(type, kFrequencies[k], 44100.0, kQs[k], g).response(f, 44100.0);
    }
    return dB(std::abs(h));
}

std::vector<double> thirdOctaves()
{
    // 31 points a third of an octave apart, from 1000 x 2^(-17/3), about 19.7 Hz, to 1000 x
    // 2^(13/3), about 20159 Hz, which stays below half the sample rate.
    std::vector<double> f;
    for (int i = -17; i <= 13; ++i)
        f.push_back(1000.0 * std::pow(2.0, i / 3.0));
    return f;
}

} // namespace

TYPED_TEST(fxGr8Test, DefaultsPassTheSignalBitForBit)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    EXPECT_STREQ(m.getModuleName(), "fx_gr8");
    EXPECT_EQ(m.getCategory(), 1);
    EXPECT_EQ(m.getDefaultChannelMode(), 2);
    // The size is made of eight band records of 36 bytes (288), eight boost factors from 288,
    // eight cut factors from 320 and 64 more bytes from 352. The offsets in the stored-block tests
    // rest on this layout.
    EXPECT_EQ(m.getPresetPayloadSize(), 416);
    std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(97.0, 44100.0, 0.9, 5000),
                                           sine<TypeParam>(3100.0, 44100.0, 0.4, 5000)};
    // Copied first because the rig writes the output back into ch. Blocks of 333 split 5000
    // samples into 15 whole blocks and a last one of 5, so a short block is covered as well.
    const auto in = ch;
    rig->run(ch, 333);
    EXPECT_EQ(ch, in);
}

TYPED_TEST(fxGr8Test, SlidersAreScaledPerBandAndReadBackUnscaled)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    // Slider value as the host sees it, beside the gain the section must end up with. Both signs
    // are listed for index 5 because its two factors differ.
    const struct {
        int band;
        float slider;
        double section;
    } rows[] = {{5, 24.0f, 7.2}, {5, -24.0f, -36.0}, {0, 24.0f, 24.0}, {0, -24.0f, -24.0},
                {7, 24.0f, 24.0}, {7, -24.0f, -24.0}, {1, 0.0f, 0.0}, {2, -24.0f, -24.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.band);
        SCOPED_TRACE(row.slider);
        EXPECT_EQ(m.setStockParameterFloat(kGainIds[row.band], row.slider), 1);
        EXPECT_NEAR(m.section(row.band).m_bandGainDB, row.section, 1e-5);
        // Compared exactly: the getter must return the slider itself, not the scaled gain divided
        // back, which could differ in the last bit.
        EXPECT_EQ(TestFixture::get(m, kGainIds[row.band]), row.slider);
    }
    // Band 6 alone at +24: +7.2 dB at its centre, measured from the output.
    for (int id : kGainIds)
        m.setStockParameterFloat(id, 0.0f);
    // The other sliders were zeroed just before. Left at -24, the neighbours from the table would
    // pull down the level measured at this centre.
    m.setStockParameterFloat(90, 24.0f);
    const int n = 44100;
    // 1400 x 6.283 / (2 pi) is about 1399.96 Hz, a hair under the nominal centre. The measurement
    // uses the second half of the one-second run, after the filter's onset has died away, and
    // divides by the input amplitude 0.1 to get the gain.
    const auto y = rig->runMono(sine<TypeParam>(1400.0 * 6.283 / (2 * std::numbers::pi), 44100.0, 0.1, n));
    EXPECT_NEAR(dB(std::abs(componentAt(y, 1400.0 * 6.283 / (2 * std::numbers::pi), 44100.0, n / 2, n)) / 0.1),
                7.2, 0.01);
    m.setStockParameterFloat(90, -24.0f);
    EXPECT_EQ(TestFixture::get(m, 90), -24.0f);
}

TYPED_TEST(fxGr8Test, ResponseEqualsTheCookbookCascade)
{
    // The expected figures hold cascadeDb to fixed numbers, so module and cascade cannot drift
    // together unnoticed. In the last row the sole active band gives 24 x 0.3 = 7.2 dB at 1.4 kHz,
    // and the others stay at unity.
    const struct {
        const char* name;
        float sliders[8];
        double expected[6]; // 31.5 Hz, 250 Hz, 1 kHz, 1.4 kHz, 2.8 kHz, 16 kHz
    } rows[] = {
        {"all +12", {12, 12, 12, 12, 12, 12, 12, 12}, {11.43, 13.51, 17.70, 16.51, 11.30, 11.81}},
        {"all -12", {-12, -12, -12, -12, -12, -12, -12, -12}, {-11.58, -20.19, -40.08, -42.01, -19.50, -11.90}},
        {"+24, -24 alternating", {24, -24, 24, -24, 24, -24, 24, -24}, {19.65, -6.11, -16.21, -29.54, -5.28, -20.74}},
        {"band 6 alone +24", {0, 0, 0, 0, 0, 24, 0, 0}, {0.00, 0.14, 3.72, 7.20, 1.37, 0.01}},
    };
    const std::vector<double> probes{31.5, 250.0, 1000.0, 1400.0, 2800.0, 16000.0};
    const std::vector<double> thirds = thirdOctaves();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row: a tail left from the row before would be added to the impulse
        // response.
        auto rig = TestFixture::prepared();
        for (int k = 0; k < 8; ++k)
            rig->module->setStockParameterFloat(kGainIds[k], row.sliders[k]);
        std::vector<double> measured;
        TestFixture::responseDb(*rig, thirds, measured);
        for (std::size_t i = 0; i < thirds.size(); ++i)
            EXPECT_NEAR(measured[i], cascadeDb(row.sliders, thirds[i]), 0.02) << thirds[i] << " Hz";
        // The table's figures, rounded to 0.01 dB, against the cascade made here.
        for (std::size_t i = 0; i < probes.size(); ++i)
            EXPECT_NEAR(cascadeDb(row.sliders, probes[i]), row.expected[i], 0.011) << probes[i] << " Hz";
    }
}

TYPED_TEST(fxGr8Test, FrequenciesAreReadOnlyAndFollowTheEditor)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(TestFixture::get(m, kFrequencyIds[k]), static_cast<float>(kFrequencies[k])) << k;
    // Zero means the write was refused; the read after it shows that the old frequency stands.
    EXPECT_EQ(m.setStockParameterFloat(11, 300.0f), 0);
    EXPECT_EQ(TestFixture::get(m, 11), 115.0f);

    kwxFilterEditorRecorder editor;
    m.attachFilterEditor(&editor, 0);
    EXPECT_TRUE(editor.changeControl(TweakModuleGenfilter::CONTROL_FREQUENCY, 90.0f));
    EXPECT_EQ(TestFixture::get(m, 11), 90.0f);
    // The section has the new frequency straight after the edit, with no prepare call between.
    EXPECT_EQ(m.section(0).m_frequency, TypeParam(90));
    // The band gain belongs to the slider: the editor's control is disabled.
    EXPECT_FALSE(editor.changeControl(TweakModuleGenfilter::CONTROL_BAND_GAIN, 6.0f));
    EXPECT_EQ(m.parameters().bands[0].bandGainDB, 0.0f);
}

TYPED_TEST(fxGr8Test, EditorBindsBandsZeroToSevenOnly)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    kwxFilterEditorRecorder editor;
    // Ten attempts, -1 to 8. The two outside the range must leave no binding behind, hence exactly
    // eight below.
    for (int k = -1; k <= 8; ++k)
        m.attachFilterEditor(&editor, k);
    // An assertion that ends the test, because the loop indexes bindings up to 7.
    ASSERT_EQ(editor.bindings.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // Addresses are compared: the editor works on the module's own record and section, not on
        // copies, so its edits land where the module reads.
        EXPECT_EQ(editor.bindings[k].record, &m.parameters().bands[k]);
        EXPECT_EQ(editor.bindings[k].sections, &m.section(k));
        EXPECT_EQ(editor.bindings[k].bDouble, TestFixture::N == 1);
        EXPECT_EQ(editor.bindings[k].iCount, 1);
        EXPECT_EQ(editor.bindings[k].iOptions, 0x20002);
    }
    // The cast picks the base part of the module, whose address is what the editor holds as lock
    // owner.
    EXPECT_EQ(editor.lockOwner, static_cast<Vo_miscCoreAccess*>(&m));
}

TYPED_TEST(fxGr8Test, BandEditsWaitForTheEngineLockThreads)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    kwxFilterEditorRecorder editor;
    m.attachFilterEditor(&editor, 3);
    rig->engine.m_lock.Enter(); // a block is running
    // Zero stands for a thread that has not yet reported its id, so the wait below does not ask
    // about a sleeping thread too early.
    std::atomic<int> guiThread{0};
    std::atomic<bool> edited{false};
    std::thread gui([&] {
        guiThread = kwxCurrentThreadId();
        editor.changeControl(TweakModuleGenfilter::CONTROL_Q, 2.0f);
        edited = true;
    });
    // The edit's first step is the engine lock: once its thread sleeps, it waits there (an edit that skips
    // the lock ends instead).
    const bool waited = kwxWaitUntil([&] { return edited || (guiThread != 0 && kwxThreadIsAsleep(guiThread)); }) &&
                        !edited;
    // Both values are read while this thread still holds the lock, so they show the state before
    // the edit got through.
    const float qWhileLocked = m.parameters().bands[3].q;
    const TypeParam b0WhileLocked = m.section(3).m_b0;
    // The lock must go before the join. The other way round, the edit would wait for the lock and
    // this thread for the edit, forever.
    rig->engine.m_lock.Leave();
    gui.join();
    EXPECT_TRUE(waited);
    // 1.0 is the default Q of index 3, so the pending edit had changed nothing yet.
    EXPECT_EQ(qWhileLocked, 1.0f);
    EXPECT_EQ(b0WhileLocked, m.section(3).m_b0); // 0 dB: the design stays unity either way
    EXPECT_EQ(m.parameters().bands[3].q, 2.0f);
    EXPECT_EQ(m.section(3).m_q, TypeParam(2));
}

// Editor moves on this thread while a host thread saves the preset in a loop under the engine lock and an audio
// thread runs blocks: every saved band frequency is one the editor gave, and the run stays clean under
// ThreadSanitizer.
TYPED_TEST(fxGr8Test, EditorMovesWhileAHostThreadReadsThePresetThreads)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    kwxFilterEditorRecorder editor;
    m.attachFilterEditor(&editor, 3);
    // The default 700 Hz belongs to the set because the host may save before the first edit. The
    // edits add 100, 107 and so on up to 2193, whole numbers that a float holds exactly, so lookup
    // by equality works.
    std::set<float> given = {m.parameters().bands[3].frequencyHz};
    for (int i = 0; i < 300; ++i)
        given.insert(static_cast<float>(100 + 7 * i));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<float> read;
    std::thread host([&] {
        while (!stop.load()) {
            // The copy is made under the lock, but the returned array belongs to this thread and
            // is parsed and deleted after the lock is released.
            m.lockEngine();
            unsigned char* p = m.getPreset(KWX_MODULE_PRESET_TYPE_10);
            m.unlockEngine();
            // Counted even when no preset came back, so the editing loop is not held up; such a
            // read adds nothing to the list checked at the end.
            ++reads;
            if (p == nullptr)
                continue;
            float f = 0.0f;
            // This preset has 8 bytes ahead of the band records, unlike the block from
            // OnGetPreset. Index 3 starts at 8 + 108 = 116, with its frequency first.
            std::memcpy(&f, p + 8 + 36 * 3, sizeof f);
            read.push_back(f);
            delete[] p;
        }
    });
    std::thread audio([&] {
        kwxcAlignedBuffer<TypeParam> buffers[2];
        buffers[0].grow(64);
        buffers[1].grow(64);
        while (!stop.load()) {
            // OnProcess is called directly here, so the loop takes the engine lock around it
            // itself.
            m.lockEngine();
            m.OnProcess(buffers, 64, 2);
            m.unlockEngine();
        }
    });
    // Each edit waits for a read after the one before (a handshake; the deadline only guards a hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 300; ++i) {
        // The count is taken before waiting, so at least one read finishes between two edits.
        // Without this the 300 edits could be over before the host thread had run at all.
        const int seen = reads.load();
        while (reads.load() == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(editor.changeControl(TweakModuleGenfilter::CONTROL_FREQUENCY, static_cast<float>(100 + 7 * i)));
    }
    stop = true;
    // Both threads must have ended before the list is examined, since the host thread appends to
    // it without a lock.
    host.join();
    audio.join();
    // One read per edit gives at least 300 if the deadline was not reached and no preset came back
    // null.
    EXPECT_GE(read.size(), 300u);
    for (float f : read)
        EXPECT_EQ(given.count(f), 1u) << f;
    EXPECT_EQ(m.section(3).m_frequency, TypeParam(100 + 7 * 299));
}

TYPED_TEST(fxGr8Test, BadFactorsAndGainsInAStoredBlockAreRepaired)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    // The caller owns the returned array, so it is copied into a vector and deleted before the
    // block is altered.
    unsigned char* p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    std::vector<unsigned char> block(p, p + 416);
    delete[] p;
    // Copies the four bytes, which keeps NaN and denormal patterns as given and needs no
    // alignment.
    auto putFloat = [&](int offset, float v) { std::memcpy(block.data() + offset, &v, 4); };
    putFloat(288 + 4 * 5, std::numeric_limits<float>::quiet_NaN());  // band 6 boost: NaN
    putFloat(320 + 4 * 1, std::numeric_limits<float>::infinity());   // band 2 cut: infinite
    putFloat(288 + 4 * 2, 1e-40f);                                   // band 3 boost: denormal
    putFloat(36 * 5 + 4, 12.0f);
    putFloat(36 * 1 + 4, -12.0f);
    putFloat(36 * 2 + 4, 12.0f);
    putFloat(36 * 3 + 4, std::numeric_limits<float>::quiet_NaN());   // band 4 gain: NaN
    m.OnSetPreset(block.data(), 416);
    // Read before the module is prepared again: the NaN gain already reads as 0.5.
    EXPECT_EQ(TestFixture::get(m, 78), 0.5f);
    // Preparing again makes the sections from the stored values. The NaN boost of index 5 counts
    // as 0.5, not as that band's default 0.3, which is why 12 gives 6.0 and not 3.6.
    m.unprepare();
    m.prepare();
    EXPECT_NEAR(m.section(5).m_bandGainDB, 6.0, 1e-6);   // 12 x 0.5
    EXPECT_NEAR(m.section(1).m_bandGainDB, -6.0, 1e-6);  // -12 x 0.5
    EXPECT_EQ(m.section(2).m_bandGainDB, TypeParam(0));  // a denormal factor flattens the band
    EXPECT_EQ(m.parameters().bands[3].bandGainDB, 0.5f); // stored back sanitised
    EXPECT_NEAR(m.section(3).m_bandGainDB, 0.25, 1e-7);  // 0.5 x boost 0.5
}

TYPED_TEST(fxGr8Test, StoredBlockRoundTripsAndDefaultsKeepTailsAndReservedBytes)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    // Random bytes leave no field at a tidy value, and comparing bytes rather than floats lets a
    // NaN pattern equal itself.
    const std::vector<unsigned char> payload = randomBytes(416, 5);
    m.OnSetPreset(payload.data(), 416);
    unsigned char* p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 416), payload);
    delete[] p;
    // A null block of size zero loads the defaults, but bytes 20 to 35 of each record and the last
    // 64 of the block must survive from the payload.
    m.OnSetPreset(nullptr, 0);
    p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(std::equal(p + 36 * k + 20, p + 36 * k + 36, payload.begin() + 36 * k + 20)) << k;
    EXPECT_TRUE(std::equal(p + 352, p + 416, payload.begin() + 352));
    // Shows that defaults really were loaded; a call that did nothing would also have kept the
    // tails.
    float f = 0;
    std::memcpy(&f, p + 36 * 7, 4);
    EXPECT_EQ(f, 6200.0f);
    delete[] p;
}

TYPED_TEST(fxGr8Test, AMonoCallLeavesTheSecondMemoriesAlone)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    // Alternating +9 and -7 keeps the eight sections away from unity, so their memories take part
    // in the filtering.
    for (int k = 0; k < 8; ++k)
        m.setStockParameterFloat(kGainIds[k], k % 2 ? 9.0f : -7.0f);
    std::vector<std::vector<TypeParam>> stereo{sine<TypeParam>(200.0, 44100.0, 0.5, 500),
                                               sine<TypeParam>(900.0, 44100.0, 0.5, 500)};
    rig->run(stereo);
    // The stereo run has filled both channels' memories; this keeps the 32 values of the second,
    // four for each band.
    std::vector<TypeParam> before;
    for (int k = 0; k < 8; ++k)
        for (TypeParam v : {m.section(k).m_x1[1], m.section(k).m_x2[1], m.section(k).m_y1[1], m.section(k).m_y2[1]})
            before.push_back(v);
    // A mono run that touched index 1 would change the snapshot and disturb the second channel
    // when stereo returns.
    rig->runMono(sine<TypeParam>(300.0, 44100.0, 0.5, 500));
    std::vector<TypeParam> after;
    for (int k = 0; k < 8; ++k)
        for (TypeParam v : {m.section(k).m_x1[1], m.section(k).m_x2[1], m.section(k).m_y1[1], m.section(k).m_y2[1]})
            after.push_back(v);
    EXPECT_EQ(after, before);
}

TYPED_TEST(fxGr8Test, ADecayingTailEndsInExactZeros)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    for (int k = 0; k < 8; ++k)
        m.setStockParameterFloat(kGainIds[k], k % 2 ? 24.0f : -24.0f);
    // About 9 s, mostly silence after the burst, so the recursive sections have time to decay to
    // where subnormal numbers would appear.
    std::vector<TypeParam> x(400000, TypeParam(0));
    noiseBurst(x, 1000, 2);
    const auto y = rig->runMono(x, 256);
    // The first loop forbids subnormals anywhere, the second wants true zeros in the last 1000
    // samples. Assertions stop at the first bad sample instead of reporting thousands.
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_FALSE(isSubnormal(y[i])) << i;
    for (std::size_t i = y.size() - 1000; i < y.size(); ++i)
        ASSERT_EQ(y[i], TypeParam(0)) << i;
}

TYPED_TEST(fxGr8Test, AnyBlockSplitGivesTheSameOutputWithoutAllocation)
{
    std::vector<std::vector<TypeParam>> outputs;
    for (int block : {0, 1, 7, 256}) {
        // Each split gets its own module, so the runs start from the same silent memories and can
        // be compared exactly.
        auto rig = TestFixture::prepared();
        for (int k = 0; k < 8; ++k)
            rig->module->setStockParameterFloat(kGainIds[k], 3.0f * k - 10.0f);
        std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(150.0, 44100.0, 0.6, 4000),
                                               sine<TypeParam>(2500.0, 44100.0, 0.3, 4000)};
        rig->run(ch, block);
        outputs.push_back(ch[0]);
        outputs.push_back(ch[1]);
        // Done after this run's outputs are stored, since the extra block moves the filters on.
        // The counter covers one process call and one slider change, on buffers the run has
        // already used.
        if (block == 256) {
            kwxAllocationCounter counter;
            rig->module->OnProcess(rig->buffers, 256, 2);
            rig->module->setStockParameterFloat(90, 5.0f);
            EXPECT_EQ(counter.count(), 0u);
        }
    }
    // Outputs lie in pairs, one per channel, and the first pair is the reference. Entry 5, the
    // second channel of the blocks of 7, is compared with entry 1.
    for (std::size_t i = 2; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], outputs[i % 2]) << i;
}

TEST(fxGr8Precision, FloatAndDoubleAgree)
{
    ModuleRig<fx_gr8<float, 0>, float> f;
    ModuleRig<fx_gr8<double, 1>, double> d;
    // These rigs are made directly rather than by prepared(), so the modules are prepared by hand
    // before the sliders are set.
    f.module->prepare();
    d.module->prepare();
    const float sliders[8] = {12, -9, 6, -3, 8, -12, 4, -6};
    for (int k = 0; k < 8; ++k) {
        f.module->setStockParameterFloat(kGainIds[k], sliders[k]);
        d.module->setStockParameterFloat(kGainIds[k], sliders[k]);
    }
    std::vector<float> xf(44100);
    std::vector<double> xd(44100);
    std::mt19937 random(9);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    // The chained assignment gives the double input the value already rounded to float. Both
    // modules so hear identical samples, and the difference measured comes from their arithmetic
    // alone.
    for (int i = 0; i < 44100; ++i)
        xd[i] = xf[i] = static_cast<float>(noise(random) + 0.3 * std::sin(0.01 * i));
    EXPECT_LT(differenceDb(f.runMono(xf), d.runMono(xd)), -70.0);
}

