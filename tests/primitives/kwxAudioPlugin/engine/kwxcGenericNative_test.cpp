// Engine construction, fresh state, noise table, options file, session-log start and teardown.
#include "kwxEngineTestSupport.h"
#include "kwxFileOpenCounter.h"

#include "kwxPresetManager.h"
#include "kwxcOptionValues.h"
#include "kwxcSystemMetrics.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include <wx/defs.h>
#include <filesystem>
#include "kwxTextFile/kwxTextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A data folder, an optional session log capturing the rows, and a headless screen of known height.
class EngineFixture : public ::testing::Test {
protected:
    // Every setting undone here is process-wide and would leak into the next test. The catalogue
    // pointer matters most, because a test points it at a local object that is already gone when
    // this runs. The log is stopped while m_data, a member, still exists.
    void TearDown() override
    {
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
        kwxcSetScreenHeightSource({});
        kwxcSetShiftKeySource({});
        kwxCurrentTestCatalogue() = nullptr;
    }
    // Has to run before the engine call whose rows a test wants to find with logText().
    void startLog()
    {
        m_logPath = m_data.file("capture.htm");
        kwxLogStartSession("capture", m_logPath);
    }
    std::string logText() const { return kwxReadFileText(m_logPath); }
    void writeOptions(const std::string& text) { kwxWriteFileText(m_data.file("options.ini"), text); }

    kwxDataDirScope m_data;
    std::string m_logPath;
};

// The typed tests run once per sample type, so a default that differs between the float and double
// engines shows up as a failure of one instantiation.
template <class Engine>
class EngineFreshState : public EngineFixture {};
using EngineTypes = ::testing::Types<kwxTestEngine<float, 0>, kwxTestEngine<double, 1>>;
TYPED_TEST_SUITE(EngineFreshState, EngineTypes);

TYPED_TEST(EngineFreshState, AnswersItsDefaults)
{
    TypeParam engine;
    EXPECT_EQ(engine.getGUI(), nullptr);
    EXPECT_EQ(engine.getCurrentBank(), -1);
    EXPECT_EQ(engine.getCurrentProgramId(), -1);
    EXPECT_EQ(engine.getProgramNameString(), wxString());
    EXPECT_EQ(engine.getUnitHeight(), 0);
    EXPECT_TRUE(engine.isMidiLearnEnabled());
    EXPECT_FALSE(engine.isOutputLimiterOn());
    // Both start at 1 so that the zeros expected below prove the calls wrote their results.
    float in = 1.0f, out = 1.0f;
    EXPECT_TRUE(engine.getStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, &in));
    EXPECT_TRUE(engine.getStockParameterFloat(KWX_STOCK_PARAMETER_OUTPUT_LEVEL, &out));
    EXPECT_EQ(in, 0.0f);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(engine.getModuleCount(), 0);
    EXPECT_TRUE(engine.getModuleCoreList().empty());
    EXPECT_EQ(engine.getSampleRate(), 44100.0f);
    EXPECT_EQ(engine.getChannels(), -1);
    EXPECT_EQ(engine.getIOChannelCount(), 2);
    EXPECT_NE(engine.getControlCallback(), nullptr);
    EXPECT_EQ(engine.getFullName(), wxString("Tolvek Electronics Sample plug-in"));
    EXPECT_EQ(engine.isOversampling(), (std::is_same_v<TypeParam, kwxTestEngine<double, 1>>));
    for (int id : {0, 28, 202, 511}) {
        const StockParameter& p = engine.stockParameters()[id];
        EXPECT_EQ(p.name, nullptr);
        EXPECT_EQ(p.min, -1.0f);
        EXPECT_EQ(p.kind, KWX_PARAMETER_KIND_CONTINUOUS);
        EXPECT_EQ(p.automationIndex, -1);
        EXPECT_EQ(p.value, STOCK_PARAMETER_UNSET);
    }
}

TYPED_TEST(EngineFreshState, NoiseTableHoldsTinyValuesInRange)
{
    TypeParam engine;
    // An assertion rather than an expectation, since the loop would read past the end of a shorter
    // table.
    ASSERT_GE(engine.m_noiseTable.size(), 1024);
    bool bNonZero = false;
    for (int i = 0; i < 1024; ++i) {
        const double v = engine.m_noiseTable[i];
        // The bounds are -512 and 511 steps of 1e-20. The relative slack of 1e-6 absorbs the
        // rounding of values stored as float.
        EXPECT_GE(v, -5.12e-18 * (1 + 1e-6));
        EXPECT_LE(v, 5.11e-18 * (1 + 1e-6));
        // A table of zeros would pass both range checks, so at least one other value is demanded.
        bNonZero = bNonZero || v != 0.0;
    }
    EXPECT_TRUE(bNonZero);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(engine.m_noiseTable.data()) % 32, 0u);
}

TEST_F(EngineFixture, ProgramNameIsCutToTheCallersCapacity)
{
    kwxTestEngine<float, 0> engine;
    // The name has to be longer than kwxProgramNameCapacity, otherwise nothing is cut and the
    // length check below fails.
    engine.setProgramName(std::string(700, 'x').c_str());
    // The 16 extra '#' bytes act as a guard zone: the terminator may land at index capacity - 1 at
    // the latest, so the byte at index capacity must still be '#'.
    std::vector<char> buffer(kwxProgramNameCapacity + 16, '#');
    engine.getProgramName(buffer.data());
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(kwxProgramNameCapacity - 1));
    EXPECT_EQ(buffer[kwxProgramNameCapacity], '#');
    engine.setProgramName(nullptr);
    engine.getProgramName(buffer.data());
    EXPECT_STREQ(buffer.data(), "");
}

TEST_F(EngineFixture, TeardownDeletesEveryModuleAndReleasesThePresetManager)
{
    // Declared outside the inner block so that it outlives the engine that loads it.
    kwxTestCatalogue catalogue;
    catalogue.specs.resize(2);
    kwxCurrentTestCatalogue() = &catalogue;
    // The module counter is shared by the process, so the checks compare against this starting
    // value instead of zero.
    const int aliveBefore = kwxTestModulesAlive();
    {
        auto engine = std::make_unique<kwxTestEngine<double, 1>>();
        engine->loadTestCatalogue();
        // With two specs, i % 2 inserts 0, 1, 0, 1, 0, so teardown meets repeated modules of the
        // same spec.
        for (int i = 0; i < 5; ++i)
            engine->insertModuleLast(i % 2);
        EXPECT_EQ(engine->getModuleCount(), 5);
        EXPECT_EQ(kwxTestModulesAlive(), aliveBefore + 5);
        EXPECT_EQ(presetManagerUsers(), 1);
    }
    EXPECT_EQ(kwxTestModulesAlive(), aliveBefore);
    EXPECT_EQ(presetManagerUsers(), 0);
}

// ---- options ----

TEST(OptionValues, TextFormsReadAsTheyShould)
{
    struct Row {
        const char* stored;
        bool bDefault;
        bool bExpected;
    };
    // Words match whole and in any case. Only "nan" yields the default; an empty text, "1" and
    // "yess" are plain false, even where the default is true.
    const Row bools[] = {{"Yes", false, true}, {"ON", false, true}, {"tRuE", false, true}, {"1", true, false},
                         {"", true, false},    {"nan", true, true}, {"nan", false, false}, {"yess", false, false}};
    for (const Row& row : bools) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(kwxOptionBoolFromText(row.stored, row.bDefault), row.bExpected);
    }
    struct IntRow {
        const char* stored;
        int expected;
    };
    // Leading digits count and reading stops at the first other character, so "12abc" gives 12
    // while "-5" and " 3" give 0. Too large a number saturates at the int maximum, and only "nan"
    // returns the default 99.
    const IntRow ints[] = {{"-5", 0}, {"12abc", 12}, {"007", 7}, {"nan", 99}, {"", 0}, {" 3", 0},
                           {"99999999999999", 2147483647}};
    for (const IntRow& row : ints) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(kwxOptionIntFromText(row.stored, 99), row.expected);
    }
}

TEST_F(EngineFixture, OptionsAreReadFromTheFileEachTime)
{
    kwxTestEngine<float, 0> engine;
    EXPECT_TRUE(engine.getOption("auto select cabs", true)); // no file yet
    // Written after the engine was built, so the answers below can only come from a fresh read of
    // the file.
    writeOptions("[options]\nauto select cabs = ON\nflag = 1\nnum = 12abc\nblank = nan\n");
    EXPECT_TRUE(engine.getOption("auto select cabs", false));
    EXPECT_FALSE(engine.getOption("flag", true));
    kwxTextFile* pFile = engine.openOptions(false);
    EXPECT_EQ(engine.getOptionInt(pFile, "num", 0), 12);
    EXPECT_EQ(engine.getOptionInt(pFile, "blank", 5), 5);
    // The "nan" rule belongs to the number and boolean forms; as a string the stored text comes
    // back unchanged.
    EXPECT_EQ(engine.getOptionString(pFile, "blank", "x"), wxString("nan"));
    EXPECT_EQ(engine.getOptionInt(pFile, "missing", 3), 3);
    engine.closeOptions(pFile);
    engine.closeOptions(nullptr);
}

TEST_F(EngineFixture, UnitHeightFollowsTheScreenAndIsClamped)
{
    struct Row {
        const char* stored; // null: no key
        int screen;
        int expected;
    };
    // A stored height wins over the screen: "5" stays 5 where 1024 alone gives 12. Results stay
    // within 2 to 16, so "40" becomes 16 and a screen height of -1 gives 2.
    const Row rows[] = {{nullptr, 1024, 12}, {nullptr, 240, 2}, {"40", 1024, 16}, {"5", 1024, 5},
                        {nullptr, -1, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screen);
        writeOptions(row.stored ? std::string("[options]\nunit_height = ") + row.stored + "\n" : "[options]\n");
        // Installed before the engine is built, because the constructor works out the height. The
        // lambda refers to the row, so it must not be called once the table is gone; TearDown
        // drops it.
        kwxcSetScreenHeightSource([&] { return row.screen; });
        kwxTestEngine<float, 0> engine;
        EXPECT_EQ(engine.m_iUnitHeightOption, row.expected);
    }
}

TEST_F(EngineFixture, AutomationSwitchFollowsTheOptionAndTheProcessSwitch)
{
    writeOptions("[options]\nenable automation = 0\n");
    kwxTestEngine<float, 0> engine;
    EXPECT_FALSE(engine.m_bAutomation);
    writeOptions("[options]\nenable automation = 1\n");
    engine.readOptions();
    EXPECT_TRUE(engine.m_bAutomation);
    // The process switch overrides the file, which still says 1 at this point.
    setAutomationEnabled(false);
    engine.readOptions();
    EXPECT_FALSE(engine.m_bAutomation);
    // TearDown does not restore this switch, so later tests depend on this line.
    setAutomationEnabled(true);
}

TEST_F(EngineFixture, SetOptionCreatesAUtf16FileWithTheOptionsSection)
{
    startLog();
    kwxTestEngine<float, 0> engine;
    engine.setOption("auto select cabs", false);
    const std::string path = m_data.file("options.ini");
    EXPECT_NE(logText().find("Could not open " + path + ". Will try to create"), std::string::npos);
    const std::vector<unsigned char> bytes = kwxReadFileBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the UTF-16 little-endian byte order mark.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    // "[options]" in UTF-16 little-endian right after the mark.
    const std::string expected = "[options]";
    ASSERT_GE(bytes.size(), 2 + 2 * expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bytes[2 + 2 * i], static_cast<unsigned char>(expected[i]));
        EXPECT_EQ(bytes[3 + 2 * i], 0);
    }
    // The default is the opposite of the stored value, so false proves that the new file is read
    // back.
    EXPECT_FALSE(engine.getOption("auto select cabs", true));
}

TEST_F(EngineFixture, LogOnceStartsTheLogAndIsUsedUp)
{
    writeOptions("[options]\nlog once = true\n");
    {
        kwxTestEngine<float, 0> engine;
        EXPECT_TRUE(kwxZDlog::exists());
        // Asking with a default of true shows that the engine's start turned the stored option
        // off, so the next start would not log again.
        EXPECT_FALSE(engine.getOption("log once", true));
        // A second engine in the same process writes into the same log.
        kwxZDlog* pFirst = kwxZDlog::activeTarget();
        kwxTestEngine<double, 1> second;
        EXPECT_EQ(kwxZDlog::activeTarget(), pFirst);
    }
    EXPECT_TRUE(std::filesystem::exists(m_data.file("Session.htm")));
}

TEST_F(EngineFixture, NoOptionsAndNoShiftKeepLoggingOff)
{
    // Replaces the real keyboard state, so a key held during the run cannot change the result.
    kwxcSetShiftKeySource([] { return false; });
    kwxTestEngine<float, 0> engine;
    EXPECT_FALSE(kwxZDlog::exists());
    EXPECT_FALSE(kwxLogIsEnabled());
}

TEST_F(EngineFixture, ShiftAndYesStartTheLog)
{
    kwxcSetShiftKeySource([] { return true; });
    std::string asked;
    // Set before the engine exists, because the question is asked during construction. The text is
    // copied for the check after the hook has returned.
    kwxMessageSetAnswerHook([&](long, const char*, const char* text) {
        asked = text;
        return wxID_YES;
    });
    kwxTestEngine<float, 0> engine;
    // Cleared by hand: TearDown leaves this hook alone, and it refers to the local string.
    kwxMessageSetAnswerHook({});
    EXPECT_NE(asked.find("Press YES to turn logging ON.\nThe following log file will be created:\n\n" +
                         m_data.file("Session.htm")),
              std::string::npos);
    EXPECT_TRUE(kwxZDlog::exists());
}

// With no data folder known (no registry value, nothing installed) an engine starts, keeps options and banks
// and measures nothing, and opens no file at the file-system root ("/options.ini", "/Session.htm", "/banks").
TEST(EngineWithoutDataFolder, OpensNoFileAtTheRoot)
{
    // This test has no fixture, so it saves and restores the global folder itself.
    const std::string saved = kwxDataDir;
    kwxDataDir.clear();
    std::vector<std::string> paths;
    {
        // Opened before the engine and closed after it, so files opened during construction and
        // destruction are recorded too.
        kwxThreadFileOpenCounter opened;
        {
            kwxTestEngine<float, 0> engine;
            engine.setOption("log once", true);
            // The value set just above is not kept without a folder, so the default comes back.
            EXPECT_FALSE(engine.getOption("log once", false));
            engine.getPresetManager()->newBank();
            engine.readOptions();
        }
        paths = opened.paths();
    }
    kwxDataDir = saved;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // The first test catches files directly in the root: in "/options.ini" the last slash is
        // at 0, in "/tmp/x" at 4. The second is a prefix test for paths such as "/banks/a", whose
        // last slash lies further on.
        EXPECT_FALSE(path.rfind('/') == 0 || path.rfind("/banks", 0) == 0);
    }
}

} // namespace
