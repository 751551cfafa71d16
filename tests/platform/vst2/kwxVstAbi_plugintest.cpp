// Our VST 2.x layer seen from a host: the test gain plug-in is loaded with dlopen and driven only through
// its exports, its AEffect record and its dispatcher; the exports of every plug-in library of the build.
#include "kwxTestGainPlugin.h"
#include "kwxVstPluginFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives the test gain plug-in as a host would and checks the record, opcode answers, processing,
// host callbacks, events, chunks, programs and editor. The fixture provides m_host, which loads
// the library and logs the plug-in's calls back, and m_pEffect, the effect under test. Requests go
// through the dispatcher or the record's function pointers, and the effect's inner state is read
// back with command(), which sends the vendor commands. Many checks rely on the effect not
// validating its input, so that a wrong value reaching it would show.
constexpr double kPi = 3.14159265358979323846;

// A stereo block: a 1 kHz sine at 48 kHz on the left, half as loud and inverted on the right.
struct kwxStereoBlock {
    // One period is 48 samples: at i = 12 the left channel is at its peak of 0.5 and the right at
    // -0.25.
    explicit kwxStereoBlock(int frames) : left(frames), right(frames)
    {
        for (int i = 0; i < frames; ++i) {
            left[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
            right[i] = -0.5f * left[i];
        }
    }
    std::vector<float> left, right;
    // These pointers must be declared after the vectors, because members are initialized in that
    // order. A copied block would still point into the vectors of the one it was copied from.
    float* channels[2] = {left.data(), right.data()};
};

class kwxVstAbiTest : public kwxVstPluginTest {
protected:
    // The base needs the library to load and the vendor index that command() sends.
    kwxVstAbiTest() : kwxVstPluginTest(KWX_TEST_GAIN_PLUGIN, kTestGainCommand) {}
};

} // namespace

// --- Exports and the entry ---

// Every plug-in library of the build, the test plug-in and the product's.
struct kwxVstLibraryCase {
    const char* name;
    const char* path;
};

class kwxVstLibraryExports : public ::testing::TestWithParam<kwxVstLibraryCase> {};

TEST_P(kwxVstLibraryExports, LibraryExportsOnlyTheTwoEntries)
{
    // The whole sets are compared, so an extra exported symbol fails the test just as a missing
    // one does.
    const std::set<std::string> expected{"VSTPluginMain", "main"};
    EXPECT_EQ(kwxDefinedDynamicSymbols(GetParam().path), expected);
}

INSTANTIATE_TEST_SUITE_P(Builds, kwxVstLibraryExports,
                         ::testing::Values(kwxVstLibraryCase{"TestGain", KWX_TEST_GAIN_PLUGIN},
                                           kwxVstLibraryCase{"KestruneNIMBSE", KWX_TEST_NIMBSE_PLUGIN}),
                         [](const ::testing::TestParamInfo<kwxVstLibraryCase>& info) {
                             // The case name ends the test's name, and GoogleTest accepts letters,
                             // digits and underscores there.
                             return std::string(info.param.name);
                         });

TEST(kwxVstExports, BothEntriesAreTheLibrarysOwnAndGiveAnEffect)
{
    kwxVstTestHost host(KWX_TEST_GAIN_PLUGIN);
    ASSERT_TRUE(host.isLoaded()) << host.loadError();
    // Both names must lead to a working effect; each one is closed before the next is made.
    for (const char* entry : {"VSTPluginMain", "main"}) {
        SCOPED_TRACE(entry);
        ASSERT_NE(host.findExport(entry), nullptr);
        AEffect* effect = host.createEffect(entry);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->magic, kEffectMagic);
        host.closeEffect(effect);
    }
}

TEST(kwxVstExports, EntryAsksTheHostVersionAndRefusesAHostThatAnswersZero)
{
    struct Row {
        std::intptr_t answer;
        bool bEffect;
    };
    // Zero means that the host gives no version, and no effect is made; an answer of 1 is already
    // enough.
    for (const Row& row : {Row{0, false}, Row{1, true}, Row{2400, true}}) {
        SCOPED_TRACE(row.answer);
        // A new host for each row starts with an empty call log, so the first call seen belongs to
        // this row.
        kwxVstTestHost host(KWX_TEST_GAIN_PLUGIN);
        // The answer must be set before createEffect, since the entry asks for it while creating
        // the effect.
        host.m_iVersionAnswer = row.answer;
        AEffect* effect = host.createEffect();
        EXPECT_EQ(effect != nullptr, row.bEffect);
        const std::vector<kwxVstHostCall> versionCalls = host.calls(audioMasterVersion);
        ASSERT_FALSE(versionCalls.empty());
        // The question comes before there is an effect, so the call carries a null record.
        EXPECT_EQ(versionCalls.front().pEffect, nullptr);
        EXPECT_EQ(host.calls().front().opcode, audioMasterVersion);
    }
}

// --- The record ---

TEST_F(kwxVstAbiTest, RecordCarriesMagicCountsFlagsAndEntries)
{
    EXPECT_EQ(m_pEffect->magic, kwxVstFourCC('V', 's', 't', 'P'));
    // The first character goes into the highest byte: 'V' 0x56, 's' 0x73, 't' 0x74, 'P' 0x50.
    EXPECT_EQ(m_pEffect->magic, 0x56737450);
    EXPECT_EQ(m_pEffect->numPrograms, kTestGainPrograms);
    EXPECT_EQ(m_pEffect->numParams, 1);
    EXPECT_EQ(m_pEffect->numInputs, 2);
    EXPECT_EQ(m_pEffect->numOutputs, 2);
    // The flags are compared as a whole, so a flag the effect did not ask for fails too.
    EXPECT_EQ(m_pEffect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(m_pEffect->flags & effFlagsCanDoubleReplacing, 0);
    EXPECT_EQ(m_pEffect->uniqueID, kTestGainUniqueId);
    EXPECT_EQ(m_pEffect->initialDelay, 0);
    EXPECT_NE(m_pEffect->dispatcher, nullptr);
    EXPECT_NE(m_pEffect->process, nullptr);
    EXPECT_NE(m_pEffect->processReplacing, nullptr);
    // Double processing is not offered, so its entry stays null, in line with the missing flag
    // above.
    EXPECT_EQ(m_pEffect->processDoubleReplacing, nullptr);
    EXPECT_NE(m_pEffect->setParameter, nullptr);
    EXPECT_NE(m_pEffect->getParameter, nullptr);
    EXPECT_NE(m_pEffect->object, nullptr);
    EXPECT_EQ(m_pEffect->user, nullptr);
    for (char byte : m_pEffect->future)
        EXPECT_EQ(byte, 0);
}

TEST_F(kwxVstAbiTest, EffectAsksForMidiWhileItIsBuilt)
{
    // The request belongs to the effect's constructor, which calls wantEvents(), so it has been
    // made before this test body runs.
    expectAskedForMidiWhileBuilt();
}

// --- What the bases answer for what the effect leaves to them, and what it answers itself ---

TEST_F(kwxVstAbiTest, TextOpcodesGiveDefaultsOrTheEffectsBoundedTexts)
{
    struct Row {
        const char* name;
        std::int32_t opcode;
        std::int32_t index;
        const char* expected;
    };
    // The effect's getParameterName ignores its index and would answer "Gain" for any. The empty
    // texts for 1 and -1 therefore show that the index is checked before the effect is called.
    const Row rows[] = {
        {"parameter label", effGetParamLabel, 0, ""},
        {"parameter display", effGetParamDisplay, 0, ""},
        {"parameter name", effGetParamName, 0, "Gain"},
        {"parameter name outside the count", effGetParamName, 1, ""},
        {"parameter name of a negative index", effGetParamName, -1, ""},
        {"program name", effGetProgramName, 0, ""},
        {"indexed program name", effGetProgramNameIndexed, 0, ""},
        {"effect name", effGetEffectName, 0, "Test Gain"},
        {"vendor", effGetVendorString, 0, "Kestrune"},
        {"product", effGetProductString, 0, "Kestrune Test Gain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_host.dispatchText(m_pEffect, row.opcode, row.index), row.expected);
    }
}

TEST_F(kwxVstAbiTest, ValueOpcodesGiveDefaultsOrTheEffectsAnswers)
{
    // Opcodes take a pointer to writable memory, so the texts are arrays and not string literals.
    char receiveEvents[] = "receiveVstEvents";
    char receiveMidi[] = "receiveVstMidiEvent";
    struct Row {
        const char* name;
        std::int32_t opcode;
        std::int32_t index;
        void* ptr;
        std::intptr_t expected;
    };
    // Opcodes that the effect does not override show the defaults of the bases. The foreign vendor
    // command gets its 0 from the effect itself, which answers just its own index. An unknown
    // opcode and a text opcode without a buffer must also give 0 and not crash.
    const Row rows[] = {
        {"can be automated", effCanBeAutomated, 0, nullptr, 1},
        {"can be automated outside the count", effCanBeAutomated, 3, nullptr, 0},
        {"VST version", effGetVstVersion, 0, nullptr, kVstVersion},
        {"can do receiveVstEvents", effCanDo, 0, receiveEvents, 0},
        {"can do receiveVstMidiEvent", effCanDo, 0, receiveMidi, 0},
        {"can do without a text", effCanDo, 0, nullptr, 0},
        {"tail size", effGetTailSize, 0, nullptr, 0},
        {"category", effGetPlugCategory, 0, nullptr, kPlugCategUnknown},
        {"bypass", effSetBypass, 0, nullptr, 0},
        {"string to parameter", effString2Parameter, 0, receiveEvents, 0},
        {"vendor version", effGetVendorVersion, 0, nullptr, 1},
        {"vendor command of another vendor", effVendorSpecific, 0x12345678, nullptr, 0},
        {"start process", effStartProcess, 0, nullptr, 0},
        {"an opcode nobody routes", 9999, 0, nullptr, 0},
        {"a text opcode without a buffer", effGetEffectName, 0, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_host.dispatch(m_pEffect, row.opcode, row.index, 0, row.ptr), row.expected);
    }
}

// --- Processing ---

TEST_F(kwxVstAbiTest, ProcessReplacingAfterRateBlockSizeAndMainsOnAppliesTheGain)
{
    startProcessing(m_pEffect);
    // The rate is read back from inside the effect, which shows that the host's setting arrived
    // before any processing.
    EXPECT_EQ(command(m_pEffect, kTestGainSampleRate), 48000);
    const int frames = 1024;
    kwxStereoBlock input(frames);
    struct Row {
        const char* name;
        float parameter;
        float gain;
    };
    // The gain is twice the parameter: 0.5 gives 1 and 0.25 gives 0.5.
    for (const Row& row : {Row{"default: unity", 0.5f, 1.0f}, Row{"quarter: half", 0.25f, 0.5f}}) {
        SCOPED_TRACE(row.name);
        m_pEffect->setParameter(m_pEffect, 0, row.parameter);
        EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), row.parameter);
        kwxStereoOutput output(frames);
        m_pEffect->processReplacing(m_pEffect, input.channels, output.channels, frames);
        for (int i = 0; i < frames; ++i) {
            ASSERT_FLOAT_EQ(output.left[i], input.left[i] * row.gain) << i;
            ASSERT_FLOAT_EQ(output.right[i], input.right[i] * row.gain) << i;
        }
    }
    // Processing is switched off again, as a host does before it lets go of an effect.
    m_host.dispatch(m_pEffect, effMainsChanged, 0, 0);
}

TEST_F(kwxVstAbiTest, OldAccumulatingEntryWritesTheOutputLikeTheReplacingOne)
{
    startProcessing(m_pEffect);
    const int frames = 64;
    kwxStereoBlock input(frames);
    // The output starts at -7, so an entry that added to it would end 7 below the replacing one;
    // equal blocks show that it overwrites.
    kwxStereoOutput replaced(frames), accumulated(frames, -7.0f);
    m_pEffect->processReplacing(m_pEffect, input.channels, replaced.channels, frames);
    m_pEffect->process(m_pEffect, input.channels, accumulated.channels, frames);
    EXPECT_EQ(accumulated.left, replaced.left);
    EXPECT_EQ(accumulated.right, replaced.right);
}

TEST_F(kwxVstAbiTest, InvalidHostDataDoesNotReachTheEffect)
{
    startProcessing(m_pEffect);
    // Zero, negative, NaN and infinite rates must each leave the 48000 from startProcessing in
    // place.
    for (float rate : {0.0f, -44100.0f, NAN, INFINITY}) {
        m_host.dispatch(m_pEffect, effSetSampleRate, 0, 0, nullptr, rate);
        EXPECT_EQ(command(m_pEffect, kTestGainSampleRate), 48000) << rate;
    }
    m_pEffect->setParameter(m_pEffect, 0, 0.3f);
    // The effect stores a value whatever the index, so if either of these writes reached it, the
    // parameter would read 0.9 and not 0.3.
    m_pEffect->setParameter(m_pEffect, 1, 0.9f);
    m_pEffect->setParameter(m_pEffect, -1, 0.9f);
    EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), 0.3f);
    // A read outside the count gives 0; the effect itself would have answered 0.3.
    EXPECT_EQ(m_pEffect->getParameter(m_pEffect, 1), 0.0f);
}

// --- Host services ---

TEST_F(kwxVstAbiTest, AutomationReachesTheHostInsideAnEditGestureAndSetsTheParameter)
{
    // Calls made while the effect was built are dropped, so that exactly the three calls of the
    // gesture remain.
    m_host.clearCalls();
    EXPECT_EQ(command(m_pEffect, kTestGainAutomate, nullptr, 0.8f), 1);
    const std::vector<kwxVstHostCall> calls = m_host.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_EQ(calls[1].opcode, audioMasterAutomate);
    EXPECT_EQ(calls[1].index, 0);
    EXPECT_FLOAT_EQ(calls[1].opt, 0.8f);
    EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
    EXPECT_EQ(calls[2].index, 0);
    // The host tells effects apart by this pointer, so every callback must carry the effect's own
    // record.
    for (const kwxVstHostCall& call : calls)
        EXPECT_EQ(call.pEffect, m_pEffect);
    EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), 0.8f);
}

TEST_F(kwxVstAbiTest, EffectReadsTheHostsIdentityAndRate)
{
    char text[256] = {};
    command(m_pEffect, kTestGainHostIdentity, text);
    // The four parts come from the host's answers: vendor, product, vendor version 17 and VST
    // version 2400.
    EXPECT_STREQ(text, "Kestrune test host vendor|kwxVstTestHost|17|2400");

    m_host.m_iSampleRateAnswer = 96000;
    EXPECT_EQ(command(m_pEffect, kTestGainUpdateRate), 96000);
    // An answer of 0 is no rate, so the 96000 from the step before must survive.
    m_host.m_iSampleRateAnswer = 0;
    EXPECT_EQ(command(m_pEffect, kTestGainUpdateRate), 96000) << "a host that does not answer leaves the rate";
}

// --- MIDI events ---

TEST_F(kwxVstAbiTest, MidiEventsReachTheEffectAndOtherEventsAreSkipped)
{
    VstMidiEvent noteOn{};
    noteOn.type = kVstMidiType;
    noteOn.byteSize = sizeof(VstMidiEvent);
    // 0x90 does not fit a signed char, hence the cast; the effect turns it back into an unsigned
    // value.
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(VstEvent);

    // The other events follow the note, so if they were taken for MIDI they would replace the
    // message checked below.
    kwxVstEventList list{reinterpret_cast<VstEvent*>(&noteOn), &sysex, &sysex};
    EXPECT_EQ(m_host.dispatch(m_pEffect, effProcessEvents, 0, 0, list.get()), 1);
    EXPECT_EQ(command(m_pEffect, kTestGainLastMidi), (0x90 << 16) | (60 << 8) | 100);
    // The effect's own processEvents returns 1 and reads the list without a null check, so the 0
    // shows that the call was stopped before it.
    EXPECT_EQ(m_host.dispatch(m_pEffect, effProcessEvents, 0, 0, nullptr), 0);
}

// --- Chunks and programs ---

TEST_F(kwxVstAbiTest, ChunkRoundTripsAndHostileChunksAreRefused)
{
    m_pEffect->setParameter(m_pEffect, 0, 0.7f);
    void* data = nullptr;
    // The effect writes the address of its own buffer into data and returns the size; the host
    // does not own that memory.
    const std::intptr_t size = m_host.dispatch(m_pEffect, effGetChunk, 1, 0, &data);
    ASSERT_EQ(size, 4);
    ASSERT_NE(data, nullptr);
    float stored = 0.0f;
    // The bytes are copied out at once, since the buffer belongs to the effect and is reused by
    // its next getChunk.
    std::memcpy(&stored, data, sizeof(stored));
    EXPECT_FLOAT_EQ(stored, 0.7f);

    float restored = 0.2f;
    EXPECT_EQ(m_host.dispatch(m_pEffect, effSetChunk, 1, sizeof(restored), &restored), 1);
    EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), 0.2f);

    float hostile = 0.9f;
    // A negative size, missing data and a missing place for the result are each refused with 0,
    // and the gain keeps the 0.2 restored above.
    EXPECT_EQ(m_host.dispatch(m_pEffect, effSetChunk, 1, -4, &hostile), 0);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effSetChunk, 1, 4, nullptr), 0);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effGetChunk, 1, 0, nullptr), 0);
    EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), 0.2f);
}

TEST_F(kwxVstAbiTest, ProgramChangesOutsideTheProgramCountAreIgnored)
{
    m_host.dispatch(m_pEffect, effSetProgram, 0, 1);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effGetProgram), 1);
    EXPECT_FLOAT_EQ(m_pEffect->getParameter(m_pEffect, 0), 0.25f);
    // The last value matters because its low 32 bits are 0: cut to an int32 before the range
    // check, it would pass as program 0. The program must stay at 1 for all three.
    for (std::intptr_t outside : {std::intptr_t{kTestGainPrograms}, std::intptr_t{-1}, std::intptr_t{1} << 40}) {
        m_host.dispatch(m_pEffect, effSetProgram, 0, outside);
        EXPECT_EQ(m_host.dispatch(m_pEffect, effGetProgram), 1) << outside;
    }
}

// --- Editor ---

TEST_F(kwxVstAbiTest, EditorGivesItsRectOpensIdlesAndCloses)
{
    ERect* rect = nullptr;
    EXPECT_EQ(m_host.dispatch(m_pEffect, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, kTestGainEditorHeight);
    EXPECT_EQ(rect->right, kTestGainEditorWidth);

    // A refused opening must leave the editor closed, which the state 0 below confirms.
    EXPECT_EQ(m_host.dispatch(m_pEffect, effEditOpen, 0, 0, nullptr), 0) << "no window, no editor";
    EXPECT_EQ(command(m_pEffect, kTestGainEditorState), 0);
    // The id travels as the pointer's value and is not an address to read from.
    const std::uintptr_t hostWindow = 0x2a00007; // an X11 window id as a host hands it over
    EXPECT_EQ(m_host.dispatch(m_pEffect, effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    for (int i = 0; i < 3; ++i)
        m_host.dispatch(m_pEffect, effEditIdle);
    // Three idle calls times 10, plus 1 for the open editor.
    EXPECT_EQ(command(m_pEffect, kTestGainEditorState), 31);
    m_host.dispatch(m_pEffect, effEditClose);
    // Closing clears the open mark and leaves the count of three.
    EXPECT_EQ(command(m_pEffect, kTestGainEditorState), 30);
}

// --- Boundary and instances ---

TEST_F(kwxVstAbiTest, ExceptionInsideTheEffectStaysOnItsSideOfTheBoundary)
{
    // The effect throws a std::runtime_error here; the host must see a plain 0, and the next
    // dispatch shows that the effect still answers.
    EXPECT_EQ(command(m_pEffect, kTestGainThrow), 0);
    EXPECT_EQ(m_host.dispatch(m_pEffect, effGetVstVersion), kVstVersion);
}

TEST_F(kwxVstAbiTest, TwoInstancesProcessSideBySide)
{
    AEffect* second = m_host.createEffect();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, m_pEffect);
    startProcessing(m_pEffect);
    // The second effect gets no rate or block size here; its gain depends on neither.
    m_host.dispatch(second, effMainsChanged, 0, 1);
    m_pEffect->setParameter(m_pEffect, 0, 0.5f);
    // 0.125 gives a gain of 0.25 against 1 for the first effect, so state shared between the two
    // would show in one of the outputs.
    second->setParameter(second, 0, 0.125f);

    const int frames = 256;
    kwxStereoBlock input(frames);
    kwxStereoOutput first(frames), other(frames);
    m_pEffect->processReplacing(m_pEffect, input.channels, first.channels, frames);
    second->processReplacing(second, input.channels, other.channels, frames);
    // A step of 17 shares no factor with the 48-sample period, so the 16 samples checked all fall
    // at different points of the sine.
    for (int i = 0; i < frames; i += 17) {
        EXPECT_FLOAT_EQ(first.left[i], input.left[i]);
        EXPECT_FLOAT_EQ(other.left[i], input.left[i] * 0.25f);
    }
    // Closing one effect must not disturb the other, which then has to repeat its earlier output
    // exactly.
    m_host.closeEffect(second);
    kwxStereoOutput after(frames);
    m_pEffect->processReplacing(m_pEffect, input.channels, after.channels, frames);
    EXPECT_EQ(after.left, first.left);
}
