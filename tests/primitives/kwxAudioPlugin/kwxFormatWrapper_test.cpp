// The format wrapper's engine choice and broadcasts; the engine's prepare, sample rate and channels; the second
// start-up phase with the module cost table; editor creation.
#include "kwxEngineTestSupport.h"

#include "kwxFakeEngine.h"
#include "kwxFormatWrapper.h"
#include "kwxPresetManager.h"
#include "kwxProgramChunk.h"
#include "kwxLog/kwxZDlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// A bank file of the data folder: 1032-byte header (version 2, id, UTF-32BE name), 520-byte record heads and
// readable program chunks.
void writeBank(const std::string& dataDir, int id, const std::string& name, const std::vector<std::string>& programs)
{
    std::vector<unsigned char> out;
    // Writes the lowest byte first whatever the machine's byte order: 2 becomes 02 00 00 00.
    auto putInt = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // Reserves the whole zero-filled field, then sets the last byte of each four-byte unit, which
    // is where big-endian UTF-32 holds an ASCII character: the first letter lands at offset 3, the
    // second at 7. The bound cuts a name that is too long, at 256 characters for the 1024-byte
    // field and 128 for the 512-byte one, so the next field never shifts.
    auto putName = [&](const std::string& text, std::size_t bytes) {
        const std::size_t start = out.size();
        out.resize(start + bytes, 0);
        for (std::size_t i = 0; i < text.size() && 4 * i + 3 < bytes; ++i)
            out[start + 4 * i + 3] = static_cast<unsigned char>(text[i]);
    };
    // Every program is an empty rack in the test engine's chunk format.
    kwxProgramChunkContent emptyRack{};
    std::memcpy(emptyRack.id, "KS2a", 4);
    putInt(2);
    putInt(static_cast<std::uint32_t>(id));
    putName(name, 1024);
    for (std::size_t n = 0; n < programs.size(); ++n) {
        putInt(static_cast<std::uint32_t>(n));
        putName(programs[n], 512);
        int size = 0;
        // The chunk is built before its size is written, because the size stands in front of it in
        // the file and is known only after this call. Index, name and size make up the record
        // head: 4 + 512 + 4 = 520 bytes.
        const std::unique_ptr<char[]> chunk(writeProgramChunk(emptyRack, &size));
        putInt(static_cast<std::uint32_t>(size));
        out.insert(out.end(), chunk.get(), chunk.get() + size);
    }
    std::filesystem::create_directories(dataDir + "/banks");
    // The file is named after the bank id, such as banks/7.bank, so writing the same id twice
    // replaces the first file.
    kwxWriteFileBytes(dataDir + "/banks/" + std::to_string(id) + ".bank", out);
}

// A data folder that the registry stand-in names as the installation folder, and a captured session log.
class WrapperFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string because the setenv call below may invalidate the
        // pointer from getenv. The flag tells a variable that was not set from one that was set
        // but empty, so that TearDown can restore either state.
        const char* previous = std::getenv("KWX_REGISTRY_FILE");
        m_bHadRegistry = previous != nullptr;
        if (previous)
            m_previousRegistry = previous;
        m_registry = m_data.file("registry.ini");
        kwxWriteFileText(m_registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                         m_data.dir().path().string() + "\n");
        ::setenv("KWX_REGISTRY_FILE", m_registry.c_str(), 1);
        m_logPath = m_data.file("capture.htm");
        kwxLogStartSession("capture", m_logPath);
    }
    // Undoes the process-wide state that SetUp and the derived fixtures change: the environment
    // variable, the installed log and the current catalogue. The catalogue pointer must be cleared
    // here, since it may point at a member of the fixture that is destroyed right after.
    void TearDown() override
    {
        if (m_bHadRegistry)
            ::setenv("KWX_REGISTRY_FILE", m_previousRegistry.c_str(), 1);
        else
            ::unsetenv("KWX_REGISTRY_FILE");
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
        kwxCurrentTestCatalogue() = nullptr;
    }
    std::string logText() const { return kwxReadFileText(m_logPath); }

    kwxDataDirScope m_data;
    std::string m_registry;
    std::string m_previousRegistry;
    bool m_bHadRegistry = false;
    std::string m_logPath;
};

TEST_F(WrapperFixture, QualityModeChoosesTheEnginesPrecision)
{
    struct Row {
        const char* options; // null: no file
        int bank;
    };
    // The words yes, on and true select bank 1 in any letter case. The number 1, the text nan, a
    // missing key and a missing file all leave bank 0.
    const Row rows[] = {{"[options]\nqualitymode = Yes\n", 1}, {"[options]\nqualitymode = yEs\n", 1},
                        {"[options]\nqualitymode = ON\n", 1},  {"[options]\nqualitymode = true\n", 1},
                        {"[options]\nqualitymode = 1\n", 0},   {"[options]\nqualitymode = nan\n", 0},
                        {"[options]\nunit_height = 3\n", 0},   {nullptr, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options ? row.options : "no file");
        // All rows share one data folder, so the file is rewritten or removed each time; otherwise
        // the last row would still read the options of the row before it.
        if (row.options)
            kwxWriteFileText(m_data.file("options.ini"), row.options);
        else
            std::filesystem::remove(m_data.file("options.ini"));
        kwxFormatWrapperLive wrapper;
        createEngines(wrapper);
        EXPECT_EQ(wrapper.getEngine(row.bank, 0), wrapper.getSelectedEngine());
        // Only the chosen bank gets an engine, and the other slot stays null.
        EXPECT_EQ(wrapper.getEngine(1 - row.bank, 0), nullptr);
        ASSERT_NE(wrapper.getSelectedEngine(), nullptr);
        EXPECT_EQ(wrapper.getSelectedEngine()->isOversampling(), row.bank == 1);
        EXPECT_EQ(wrapper.getEffectName(), std::string("Kestrune NIMBSE"));
        // The preset manager counts its users: one while the engine lives, and zero again after
        // deleteEngines.
        EXPECT_EQ(presetManagerUsers(), 1);
        deleteEngines(wrapper);
        EXPECT_EQ(wrapper.getSelectedEngine(), nullptr);
        EXPECT_EQ(wrapper.getEngine(row.bank, 0), nullptr);
        EXPECT_EQ(presetManagerUsers(), 0);
    }
}

// A fake engine whose prepare answers as told and counts its calls.
class PrepareFake : public kwxFakeEngine {
public:
    explicit PrepareFake(bool bAnswer) : m_bAnswer(bAnswer) {}
    bool prepareProcessing() override
    {
        ++calls;
        return m_bAnswer;
    }
    int calls = 0;

private:
    bool m_bAnswer;
};

TEST_F(WrapperFixture, BroadcastPrepareStopsAfterTheFirstFalse)
{
    kwxFormatWrapperLive wrapper;
    // The refusing engine sits in bank 0, which the broadcast asks first. Its false becomes the
    // wrapper's answer, and the engine in bank 1 is never called. With the two swapped, both would
    // be called.
    auto* pFirst = new PrepareFake(false);
    auto* pSecond = new PrepareFake(true);
    wrapper.setEngine(0, 0, pFirst);
    wrapper.setEngine(1, 0, pSecond);
    EXPECT_FALSE(wrapper.prepareProcessing());
    EXPECT_EQ(pFirst->calls, 1);
    EXPECT_EQ(pSecond->calls, 0);
    deleteEngines(wrapper);
}

TEST_F(WrapperFixture, LiveWrapperAnswersItsOwnSlots)
{
    kwxFormatWrapperLive wrapper;
    EXPECT_EQ(wrapper.getHostName(), wxString("Live Host"));
    // No engine exists yet, so the wrapper has to answer by itself: -1 for an index, null for a
    // module, an empty map and 0 for an automation value.
    EXPECT_EQ(wrapper.getCurrentBank(), -1);
    EXPECT_EQ(wrapper.findModuleCore("convolver"), -1);
    EXPECT_EQ(wrapper.findModuleInChain("convolver"), nullptr);
    EXPECT_TRUE(wrapper.getParamMap().empty());
    EXPECT_EQ(wrapper.getHostAutomationFloat_Now(0), 0.0f);
    createEngines(wrapper);
    // Forwarded slots reach the selected engine.
    EXPECT_EQ(wrapper.getModuleCoreList().size(), 16u);
    wrapper.setOutputLimiter(true);
    EXPECT_TRUE(wrapper.getSelectedEngine()->isOutputLimiterOn());
    EXPECT_FALSE(wrapper.isOutputLimiterOn()); // answered by the wrapper itself
    deleteEngines(wrapper);
}

TEST_F(WrapperFixture, EngineSwitchFadesOutTheOldAndInTheNewEngine)
{
    kwxFormatWrapperLive wrapper;
    auto* pFloat = new kwxTestEngine<float, 0>(&wrapper);
    auto* pDouble = new kwxTestEngine<double, 1>(&wrapper);
    wrapper.setEngine(0, 0, pFloat);
    wrapper.setEngine(1, 0, pDouble);
    wrapper.selectEngine(0, 0);
    // This only records the request; the switch takes place inside the next process call. The
    // engine set at (1, 0) is asked for here as (0, 1), so the arguments do not follow the order
    // of setEngine.
    wrapper.requestEngineSwitch(0, 1);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    // The same arrays serve as input and output, so the block is processed in place.
    float* io[2] = {l.data(), r.data()};
    wrapper.process(io, io, 64);
    EXPECT_EQ(wrapper.getSelectedEngine(), pDouble);
    EXPECT_FALSE(pFloat->m_bFadeOutRequested.load()); // used by the switch block
    EXPECT_TRUE(pDouble->m_bFadeInRequested.load());  // waits for its first block
    wrapper.requestEngineSwitch(5, 1);                 // no such engine: refused
    wrapper.process(io, io, 64);
    EXPECT_EQ(wrapper.getSelectedEngine(), pDouble);
    deleteEngines(wrapper);
}

// Offers three modules, m0 to m2, that all report to one probe, so its counters are sums over the
// modules and its order list shows their calls interleaved. The catalogue is filled before it is
// made current, and engines pick it up through that global pointer, so an engine must not use it
// after the test ends.
class PrepareTest : public WrapperFixture {
protected:
    void SetUp() override
    {
        WrapperFixture::SetUp();
        for (int i = 0; i < 3; ++i) {
            kwxTestModuleSpec spec;
            spec.name = "m" + std::to_string(i);
            m_catalogue.specs.push_back(spec);
            m_catalogue.probes.push_back(&m_probe);
        }
        kwxCurrentTestCatalogue() = &m_catalogue;
    }
    kwxTestCatalogue m_catalogue;
    kwxTestProbe m_probe;
};

TEST_F(PrepareTest, SampleRateSwitchPreparesEveryModuleOnceInChainOrder)
{
    kwxTestEngine<float, 0> engine;
    engine.loadTestCatalogue();
    engine.setChannels(1);
    engine.prepareProcessing();
    EXPECT_EQ(engine.getChannels(), 1);
    for (int i = 0; i < 3; ++i)
        engine.insertModuleLast(i);
    // Setting up the engine and inserting modules may already have reached the probe, so it is
    // reset here to count the rate switch alone.
    m_probe.order.clear();
    m_probe.prepareCalls = 0;
    m_probe.unprepareCalls = 0;
    engine.setExternalSampleRate(48000.0f);
    EXPECT_EQ(kwxCountOccurrences(logText(), "Switching samplerate from 44100.000000 Hz to 48000.000000 Hz"), 1);
    EXPECT_EQ(m_probe.unprepareCalls, 3);
    EXPECT_EQ(m_probe.order, (std::vector<std::string>{"prepare m0", "prepare m1", "prepare m2"}));
    EXPECT_EQ(engine.getProcessingSampleRate(), 48000.0f);
    // Setting the current rate again does nothing, so the count stays at the three calls of the
    // switch above.
    engine.setExternalSampleRate(48000.0f);
    EXPECT_EQ(m_probe.prepareCalls, 3);
    // A zero rate adds two switch lines to the one from above, 1 + 2 = 3. The engine ends at 44100
    // Hz with two channels, so the single channel set earlier is gone, and the modules are
    // prepared again.
    engine.setExternalSampleRate(0.0f);
    EXPECT_EQ(kwxCountOccurrences(logText(), "Switching samplerate from"), 3);
    EXPECT_EQ(engine.getChannels(), 2);
    EXPECT_EQ(engine.getSampleRate(), 44100.0f);
    for (Vo_miscCoreAccess* p : engine.chain())
        EXPECT_TRUE(p->isPrepared());
    // A rate that is not a number never counts as different.
    engine.setExternalSampleRate(std::nanf(""));
    EXPECT_EQ(engine.getSampleRate(), 44100.0f);
}

// A rate without a finite processing rate is refused with a line; the modules keep the rate they run at.
TEST_F(PrepareTest, NonFiniteSampleRatesAreRefusedAndTheRateKept)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Takes either engine type and does the full setup for it. Both calls share one log and one
    // probe, so the base values are read after the setup and only differences are compared: the
    // first call adds three refusals, and the second starts from 3 and must reach 5.
    auto check = [&](auto& engine, std::vector<float> rates) {
        engine.loadTestCatalogue();
        engine.prepareProcessing();
        engine.insertModuleLast(0);
        engine.setExternalSampleRate(48000.0f);
        const int prepares = m_probe.prepareCalls;
        const int before = kwxCountOccurrences(logText(), "Refusing sample rate");
        for (float rate : rates) {
            engine.setExternalSampleRate(rate);
            EXPECT_EQ(engine.getSampleRate(), 48000.0f) << rate;
            EXPECT_TRUE(std::isfinite(engine.getProcessingSampleRate())) << rate;
        }
        EXPECT_EQ(m_probe.prepareCalls, prepares);
        EXPECT_EQ(kwxCountOccurrences(logText(), "Refusing sample rate"), before + static_cast<int>(rates.size()));
    };
    kwxTestEngine<float, 0> realTime;
    check(realTime, {inf, -inf, std::nanf("")});
    kwxTestEngine<double, 1> mixDown;
    check(mixDown, {inf, 1e38f}); // four times 1e38 is beyond a float
}

TEST_F(PrepareTest, MixDownEngineReportsFourTimesTheHostRate)
{
    kwxTestEngine<double, 1> engine;
    engine.prepareProcessing();
    EXPECT_EQ(engine.getChannels(), 2);
    // The host rate is 44100 Hz by default, and 4 * 44100 = 176400. The real-time engine below
    // reports the host rate unchanged, even before it is prepared.
    EXPECT_EQ(engine.getProcessingSampleRate(), 176400.0f);
    kwxTestEngine<float, 0> realTime;
    EXPECT_EQ(realTime.getProcessingSampleRate(), 44100.0f);
}

TEST_F(PrepareTest, PerformanceTableReadsCostsAndDerivesTheMissingHalf)
{
    m_catalogue.specs[0].name = "a";
    m_catalogue.specs[1].name = "b";
    m_catalogue.specs[2].name = "c";
    kwxTestModuleSpec d, e;
    d.name = "d";
    e.name = "e";
    m_catalogue.specs.push_back(d);
    m_catalogue.specs.push_back(e);
    kwxWriteFileText(m_data.file("performance.ini"),
                     "[Processor]\na mono = 2.0\na stereo = 0\nb mono = 0\nb stereo = 6.0\nc stereo = 5\n"
                     "d mono = abc\nd stereo = 1.5xyz\ne mono = 1.0\ne mono = 7.0\ne stereo = 3\n");
    kwxTestEngine<float, 0> engine;
    engine.postCtor(-1, -1);
    struct Row {
        const char* name;
        double mono;
        double stereo;
    };
    // A cost of 0 is derived from the other one: a gets 2 * 2.0 = 4.0 for stereo, b gets 6.0 / 2 =
    // 3.0 for mono. A key that is absent (c) or has no leading number (d) stays at -1 and is not
    // derived. Of 1.5xyz the leading 1.5 counts, and of the two mono lines for e the first wins.
    const Row rows[] = {{"a", 2.0, 4.0}, {"b", 3.0, 6.0}, {"c", -1.0, 5.0}, {"d", -1.0, 1.5}, {"e", 1.0, 3.0}};
    const auto& table = engine.performanceTable();
    // The size must hold before the loop indexes the table, whose rows follow the order of the
    // catalogue.
    ASSERT_EQ(table.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(table[i].name, wxString(rows[i].name));
        EXPECT_DOUBLE_EQ(table[i].monoMicrosPerSample, rows[i].mono);
        EXPECT_DOUBLE_EQ(table[i].stereoMicrosPerSample, rows[i].stereo);
    }
}

TEST_F(PrepareTest, PostCtorLogsTheHostAndSelectsTheFirstBankAndProgramZero)
{
    writeBank(kwxDataDir, 7, "Later", {"x"});
    writeBank(kwxDataDir, 3, "Factory", {"Clean", "Lead"});
    kwxFormatWrapperLive host;
    kwxTestEngine<float, 0> engine(&host);
    // With -1 for both arguments nothing is forced, so the log has no Forcing line. Bank 3 is
    // selected although bank 7 was written first, and program 0 is an empty rack, which gives the
    // load of 0.00 %.
    engine.postCtor(-1, -1);
    const std::string text = logText();
    EXPECT_NE(text.find("We are a Live Host"), std::string::npos);
    EXPECT_NE(text.find("Estimated CPU load for this preset is 0.00 %"), std::string::npos);
    EXPECT_EQ(text.find("Forcing"), std::string::npos);
    EXPECT_EQ(engine.getCurrentBank(), 3);
    EXPECT_EQ(engine.getCurrentProgramId(), 0);
    EXPECT_EQ(engine.getProgramNameString(), wxString("Clean"));
    EXPECT_EQ(engine.getModuleCoreCategories().size(), 7u);
    EXPECT_EQ(engine.getModuleCoreList().size(), 3u);
    EXPECT_STREQ(engine.getPresetName(1), "Lead");
    EXPECT_EQ(engine.getPresetsInBank(), 2);
}

// Two instances in one process answer program names from their own buffers.
TEST_F(PrepareTest, EachEngineAnswersProgramNamesFromItsOwnBuffer)
{
    writeBank(kwxDataDir, 7, "Later", {"x"});
    writeBank(kwxDataDir, 3, "Factory", {"Clean", "Lead"});
    kwxTestEngine<float, 0> first;
    kwxTestEngine<float, 0> second;
    ASSERT_TRUE(first.setCurrentBank(3));
    ASSERT_TRUE(second.setCurrentBank(7));
    // Both pointers are fetched before either is read. With one shared buffer the second call
    // would overwrite the first name, and pFirst would read x.
    const char* pFirst = first.getPresetName(0);
    const char* pSecond = second.getPresetName(0);
    EXPECT_STREQ(pFirst, "Clean");
    EXPECT_STREQ(pSecond, "x");
}

TEST_F(PrepareTest, ForcedBankAndProgramAreLogged)
{
    writeBank(kwxDataDir, 4, "User", {"a", "b", "c"});
    kwxTestEngine<float, 0> engine;
    // Program ids count from 0, so 2 is the third program of the bank.
    engine.postCtor(4, 2);
    const std::string text = logText();
    EXPECT_NE(text.find("Forcing bank 4 on startup"), std::string::npos);
    EXPECT_NE(text.find("Forcing program 2 on startup"), std::string::npos);
    EXPECT_EQ(engine.getCurrentProgramId(), 2);
}

TEST_F(PrepareTest, CreateGUIMakesOneEditorAndHandsOutPanels)
{
    kwxTestEngine<float, 0> engine;
    EXPECT_EQ(engine.getChainHeaderPanel(), nullptr);
    EXPECT_EQ(engine.createGUI(nullptr), &engine.fakeGUI);
    // The second call returns the existing editor and does not run the creation hook again. The
    // two calls together cause one repaint.
    EXPECT_EQ(engine.createGUI(nullptr), &engine.fakeGUI);
    EXPECT_EQ(engine.createGUICalls, 1);
    EXPECT_EQ(engine.fakeGUI.repaints, 1);
    EXPECT_NE(logText().find("Returning existing m_pGUI"), std::string::npos);
    EXPECT_EQ(engine.getChainHeaderPanel(), &engine.fakeGUI.header);
    EXPECT_EQ(engine.getModuleGUI(0, nullptr), nullptr); // no module at 0
    engine.showCpuLoad(12.5f);
    EXPECT_EQ(engine.fakeGUI.lastCpu, 12.5f);
    // Detaching makes the engine forget its editor. Without this the createGUI call below would
    // return the existing one and never reach the hook.
    engine.detachGUI();
    EXPECT_EQ(engine.getGUI(), nullptr);
    // A hook that makes no editor leaves none, and no repaint.
    engine.bMakeGUI = false;
    EXPECT_EQ(engine.createGUI(nullptr), nullptr);
    EXPECT_EQ(engine.fakeGUI.repaints, 1);
}

} // namespace
