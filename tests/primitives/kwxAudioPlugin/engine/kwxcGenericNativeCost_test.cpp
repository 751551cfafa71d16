// Module cost measurement: nothing without an editor; with one, every catalogue module timed and written to
// "performance.ini" with the processor keys and the mean, the user's rack loaded again afterwards.
#include "kwxEngineTestSupport.h"

#include "kwxTextFile/kwxTextFile.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the cost measurement on a two-module test catalogue and inspects the key and value file it
// leaves in the data directory. SetUp publishes the catalogue through a global pointer before the
// engine loads it, and TearDown destroys the engine before clearing that pointer. Both modules
// share one probe, so its call counter covers them together. value() opens the file anew for each
// key.
class CostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"first", "second"}) {
            kwxTestModuleSpec spec;
            spec.name = name;
            m_catalogue.specs.push_back(spec);
            m_catalogue.probes.push_back(&m_probe);
        }
        kwxCurrentTestCatalogue() = &m_catalogue;
        m_engine = std::make_unique<kwxTestEngine<float, 0>>();
        m_engine->loadTestCatalogue();
        m_engine->prepareProcessing();
    }
    void TearDown() override
    {
        m_engine->detachGUI();
        m_engine.reset();
        kwxCurrentTestCatalogue() = nullptr;
    }
    std::string value(const std::string& key)
    {
        kwxTextFile file;
        EXPECT_TRUE(file.Open(m_data.file("performance.ini")));
        return file.getValue(key, "absent");
    }

    kwxDataDirScope m_data;
    kwxTestCatalogue m_catalogue;
    kwxTestProbe m_probe;
    std::unique_ptr<kwxTestEngine<float, 0>> m_engine;
};

TEST_F(CostTest, WithoutAnEditorNothingIsMeasured)
{
    // A module is placed in the rack first, so the count below also shows that the refused run
    // leaves the rack alone.
    m_engine->insertModuleLast(0);
    m_engine->measureModulePerformance();
    EXPECT_FALSE(std::filesystem::exists(m_data.file("performance.ini")));
    EXPECT_EQ(m_engine->getModuleCount(), 1);
}

TEST_F(CostTest, EveryModuleIsTimedAndWrittenAndTheRackComesBack)
{
    m_engine->insertModuleLast(1);
    // The preset is taken after the editor is attached, so both snapshots are made in the same
    // state.
    m_engine->attachFakeGUI();
    char* pBefore = nullptr;
    int iBefore = 0;
    ASSERT_TRUE(m_engine->getPreset(&pBefore, &iBefore));
    const std::string before(pBefore, static_cast<std::size_t>(iBefore));
    delete[] pBefore;
    // Seeds a stale cost and an unrelated section: the run must replace 99 yet leave "keep = me"
    // in place, which a file rewritten from nothing would lose.
    kwxWriteFileText(m_data.file("performance.ini"), "[Other]\nkeep = me\n[Processor]\nfirst mono = 99\n");
    // The shared counter is compared as a difference, so processing done before the run does not
    // count towards the 400 expected calls.
    const int processBefore = m_probe.processCalls;
    m_engine->measureModulePerformance();
    EXPECT_EQ(m_probe.processCalls - processBefore, 2 * 2 * 100); // two modules, two channel counts, 100 blocks
    ASSERT_EQ(m_engine->getModuleCount(), 1);
    EXPECT_STREQ(m_engine->m_chain[0]->getModuleName(), "second");
    char* pAfter = nullptr;
    int iAfter = 0;
    ASSERT_TRUE(m_engine->getPreset(&pAfter, &iAfter));
    EXPECT_EQ(std::string(pAfter, static_cast<std::size_t>(iAfter)), before);
    delete[] pAfter;
    for (const char* key : {"first mono", "first stereo", "second mono", "second stereo"}) {
        SCOPED_TRACE(key);
        const std::string text = value(key);
        ASSERT_NE(text, "absent");
        EXPECT_NE(text, "99");
        // The distance from the dot to the end includes the dot itself: "0.1234" has length 6 with
        // its dot at index 1, giving 5.
        EXPECT_EQ(text.size() - text.find('.'), 5u); // four decimals
    }
    EXPECT_NE(value("ProcessorNameString"), "absent");
    EXPECT_EQ(value("Extra2"), "Win32");
    EXPECT_NE(value("Mean CPU load").find(" %"), std::string::npos);
    EXPECT_EQ(value("keep"), "me");
    // The next engine reads the costs back.
    kwxTestEngine<float, 0> next;
    // The catalogue pointer is still set here, and this local engine is destroyed at the end of
    // the test body, before TearDown clears the pointer.
    next.postCtor(-1, -1);
    ASSERT_EQ(next.performanceTable().size(), 2u);
    EXPECT_GE(next.performanceTable()[0].monoMicrosPerSample, 0.0);
}

} // namespace
