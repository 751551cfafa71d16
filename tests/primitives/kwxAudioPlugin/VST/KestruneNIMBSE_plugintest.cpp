// The plug-in library KestruneNIMBSE.so seen from a host: loaded with dlopen, driven only through its exports,
// its AEffect record and its dispatcher. These tests run without a display, as hosts on servers do.
#include "kwxChildProcess.h"
#include "kwxTestSupport.h"
#include "kwxVstPluginFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kUniqueId = 0x4B734E62;
constexpr std::int32_t kVendorOpcode = 0x19742009;
constexpr double kPi = 3.14159265358979323846;
// A window id no X server hands out (resource ids leave the top three bits clear): an editor open in it fails
// with a display too.
void* const kNoWindow = reinterpret_cast<void*>(std::uintptr_t{0xE0000001});

// A stereo block: a 440 Hz sine at 48 kHz on the left, a quieter 1 kHz sine on the right.
struct kwxStereoBlock {
    explicit kwxStereoBlock(int frames) : left(frames), right(frames)
    {
        for (int i = 0; i < frames; ++i) {
            left[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * i / 48000.0));
            right[i] = static_cast<float>(0.25 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
        }
    }
    std::vector<float> left, right;
    float* channels[2] = {left.data(), right.data()};
};

// The plug-in refuses a program change that comes within a second of a chunk by its wall clock, read in whole
// milliseconds. The span from before the chunk's call to after the program change's return holds the plug-in's
// own; under 990 ms (a millisecond for the clock's rounding, the rest for the wall clock's slewing against the
// steady one) the change certainly came within that second. A machine that held the test's thread longer has
// let the second pass, and the refusal cannot be asked of it.
bool cameWithinTheChunksSecond(std::chrono::steady_clock::time_point chunkSent)
{
    return std::chrono::steady_clock::now() - chunkSent < std::chrono::milliseconds(990);
}

// Sets the registry variable for the life of the test and restores what was there.
class kwxRegistryScope {
public:
    explicit kwxRegistryScope(const std::string& path)
    {
        if (const char* old = std::getenv("KWX_REGISTRY_FILE")) {
            m_bHadOld = true;
            m_old = old;
        }
        ::setenv("KWX_REGISTRY_FILE", path.c_str(), 1);
    }
    ~kwxRegistryScope()
    {
        if (m_bHadOld)
            ::setenv("KWX_REGISTRY_FILE", m_old.c_str(), 1);
        else
            ::unsetenv("KWX_REGISTRY_FILE");
    }

private:
    bool m_bHadOld = false;
    std::string m_old;
};

// A data folder with logging switched on, so a test can read what the plug-in wrote to its session log. The
// plug-in decides on its session log once per process and keeps writing to the file it opened, so every
// logging test of this process shares one folder (kept until the process ends), rewrites its options file and
// reads only the rows written since it began.
class kwxLoggingDataDir {
public:
    explicit kwxLoggingDataDir(const std::string& moreOptions = "") : m_registry(folder().file("registry.ini"))
    {
        kwxWriteFileText(folder().file("registry.ini"), "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                                           folder().path().string() + "\n");
        kwxWriteFileText(folder().file("options.ini"), "[options]\nlog=true\n" + moreOptions);
        m_iLogStart = wholeLog().size();
    }
    std::string sessionLog() const
    {
        const std::string log = wholeLog();
        return log.substr(std::min(m_iLogStart, log.size()));
    }

private:
    static const kwxTempDir& folder()
    {
        static const kwxTempDir dir;
        return dir;
    }
    static std::string wholeLog() { return kwxReadFileText(folder().file("Session.htm")); }

    kwxRegistryScope m_registry;
    std::size_t m_iLogStart = 0;
};

class KestruneNIMBSETest : public kwxVstPluginTest {
protected:
    KestruneNIMBSETest() : kwxVstPluginTest(KWX_TEST_NIMBSE_PLUGIN, kVendorOpcode) {}
};

// The same, with its own data folder and the session log on.
class KestruneNIMBSELogTest : public KestruneNIMBSETest {
protected:
    kwxLoggingDataDir m_data; // before the host: the plug-in reads the registry while the effect is built
};

// The same, with the options file asking for the double-precision engine.
class KestruneNIMBSEMixdownTest : public KestruneNIMBSETest {
protected:
    kwxLoggingDataDir m_data{"qualitymode=true\n"};
};

} // namespace

// --- Exports and entry ---

// The library's exports: kwxVstAbi_plugintest.cpp, for every plug-in library of the build.

TEST(KestruneNIMBSEExports, BothEntriesGiveAnEffectAndAHostAnsweringVersionZeroGetsNone)
{
    {
        kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
        host.m_iVersionAnswer = 0;
        EXPECT_EQ(host.createEffect(), nullptr);
        EXPECT_TRUE(host.calls(audioMasterWantMidi).empty());
    }
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    ASSERT_TRUE(host.isLoaded()) << host.loadError();
    for (const char* entry : {"VSTPluginMain", "main"}) {
        SCOPED_TRACE(entry);
        AEffect* effect = host.createEffect(entry);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->magic, kEffectMagic);
        host.closeEffect(effect);
    }
}

// --- What the host is told ---

TEST_F(KestruneNIMBSETest, RecordAnnouncesProgramsParametersChannelsIdAndFlags)
{
    EXPECT_EQ(m_pEffect->magic, kwxVstFourCC('V', 's', 't', 'P'));
    EXPECT_EQ(m_pEffect->numPrograms, 128);
    EXPECT_EQ(m_pEffect->numParams, 33);
    EXPECT_EQ(m_pEffect->numInputs, 2);
    EXPECT_EQ(m_pEffect->numOutputs, 2);
    EXPECT_EQ(m_pEffect->uniqueID, kUniqueId);
    EXPECT_EQ(m_pEffect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(m_pEffect->processDoubleReplacing, nullptr);
}

TEST_F(KestruneNIMBSETest, EffectAsksForMidiWhileItIsBuilt)
{
    expectAskedForMidiWhileBuilt();
}

TEST_F(KestruneNIMBSETest, TextsAreTheProductsAndFitTheHostsLimits)
{
    struct Row {
        const char* name;
        std::int32_t opcode;
        std::int32_t index;
        const char* expected;
    };
    const Row rows[] = {
        {"parameter 0", effGetParamName, 0, "Ped Gain"},
        {"parameter 8", effGetParamName, 8, "Pre Gain"},
        {"parameter outside the count", effGetParamName, 33, ""},
        {"effect name", effGetEffectName, 0, "Kestrune NIMBSE"},
        {"vendor", effGetVendorString, 0, "Tolvek Electronics"},
        {"product", effGetProductString, 0, "Tolvek Electronics Kestrune NIMBSE"},
        {"indexed program name outside the bank", effGetProgramNameIndexed, 128, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_host.dispatchText(m_pEffect, row.opcode, row.index), row.expected);
    }
    for (std::int32_t index = 0; index < m_pEffect->numParams; ++index) {
        SCOPED_TRACE(index);
        const std::string name = m_host.dispatchText(m_pEffect, effGetParamName, index);
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), static_cast<std::size_t>(kVstMaxParamStrLen));
    }
}

// The build's data folder holds the factory bank: the plug-in starts on its first program, and the host's
// program list shows the bank's names (each within the host's 24 characters).
TEST_F(KestruneNIMBSETest, StartsOnTheFactoryBanksFirstProgramAndListsItsProgramNames)
{
    const char* const names[] = {"Clean", "Clean chorus", "Crunch", "Lead", "Blues", "Wah lead", "Phaser rhythm",
                                 "Tuner"};
    EXPECT_EQ(m_host.dispatch(m_pEffect, effGetProgram), 0);
    EXPECT_EQ(m_host.dispatchText(m_pEffect, effGetProgramName), "Clean");
    for (std::int32_t index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        const std::string name = m_host.dispatchText(m_pEffect, effGetProgramNameIndexed, index);
        EXPECT_EQ(name, std::string(names[index]).substr(0, kVstMaxProgNameLen));
    }
    // A host that lists programs asks each index with category 0 and takes an answer of 0 for "no name" (it
    // then shows a number): every program of the bank answers 1.
    int answered = 0;
    for (std::int32_t index = 0; index < m_pEffect->numPrograms; ++index) {
        char text[256] = {};
        answered += m_host.dispatch(m_pEffect, effGetProgramNameIndexed, index, 0, text) == 1;
    }
    EXPECT_EQ(answered, m_pEffect->numPrograms);
}

// A host's text buffer holds the limit and the terminator: nothing may be written beyond, not even zeros.
TEST_F(KestruneNIMBSETest, EveryTextStaysInsideTheHostsBufferLimit)
{
    struct Row {
        const char* name;
        std::int32_t opcode;
        std::int32_t indexCount; // the request is made for indexes 0..indexCount-1
        std::size_t limit;
    };
    const Row rows[] = {
        {"parameter name", effGetParamName, m_pEffect->numParams, kVstMaxParamStrLen},
        {"parameter label", effGetParamLabel, m_pEffect->numParams, kVstMaxParamStrLen},
        {"parameter display", effGetParamDisplay, m_pEffect->numParams, kVstMaxParamStrLen},
        {"program name", effGetProgramName, 1, kVstMaxProgNameLen},
        {"indexed program name", effGetProgramNameIndexed, m_pEffect->numPrograms + 1, kVstMaxProgNameLen},
        {"effect name", effGetEffectName, 1, kVstMaxEffectNameLen},
        {"vendor", effGetVendorString, 1, kVstMaxVendorStrLen},
        {"product", effGetProductString, 1, kVstMaxProductStrLen},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (std::int32_t index = 0; index < row.indexCount; ++index) {
            SCOPED_TRACE(index);
            const std::string text = m_host.dispatchText(m_pEffect, row.opcode, index);
            EXPECT_LE(text.size(), row.limit);
            EXPECT_LE(m_host.lastTextBytesTouched(), row.limit + 1);
        }
    }
}

// The plug-in asks for MIDI and is played by it: hosts that ask before sending MIDI must hear yes to the MIDI
// text. It is an effect every way a host reads it: category, no synth flag, and no "receiveVstEvents", which
// some hosts take for an instrument.
TEST_F(KestruneNIMBSETest, CapabilityQueriesSayEffectWithAMidiInput)
{
    char receiveEvents[] = "receiveVstEvents";
    char receiveMidi[] = "receiveVstMidiEvent";
    char other[] = "sendVstMidiEvent";
    char prefix[] = "receiveVst";
    const std::pair<char*, std::intptr_t> rows[] = {{receiveEvents, 0}, {receiveMidi, 1}, {other, 0}, {prefix, 0}};
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(m_host.dispatch(m_pEffect, effCanDo, 0, 0, text), expected);
    }
    EXPECT_EQ(m_host.dispatch(m_pEffect, effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(m_pEffect->flags & effFlagsIsSynth, 0);
    expectAskedForMidiWhileBuilt();
}

// --- Processing ---

TEST_F(KestruneNIMBSETest, ProcessReplacingWritesFiniteOutputForEveryFrame)
{
    startProcessing(m_pEffect);
    kwxStereoBlock input(1024);
    kwxStereoOutput output(1024);
    for (int block = 0; block < 4; ++block)
        m_pEffect->processReplacing(m_pEffect, input.channels, output.channels, 1024);
    EXPECT_TRUE(kwxAllFinite(output.left));
    EXPECT_TRUE(kwxAllFinite(output.right));
    for (float x : output.left)
        ASSERT_NE(x, 1234.0f);
    for (float x : output.right)
        ASSERT_NE(x, 1234.0f);
}

TEST_F(KestruneNIMBSETest, TwoInstancesProcessSideBySideAndOutliveEachOther)
{
    AEffect* second = m_host.createEffect();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, m_pEffect);
    startProcessing(m_pEffect);
    startProcessing(second);
    kwxStereoBlock input(512);
    kwxStereoOutput first(512), other(512);
    m_pEffect->processReplacing(m_pEffect, input.channels, first.channels, 512);
    second->processReplacing(second, input.channels, other.channels, 512);
    EXPECT_TRUE(kwxAllFinite(first.left));
    EXPECT_TRUE(kwxAllFinite(other.left));
    m_host.closeEffect(m_pEffect);
    m_pEffect = nullptr;
    kwxStereoOutput after(512);
    second->processReplacing(second, input.channels, after.channels, 512);
    EXPECT_TRUE(kwxAllFinite(after.left));
    EXPECT_TRUE(kwxAllFinite(after.right));
    EXPECT_EQ(m_host.dispatchText(second, effGetEffectName), "Kestrune NIMBSE");
}

// --- Host automation ---

// The format bridge's command switches automation off for the whole process, and nothing switches it back on:
// the command runs in a child process of its own (the test binary started again for this one test), so the
// other tests of this process keep automated instances.
TEST_F(KestruneNIMBSETest, HostWriteIsReadBackAndTheFormatBridgeCommandStopsAutomationInEveryInstance)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AEffect* second = m_host.createEffect();
            ASSERT_NE(second, nullptr);
            second->setParameter(second, 0, 0.3f);
            EXPECT_FLOAT_EQ(second->getParameter(second, 0), 0.3f);
            m_pEffect->setParameter(m_pEffect, 0, 0.6f);
            EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), 0.6f);
            EXPECT_FLOAT_EQ(second->getParameter(second, 0), 0.3f);

            EXPECT_EQ(command(m_pEffect, 5), 0);
            // While automation is off, reads answer 0 in every instance of the process.
            EXPECT_EQ(second->getParameter(second, 0), 0.0f);
            EXPECT_EQ(m_pEffect->getParameter(m_pEffect, 0), 0.0f);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// --- Program chunks and program changes ---

namespace {

std::vector<unsigned char> takeChunk(kwxVstTestHost& host, AEffect* effect, std::int32_t isPreset)
{
    void* data = nullptr;
    const std::intptr_t bytes = host.dispatch(effect, effGetChunk, isPreset, 0, &data);
    if (data == nullptr || bytes <= 0)
        return {};
    const auto* begin = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(begin, begin + bytes);
}

} // namespace

// Requests a careless or hostile host makes: out-of-range programs and parameters, null pointers, chunk
// sizes that cannot be, event lists with no or a negative count. None reaches the engine's state.
TEST_F(KestruneNIMBSETest, HostileRequestsChangeNeitherProgramChunkNorParameters)
{
    const std::vector<unsigned char> chunkBefore = takeChunk(m_host, m_pEffect, 1);
    ASSERT_FALSE(chunkBefore.empty());
    const std::intptr_t programBefore = m_host.dispatch(m_pEffect, effGetProgram);
    const float parameterBefore = m_pEffect->getParameter(m_pEffect, 0);
    char someBytes[64] = {};
    VstEvents noEvents{};
    VstEvents negativeCount{};
    negativeCount.numEvents = -5;
    struct Row {
        const char* name;
        std::int32_t opcode;
        std::int32_t index;
        std::intptr_t value;
        void* ptr;
    };
    const Row rows[] = {
        {"program -1", effSetProgram, 0, -1, nullptr},
        {"program 128", effSetProgram, 0, 128, nullptr},
        {"program beyond 32 bits", effSetProgram, 0, std::intptr_t{1} << 40, nullptr},
        {"null program name", effSetProgramName, 0, 0, nullptr},
        {"null program name read", effGetProgramName, 0, 0, nullptr},
        {"null parameter name", effGetParamName, 0, 0, nullptr},
        {"null indexed name", effGetProgramNameIndexed, 0, 0, nullptr},
        {"null chunk", effSetChunk, 1, 16, nullptr},
        {"negative chunk", effSetChunk, 1, -1, someBytes},
        {"chunk beyond 32 bits", effSetChunk, 1, std::intptr_t{1} << 40, someBytes},
        {"empty chunk", effSetChunk, 1, 0, someBytes},
        {"zeros as a chunk", effSetChunk, 1, sizeof(someBytes), someBytes},
        {"null chunk read", effGetChunk, 1, 0, nullptr},
        {"null events", effProcessEvents, 0, 0, nullptr},
        {"no events", effProcessEvents, 0, 0, &noEvents},
        {"negative event count", effProcessEvents, 0, 0, &negativeCount},
        {"null capability", effCanDo, 0, 0, nullptr},
        {"null editor rect", effEditGetRect, 0, 0, nullptr},
        {"null vendor text", effVendorSpecific, kVendorOpcode, 3, nullptr},
        {"null overrides", effVendorSpecific, kVendorOpcode, 4, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_host.dispatch(m_pEffect, row.opcode, row.index, row.value, row.ptr);
    }
    for (std::int32_t index : {-1, 33, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(index);
        m_pEffect->setParameter(m_pEffect, index, 0.7f);
        EXPECT_EQ(m_pEffect->getParameter(m_pEffect, index), 0.0f);
        EXPECT_EQ(m_host.dispatch(m_pEffect, effCanBeAutomated, index), 0);
        EXPECT_EQ(m_host.dispatchText(m_pEffect, effGetParamName, index), "");
    }
    for (std::int32_t program : {-1, 128, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(m_host.dispatch(m_pEffect, effGetProgramNameIndexed, program, 0, someBytes), 0);
        EXPECT_EQ(m_host.dispatchText(m_pEffect, effGetProgramNameIndexed, program), "");
    }
    m_pEffect->setParameter(m_pEffect, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_host.dispatch(m_pEffect, effGetProgram), programBefore);
    EXPECT_EQ(takeChunk(m_host, m_pEffect, 1), chunkBefore);
    EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), parameterBefore);
}

TEST_F(KestruneNIMBSETest, ChunkIsOneProgramStartingWithItsIdWhateverTheHostAsks)
{
    for (std::int32_t isPreset : {1, 0}) {
        SCOPED_TRACE(isPreset);
        const std::vector<unsigned char> chunk = takeChunk(m_host, m_pEffect, isPreset);
        ASSERT_GT(chunk.size(), 4u);
        EXPECT_EQ(std::memcmp(chunk.data(), "KS2a", 4), 0);
    }
}

TEST_F(KestruneNIMBSETest, ChunkShorterThanItsHeaderIsRefusedAndChangesNothing)
{
    const std::vector<unsigned char> before = takeChunk(m_host, m_pEffect, 1);
    ASSERT_FALSE(before.empty());
    char shortChunk[] = {'K', 'S', '2'};
    EXPECT_EQ(m_host.dispatch(m_pEffect, effSetChunk, 1, sizeof(shortChunk), shortChunk), 0);
    EXPECT_EQ(takeChunk(m_host, m_pEffect, 1), before);
}

TEST_F(KestruneNIMBSEMixdownTest, DoublePrecisionEngineProcessesTheHostsSinglePrecisionBuffers)
{
    // The log is HTML: the scope names' angle brackets are escaped.
    EXPECT_NE(m_data.sessionLog().find("kwxcGenericNative&lt;double, 1&gt;"), std::string::npos);
    EXPECT_EQ(m_data.sessionLog().find("kwxcGenericNative&lt;float, 0&gt;"), std::string::npos);
    startProcessing(m_pEffect);
    kwxStereoBlock input(1024);
    kwxStereoOutput output(1024);
    for (int block = 0; block < 4; ++block)
        m_pEffect->processReplacing(m_pEffect, input.channels, output.channels, 1024);
    EXPECT_TRUE(kwxAllFinite(output.left));
    EXPECT_TRUE(kwxAllFinite(output.right));
    for (float x : output.left)
        ASSERT_NE(x, 1234.0f);
}

// The host's audio thread processes while another host thread writes parameters, sends MIDI and swaps chunks:
// the wrapper takes no lock of its own and relies on the engine's.
TEST_F(KestruneNIMBSETest, ProcessingStaysFiniteWhileOtherHostThreadsChangeTheEngine)
{
    startProcessing(m_pEffect);
    const std::vector<unsigned char> chunk = takeChunk(m_host, m_pEffect, 1);
    ASSERT_FALSE(chunk.empty());
    // Until the other thread is done, so the two overlap all the way.
    const kwxStereoBlock input(256);
    kwxVstAudioThread audio(m_pEffect, input.left, input.right);
    VstMidiEvent control{};
    control.type = kVstMidiType;
    control.byteSize = sizeof(VstMidiEvent);
    control.midiData[0] = static_cast<char>(0xB0);
    control.midiData[1] = 7;
    kwxVstEventList events({reinterpret_cast<VstEvent*>(&control)});
    std::vector<unsigned char> restore = chunk;
    for (int i = 0; i < 50; ++i) {
        m_pEffect->setParameter(m_pEffect, i % m_pEffect->numParams, static_cast<float>(i % 11) / 10.0f);
        control.midiData[2] = static_cast<char>(i % 128);
        m_host.dispatch(m_pEffect, effProcessEvents, 0, 0, events.get());
        takeChunk(m_host, m_pEffect, 1);
        m_host.dispatch(m_pEffect, effSetChunk, 1, static_cast<std::intptr_t>(restore.size()), restore.data());
    }
    audio.stop();
    EXPECT_EQ(audio.badBlocks(), 0);
}

// MIDI program changes arrive with the audio thread's blocks while the host's other thread reads the program
// name and number: the audio stays finite and every name read is whole (the loads run on the plug-in's own
// loader thread).
TEST_F(KestruneNIMBSETest, MidiProgramChangesInTheAudioBlocksBesideNameReadsOfAnotherHostThreads)
{
    startProcessing(m_pEffect);
    VstMidiEvent change{};
    change.type = kVstMidiType;
    change.byteSize = sizeof(VstMidiEvent);
    change.midiData[0] = static_cast<char>(0xC0);
    kwxVstEventList events({reinterpret_cast<VstEvent*>(&change)});
    const kwxStereoBlock input(256);
    kwxVstAudioThread audio(m_pEffect, input.left, input.right, 400, [&](int block) {
        if (block % 10 == 0) {
            change.midiData[1] = static_cast<char>((block / 10) % 4);
            m_host.dispatch(m_pEffect, effProcessEvents, 0, 0, events.get());
        }
    });
    int iLongNames = 0;
    while (!audio.done()) {
        const std::string name = m_host.dispatchText(m_pEffect, effGetProgramName);
        iLongNames += name.size() > kVstMaxProgNameLen;
        m_host.dispatch(m_pEffect, effGetProgram);
    }
    audio.stop();
    EXPECT_EQ(audio.badBlocks(), 0);
    EXPECT_EQ(iLongNames, 0);
}

// --- Editor without a display (wxVstEditor_plugintest.cpp opens it in a host's window) ---

TEST_F(KestruneNIMBSETest, EditorReportsItsSizeBeforeOpeningAndRefusesToOpenWithoutADisplay)
{
    ERect* rect = nullptr;
    ASSERT_EQ(m_host.dispatch(m_pEffect, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_GE(rect->right, 750); // the rack's width, and a scroll bar's where a display tells its width
    EXPECT_GT(rect->bottom, 0);
    EXPECT_EQ(rect->bottom % 64, 0);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effEditOpen, 0, 0, kNoWindow), 0);
    m_host.dispatch(m_pEffect, effEditIdle);
    m_host.dispatch(m_pEffect, effEditClose);
}

// --- Vendor commands, program changes and MIDI, seen in the session log ---

// The engine's preset timer reads the wall clock (it offers no seam), so this test waits the 1100 ms. The data
// folder holds no bank, so the load itself finds no program (the program number stays 0); the log shows whether
// it was asked for.
TEST_F(KestruneNIMBSELogTest, ProgramChangeRightAfterAChunkIsIgnoredAndAfterASecondLoads)
{
    const char* const load = "Setting program through id = 1";
    const char* const accepted = "Preset timer acceptable.";
    std::vector<unsigned char> chunk = takeChunk(m_host, m_pEffect, 1);
    ASSERT_FALSE(chunk.empty());
    const auto chunkSent = std::chrono::steady_clock::now();
    EXPECT_EQ(m_host.dispatch(m_pEffect, effSetChunk, 1, static_cast<std::intptr_t>(chunk.size()), chunk.data()), 0);
    m_host.dispatch(m_pEffect, effSetProgram, 0, 1);
    if (cameWithinTheChunksSecond(chunkSent)) {
        EXPECT_EQ(kwxCountOccurrences(m_data.sessionLog(), load), 0);
        EXPECT_EQ(kwxCountOccurrences(m_data.sessionLog(), "Preset timer too close. Canceling setProgram(int)"), 1);
    } else {
        std::printf("Not asked of this run: the program change came a second or more after the chunk\n");
    }

    // A second after the chunk's return the plug-in's second is over, however long the calls took.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string before = m_data.sessionLog();
    m_host.dispatch(m_pEffect, effSetProgram, 0, 1);
    const std::string after = m_data.sessionLog();
    EXPECT_EQ(kwxCountOccurrences(after, accepted), kwxCountOccurrences(before, accepted) + 1);
    EXPECT_EQ(kwxCountOccurrences(after, load), kwxCountOccurrences(before, load) + 1);
}

// test.sh runs this label headless and again under Xvfb: one run sees each way the toolkit starts.
TEST_F(KestruneNIMBSELogTest, LogSaysWhyThereIsNoEditorWhenThereIsNoDisplay)
{
    EXPECT_EQ(m_host.dispatch(m_pEffect, effEditOpen, 0, 0, kNoWindow), 0);
    const std::string log = m_data.sessionLog();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        EXPECT_EQ(kwxCountOccurrences(log, "No display (DISPLAY is not set): audio is processed, the editor is not "
                                           "available"),
                  1);
        EXPECT_NE(log.find("No editor: the toolkit runs without a display"), std::string::npos);
    } else if (log.find("The display could not be opened") != std::string::npos) {
        EXPECT_NE(log.find("No editor: the toolkit runs without a display"), std::string::npos);
    } else {
        EXPECT_EQ(log.find("the editor is not available"), std::string::npos);
        EXPECT_NE(log.find("No editor: the host window 0xe0000001 does not exist"), std::string::npos);
    }
}

TEST_F(KestruneNIMBSELogTest, GuiOffsetsAreTruncatedTowardZero)
{
    EXPECT_EQ(command(m_pEffect, 0, nullptr, 12.9f), 0);
    EXPECT_EQ(command(m_pEffect, 1, nullptr, -3.7f), 0);
    m_host.dispatch(m_pEffect, effEditOpen, 0, 0, kNoWindow);
    const std::string log = m_data.sessionLog();
    EXPECT_NE(log.find("GUI offset x: 12"), std::string::npos);
    EXPECT_NE(log.find("GUI offset y: -3"), std::string::npos);
    EXPECT_NE(log.find("GUI offset (12, -3)"), std::string::npos);
}

TEST_F(KestruneNIMBSELogTest, HostLogLineIsBoundedAndOtherCommandsAnswerZero)
{
    std::string longLine(5000, 'q');
    longLine.replace(0, 9, "hostline ");
    EXPECT_EQ(command(m_pEffect, 3, longLine.data()), 0);
    EXPECT_EQ(command(m_pEffect, 3, nullptr), 0);
    EXPECT_EQ(command(m_pEffect, 4, nullptr), 0);
    EXPECT_EQ(command(m_pEffect, 2), 0);
    EXPECT_EQ(command(m_pEffect, 77), 0);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effVendorSpecific, 1234, 0), 0);
    const std::string log = m_data.sessionLog();
    const std::size_t at = log.find("Log from above: hostline ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.find(std::string(1100, 'q')), std::string::npos);
}

TEST_F(KestruneNIMBSELogTest, NoteOnReachesTheEngineAsStatusAndDataBytes)
{
    VstMidiEvent noteOn{};
    noteOn.type = kVstMidiType;
    noteOn.byteSize = sizeof(VstMidiEvent);
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(VstEvent);
    kwxVstEventList events({&sysex, reinterpret_cast<VstEvent*>(&noteOn), nullptr});
    EXPECT_EQ(m_host.dispatch(m_pEffect, effProcessEvents, 0, 0, events.get()), 1);
    const std::string log = m_data.sessionLog();
    EXPECT_EQ(kwxCountOccurrences(log, "Status: 144, A: 60, B: 100"), 1);
    EXPECT_EQ(kwxCountOccurrences(log, "Incoming Midi message"), 1);
}

// The library copied alone into a host's plug-in folder (no registry file beside it) finds the data folder
// installed under $XDG_DATA_HOME: the options there switch the session log on, and the log is written there.
// Run as a test process of its own (ctest does so): a process that loaded the built library keeps it.
TEST(KestruneNIMBSECopiedAlone, FindsTheInstalledDataFolder)
{
    if (dlopen(KWX_TEST_NIMBSE_PLUGIN, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        GTEST_SKIP() << "the built library is loaded in this process already";
    kwxTempDir dir;
    const std::filesystem::path plugins = dir.path() / "vst";
    const std::filesystem::path installed = dir.path() / "share" / "kestrune-nimbse";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_directories(installed);
    std::filesystem::copy_file(KWX_TEST_NIMBSE_PLUGIN, plugins / "KestruneNIMBSE.so");
    kwxWriteFileText((installed / "options.ini").string(), "[options]\nlog=true\n");
    ::unsetenv("KWX_REGISTRY_FILE");
    ::setenv("XDG_DATA_HOME", (dir.path() / "share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir.path() / "none").c_str(), 1);
    {
        kwxVstTestHost host((plugins / "KestruneNIMBSE.so").string());
        ASSERT_TRUE(host.isLoaded()) << host.loadError();
        AEffect* effect = host.createEffect();
        ASSERT_NE(effect, nullptr);
        host.dispatch(effect, effOpen);
        host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        host.dispatch(effect, effMainsChanged, 0, 1);
        kwxStereoBlock input(256);
        kwxStereoOutput output(256);
        effect->processReplacing(effect, input.channels, output.channels, 256);
        EXPECT_TRUE(kwxAllFinite(output.left));
        host.closeEffect(effect);
    }
    EXPECT_TRUE(std::filesystem::exists(installed / "Session.htm"));
}

namespace {

// Sends every parameter host values, each after another value, and reads back what it took: a value outside 0..1
// as the nearest end, a value that is no finite number as nothing. The reference is what the parameter reads
// after being sent the expected value (a switch or a stepped parameter reads back its step); parameters 0, 8 and
// the last read back that very value.
void expectHostValuesTakenAtTheNearestEnd(AEffect* pEffect)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        float before, sent, expected;
    };
    const Row rows[] = {
        {"below 0", 0.5f, -1.0f, 0.0f},  {"above 1", 0.5f, 2.0f, 1.0f},       {"far above", 0.2f, 1e30f, 1.0f},
        {"inside", 0.5f, 0.25f, 0.25f},  {"not a number", 0.3f, nan, 0.3f},   {"plus infinity", 0.3f, inf, 0.3f},
        {"minus infinity", 0.6f, -inf, 0.6f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (std::int32_t index = 0; index < pEffect->numParams; ++index) {
            SCOPED_TRACE(index);
            pEffect->setParameter(pEffect, index, row.before);
            pEffect->setParameter(pEffect, index, row.expected);
            const float taken = pEffect->getParameter(pEffect, index);
            if (index == 0 || index == 8 || index == pEffect->numParams - 1) {
                EXPECT_FLOAT_EQ(taken, row.expected);
            }
            pEffect->setParameter(pEffect, index, row.before);
            pEffect->setParameter(pEffect, index, row.sent);
            EXPECT_FLOAT_EQ(pEffect->getParameter(pEffect, index), taken);
        }
    }
}

} // namespace

// A host's parameter value that is no finite number changes nothing and is logged once per parameter, however
// often it comes. This data folder holds no bank: no module owns a parameter, and the engine's own store, which
// holds what it is given to 0..1 itself, answers; whether the plug-in takes values outside 0..1 at the nearest
// end is seen on the factory program's modules (the next test).
TEST_F(KestruneNIMBSELogTest, HostValuesThatAreNotFiniteChangeNothingAndAreLoggedOncePerParameter)
{
    expectHostValuesTakenAtTheNearestEnd(m_pEffect);
    const std::string log = m_data.sessionLog();
    for (int index = 0; index < m_pEffect->numParams; ++index)
        EXPECT_EQ(kwxCountOccurrences(log, "setParameter: " + std::to_string(index) +
                                               " is given a value that is not a finite number"),
                  1);
}

// The same on the factory bank's first program, whose modules own the parameters: many keep whatever value
// reaches them, so a value let through out of range would read back out of range.
TEST_F(KestruneNIMBSETest, HostParameterValuesReachTheFactoryProgramsModulesAtTheNearestEnd)
{
    expectHostValuesTakenAtTheNearestEnd(m_pEffect);
}

// Texts a host passes are read up to the VST 2.x limits and no further: buffers of exactly that size without
// a terminator (a sanitizer build sees any read past them).
TEST_F(KestruneNIMBSELogTest, HostTextsAreReadUpToTheirLimitsAndNoFurther)
{
    std::vector<char> logLine(64, 'q');
    std::vector<char> overrides(64, 'o');
    std::vector<char> capability(32, 'c');
    EXPECT_EQ(command(m_pEffect, 3, logLine.data()), 0);
    EXPECT_EQ(command(m_pEffect, 4, overrides.data()), 0);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effCanDo, 0, 0, capability.data()), 0);
    std::vector<char> midi(32, '\0');
    std::memcpy(midi.data(), "receiveVstMidiEvent", 19);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effCanDo, 0, 0, midi.data()), 1);
    const std::string log = m_data.sessionLog();
    EXPECT_NE(log.find("Log from above: " + std::string(64, 'q')), std::string::npos);
    EXPECT_NE(log.find("Requesting the use of GUI overrides: " + std::string(64, 'o')), std::string::npos);
    EXPECT_EQ(log.find(std::string(65, 'q')), std::string::npos);
}

namespace {

float chunkFloatAt(const std::vector<unsigned char>& chunk, std::size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, chunk.data() + offset, sizeof(value));
    return value;
}

} // namespace

// A chunk's gains outside the stock range (-32..+32 dB) would drive the bus far past full scale: they are taken
// at the range's ends when the chunk is read, and the chunk handed out afterwards holds those.
TEST_F(KestruneNIMBSETest, ChunkGainsOutsideTheStockRangeAreTakenAtItsEnds)
{
    constexpr std::size_t kInputGainAt = 12, kOutputGainAt = 16;
    const std::vector<unsigned char> original = takeChunk(m_host, m_pEffect, 1);
    ASSERT_GE(original.size(), 76u);
    struct Row {
        const char* name;
        std::size_t offset;
        float stored, expected;
    };
    const Row rows[] = {
        {"output +40 dB", kOutputGainAt, 40.0f, 32.0f},   {"output +300 dB", kOutputGainAt, 300.0f, 32.0f},
        {"output -300 dB", kOutputGainAt, -300.0f, -32.0f}, {"output +12 dB", kOutputGainAt, 12.0f, 12.0f},
        {"input +40 dB", kInputGainAt, 40.0f, 32.0f},     {"input -6 dB", kInputGainAt, -6.0f, -6.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> chunk = original;
        std::memcpy(chunk.data() + row.offset, &row.stored, sizeof(float));
        m_host.dispatch(m_pEffect, effSetChunk, 1, static_cast<std::intptr_t>(chunk.size()), chunk.data());
        const std::vector<unsigned char> after = takeChunk(m_host, m_pEffect, 1);
        ASSERT_GE(after.size(), 76u);
        EXPECT_FLOAT_EQ(chunkFloatAt(after, row.offset), row.expected);
    }
}

// A host's session reload: a new instance is given the chunk the old one handed out. When that is a stored
// program unchanged, the instance is on that program again (number and name), so the host's next save keeps
// it; a changed chunk is no stored program.
TEST_F(KestruneNIMBSETest, RestoredChunkOfAStoredProgramIsThatProgramAgain)
{
    AEffect* saved = m_host.createEffect();
    ASSERT_NE(saved, nullptr);
    m_host.dispatch(saved, effSetProgram, 0, 2);
    ASSERT_EQ(m_host.dispatch(saved, effGetProgram), 2);
    const std::vector<unsigned char> crunch = takeChunk(m_host, saved, 1);
    const std::vector<unsigned char> clean = takeChunk(m_host, m_pEffect, 1);
    std::vector<unsigned char> changed = crunch;
    const float louder = 3.0f;
    std::memcpy(changed.data() + 16, &louder, sizeof(float));
    struct Row {
        const char* name;
        const std::vector<unsigned char>* chunk;
        std::intptr_t program;
        const char* programName; // null: not checked
    };
    const Row rows[] = {
        {"Crunch as saved", &crunch, 2, "Crunch"},
        {"Clean as saved", &clean, 0, "Clean"},
        {"Crunch with another output gain", &changed, -1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AEffect* reloaded = m_host.createEffect();
        ASSERT_NE(reloaded, nullptr);
        std::vector<unsigned char> bytes = *row.chunk;
        m_host.dispatch(reloaded, effSetChunk, 1, static_cast<std::intptr_t>(bytes.size()), bytes.data());
        EXPECT_EQ(m_host.dispatch(reloaded, effGetProgram), row.program);
        if (row.programName != nullptr) {
            EXPECT_EQ(m_host.dispatchText(reloaded, effGetProgramName), row.programName);
        }
        m_host.closeEffect(reloaded);
    }
}

// The start-up fades follow time, not sound: a render that starts with a second of silence plays its first
// note at its full level. Its first 10 ms are compared with those of the same note in an instance whose chain
// ran on a quiet signal (above the silence gate) before the same second of silence: the rack and its state are
// alike, only a fade that waited for sound would differ (by some 20 dB).
TEST_F(KestruneNIMBSETest, FirstNoteAfterSilenceAtTheStartKeepsItsAttack)
{
    constexpr int kRate = 48000, kBlock = 240; // 5 ms blocks
    struct Render {
        AEffect* effect;
        long frame = 0;
        std::vector<float> inL = std::vector<float>(kBlock), inR = inL, outL = inL, outR = inL;
        // Mean square level in dB of what the blocks give for a 220 Hz sine of that amplitude.
        double play(int blocks, double amplitude)
        {
            float* inputs[2] = {inL.data(), inR.data()};
            float* outputs[2] = {outL.data(), outR.data()};
            double sum = 0.0;
            for (int b = 0; b < blocks; ++b) {
                for (int i = 0; i < kBlock; ++i, ++frame)
                    inR[i] = inL[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * 220.0 * frame / kRate));
                effect->processReplacing(effect, inputs, outputs, kBlock);
                for (int i = 0; i < kBlock; ++i)
                    sum += static_cast<double>(outL[i]) * outL[i];
            }
            return 10.0 * std::log10(sum / (blocks * kBlock) + 1e-30);
        }
    };
    AEffect* warmed = m_host.createEffect();
    ASSERT_NE(warmed, nullptr);
    for (AEffect* effect : {m_pEffect, warmed}) {
        startProcessing(effect);
        m_host.dispatch(effect, effSetBlockSize, 0, kBlock);
    }
    Render cold{m_pEffect}, warm{warmed};
    warm.play(kRate / kBlock, 0.001); // a second of a quiet tone: the chain runs
    warm.frame = 0;
    cold.play(kRate / kBlock, 0.0);   // a second of silence in both
    warm.play(kRate / kBlock, 0.0);
    warm.frame = cold.frame;
    const double coldFirst = cold.play(2, 0.3);
    const double warmFirst = warm.play(2, 0.3);
    EXPECT_GT(warmFirst, -60.0);
    EXPECT_NEAR(coldFirst, warmFirst, 1.0);
}

// A MIDI program change in an offline render (an export: the host answers the process level "offline") is loaded
// before its process call returns, so the render has the same silent gap at the change as a change loaded at once
// beside a live stream (effSetProgram between the same two blocks), and not the many blocks of silence that a
// render running faster than time would lay over a load on the loader thread.
TEST_F(KestruneNIMBSETest, ProgramChangeInAnOfflineRenderCompletesInItsProcessCallThreads)
{
    constexpr int kRate = 48000, kBlock = 256, kBefore = 40, kAfter = 60;
    // The longest run of samples below -80 dBFS from the change on.
    auto silentRun = [](const std::vector<float>& out, std::size_t from) {
        std::size_t longest = 0, run = 0;
        for (std::size_t i = from; i < out.size(); ++i) {
            run = std::fabs(out[i]) < 1e-4f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    auto render = [&](AEffect* effect, bool bOffline) {
        startProcessing(effect);
        m_host.dispatch(effect, effSetBlockSize, 0, kBlock);
        std::vector<float> in(kBlock), outL(kBlock), outR(kBlock), all;
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        VstMidiEvent change{};
        change.type = kVstMidiType;
        change.byteSize = sizeof(VstMidiEvent);
        change.midiData[0] = static_cast<char>(0xC0);
        change.midiData[1] = 2;
        kwxVstEventList events({reinterpret_cast<VstEvent*>(&change)});
        long frame = 0;
        for (int b = 0; b < kBefore + kAfter; ++b) {
            if (b == kBefore) {
                if (bOffline) {
                    m_host.dispatch(effect, effProcessEvents, 0, 0, events.get());
                    EXPECT_EQ(m_host.dispatch(effect, effGetProgram), 2);
                } else {
                    m_host.dispatch(effect, effSetProgram, 0, 2);
                }
            }
            for (int i = 0; i < kBlock; ++i, ++frame)
                in[i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 220.0 * frame / kRate));
            effect->processReplacing(effect, inputs, outputs, kBlock);
            all.insert(all.end(), outL.begin(), outL.end());
        }
        EXPECT_EQ(m_host.dispatch(effect, effGetProgram), 2);
        EXPECT_TRUE(kwxAllFinite(all));
        return all;
    };
    m_host.m_iProcessLevelAnswer = kVstProcessLevelRealtime;
    const std::vector<float> live = render(m_pEffect, false);
    AEffect* exported = m_host.createEffect();
    ASSERT_NE(exported, nullptr);
    m_host.m_iProcessLevelAnswer = kVstProcessLevelOffline;
    const std::vector<float> offline = render(exported, true);
    const std::size_t change = std::size_t(kBefore) * kBlock;
    const std::size_t liveGap = silentRun(live, change), offlineGap = silentRun(offline, change);
    EXPECT_LE(offlineGap, liveGap) << "live " << liveGap << " samples, offline " << offlineGap;
    EXPECT_LT(offlineGap, std::size_t(kRate) / 20) << "longer than 50 ms";
    m_host.closeEffect(exported);
}

// Every rate from 8 kHz to 384 kHz plays: after the host's rate change and resume, the rack's output settles
// to a finite, audible level.
TEST_F(KestruneNIMBSETest, EveryRateFrom8To384KilohertzPlays)
{
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        SCOPED_TRACE(rate);
        AEffect* effect = m_host.createEffect();
        ASSERT_NE(effect, nullptr);
        m_host.dispatch(effect, effOpen);
        m_host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
        m_host.dispatch(effect, effSetBlockSize, 0, 64);
        m_host.dispatch(effect, effMainsChanged, 0, 1);
        std::vector<float> in(64), outL(64), outR(64);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        const int blocks = static_cast<int>(rate) / 64; // one second
        double sum = 0.0;
        bool bFinite = true;
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 64; ++i)
                in[i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 220.0 * (b * 64 + i) / rate));
            effect->processReplacing(effect, inputs, outputs, 64);
            bFinite = bFinite && kwxAllFinite(outL);
            if (b >= blocks / 2)
                for (float x : outL)
                    sum += static_cast<double>(x) * x;
        }
        EXPECT_TRUE(bFinite);
        EXPECT_GT(sum / (blocks / 2 * 64), 1e-6);
        m_host.closeEffect(effect);
    }
}

namespace {

// What the product engine alone makes of a mono input at 48 kHz in blocks of the given frames, rendered by a child
// process: both channels frame by frame (left, right); empty, with the child's output in why, when it failed.
std::vector<float> renderThroughTheEngine(const std::vector<float>& input, int frames, std::string& why)
{
    kwxTempDir dir;
    const std::string in = dir.file("in.f32"), out = dir.file("out.f32");
    std::vector<unsigned char> bytes(input.size() * sizeof(float));
    std::memcpy(bytes.data(), input.data(), bytes.size());
    kwxWriteFileBytes(in, bytes);
    const std::string command = std::string("'") + KWX_ENGINE_RENDER + "' 48000 " + std::to_string(frames) + " '" +
                                in + "' '" + out + "' 2>&1";
    FILE* pPipe = ::popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return {};
    char line[1024];
    while (std::fgets(line, sizeof(line), pPipe) != nullptr)
        why += line;
    if (::pclose(pPipe) != 0)
        return {};
    bytes = kwxReadFileBytes(out);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

// A hostile host's rates, each set between mains off and on as hosts do: the plug-in plays its program without a
// non-finite sample at every one of them, and once 48 kHz comes back the tone is heard again at the level the
// product engine alone gives the same program.
TEST_F(KestruneNIMBSETest, HostileSampleRatesPlayFiniteAndTheToneComesBack)
{
    startProcessing(m_pEffect);
    constexpr int kFrames = 1024, kBlocks = 12; // a quarter of a second at 48 kHz
    std::vector<float> tone(std::size_t(kBlocks) * kFrames); // -18 dB FS
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.125 * std::sin(2.0 * kPi * 220.0 * static_cast<double>(i) / 48000.0));
    // The same tone through the engine alone, from its start at 48 kHz; the mean square of its second half.
    std::string why;
    const std::vector<float> reference = renderThroughTheEngine(tone, kFrames, why);
    ASSERT_EQ(reference.size(), 2 * tone.size()) << why;
    double referenceSum = 0.0;
    for (std::size_t i = reference.size() / 2; i < reference.size(); ++i)
        referenceSum += static_cast<double>(reference[i]) * reference[i];
    const double referenceLevel = referenceSum / static_cast<double>(reference.size() / 2);
    ASSERT_GT(referenceLevel, 1e-6) << "the engine alone plays the tone";
    std::vector<float> in(kFrames);
    // The mean square of the second half of the tone's pass; counts the non-finite samples.
    auto playTone = [&](long& nonFinite) {
        double sum = 0.0;
        for (int b = 0; b < kBlocks; ++b) {
            std::copy_n(tone.begin() + std::ptrdiff_t(b) * kFrames, kFrames, in.begin());
            float* inputs[2] = {in.data(), in.data()};
            kwxStereoOutput out(kFrames);
            m_pEffect->processReplacing(m_pEffect, inputs, out.channels, kFrames);
            for (int i = 0; i < kFrames; ++i)
                for (float x : {out.left[i], out.right[i]}) {
                    nonFinite += std::isfinite(x) ? 0 : 1;
                    if (b >= kBlocks / 2 && std::isfinite(x))
                        sum += static_cast<double>(x) * x;
                }
        }
        return sum / (kBlocks / 2 * kFrames * 2);
    };
    auto setRate = [&](float rate) {
        m_host.dispatch(m_pEffect, effMainsChanged, 0, 0);
        m_host.dispatch(m_pEffect, effSetSampleRate, 0, 0, nullptr, rate);
        m_host.dispatch(m_pEffect, effMainsChanged, 0, 1);
    };
    for (float rate : {1e9f, 1e6f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), 1.0f, 7999.0f}) {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        setRate(rate);
        long nonFinite = 0;
        playTone(nonFinite);
        EXPECT_EQ(nonFinite, 0) << "non-finite samples at that rate";
        setRate(48000.0f);
        nonFinite = 0;
        // 3 dB: the engine alone has not played the hostile rates before; the level is the same program's.
        EXPECT_NEAR(10.0 * std::log10(playTone(nonFinite) / referenceLevel), 0.0, 3.0)
            << "dB from the engine's level, the tone after 48 kHz came back";
        EXPECT_EQ(nonFinite, 0) << "non-finite samples after 48 kHz came back";
    }
}

// --- Hosts that keep parameters by name, and hosts told of a program change ---

namespace {

// The mean square level in dB FS of both output channels over the second half of 48 blocks of the stereo sines.
double renderLevelDb(AEffect* effect)
{
    constexpr int kFrames = 1024;
    constexpr int kBlocks = 48;
    kwxStereoBlock input(kFrames);
    kwxStereoOutput output(kFrames);
    double sum = 0.0;
    long count = 0;
    for (int block = 0; block < kBlocks; ++block) {
        effect->processReplacing(effect, input.channels, output.channels, kFrames);
        if (block < kBlocks / 2)
            continue;
        for (int i = 0; i < kFrames; ++i) {
            sum += static_cast<double>(output.left[i]) * output.left[i] +
                   static_cast<double>(output.right[i]) * output.right[i];
            count += 2;
        }
    }
    return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-30);
}

std::vector<std::string> parameterNames(kwxVstTestHost& host, AEffect* effect)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < effect->numParams; ++i)
        names.push_back(host.dispatchText(effect, effGetParamName, i));
    return names;
}

std::vector<float> parameterValues(AEffect* effect)
{
    std::vector<float> values;
    for (std::int32_t i = 0; i < effect->numParams; ++i)
        values.push_back(effect->getParameter(effect, i));
    return values;
}

VstMidiEvent programChangeEvent(int program)
{
    VstMidiEvent change{};
    change.type = kVstMidiType;
    change.byteSize = sizeof(VstMidiEvent);
    change.midiData[0] = static_cast<char>(0xC0);
    change.midiData[1] = static_cast<char>(program);
    return change;
}

} // namespace

// A host that keeps an effect's settings as its chunk and each parameter under its name (Audacity, applying the
// effect to a track) gives a fresh instance the chunk and then every parameter by its name: with one name for
// each parameter, every factory program then plays as the chunk alone plays it.
TEST_F(KestruneNIMBSETest, HostRestoringTheChunkThenEveryParameterByNameHearsEachFactoryProgramAsTheChunkAlone)
{
    const std::vector<std::string> names = parameterNames(m_host, m_pEffect);
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (std::int32_t program = 0; program < 8; ++program) {
        SCOPED_TRACE(m_host.dispatchText(m_pEffect, effGetProgramNameIndexed, program));
        if (program != 0)
            m_host.dispatch(m_pEffect, effSetProgram, 0, program);
        ASSERT_EQ(m_host.dispatch(m_pEffect, effGetProgram), program);
        std::vector<unsigned char> chunk = takeChunk(m_host, m_pEffect, 1);
        ASSERT_FALSE(chunk.empty());
        // Stored by name: a second parameter of the same name would overwrite the first.
        std::map<std::string, float> byName;
        const std::vector<float> values = parameterValues(m_pEffect);
        for (std::size_t i = 0; i < names.size(); ++i)
            byName[names[i]] = values[i];

        AEffect* chunkAlone = m_host.createEffect();
        AEffect* chunkAndNames = m_host.createEffect();
        ASSERT_NE(chunkAlone, nullptr);
        ASSERT_NE(chunkAndNames, nullptr);
        for (AEffect* effect : {chunkAlone, chunkAndNames}) {
            startProcessing(effect);
            m_host.dispatch(effect, effSetChunk, 1, static_cast<std::intptr_t>(chunk.size()), chunk.data());
        }
        const std::vector<std::string> restoredNames = parameterNames(m_host, chunkAndNames);
        for (std::int32_t i = 0; i < chunkAndNames->numParams; ++i)
            chunkAndNames->setParameter(chunkAndNames, i, byName.at(restoredNames[static_cast<std::size_t>(i)]));
        const double expected = renderLevelDb(chunkAlone);
        const double level = renderLevelDb(chunkAndNames);
        EXPECT_GT(expected, -40.0); // every factory program plays the sines audibly
        EXPECT_NEAR(level, expected, 0.1) << "the chunk alone plays at " << expected << " dB FS";
        m_host.closeEffect(chunkAlone);
        m_host.closeEffect(chunkAndNames);
    }
}

// Each program change the host asks for (a program, a chunk) tells it, on the thread that asked and once the new
// program is in place, to read the parameters again; a change that is refused tells it nothing.
TEST_F(KestruneNIMBSETest, HostIsToldToReadTheParametersAgainAfterItsProgramAndChunkRequests)
{
    m_host.m_bReadBackOnUpdateDisplay = true;
    startProcessing(m_pEffect);
    const std::vector<float> first = parameterValues(m_pEffect);
    const auto toldOnce = [&](std::int32_t program) {
        const std::vector<kwxVstHostCall> told = m_host.calls(audioMasterUpdateDisplay);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].pEffect, m_pEffect);
        EXPECT_EQ(told[0].thread, std::this_thread::get_id());
        EXPECT_EQ(told[0].programReadBack, program);
        EXPECT_EQ(told[0].parametersReadBack, parameterValues(m_pEffect));
        m_host.clearCalls();
    };

    m_host.clearCalls();
    m_host.dispatch(m_pEffect, effSetProgram, 0, 3);
    toldOnce(3);
    const std::vector<float> lead = parameterValues(m_pEffect);
    EXPECT_NE(lead, first);
    std::vector<unsigned char> leadChunk = takeChunk(m_host, m_pEffect, 1);
    m_host.dispatch(m_pEffect, effSetProgram, 0, 5);
    toldOnce(5);
    EXPECT_NE(parameterValues(m_pEffect), lead);
    // Refused: the program that plays, and a program change right after a chunk (asked only of a run whose change
    // came within the plug-in's second).
    const auto chunkSent = std::chrono::steady_clock::now();
    m_host.dispatch(m_pEffect, effSetChunk, 1, static_cast<std::intptr_t>(leadChunk.size()), leadChunk.data());
    m_host.dispatch(m_pEffect, effSetProgram, 0, 3);
    m_host.dispatch(m_pEffect, effSetProgram, 0, 1);
    if (cameWithinTheChunksSecond(chunkSent)) {
        toldOnce(3);
        EXPECT_EQ(parameterValues(m_pEffect), lead);
        EXPECT_EQ(m_host.dispatch(m_pEffect, effGetProgram), 3);
    } else {
        std::printf("Not asked of this run: the program change came a second or more after the chunk\n");
        const std::vector<kwxVstHostCall> told = m_host.calls(audioMasterUpdateDisplay);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0].programReadBack, 3); // the chunk's
        m_host.clearCalls();
    }
    std::vector<unsigned char> notAProgram(40, 0xAB);
    m_host.dispatch(m_pEffect, effSetChunk, 1, static_cast<std::intptr_t>(notAProgram.size()), notAProgram.data());
    EXPECT_TRUE(m_host.calls(audioMasterUpdateDisplay).empty());
}

// A MIDI program change is loaded beside the blocks, on the engine's loader thread, which never calls the host:
// a host that does not idle an editor is told by its audio thread at its next block; one that idles is told by
// the thread that idles.
TEST_F(KestruneNIMBSETest, HostIsToldAfterAMidiProgramChangeLoadedBesideItsBlocksThreads)
{
    m_host.m_bReadBackOnUpdateDisplay = true;
    startProcessing(m_pEffect);
    for (const bool bHostIdles : {false, true}) {
        SCOPED_TRACE(bHostIdles ? "host idles the editor" : "host does not idle");
        const std::int32_t program = bHostIdles ? 6 : 4;
        if (bHostIdles)
            m_host.dispatch(m_pEffect, effEditIdle);
        m_host.clearCalls();
        VstMidiEvent change = programChangeEvent(program);
        kwxVstEventList events({reinterpret_cast<VstEvent*>(&change)});
        std::thread::id audioThread;
        kwxStereoBlock input(256);
        {
            kwxVstAudioThread audio(m_pEffect, input.left, input.right, 100000, [&](int block) {
                if (block != 0)
                    return;
                audioThread = std::this_thread::get_id();
                m_pEffect->dispatcher(m_pEffect, effProcessEvents, 0, 0, events.get(), 0.0f);
            });
            EXPECT_TRUE(kwxWaitUntil([&] {
                if (bHostIdles)
                    m_host.dispatch(m_pEffect, effEditIdle);
                return !m_host.calls(audioMasterUpdateDisplay).empty();
            }, std::chrono::milliseconds(30000)));
            audio.stop();
        }
        const std::vector<kwxVstHostCall> told = m_host.calls(audioMasterUpdateDisplay);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].thread, bHostIdles ? std::this_thread::get_id() : audioThread);
        EXPECT_EQ(told[0].programReadBack, program);
        EXPECT_EQ(told[0].parametersReadBack, parameterValues(m_pEffect));
        EXPECT_EQ(m_host.dispatch(m_pEffect, effGetProgram), program);
    }
}

// A host that made its error output fully buffered and ends without flushing it (killed, or crashing) has still
// shown the reason for no editor: the line is written past the buffer the moment the plug-in knows it.
KWX_CHILD_ROLE(HostWithBufferedErrorOutput)
{
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    if (!host.isLoaded() || host.createEffect() == nullptr)
        return 3;
    kwxChildSay("made");
    kwxChildHear();
    std::_Exit(0);
}

TEST(KestruneNIMBSEErrorOutput, ReasonForNoEditorReachesABufferedErrorOutputAtOnce)
{
    kwxTempDir dir;
    const std::string errors = dir.file("stderr.txt");
    kwxChildProcess host("HostWithBufferedErrorOutput", {"DISPLAY", "WAYLAND_DISPLAY"}, errors);
    ASSERT_TRUE(host.started());
    ASSERT_EQ(host.hear(), "made");
    EXPECT_NE(kwxReadFileText(errors).find("KestruneNIMBSE: No display (DISPLAY is not set): audio is processed, the "
                                           "editor is not available\n"),
              std::string::npos)
        << kwxReadFileText(errors);
    host.say("end");
    EXPECT_EQ(host.wait(), 0);
}
