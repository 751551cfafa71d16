// The engine's MIDI dispatch over the parameter map, the map and chain rows, the automatable list, and the
// engine end to end: format wrapper, placeholder modules, a controller on the output gain, a sine measured.
#include "kwxEngineTestSupport.h"

#include "kwxFormatWrapper.h"
#include "kwxLog/kwxZDlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Records the program loads that MIDI asks for, and how many module calls had been made by then.
class RecordingEngine : public kwxTestEngine<float, 0> {
public:
    explicit RecordingEngine(kwxTestProbe& probe) : m_probe(probe) {}
    bool loadProgram(int iPresetID) override
    {
        loads.emplace_back(iPresetID, m_probe.midiCalls.load());
        return true;
    }
    std::vector<std::pair<int, int>> loads;

private:
    kwxTestProbe& m_probe;
};

class MidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxTestModuleSpec a;
        a.name = "a";
        a.answeredIds = {10, 12};
        kwxTestModuleSpec b = a;
        b.name = "b";
        m_catalogue.specs = {a, b};
        m_catalogue.probes = {&m_probe, &m_probe};
        kwxCurrentTestCatalogue() = &m_catalogue;
        m_engine = std::make_unique<RecordingEngine>(m_probe);
        StockParameter* table = m_engine->stockParameters();
        table[10] = StockParameter{"Drive", "Drive", -10.0f, 30.0f, KWX_PARAMETER_KIND_CONTINUOUS, -1,
                                   STOCK_PARAMETER_UNSET};
        table[12] = StockParameter{"Boost", "Boost", 0.0f, 1.0f, KWX_PARAMETER_KIND_SWITCH, -1, STOCK_PARAMETER_UNSET};
        table[28] = StockParameter{"Output level", "Out Vol", -32.0f, 32.0f, KWX_PARAMETER_KIND_CONTINUOUS, -1,
                                   STOCK_PARAMETER_UNSET};
        m_engine->loadTestCatalogue();
        m_engine->prepareProcessing();
        m_engine->insertModuleLast(0);
        m_engine->insertModuleLast(1);
    }
    void TearDown() override
    {
        m_engine.reset();
        kwxCurrentTestCatalogue() = nullptr;
    }
    kwxTestModule<float, 0>& module(int i) { return *static_cast<kwxTestModule<float, 0>*>(m_engine->chain()[i]); }
    float drive(int i)
    {
        float v = 0.0f;
        m_engine->chain()[i]->getStockParameterFloat(10, v);
        return v;
    }
    bool boost(int i)
    {
        bool b = false;
        m_engine->chain()[i]->getStockParameterBool(12, b);
        return b;
    }

    kwxDataDirScope m_data;
    kwxTestCatalogue m_catalogue;
    kwxTestProbe m_probe;
    std::unique_ptr<RecordingEngine> m_engine;
};

TEST_F(MidiTest, ControllerSetsAContinuousParameterAcrossItsRange)
{
    m_engine->setParameterMidiMapping(0, 10, 0xB0, 7);
    struct Row {
        unsigned char value;
        float expected;
    };
    // 64 / 127 = 0.5039; a data byte above 127 (not MIDI, but a host may pass any byte) stays at the maximum.
    const Row rows[] = {{127, 30.0f}, {0, -10.0f}, {255, 30.0f}, {200, 30.0f}, {64, -10.0f + 40.0f * 64.0f / 127.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        m_engine->receiveMidiMessage(0xB3, 7, row.value); // any channel
        EXPECT_NEAR(drive(0), row.expected, 0.001);
        EXPECT_EQ(drive(1), 0.0f);
    }
    m_engine->receiveMidiMessage(0xB0, 8, 127); // another controller
    EXPECT_NEAR(drive(0), -10.0f + 40.0f * 64.0f / 127.0f, 0.001);
}

TEST_F(MidiTest, EveryModuleSeesEveryMessageFirst)
{
    m_engine->setParameterMidiMapping(0, 10, 0x90, 60);
    const int before = m_probe.midiCalls;
    m_engine->receiveMidiMessage(0x90, 60, 0); // note on with velocity 0: nothing else happens
    EXPECT_EQ(m_probe.midiCalls - before, 2);
    EXPECT_EQ(drive(0), 0.0f);
    m_engine->receiveMidiMessage(0xC0, 5, 0);
    EXPECT_EQ(m_probe.midiCalls - before, 4);
    ASSERT_EQ(m_engine->loads.size(), 1u);
    EXPECT_EQ(m_engine->loads[0].first, 5);
    EXPECT_EQ(m_engine->loads[0].second - before, 4); // both modules saw it first
}

TEST_F(MidiTest, WildcardsPairsSwitchesAndUnmappedRows)
{
    m_engine->setParameterMidiMapping(0, 10, 0xB0, -1); // any controller
    m_engine->setParameterMidiMapping(1, 10, 0xB0, -1); // a second entry on the same message
    m_engine->receiveMidiMessage(0xB0, 99, 127);
    EXPECT_EQ(drive(0), 30.0f);
    EXPECT_EQ(drive(1), 30.0f);
    // A switch on a note toggles at each note on above 0.
    m_engine->setParameterMidiMapping(1, 12, 0x90, 60);
    m_engine->receiveMidiMessage(0x90, 60, 100);
    EXPECT_TRUE(boost(1));
    m_engine->receiveMidiMessage(0x80, 60, 100); // its note off is another message type
    EXPECT_TRUE(boost(1));
    m_engine->receiveMidiMessage(0x90, 60, 1);
    EXPECT_FALSE(boost(1));
    // Unmapped rows (status -1) never match.
    m_engine->setParameterMidiMapping(0, 10, -1, -1);
    m_engine->setParameterMidiMapping(1, 10, -1, -1);
    m_engine->receiveMidiMessage(0xFF, 0xFF, 0);
    m_engine->receiveMidiMessage(0xB0, 1, 0);
    EXPECT_EQ(drive(0), 30.0f);
}

TEST_F(MidiTest, EngineRowsDriveTheGainsAndReadAsTheChainHeader)
{
    m_engine->setParameterMidiMapping(-1, 28, 0xB0, 7);
    m_engine->attachFakeGUI();
    const int reflects = m_engine->fakeGUI.header.reflects;
    m_engine->receiveMidiMessage(0xB0, 7, 127);
    float db = 0.0f;
    m_engine->getStockParameterFloat(28, &db);
    EXPECT_EQ(db, 32.0f);
    EXPECT_EQ(m_engine->fakeGUI.header.reflects, reflects + 1);
    m_engine->detachGUI();
    const kwxParamMap& map = m_engine->getParamMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const wxString row = m_engine->getChainRowName(map, it);
        if (it->iModuleIndex < 0) {
            EXPECT_EQ(row, wxString("Chain header"));
            EXPECT_EQ(m_engine->getParamMapEntryName(map, it), wxString("Output level"));
            std::int32_t status = 0, data = 0;
            EXPECT_TRUE(m_engine->getParamMapEntryMidi(map, it, &status, &data));
            EXPECT_EQ(status, 0xB0);
            EXPECT_EQ(data, 7);
        } else {
            EXPECT_EQ(row, wxString(it->iModuleIndex == 0 ? "a" : "b"));
        }
        EXPECT_EQ(m_engine->getChainRowIndex(map, it), it->iModuleIndex);
    }
}

TEST_F(MidiTest, AutomatableListGivesHostIndicesInOrder)
{
    StockParameter* table = m_engine->stockParameters();
    for (int id = 100; id < 133; ++id) {
        table[id].min = 0.5f * id;
        table[id].value = 77.0f;
        m_engine->makeParameterAutomatable(id);
    }
    EXPECT_EQ(table[100].automationIndex, 0);
    EXPECT_EQ(table[132].automationIndex, 32);
    EXPECT_EQ(m_engine->getAutomatableParameterCount(), 33);
    EXPECT_EQ(table[132].value, 66.0f);
    EXPECT_EQ(table[133].automationIndex, -1);
    EXPECT_EQ(m_engine->getAutomatableParameter(32), &table[132]);
    EXPECT_EQ(m_engine->getAutomatableParameter(33), nullptr);
    EXPECT_EQ(m_engine->getAutomatableParameter(-1), nullptr);
    m_engine->makeParameterAutomatable(100); // a repeated id takes the later index
    EXPECT_EQ(table[100].automationIndex, 33);
    EXPECT_EQ(m_engine->getAutomatableParameter(0), &table[100]);
    table[101].name = "Named";
    EXPECT_EQ(m_engine->getAutomatableParameterName(1), wxString("Named"));
    EXPECT_EQ(m_engine->getAutomatableParameterName(2), wxString());
    EXPECT_EQ(m_engine->getAutomatableParameterName(99), wxString());
}

// ---- end to end ----

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("KWX_REGISTRY_FILE");
        m_bHadRegistry = previous != nullptr;
        if (previous)
            m_previousRegistry = previous;
        const std::string registry = m_data.file("registry.ini");
        kwxWriteFileText(registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                       m_data.dir().path().string() + "\n");
        ::setenv("KWX_REGISTRY_FILE", registry.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_bHadRegistry)
            ::setenv("KWX_REGISTRY_FILE", m_previousRegistry.c_str(), 1);
        else
            ::unsetenv("KWX_REGISTRY_FILE");
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }

    struct Levels {
        double beforeDb;
        double afterDb;
    };
    // Builds the engine that options.ini names, runs a 1 kHz sine at 48 kHz in 256-frame blocks through two
    // placeholder modules, and moves the output gain with controller 7 half-way through.
    Levels run(bool bQuality, unsigned char firstValue, unsigned char secondValue)
    {
        kwxWriteFileText(m_data.file("options.ini"),
                         std::string("[options]\nqualitymode = ") + (bQuality ? "true" : "false") + "\n");
        kwxFormatWrapperLive wrapper;
        createEngines(wrapper);
        Vo_miscNativeAccess* pEngine = wrapper.getSelectedEngine();
        EXPECT_EQ(pEngine->isOversampling(), bQuality);
        wrapper.setChannels(2);
        wrapper.setExternalSampleRate(48000.0f);
        wrapper.prepareProcessing();
        pEngine->insertModuleLast(pEngine->findModuleCore("chorus"));
        pEngine->insertModuleLast(pEngine->findModuleCore("wah"));
        EXPECT_EQ(pEngine->getModuleCount(), 2);
        // Mix 0: both pass the signal unchanged.
        for (const char* pName : {"chorus", "wah"})
            if (Vo_miscCoreAccess* pModule = pEngine->findModuleInChain(pName))
                pModule->setStockParameterFloat(141, 0.0f);
        pEngine->setParameterMidiMapping(-1, KWX_STOCK_PARAMETER_OUTPUT_LEVEL, 0xB0, 7);
        pEngine->receiveMidiMessage(0xB0, 7, firstValue);
        const int block = 256;
        const int settle = 48000, measure = 48000; // one second each, whole periods of 1 kHz
        auto measureRms = [&](long start) {
            double sum = 0.0;
            std::vector<float> l(block), r(block);
            long n = start;
            for (int done = 0; done < settle + measure; done += block) {
                for (int i = 0; i < block; ++i)
                    l[i] = r[i] = static_cast<float>(0.25 * std::sin(2 * M_PI * 1000.0 * (n + i) / 48000.0));
                n += block;
                float* io[2] = {l.data(), r.data()};
                wrapper.process(io, io, block);
                if (done >= settle)
                    for (int i = 0; i < block; ++i)
                        sum += double(r[i]) * r[i];
            }
            return 10.0 * std::log10(sum / measure);
        };
        Levels levels;
        levels.beforeDb = measureRms(0);
        pEngine->receiveMidiMessage(0xB0, 7, secondValue);
        levels.afterDb = measureRms(settle + measure);
        deleteEngines(wrapper);
        return levels;
    }

    kwxDataDirScope m_data;
    std::string m_previousRegistry;
    bool m_bHadRegistry = false;
};

TEST_F(EndToEnd, ControllerMovesTheOutputLevelByTheExpectedDecibelsInBothEngines)
{
    // Controller value v sets -32 + 64 v / 127 in the system's dB (factor 8.656), i.e. 20/(8.656 ln 10) times
    // that in 20 log10 dB.
    auto gainOf = [](int v) { return -32.0 + 64.0 * v / 127.0; };
    const double toDb20 = 20.0 / (8.656 * std::log(10.0));
    const int first = 64, second = 90;
    const double expectedChange = (gainOf(second) - gainOf(first)) * toDb20;
    const Levels real = run(false, first, second);
    const Levels mix = run(true, first, second);
    std::printf("real-time: %.3f -> %.3f dB; mix-down: %.3f -> %.3f dB; expected change %.3f dB\n", real.beforeDb,
                real.afterDb, mix.beforeDb, mix.afterDb, expectedChange);
    EXPECT_NEAR(real.afterDb - real.beforeDb, expectedChange, 0.1);
    EXPECT_NEAR(mix.afterDb - mix.beforeDb, expectedChange, 0.1);
    // The input's RMS is 0.25 / sqrt 2; the real-time engine passes it with the output gain alone.
    const double inputDb = 20.0 * std::log10(0.25 / std::sqrt(2.0));
    EXPECT_NEAR(real.beforeDb, inputDb + gainOf(first) * toDb20, 0.05);
    // The mix-down engine differs by its resampling filters' response at 1 kHz of a 48 kHz host (-0.018 dB).
    EXPECT_NEAR(mix.beforeDb - real.beforeDb, -0.018, 0.02);
}

} // namespace
