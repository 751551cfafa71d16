// Module catalogue, module creation and removal, chain editing with the parameter map kept in step, the
// default-cabinet request, and chain edits while audio runs on another thread.
#include "kwxEngineTestSupport.h"

#include "KortusNative_nimbse.h"
#include "kwxLog/kwxZDlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

namespace {

using Rows = std::vector<std::pair<int, int>>; // (module, stock id) in map order

// Copies the rows in map order and leaves out the MIDI fields, so comparing two results also
// checks the order in which rows were added.
Rows rowsOf(const kwxParamMap& map)
{
    Rows rows;
    for (const ParamMapEntry& e : map)
        rows.emplace_back(e.iModuleIndex, e.iStockParameterIndex);
    return rows;
}

// Each test module kind answers its own two stock ids, so rows tell which module they belong to.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The position in specs is the index the tests pass to the engine: 0 to 4 are m0 to m4, 5
        // is the merge, 6 the amplifier. Kind 3, for example, answers ids 16 and 17, which no
        // other kind here lists.
        for (int i = 0; i < 5; ++i) {
            kwxTestModuleSpec spec;
            spec.name = "m" + std::to_string(i);
            spec.answeredIds = {10 + 2 * i, 11 + 2 * i};
            m_catalogue.specs.push_back(spec);
        }
        kwxTestModuleSpec merge;
        merge.name = "merge";
        merge.type = KWX_MODULE_TYPE_MERGE;
        merge.answeredIds = {40};
        m_catalogue.specs.push_back(merge);
        kwxTestModuleSpec amp;
        amp.name = "amp";
        amp.defaultCabinet = "Greenback 4x12.wav";
        m_catalogue.specs.push_back(amp);
        // The global points into this fixture, so it is set before the engine is built and loads
        // its catalogue.
        kwxCurrentTestCatalogue() = &m_catalogue;
        m_engine = std::make_unique<kwxTestEngine<float, 0>>();
        m_engine->loadTestCatalogue();
        m_engine->setChannels(2);
        m_engine->prepareProcessing();
    }
    void TearDown() override
    {
        // The engine goes first, while the catalogue it was built from is still published.
        // Clearing the pointer afterwards keeps the next test from seeing a destroyed fixture.
        m_engine.reset();
        kwxCurrentTestCatalogue() = nullptr;
        kwxZDlog::install(nullptr);
        // TearDown runs before the fixture's members are destroyed, so a log session writing into
        // m_data is ended while m_data still exists.
        kwxLogStopSession();
    }
    // Chain of kinds 0..count-1 in order.
    void build(int count)
    {
        for (int i = 0; i < count; ++i)
            m_engine->insertModuleLast(i);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (Vo_miscCoreAccess* p : m_engine->chain())
            result.push_back(p->getModuleName());
        return result;
    }
    // Module index of the rows of each stock id.
    std::map<int, int> moduleOfId() const
    {
        // A later row with the same id overwrites an earlier one, so with two modules of one kind
        // only the last row's index shows. operator[] yields 0 for an absent id, so absence has to
        // be tested with count().
        std::map<int, int> result;
        for (const ParamMapEntry& e : m_engine->m_paramMap)
            result[e.iStockParameterIndex] = e.iModuleIndex;
        return result;
    }

    // Declared first and therefore destroyed last, after the engine and the catalogue.
    kwxDataDirScope m_data;
    kwxTestCatalogue m_catalogue;
    std::unique_ptr<kwxTestEngine<float, 0>> m_engine;
};

TEST(ModuleCatalogue, CategoriesAndTheSixteenEntriesInTheirOrder)
{
    kwxDataDirScope data;
    KortusNative_nimbse<float, 0> engine(nullptr);
    engine.postCtor(-1, -1);
    const auto& categories = engine.getModuleCoreCategories();
    // These are category ids in list order, not positions: the first category has id 5 and the
    // third has id 0.
    const int expectedIds[] = {5, 4, 0, 2, 3, 1, 6};
    const char* expectedNames[] = {"Stomp boxes", "Amps", "Preamps", "Poweramps", "Speakers", "Effects", "Tools"};
    ASSERT_EQ(categories.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(categories[i]->id, expectedIds[i]);
        EXPECT_EQ(categories[i]->name, wxString(expectedNames[i]));
    }
    const auto& catalogue = engine.getModuleCoreList();
    const char* names[] = {"fx_gr8", "reverb_2", "amp_tolvekEmberlin", "amp_tolvekVarnok", "pre_tolvekEmberlin",
                           "power_tolvekEmberlin", "power_01", "convolver", "ped_screamer", "compressor_simple",
                           "chorus", "wah", "fx_03", "delay2", "utl_tuner", "utl_levels"};
    // Holds category ids, not places in the category list. The convolver at index 7 has 3, which
    // is "Speakers", the fifth category listed.
    const int categoryOf[] = {1, 1, 4, 4, 0, 2, 2, 3, 5, 5, 5, 5, 5, 5, 6, 6};
    ASSERT_EQ(catalogue.size(), 16u);
    std::set<wxString> unique;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(catalogue[i]->name, wxString(names[i]));
        EXPECT_EQ(catalogue[i]->category, categoryOf[i]);
        EXPECT_TRUE(catalogue[i]->bFlag);
        unique.insert(catalogue[i]->name);
        // Every entry makes a module of its own name in both precisions.
        Vo_miscCoreAccess* pModule = engine.createNewModule(i, false);
        ASSERT_NE(pModule, nullptr);
        EXPECT_STREQ(pModule->getModuleName(), names[i]);
        // A module made this way is not in the chain, so the caller owns it and must delete it.
        delete pModule;
    }
    EXPECT_EQ(unique.size(), 16u);
    // Lookup by name compares the whole name with its case: "delay2" is entry 13, while the prefix
    // "delay" and the capitalised "Delay2" both give -1.
    EXPECT_EQ(engine.findModuleCore("delay2"), 13);
    EXPECT_EQ(engine.findModuleCore("delay"), -1);
    EXPECT_EQ(engine.createNewModule("delay"), nullptr);
    EXPECT_EQ(engine.findModuleCore("Delay2"), -1);
    EXPECT_TRUE(isAutomationEnabled());
}

TEST_F(ChainTest, InsertionsEnterUnmappedRowsAndShiftLaterModules)
{
    m_engine->insertModuleLast(0);
    EXPECT_EQ(rowsOf(m_engine->m_paramMap), (Rows{{0, 10}, {0, 11}}));
    // Module index -1 stands for the engine itself. It has no row for this parameter yet, so the
    // mapping appends one after the rows of m0.
    m_engine->setParameterMidiMapping(-1, KWX_STOCK_PARAMETER_OUTPUT_LEVEL, 0xB0, 7);
    m_engine->insertModuleBefore(m_engine->chain()[0], 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"m1", "m0"}));
    // The insertion at position 0 raises the rows of m0 from 0 to 1, leaves the engine's row at -1
    // and appends the rows of m1 at the end. Map order is therefore order of entry, not chain
    // order.
    EXPECT_EQ(rowsOf(m_engine->m_paramMap), (Rows{{1, 10}, {1, 11}, {-1, 28}, {0, 12}, {0, 13}}));
    m_engine->insertModuleAfter(m_engine->chain()[1], 2); // after the last: appends
    EXPECT_EQ(names(), (std::vector<std::string>{"m1", "m0", "m2"}));
    EXPECT_EQ(moduleOfId()[14], 2);
    // A core not in the chain, or null, does nothing.
    m_engine->insertModuleAfter(nullptr, 3);
    m_engine->deleteModule(nullptr);
    EXPECT_EQ(m_engine->getModuleCount(), 3);
    // A module that is not found gives -2, distinct from the -1 that marks the engine's own rows.
    EXPECT_EQ(m_engine->getModuleIndex(nullptr), -2);
}

TEST_F(ChainTest, MovesRenumberTheMapRows)
{
    build(5);
    m_engine->attachFakeGUI();
    // Taken after building and attaching, so that only refreshes caused by the moves below are
    // counted.
    const int refreshes = m_engine->fakeGUI.refreshes;
    // A move onto its own position succeeds but changes nothing, so the editor is not refreshed.
    EXPECT_TRUE(m_engine->moveModule(2, 2));
    EXPECT_EQ(m_engine->fakeGUI.refreshes, refreshes);
    // With five modules both positions must lie in 0 to 4. Anything else is refused, and the chain
    // and the rows stay as they are.
    EXPECT_FALSE(m_engine->moveModule(2, -1));
    EXPECT_FALSE(m_engine->moveModule(-1, 2));
    EXPECT_FALSE(m_engine->moveModule(5, 1));
    EXPECT_FALSE(m_engine->moveModule(1, 5));
    // The second argument is the position the module has after the move: m0 ends at 3, and m1 to
    // m3 each slide down by one.
    EXPECT_TRUE(m_engine->moveModule(0, 3));
    EXPECT_EQ(names(), (std::vector<std::string>{"m1", "m2", "m3", "m0", "m4"}));
    std::map<int, int> of = moduleOfId();
    EXPECT_EQ(of[10], 3); // m0
    EXPECT_EQ(of[12], 0); // m1
    EXPECT_EQ(of[14], 1); // m2
    EXPECT_EQ(of[16], 2); // m3
    EXPECT_EQ(of[18], 4); // m4
    EXPECT_TRUE(m_engine->moveModule(3, 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    of = moduleOfId();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(of[10 + 2 * i], i);
    // Two refreshes, one for each move that changed the chain; the refused moves and the move onto
    // itself add none.
    EXPECT_EQ(m_engine->fakeGUI.refreshes, refreshes + 2);
    m_engine->detachGUI();
}

TEST_F(ChainTest, DeletingTheMiddleModuleLowersTheLastOnesRows)
{
    build(3);
    m_engine->deleteModule(m_engine->chain()[1]);
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "m2"}));
    // Rows 12 and 13 leave with m1, and those of m2 drop from module 2 to 1. Without that step
    // they would point past the end of the chain.
    EXPECT_EQ(rowsOf(m_engine->m_paramMap), (Rows{{0, 10}, {0, 11}, {1, 14}, {1, 15}}));
}

TEST_F(ChainTest, ReplacingKeepsThePositionWithFreshRows)
{
    build(3);
    // Gives the old module a learned mapping, to show that the replacement does not inherit it.
    m_engine->setParameterMidiMapping(1, 12, 0xB0, 7);
    m_engine->replaceModule(m_engine->chain()[1], 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "m4", "m2"}));
    for (const ParamMapEntry& e : m_engine->m_paramMap) {
        EXPECT_NE(e.iStockParameterIndex, 12);
        EXPECT_EQ(e.iMidiStatus, -1);
    }
    EXPECT_EQ(moduleOfId()[18], 1);
    // An index that makes no module keeps the old one.
    m_engine->replaceModule(m_engine->chain()[1], 99);
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "m4", "m2"}));
}

TEST_F(ChainTest, AMergeModuleBringsBothHeadsAndLeavesWithThem)
{
    build(3);
    // One insertion adds three modules: the heads at 1 and 2 and the merge at 3, so m1 moves from
    // 1 to 4 and m2 from 2 to 5.
    m_engine->insertModuleAfter(m_engine->chain()[0], 5); // merge at p = 1
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "utl_splitter_a", "utl_splitter_b", "merge", "m1", "m2"}));
    std::map<int, int> of = moduleOfId();
    EXPECT_EQ(of[40], 3);
    EXPECT_EQ(of[12], 4); // raised by 3
    EXPECT_EQ(of[14], 5);
    // Modules put into the chains stay when the split goes.
    m_engine->insertModuleAfter(m_engine->chain()[1], 3);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"m0", "utl_splitter_a", "m3", "utl_splitter_b", "merge", "m1", "m2"}));
    // Deleting one head removes the other head and the merge too. m3 inside the branch survives
    // and moves from 2 to 1, and m1 moves from 5 to 2.
    m_engine->deleteModule(m_engine->chain()[1]);
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "m3", "m1", "m2"}));
    of = moduleOfId();
    EXPECT_EQ(of.count(40), 0u);
    EXPECT_EQ(of[16], 1);
    EXPECT_EQ(of[12], 2);
    // Replacing the merge at m puts the new module at m - 2.
    m_engine->insertModuleLast(5); // heads and merge at 4, 5, 6
    ASSERT_EQ(m_engine->getModuleTypeAt(6), KWX_MODULE_TYPE_MERGE);
    // The merge at 6 takes its heads at 4 and 5 with it, so the new module lands at 6 - 2 = 4.
    m_engine->replaceModule(m_engine->chain()[6], 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "m3", "m1", "m2", "m4"}));
    EXPECT_EQ(moduleOfId()[18], 4);
}

TEST_F(ChainTest, StaleRowWarnsAtEachVerificationAndStays)
{
    const std::string logPath = m_data.file("capture.htm");
    kwxLogStartSession("capture", logPath);
    build(2);
    // The mapping call accepts an id the module does not answer, which is how a stale row can be
    // made here.
    m_engine->setParameterMidiMapping(0, 33, 0xB0, 1); // m0 does not answer 33
    // Verification neither removes the row nor remembers that it has warned, so two calls must log
    // two warnings.
    m_engine->verifyParamMap(m_engine->m_paramMap, m_engine->m_chain);
    m_engine->verifyParamMap(m_engine->m_paramMap, m_engine->m_chain);
    EXPECT_EQ(kwxCountOccurrences(kwxReadFileText(logPath), "Mapping 33 in module 0 is no longer mappable. Old preset?"),
              2);
    EXPECT_EQ(moduleOfId()[33], 0);
}

TEST_F(ChainTest, NewAmplifierAsksForItsCabinetOnceWithAnEditorAndTheOption)
{
    struct Row {
        const char* name;
        bool bEditor;
        const char* options;
        int expected;
    };
    const Row rows[] = {{"editor, default option", true, nullptr, 1},
                        {"editor, option off", true, "[options]\nauto select cabs = false\n", 0},
                        {"no editor", false, nullptr, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file is rewritten or removed for each row while the same engine lives on, so the
        // option has to take effect at the insertion, not only when the engine is built.
        if (row.options)
            kwxWriteFileText(m_data.file("options.ini"), row.options);
        else
            std::filesystem::remove(m_data.file("options.ini"));
        m_engine->fakeGUI.eventIds.clear();
        if (row.bEditor)
            m_engine->attachFakeGUI();
        m_engine->insertModuleLast(6);
        int count = 0;
        // The three event lists run in parallel: index i in each describes the same event. The
        // client data must be the amplifier just appended, since earlier rows leave theirs in the
        // chain.
        for (std::size_t i = 0; i < m_engine->fakeGUI.eventIds.size(); ++i)
            if (m_engine->fakeGUI.eventIds[i] == kwxIdLoadDefaultCabinet()) {
                ++count;
                EXPECT_EQ(m_engine->fakeGUI.eventStrings[i], wxString("Greenback 4x12.wav"));
                EXPECT_EQ(m_engine->fakeGUI.eventClientData[i], m_engine->chain().back());
            }
        EXPECT_EQ(count, row.expected);
        m_engine->detachGUI();
    }
    // Program loading creates modules by name without the request.
    m_engine->attachFakeGUI();
    m_engine->fakeGUI.eventIds.clear();
    delete m_engine->createNewModule("amp");
    EXPECT_TRUE(m_engine->fakeGUI.eventIds.empty());
    m_engine->detachGUI();
}

TEST_F(ChainTest, WithdrawnCatalogueEntryIsNoLongerFoundOrMade)
{
    build(1);
    // Withdrawing keeps the entry in its slot and only marks its category, so the indices of the
    // later entries do not shift.
    const std::size_t length = m_engine->getModuleCoreList().size();
    m_engine->removeModuleCore("m0");
    EXPECT_EQ(m_engine->findModuleCore("m0"), -1);
    EXPECT_EQ(m_engine->getModuleCoreCategory("m0"), -1);
    EXPECT_EQ(m_engine->getModuleCoreList().size(), length);
    EXPECT_EQ(m_engine->createNewModule(0, true), nullptr);
    EXPECT_EQ(m_engine->getModuleCoreList()[0]->category, KWX_CATEGORY_WITHDRAWN);
    EXPECT_EQ(m_engine->getModuleCount(), 1); // modules made before stay
    EXPECT_NE(m_engine->findModuleInChain("m0"), nullptr);
    EXPECT_EQ(m_engine->findModuleInChain("M0"), nullptr);
    m_engine->removeModuleCore("nothing");
}

TEST_F(ChainTest, DeleteCurrentModulesEmptiesChainAndMap)
{
    build(3);
    // Adds a row for the engine itself, which must vanish as well; deleting single modules leaves
    // such rows alone.
    m_engine->setParameterMidiMapping(-1, 28, 0xB0, 7);
    m_engine->deleteCurrentModules(m_engine->m_paramMap, m_engine->m_chain);
    EXPECT_EQ(m_engine->getModuleCount(), 0);
    EXPECT_TRUE(m_engine->m_paramMap.empty());
}

TEST_F(ChainTest, RandomEditsWhileAudioRunsThreads)
{
    std::atomic<bool> bDone{false};
    std::atomic<bool> bFinite{true};
    std::thread audio([&] {
        std::vector<float> l(128), r(128);
        int n = 0;
        while (!bDone.load()) {
            for (int i = 0; i < 128; ++i)
                l[i] = r[i] = 0.3f * std::sin(0.05f * (n + i));
            // Carries the sine on from one block to the next, so the input has no jump at block
            // borders.
            n += 128;
            float* io[2] = {l.data(), r.data()};
            // Input and output are the same buffers, so the result overwrites the sine and it has
            // to be written anew for each block.
            m_engine->process(io, io, 128);
            for (float v : l)
                if (!std::isfinite(v))
                    bFinite = false;
        }
    });
    // A fixed seed repeats the same sequence of edits in each run; only the interleaving with the
    // audio thread varies.
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        const int count = m_engine->getModuleCount();
        const int kind = static_cast<int>(random() % 6);
        // Only this thread edits the chain, so the pointer stays valid until the edit below uses
        // it. An empty chain gives null, which also avoids a remainder by zero.
        Vo_miscCoreAccess* pSome = count > 0 ? m_engine->chain()[random() % count] : nullptr;
        switch (random() % 6) {
        case 0: m_engine->insertModuleLast(kind); break;
        case 1: m_engine->insertModuleAfter(pSome, kind); break;
        case 2: m_engine->insertModuleBefore(pSome, kind); break;
        case 3: m_engine->replaceModule(pSome, kind); break;
        case 4: m_engine->deleteModule(pSome); break;
        default: m_engine->moveModule(count ? int(random() % count) : -1, count ? int(random() % count) : -1);
        }
        // Keeps the chain short. A merge can add three modules in one round while this deletes
        // once, so the count may stay above 12 for a while.
        if (m_engine->getModuleCount() > 12)
            m_engine->deleteModule(m_engine->chain()[0]);
    }
    bDone = true;
    // The thread uses locals of this test by reference, so it must have ended before they go out
    // of scope.
    audio.join();
    EXPECT_TRUE(bFinite.load());
    // The map invariant: every row names a chain position or the engine.
    for (const ParamMapEntry& e : m_engine->m_paramMap)
        EXPECT_LT(e.iModuleIndex, m_engine->getModuleCount());
}

// The editor asks about the chain while a host thread replaces modules (a program or chunk load): the lookups
// must never read a module that the edit is deleting.
TEST_F(ChainTest, ChainLookupsBesideChainEditsThreads)
{
    std::atomic<bool> bDone{false};
    std::thread editor([&] {
        while (!bDone.load()) {
            for (int i = 0; i < 8; ++i) {
                // The chain holds at most two modules here, so positions 2 to 7 also ask past its
                // end, where -1 is an allowed answer.
                const int type = m_engine->getModuleTypeAt(i);
                EXPECT_TRUE(type >= -1 && type <= KWX_MODULE_TYPE_MERGE) << type;
            }
            // The result is not used, because the other thread may delete the module as soon as
            // the lookup returns.
            m_engine->findModuleInChain("m1");
            m_engine->getModuleCount();
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Kinds stay within 0 to 4 and never include the merge, so each insertion adds one module
        // and two deletions empty the chain again.
        m_engine->insertModuleLast(i % 5);
        m_engine->insertModuleLast((i + 1) % 5);
        m_engine->deleteModule(m_engine->chain()[0]);
        m_engine->deleteModule(m_engine->chain()[0]);
    }
    bDone = true;
    editor.join();
    EXPECT_EQ(m_engine->getModuleCount(), 0);
}

} // namespace
