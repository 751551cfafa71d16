/*
 * Runs the edition engine with float and with double samples and checks what a host meets: the
 * parameter table and its order, names and chunk ids, editor size and lifetime, the tweak window,
 * teardown and the level at stream start. The fixture holds a data directory scope around the test
 * body, and options are written there before an engine is built. The scroll bar width, editor
 * builder and tweak runner are set through free functions rather than on an engine, so a case that
 * sets one clears it at its end. The audio case relies on its order of calls: configure, prepare,
 * insert the module, change the rate, start, process.
 */
#include "KortusNative_nimbse.h"

#include "kwxEngineTestSupport.h"
#include "kwxPresetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The edition engine with the chain open to the tests.
template <typename T, int N>
class kwxOpenEdition : public KortusNative_nimbse<T, N> {
public:
    using Sample = T;
    // Lets a typed test recover the template arguments from TypeParam, which the teardown case
    // needs to build a module matching the engine.
    static constexpr int kPrecision = N;
    kwxOpenEdition() : KortusNative_nimbse<T, N>(nullptr) {}
    using KortusNative_nimbse<T, N>::m_chain;
};

// A module that notes, when it is deleted, how many engines still hold the preset manager.
template <typename T, int N>
class kwxTeardownProbe : public kwxTestModule<T, N> {
public:
    kwxTeardownProbe(Vo_miscNativeAccess* pEngine, int* pUsersAtDelete)
        : kwxTestModule<T, N>(pEngine, kwxTestModuleSpec{}, nullptr), m_pUsersAtDelete(pUsersAtDelete)
    {
    }
    ~kwxTeardownProbe() override { *m_pUsersAtDelete = presetManagerUsers(); }

private:
    // Points at a variable of the test, which must outlive the module: the destructor writes to
    // it, and the probe is gone when the result is read.
    int* m_pUsersAtDelete;
};

template <typename E>
class ProductEngine : public ::testing::Test {
protected:
    void writeOptions(const std::string& text) { kwxWriteFileText(m_data.file("options.ini"), text); }
    kwxDataDirScope m_data;
};

using EditionTypes = ::testing::Types<kwxOpenEdition<float, 0>, kwxOpenEdition<double, 1>>;
// A TYPED_TEST on this fixture runs once for float and once for double.
TYPED_TEST_SUITE(ProductEngine, EditionTypes);

TYPED_TEST(ProductEngine, HostOrderOfTheAutomatableParameters)
{
    TypeParam engine;
    ASSERT_EQ(engine.getAutomatableParameterCount(), 33);
    struct Row {
        int index;
        int id;
        const char* shortName;
    };
    // Host order is not id order: index 7 is table entry 241, index 8 is entry 0 and index 9 is
    // entry 106. Reordering rows changes which parameter a host index reaches.
    const Row rows[] = {{0, 234, "Ped Gain"}, {1, 235, "Ped Gai2"}, {2, 236, "Ped Out"},   {3, 237, "Ped Bass"},
                        {4, 238, "Ped Mid"},  {5, 239, "Ped Treb"}, {6, 240, "Ped Tone"},  {7, 241, "Ped Mix"},
                        {8, 0, "Pre Gain"},   {9, 106, "Pre 1"},    {10, 107, "Pre 2"},    {11, 108, "Pre 3"},
                        {12, 244, "AmpBass"}, {13, 245, "AmpMid"},  {14, 246, "AmpTreb"},  {15, 247, "AmpPres"},
                        {16, 4, "CleanDrt"},  {17, 23, "Drive"},    {18, 28, "Out Vol"},   {19, 166, "TremDpt"},
                        {20, 167, "TremSpd"}, {21, 180, "Type A"},  {22, 181, "Type B"},   {23, 182, "Type C"},
                        {24, 183, "Type D"},  {25, 198, "Type E"},  {26, 162, "RevrbMix"}, {27, 24, "RevrbLen"},
                        {28, 242, "Wah Pos"}, {29, 243, "Wah Mix"}, {30, 248, "Amp Out"},  {31, 249, "Pre Out"},
                        {32, 250, "Drive 2"}};
    StockParameter* table = engine.stockParameters();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const StockParameter* p = engine.getAutomatableParameter(row.index);
        // Compares addresses, so the host lookup must return the table's own entry and not a copy.
        // ASSERT also stops before a null p is read.
        ASSERT_EQ(p, &table[row.id]);
        EXPECT_STREQ(p->shortName, row.shortName);
        EXPECT_EQ(p->automationIndex, row.index);
        EXPECT_EQ(p->value, p->min);
    }
    // The last index is 32, so 33 is the first one past the end.
    EXPECT_EQ(engine.getAutomatableParameter(33), nullptr);
    EXPECT_EQ(engine.getAutomatableParameter(-1), nullptr);
    // The loop only compares value with min, which would pass if both were wrong alike; these
    // lines pin the actual numbers for three entries.
    EXPECT_EQ(table[28].value, -32.0f);
    EXPECT_EQ(table[24].value, 0.0f);
    EXPECT_EQ(table[4].value, 0.0f);
}

TYPED_TEST(ProductEngine, NamedAndFreeEntries)
{
    TypeParam engine;
    const StockParameter* table = engine.stockParameters();
    int named = 0;
    for (int id = 0; id < KWX_STOCK_PARAMETERS; ++id) {
        const StockParameter& p = table[id];
        // A null name marks a free entry. Named ones are counted and may lack a short name; free
        // ones must hold the fixed fill values checked below.
        if (p.name != nullptr) {
            ++named;
            if (p.shortName != nullptr) {
                // strlen leaves out the terminator, so "Ped Treb" with its 8 characters just fits.
                EXPECT_LE(std::strlen(p.shortName), 8u) << id;
            }
            continue;
        }
        EXPECT_EQ(p.shortName, nullptr) << id;
        EXPECT_EQ(p.min, -1.0f) << id;
        EXPECT_EQ(p.max, -1.0f) << id;
        EXPECT_EQ(p.kind, 2) << id;
        EXPECT_EQ(p.automationIndex, -1) << id;
        EXPECT_EQ(p.value, -2000000.0f) << id;
    }
    EXPECT_EQ(named, 157);
    // A short name alone does not make a parameter automatable: these have one, yet have no host
    // index and keep the fill value.
    for (int id : {1, 2, 3, 199, 261, 262}) {
        SCOPED_TRACE(id);
        EXPECT_NE(table[id].shortName, nullptr);
        EXPECT_EQ(table[id].automationIndex, -1);
        EXPECT_EQ(table[id].value, -2000000.0f);
    }
}

TYPED_TEST(ProductEngine, Identity)
{
    TypeParam engine;
    EXPECT_STREQ(engine.getEffectName(), "Kestrune NIMBSE");
    EXPECT_STREQ(engine.getVendorString(), "Tolvek Electronics");
    EXPECT_EQ(engine.getFullName(), "Tolvek Electronics Kestrune NIMBSE");
    EXPECT_EQ(engine.getProgramKeyPrefix(), "Kortusprogram");
    EXPECT_STREQ(engine.getPresetChunkId(), "KS2a");
    EXPECT_EQ(engine.getUserGuideFile(), "userguide.pdf");
    EXPECT_TRUE(engine.isModuleTweakEnabled());
    EXPECT_TRUE(engine.hasModuleParameterMap());
}

TYPED_TEST(ProductEngine, ChunkIds)
{
    TypeParam engine;
    struct Row {
        const char bytes[5];
        bool accepted;
    };
    // The digit may be 2 or 3 and case matters. In the last row the escape ends before the S, so
    // the id starts with a zero byte.
    const Row rows[] = {{"KS2a", true}, {"KS3a", true}, {"ks2a", false}, {"KS4a", false}, {"\0S2a", false}};
    for (const Row& row : rows) {
        // Steps over a leading zero byte, which would otherwise leave the trace text empty.
        SCOPED_TRACE(row.bytes + (row.bytes[0] == 0 ? 1 : 0));
        EXPECT_EQ(engine.isPresetChunkIdAccepted(row.bytes), row.accepted);
    }
    // Exactly-sized heap copies, so that a read past the buffer is caught by the sanitizer build.
    for (std::size_t size = 0; size < 4; ++size) {
        std::unique_ptr<char[]> shortBuffer(new char[size + 1]);
        std::memcpy(shortBuffer.get(), "KS2a", size);
        // The buffers hold "", "K", "KS" and "KS2", beginnings of an accepted id, so the length
        // alone must cause the refusal.
        EXPECT_FALSE(TypeParam::acceptsChunkId(shortBuffer.get(), size)) << size;
    }
    EXPECT_FALSE(engine.isPresetChunkIdAccepted(nullptr));
}

TYPED_TEST(ProductEngine, EditorSizeFollowsTheUnitHeight)
{
    // A fixed width replaces the desktop's own, so the expected editor width does not vary between
    // machines.
    kortusSetScrollBarWidthSource([] { return 17; });
    for (int units : {2, 16}) {
        SCOPED_TRACE(units);
        this->writeOptions("[options]\nunit_height = " + std::to_string(units) + "\n");
        TypeParam engine;
        std::int32_t size[2] = {0, 0};
        // The call fills the caller's array and returns that same pointer.
        EXPECT_EQ(engine.getEditorSize(size), size);
        EXPECT_EQ(size[0], 767);
        // Height grows by 64 per unit, 128 for 2 units and 1024 for 16, while the width stays the
        // same.
        EXPECT_EQ(size[1], 64 * units);
        EXPECT_EQ(engine.getUnitHeight(), units);
    }
    kortusSetScrollBarWidthSource({});
}

TYPED_TEST(ProductEngine, EditorBuiltAndDeletedThroughTheProduct)
{
    TypeParam engine;
    EXPECT_EQ(engine.createGUI(nullptr), nullptr); // no window and no display: no editor
    bool bDeleted = false;
    struct RecordingGUI : kwxFakeGUI {
        explicit RecordingGUI(bool* p) : pDeleted(p) {}
        ~RecordingGUI() override { *pDeleted = true; }
        bool* pDeleted;
    };
    kortusSetEditorBuilder([&](Vo_miscNativeAccess*, wxWindow*) { return new RecordingGUI(&bDeleted); });
    kwxGenericGUI* pGUI = engine.createGUI(nullptr);
    ASSERT_NE(pGUI, nullptr);
    EXPECT_EQ(static_cast<RecordingGUI*>(pGUI)->repaints, 1);
    // A second request hands back the open editor instead of building another.
    EXPECT_EQ(engine.createGUI(nullptr), pGUI);
    engine.OnDestroyGUI();
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(engine.getGUI(), nullptr);
    engine.OnDestroyGUI(); // nothing left to delete
    // The builder refers to bDeleted, a local, so it is removed before that variable goes out of
    // scope.
    kortusSetEditorBuilder({});
}

TYPED_TEST(ProductEngine, ASecondTweakRequestOpensNothing)
{
    TypeParam engine;
    int runs = 0;
    kortusSetTweakRunner([&](kwxModulePanel*) {
        ++runs;
        // The nested request reports success without starting the runner again; otherwise this
        // would recurse without end. The later call that brings runs to 2 shows that the block is
        // lifted once the window returns.
        EXPECT_TRUE(engine.openModuleTweak(nullptr)); // while the window runs
    });
    EXPECT_TRUE(engine.openModuleTweak(nullptr));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(engine.openModuleTweak(nullptr));
    EXPECT_EQ(runs, 2);
    kortusSetTweakRunner({});
}

TYPED_TEST(ProductEngine, ModulesAreDeletedBeforeThePresetManagerIsReleased)
{
    const int usersBefore = presetManagerUsers();
    int usersAtDelete = -1;
    // Built with new so that the test chooses the moment of deletion and can compare the counts
    // afterwards.
    auto* pEngine = new TypeParam();
    using Probe = kwxTeardownProbe<typename TypeParam::Sample, TypeParam::kPrecision>;
    // The engine deletes what is in its chain, so the test does not delete the probe.
    pEngine->m_chain.push_back(new Probe(pEngine, &usersAtDelete));
    EXPECT_EQ(presetManagerUsers(), usersBefore + 1);
    delete pEngine;
    // With 0 users before, the probe must see 1 and the final count must be 0. If the manager were
    // released first, the probe would see 0.
    EXPECT_EQ(usersAtDelete, usersBefore + 1);
    EXPECT_EQ(presetManagerUsers(), usersBefore);
}

TYPED_TEST(ProductEngine, CatalogueAfterPostCtor)
{
    TypeParam engine;
    engine.postCtor(-1, -1);
    EXPECT_EQ(engine.getModuleCoreCategories().size(), 7u);
    EXPECT_EQ(engine.getModuleCoreList().size(), 16u);
}

} // namespace

namespace {

// Mean square level in dB of samples [from, from + count) of x.
double levelDb(const std::vector<float>& x, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += double(x[i]) * double(x[i]);
    // The small term gives silence a finite -300 dB instead of minus infinity. count must not be
    // 0.
    return 10.0 * std::log10(sum / double(count) + 1e-30);
}

} // namespace

// The stream's start (effMainsChanged(1) of a plug-in host) after the chain was prepared for a new rate: the
// start-up ramps are run through before it returns, so a pass-through module's first 10 ms play at the level of
// the same 10 ms of the tone half a second later (a whole number of its periods on), at every rate and block.
TYPED_TEST(ProductEngine, FirstTenMillisecondsAfterTheStreamStartsPlayAtTheSettledLevel)
{
    constexpr double kTone = 440.0, kToleranceDb = 1.0; // 1 dB: the whole fade-in must be over
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        for (int block : {1, 7, 64, 4096}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block);
            TypeParam engine;
            engine.postCtor(-1, -1);
            engine.setChannels(2);
            engine.setExternalSampleRate(44100.0f);
            engine.setMaxBlockSize(block);
            engine.prepareProcessing();
            engine.insertModuleLast(engine.findModuleCore("utl_tuner"));
            // With an empty chain the levels would say nothing about a module.
            ASSERT_EQ(engine.getModuleCount(), 1);
            engine.setExternalSampleRate(rate); // the host's rate change prepares the chain again
            engine.OnStartStream();
            const std::size_t window = std::size_t(std::lround(0.01 * rate));
            // Half a second holds 220 periods of 440 Hz. The 10 ms window holds 4.4, so both
            // windows must start at the same phase for their levels to be comparable.
            const std::size_t settledAt = std::size_t(rate) / 2;
            // Only whole blocks are played, so one spare block keeps the settled window filled. At
            // 8000 Hz with blocks of 4096 that window ends at 4080 and total is 8176: a single
            // block runs and covers it.
            const std::size_t total = settledAt + window + std::size_t(block);
            std::vector<float> in(total), outL(total), outR(total);
            for (std::size_t i = 0; i < total; ++i)
                in[i] = float(0.3 * std::sin(2.0 * 3.14159265358979323846 * kTone * double(i) / double(rate)));
            for (std::size_t at = 0; at + std::size_t(block) <= total; at += std::size_t(block)) {
                float* inputs[2] = {in.data() + at, in.data() + at};
                float* outputs[2] = {outL.data() + at, outR.data() + at};
                engine.process(inputs, outputs, block);
            }
            const double first = levelDb(outL, 0, window);
            const double settled = levelDb(outL, settledAt, window);
            // Without this, two silent windows would agree with each other and pass the next
            // check.
            EXPECT_GT(settled, -14.0); // the tone's own -13.5 dB passes
            EXPECT_NEAR(first, settled, kToleranceDb);
        }
    }
}
