// The plug-in's wrapper in-process: a recording host callback on one side, and on the other either the real
// engine that createEngines builds or a probe engine put in its place, which records what the wrapper asks.
#include "KortusNative_nimbse.h"
#include "VST/MyDllApp.h"
#include "StockParameter.h"
#include "kwxEngineTestSupport.h"
#include "kwxFakeEngine.h"
#include "kwxModuleCatalogue.h"
#include "kwxVstAudioThread.h"
#include "VST/kwxVSTWrapper.h"
#include "VST/wxVstEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// One callback from the plug-in to its host. The callback's value and pointer arguments are not
// kept, so a test can check only the effect, the opcode, the index and the float.
struct HostCall {
    AEffect* pEffect;
    std::int32_t opcode;
    std::int32_t index;
    float opt;
};

// The wrapper calls its host from whichever thread it is on, the audio thread among them (its next block tells
// the host of a program change): the record is read and written only under its lock.
std::mutex g_hostCallsLock;
// One list for the whole process, since the host callback is a plain function that gets no pointer
// of the test's. Calls of several wrappers mix here in order of arrival; pEffect tells them apart.
std::vector<HostCall> g_hostCalls;

// Stands in for the host. It answers the version question with 2400, which is VST 2.4, and every
// other opcode with 0. The lock covers only the append and is free again before the answer goes
// back to the wrapper.
std::intptr_t recordingHost(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t, void*, float opt)
{
    {
        std::lock_guard<std::mutex> lock(g_hostCallsLock);
        g_hostCalls.push_back(HostCall{effect, opcode, index, opt});
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Also called in the middle of a test, to drop what a wrapper sent while it was made or set up, so
// that the counts that follow start from zero.
void clearHostCalls()
{
    std::lock_guard<std::mutex> lock(g_hostCallsLock);
    g_hostCalls.clear();
}

// Picks the calls of one opcode in their order of arrival, of one effect or, when pEffect is null,
// of any. The result is a copy made under the lock, so a test can go through it while other
// threads still add to the record.
std::vector<HostCall> hostCalls(std::int32_t opcode, AEffect* pEffect = nullptr)
{
    std::lock_guard<std::mutex> lock(g_hostCallsLock);
    std::vector<HostCall> found;
    for (const HostCall& call : g_hostCalls)
        if (call.opcode == opcode && (pEffect == nullptr || call.pEffect == pEffect))
            found.push_back(call);
    return found;
}

// Records what the wrapper asks of its engine and answers as a test sets it up.
class kwxProbeEngine : public kwxFakeEngine {
public:
    // Held as int so that the bytes compare and print as numbers: a status byte of 0x90 is stored
    // as 144.
    std::vector<std::tuple<int, int, int>> midi;
    // Only the program changes that passed the wrapper's own checks arrive here, so an empty list
    // means that the wrapper dropped the request.
    std::vector<int> loadedPrograms;
    std::vector<std::pair<int, float>> hostWrites;
    std::vector<std::string> removedCores;
    // The bytes are copied during the call, zero bytes included, because the data belongs to the
    // caller. The size is kept beside them as it was passed.
    std::vector<std::tuple<std::string, int, bool>> presetsSet;
    int iTimerStarts = 0;
    int iBankCalls = 0;
    // What the engine claims as its current program. A test sets it; loadProgram leaves it as it
    // is, so it keeps its value after a load that went through.
    int iCurrentProgram = 0;
    bool bTimerTooClose = false;
    std::string programName;
    // The two parameters cover both ways to a host name: the first has a short name of 8
    // characters, the second has none (null) and a long name that must be cut. Indices 0 and 1 are
    // valid, 2 is the first one outside.
    StockParameter parameters[2] = {
        {"Preamp Gain", "Pre Gain", 0.0f, 10.0f, KWX_PARAMETER_KIND_CONTINUOUS, 0, 0.0f},
        {"Enable or disable feature 1", nullptr, 0.0f, 1.0f, KWX_PARAMETER_KIND_SWITCH, 1, 0.0f},
    };
    // Addresses only, kept so that a test can tell whether the host was given the very buffer the
    // engine filled or a copy of it.
    std::vector<char*> chunksHandedOut;

    bool receiveMidiMessage(unsigned char status, unsigned char data1, unsigned char data2) override
    {
        midi.emplace_back(status, data1, data2);
        return true;
    }
    bool loadProgram(int iProgram) override
    {
        loadedPrograms.push_back(iProgram);
        return true;
    }
    int getCurrentProgram() override { return iCurrentProgram; }
    // True only when asked about exactly 1000 ms. A wrapper that asked with another span would get
    // false, load the program and so fail the row that expects it dropped.
    bool testPresetTimerTooClose(int iMilliseconds) override { return iMilliseconds == 1000 && bTimerTooClose; }
    std::int64_t startPresetTimer() override { return ++iTimerStarts; }
    bool setHostAutomationFloat_0_1_Now(int iIndex, float fValue) override
    {
        hostWrites.emplace_back(iIndex, fValue);
        return true;
    }
    void removeModuleCore(const char* pName) override { removedCores.emplace_back(pName); }
    // Copies the name at its full length. Any shortening seen in a test is therefore the wrapper's
    // work and not the engine's.
    void getProgramName(char* pText) override { std::strcpy(pText, programName.c_str()); }
    int getAutomatableParameterCount() override { return 2; }
    StockParameter* getAutomatableParameter(int iIndex) override
    {
        return iIndex >= 0 && iIndex < 2 ? &parameters[iIndex] : nullptr;
    }
    // Hands out a new array of 8 bytes, four letters and four zeros. The size has to travel with
    // it: taken as a C string, the same data would count as 4.
    bool getPreset(char** ppData, int* piSize) override
    {
        *ppData = new char[8]{'K', 'S', '2', 'a', 0, 0, 0, 0};
        *piSize = 8;
        chunksHandedOut.push_back(*ppData);
        return true;
    }
    // Shares its counter with setBank, so one check for 0 shows that neither bank call was made.
    bool getBank(char**, int*) override
    {
        ++iBankCalls;
        return false;
    }
    bool setPreset(const char* pData, int iSize, bool bFromBank) override
    {
        presetsSet.emplace_back(std::string(pData, static_cast<std::size_t>(iSize)), iSize, bFromBank);
        return false; // a chunk the engine refuses still stamps the timer
    }
    bool setBank(const char*, int) override
    {
        ++iBankCalls;
        return false;
    }
};

// Wrappers are made inside each test, so the calls their construction sends to the host land in
// the record after SetUp has emptied it. Two things outlive a wrapper and are put right between
// tests: that record and the process-wide automation switch.
class kwxVSTWrapperTest : public ::testing::Test {
protected:
    void SetUp() override { clearHostCalls(); }
    // The vendor command with value 5 turns automation off for all instances of the process.
    // Without this line, tests that run later in the same process and expect an automation call
    // would find none.
    void TearDown() override { setAutomationEnabled(true); }

    // A wrapper over the engine createEngines builds.
    static std::unique_ptr<kwxVSTWrapper> makeWrapper() { return std::make_unique<kwxVSTWrapper>(&recordingHost); }

    // A wrapper whose engine is replaced by a probe; the wrapper owns and deletes the probe.
    kwxProbeEngine& useProbe(kwxVSTWrapper& wrapper)
    {
        auto* pProbe = new kwxProbeEngine;
        // The engines made by the wrapper's constructor go first, so that the probe takes an empty
        // place. It is then selected, which makes it the engine the wrapper asks from here on.
        deleteEngines(wrapper);
        wrapper.setEngine(0, 0, pProbe);
        wrapper.selectEngine(0, 0);
        // An editor built over the probe, so that the editor's size is the probe's and nothing in
        // it refers to the engines just deleted.
        wrapper.setEditor(new wxVstEditor(&wrapper, pProbe));
        // The effect record was filled in for the real engine. It has to follow the probe's count
        // of 2, or the host's side would take indices for known that the probe does not have.
        wrapper.getAeffect()->numParams = pProbe->getAutomatableParameterCount();
        return *pProbe;
    }

    // Goes through the function pointer in the effect record, as a host does, so the tests cover
    // the wrapper's decoding of the opcode and its arguments and not just the method behind it.
    static std::intptr_t dispatch(kwxVSTWrapper& wrapper, std::int32_t opcode, std::int32_t index = 0,
                                  std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        AEffect* effect = wrapper.getAeffect();
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    static std::string text(kwxVSTWrapper& wrapper, std::int32_t opcode, std::int32_t index = 0)
    {
        char buffer[256];
        // The fill makes missing output visible: a call that writes nothing gives 255 letters X,
        // and a text without a terminator is followed by them. The zero put in the last byte
        // afterwards only bounds the string that is returned.
        std::memset(buffer, 'X', sizeof(buffer));
        dispatch(wrapper, opcode, index, 0, buffer);
        buffer[sizeof(buffer) - 1] = '\0';
        return buffer;
    }
};

} // namespace

// --- Host services ---

TEST_F(kwxVSTWrapperTest, AutomationServicesSendTheNormalisedValueToTheEffectThenTheHost)
{
    auto pWrapper = makeWrapper();
    kwxProbeEngine& probe = useProbe(*pWrapper);
    // The services are called through the interface the wrapper offers as a host, not through the
    // wrapper's own type.
    Vo_miscHostAccess& host = *pWrapper;
    struct Row {
        const char* name;
        void (*send)(Vo_miscHostAccess&);
        float expected;
    };
    // Integers gain a tenth before they are scaled: 3 of 0..10 gives 3.1 / 10 = 0.31, and -2 of
    // -4..4 gives (2 + 0.1) / 8. Scaled back, 0.31 is 3.1, which still truncates to 3 after a
    // small rounding error. At the top, 10.1 / 10 has to be held to 1, and the empty range 5..5
    // gives 0 instead of a division by zero. Floats gain nothing: -8 of -32..32 is 24 / 64 =
    // 0.375.
    const Row rows[] = {
        {"bool true", [](Vo_miscHostAccess& h) { h.setParameterAutomatedBool(1, true); }, 1.0f},
        {"bool false", [](Vo_miscHostAccess& h) { h.setParameterAutomatedBool(1, false); }, 0.0f},
        {"int 3 of 0..10", [](Vo_miscHostAccess& h) { h.setParameterAutomatedInt(1, 3, 0, 10); }, 0.31f},
        {"int -2 of -4..4", [](Vo_miscHostAccess& h) { h.setParameterAutomatedInt(1, -2, -4, 4); }, 2.1f / 8.0f},
        {"int at the top stays in 0..1", [](Vo_miscHostAccess& h) { h.setParameterAutomatedInt(1, 10, 0, 10); }, 1.0f},
        {"int of an empty range", [](Vo_miscHostAccess& h) { h.setParameterAutomatedInt(1, 5, 5, 5); }, 0.0f},
        {"float 2.5 of 0..10", [](Vo_miscHostAccess& h) { h.setParameterAutomatedFloat(1, 2.5f, 0.0f, 10.0f); }, 0.25f},
        {"float -8 of -32..32", [](Vo_miscHostAccess& h) { h.setParameterAutomatedFloat(1, -8.0f, -32.0f, 32.0f); },
         0.375f},
        {"float below the range", [](Vo_miscHostAccess& h) { h.setParameterAutomatedFloat(1, -1.0f, 0.0f, 10.0f); },
         0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one wrapper and one probe, so both records are emptied first; otherwise
        // the checks for exactly one entry would count earlier rows too.
        clearHostCalls();
        probe.hostWrites.clear();
        row.send(host);
        const std::vector<HostCall> automate = hostCalls(audioMasterAutomate);
        // An ASSERT, because the lines below read element 0.
        ASSERT_EQ(automate.size(), 1u);
        EXPECT_EQ(automate[0].pEffect, pWrapper->getAeffect());
        EXPECT_EQ(automate[0].index, 1);
        EXPECT_FLOAT_EQ(automate[0].opt, row.expected);
        ASSERT_EQ(probe.hostWrites.size(), 1u);
        EXPECT_EQ(probe.hostWrites[0].first, 1);
        EXPECT_FLOAT_EQ(probe.hostWrites[0].second, row.expected);
    }
}

// Index 2 is just past the probe's two parameters and -1 is below them. Neither the host nor the
// engine may hear of such a call, and two different services are used to show that both check the
// index.
TEST_F(kwxVSTWrapperTest, AutomationOfAnIndexTheHostDoesNotKnowIsNotSent)
{
    auto pWrapper = makeWrapper();
    kwxProbeEngine& probe = useProbe(*pWrapper);
    pWrapper->setParameterAutomatedFloat(2, 1.0f, 0.0f, 10.0f);
    pWrapper->setParameterAutomatedBool(-1, true);
    EXPECT_TRUE(hostCalls(audioMasterAutomate).empty());
    EXPECT_TRUE(probe.hostWrites.empty());
}

// What a host's setParameter hands the engine: values outside 0 .. 1 held to it, values that are not finite
// never passed on (the parameter keeps its value).
TEST_F(kwxVSTWrapperTest, HostParameterValuesReachTheEngineClampedAndNonFiniteOnesNot)
{
    auto pWrapper = makeWrapper();
    kwxProbeEngine& probe = useProbe(*pWrapper);
    AEffect* effect = pWrapper->getAeffect();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row {
        float sent;
        bool reaches;
        float arrives;
    };
    // The float 1e30 is huge but finite, so it is clamped to 1, while infinity is dropped and not
    // clamped. The third value of a dropped row is not looked at.
    const Row rows[] = {{-1.0f, true, 0.0f}, {2.0f, true, 1.0f},  {1e30f, true, 1.0f}, {0.25f, true, 0.25f},
                        {nan, false, 0.0f},  {inf, false, 0.0f}, {-inf, false, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "sent " << row.sent);
        probe.hostWrites.clear();
        effect->setParameter(effect, 0, row.sent);
        if (!row.reaches) {
            EXPECT_TRUE(probe.hostWrites.empty()) << "a value that is not finite reached the engine";
            continue;
        }
        ASSERT_EQ(probe.hostWrites.size(), 1u);
        EXPECT_EQ(probe.hostWrites[0].first, 0);
        // Exact comparison is right here: 0, 0.25 and 1 have exact float values and must arrive
        // without any scaling.
        EXPECT_EQ(probe.hostWrites[0].second, row.arrives) << "the engine got a value outside 0 .. 1";
    }
}

// No probe is needed: the gestures are only passed on, with the index unchanged, and nothing about
// the engine is checked.
TEST_F(kwxVSTWrapperTest, EditGesturesAndHostNameReachTheHost)
{
    auto pWrapper = makeWrapper();
    Vo_miscHostAccess& host = *pWrapper;
    host.beginEdit(4);
    host.endEdit(4);
    ASSERT_EQ(hostCalls(audioMasterBeginEdit).size(), 1u);
    ASSERT_EQ(hostCalls(audioMasterEndEdit).size(), 1u);
    EXPECT_EQ(hostCalls(audioMasterBeginEdit)[0].index, 4);
    EXPECT_EQ(hostCalls(audioMasterEndEdit)[0].index, 4);
    EXPECT_EQ(host.getHostName(), "VST");
}

// --- Vendor commands ---

TEST_F(kwxVSTWrapperTest, FormatBridgeCommandStopsAutomationOfEveryInstanceAndWithdrawsTheHostModule)
{
    // Two instances, because the command is sent to one and its effect is looked for in the other.
    // The second keeps its real engine, so the value takes the whole way from engine to host.
    auto pFirst = makeWrapper();
    auto pSecond = makeWrapper();
    Vo_miscNativeAccess* pSecondEngine = pSecond->getSelectedEngine();
    // Sent once before the command to prove that this path reaches the host. Only then does the
    // silence after the command mean anything.
    ASSERT_TRUE(pSecondEngine->sendAutomationFloat(0, 5.0f)); // stock id 0: "Preamp Gain", 0..10
    ASSERT_EQ(hostCalls(audioMasterAutomate, pSecond->getAeffect()).size(), 1u);

    kwxProbeEngine& probe = useProbe(*pFirst);
    EXPECT_EQ(dispatch(*pFirst, effVendorSpecific, kwxVSTWrapper::KWX_VENDOR_OPCODE, 5), 0);
    ASSERT_EQ(probe.removedCores.size(), 1u);
    EXPECT_EQ(probe.removedCores[0], "vsthost");

    clearHostCalls();
    EXPECT_TRUE(pSecondEngine->sendAutomationFloat(0, 6.0f)); // reports success and sends nothing
    EXPECT_TRUE(hostCalls(audioMasterAutomate).empty());
}

// The command's value chooses the axis, 0 for X and 1 for Y, and the offset comes in the float
// argument.
TEST_F(kwxVSTWrapperTest, GuiOffsetsAreTruncatedTowardZeroAndKeptInsideWindowCoordinates)
{
    auto pWrapper = makeWrapper();
    struct Row {
        std::intptr_t which;
        float opt;
        std::int32_t expectedX;
        std::int32_t expectedY;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows run in order on one wrapper, so each expected pair includes what earlier rows left:
    // after 12.9 and -3.7 it is (12, -3). The value -0.5 becomes 0, where rounding down would give
    // -1. NaN gives 0, and values beyond 16 bits stop at 32767 and -32768. Value 2 is no axis and
    // changes neither.
    const Row rows[] = {
        {0, 12.9f, 12, 0},   {1, -3.7f, 12, -3},      {0, -0.5f, 0, -3},     {0, nan, 0, -3},
        {1, 1.0e9f, 0, 32767}, {1, -1.0e9f, 0, -32768}, {2, 55.0f, 0, -32768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.which << " " << row.opt);
        EXPECT_EQ(dispatch(*pWrapper, effVendorSpecific, kwxVSTWrapper::KWX_VENDOR_OPCODE, row.which, nullptr, row.opt),
                  0);
        EXPECT_EQ(pWrapper->getGuiOffsetX(), row.expectedX);
        EXPECT_EQ(pWrapper->getGuiOffsetY(), row.expectedY);
    }
    // Another command index is not ours.
    dispatch(*pWrapper, effVendorSpecific, 0x12345678, 0, nullptr, 99.0f);
    // X is still 0 from the rows above, so the 99 sent with the foreign index was not taken.
    EXPECT_EQ(pWrapper->getGuiOffsetX(), 0);
}

TEST_F(kwxVSTWrapperTest, GuiOverridesTakeTheHostsBoundedTextAndNullIsEmpty)
{
    auto pWrapper = makeWrapper();
    char overrides[] = "skin=dark;unit=3";
    dispatch(*pWrapper, effVendorSpecific, kwxVSTWrapper::KWX_VENDOR_OPCODE, 4, overrides);
    EXPECT_EQ(pWrapper->getGuiOverrides(), "skin=dark;unit=3");
    // There is no terminator in these 3000 characters, so the wrapper must stop at its own limit.
    // The limit has to stay below 3000 for this test, or the read would run past the vector.
    std::vector<char> unterminated(3000, 'o');
    dispatch(*pWrapper, effVendorSpecific, kwxVSTWrapper::KWX_VENDOR_OPCODE, 4, unterminated.data());
    EXPECT_EQ(pWrapper->getGuiOverrides().length(), kwxVSTWrapper::kMaxHostTextChars);
    // Null comes last, after a text has been stored, so the empty result shows that null clears
    // the old text and does not leave it in place.
    dispatch(*pWrapper, effVendorSpecific, kwxVSTWrapper::KWX_VENDOR_OPCODE, 4, nullptr);
    EXPECT_TRUE(pWrapper->getGuiOverrides().empty());
}

// --- Programs and chunks ---

TEST_F(kwxVSTWrapperTest, ProgramChangeIsDroppedForTheCurrentProgramAndSoonAfterAChunk)
{
    struct Row {
        const char* name;
        std::intptr_t program;
        int iCurrent;
        bool bTooClose;
        std::vector<int> loaded;
    };
    // A load goes through only for a program in 0..127 that is not the current one and when the
    // chunk timer is not too close. Each of the last four rows breaks one of these conditions, so
    // a failure names the check that is missing.
    const Row rows[] = {
        {"another program", 5, 0, false, {5}},
        {"the current program", 5, 5, false, {}},
        {"within 1000 ms of a chunk", 1, 0, true, {}},
        {"outside the bank", 128, 0, false, {}},
        {"negative", -1, 0, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new wrapper for each row, so that no program or timer state carries over.
        auto pWrapper = makeWrapper();
        kwxProbeEngine& probe = useProbe(*pWrapper);
        probe.iCurrentProgram = row.iCurrent;
        probe.bTimerTooClose = row.bTooClose;
        dispatch(*pWrapper, effSetProgram, 0, row.program);
        EXPECT_EQ(probe.loadedPrograms, row.loaded);
        // This is the probe's own number in every row, the first included, because its loadProgram
        // does not change it.
        EXPECT_EQ(dispatch(*pWrapper, effGetProgram), row.iCurrent);
    }
}

// The index argument of the chunk opcodes says what the host wants, 1 for a program and 0 for a
// bank. Both must end in the engine's preset calls.
TEST_F(kwxVSTWrapperTest, ChunksAreSingleProgramsWhateverTheHostAsks)
{
    auto pWrapper = makeWrapper();
    kwxProbeEngine& probe = useProbe(*pWrapper);
    for (std::int32_t isPreset : {1, 0}) {
        SCOPED_TRACE(isPreset);
        void* data = nullptr;
        EXPECT_EQ(dispatch(*pWrapper, effGetChunk, isPreset, 0, &data), 8);
        ASSERT_FALSE(probe.chunksHandedOut.empty());
        EXPECT_EQ(data, probe.chunksHandedOut.back());
        EXPECT_EQ(std::memcmp(data, "KS2a", 4), 0);
    }
    char chunk[] = "KS2a-rest";
    // Index 0 asks for a bank and 9 is the length without the terminator. The answer is 0 because
    // the probe refuses the chunk, yet the engine must have been called with exactly these 9
    // bytes.
    EXPECT_EQ(dispatch(*pWrapper, effSetChunk, 0, 9, chunk), 0);
    EXPECT_EQ(probe.iBankCalls, 0);
    ASSERT_EQ(probe.presetsSet.size(), 1u);
    EXPECT_EQ(probe.presetsSet[0], std::make_tuple(std::string("KS2a-rest"), 9, false));
    EXPECT_EQ(probe.iTimerStarts, 1); // stamped though the engine refused the chunk
}

// --- Texts ---

TEST_F(kwxVSTWrapperTest, NamesAreCutToTheHostsLimitsWithoutSplittingACharacter)
{
    auto pWrapper = makeWrapper();
    kwxProbeEngine& probe = useProbe(*pWrapper);
    // Parameter names end after 8 characters. "Pre Gain" just fits; the second parameter has no
    // short name, so its long name is used and cut to "Enable o".
    EXPECT_EQ(text(*pWrapper, effGetParamName, 0), "Pre Gain");
    EXPECT_EQ(text(*pWrapper, effGetParamName, 1), "Enable o");

    struct Row {
        const char* name;
        std::string program;
        std::string expected;
    };
    // Program names end after 24 bytes. With the x in front, the two-byte character would take
    // bytes 24 and 25, so it is left out whole and 23 bytes remain. Without the x it takes bytes
    // 23 and 24 and stays, and only the z is cut.
    const std::string letters22(22, 'a');
    const Row rows[] = {
        {"short", "Clean", "Clean"},
        {"bank name of 127 characters", std::string(127, 'n'), std::string(24, 'n')},
        {"two-byte character across the limit", letters22 + "x\xC3\xA9" + "z", letters22 + "x"},
        {"two-byte character inside the limit", letters22 + "\xC3\xA9" + "z", letters22 + "\xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        probe.programName = row.program;
        EXPECT_EQ(text(*pWrapper, effGetProgramName), row.expected);
    }
}

// --- MIDI ---

TEST_F(kwxVSTWrapperTest, MidiEventsReachTheEngineInOrderAndOtherEventsAreSkipped)
{
    auto pWrapper = makeWrapper();
    kwxProbeEngine& probe = useProbe(*pWrapper);
    // The frame offset of 17 cannot be seen in the results, since the engine's MIDI call takes
    // just the three bytes.
    auto midiEvent = [](std::int32_t byteSize, int status, int data1, int data2) {
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = byteSize;
        event.deltaFrames = 17;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        return event;
    };
    VstMidiEvent noteOn = midiEvent(sizeof(VstMidiEvent), 0x90, 60, 100);
    VstMidiEvent control = midiEvent(24, 0xB3, 7, 127);
    VstMidiEvent oddSize = midiEvent(12, 0xC0, 2, 0); // logged, handed on all the same
    VstEvent sysex{kVstSysExType, 32, 0, 0, {}};
    // Laid out like the SDK's event list, whose own array has room for two pointers, but with five
    // places. The order of the members must stay the same, because the wrapper reads it as that
    // type. The sysex event and the null pointer stand between the MIDI events, so a wrapper that
    // stopped at either would lose the later ones.
    struct {
        std::int32_t numEvents;
        std::intptr_t reserved;
        VstEvent* events[5];
    } list{5, 0, {reinterpret_cast<VstEvent*>(&noteOn), &sysex, nullptr, reinterpret_cast<VstEvent*>(&control),
                  reinterpret_cast<VstEvent*>(&oddSize)}};
    EXPECT_EQ(dispatch(*pWrapper, effProcessEvents, 0, 0, &list), 1);
    const std::vector<std::tuple<int, int, int>> expected{{144, 60, 100}, {0xB3, 7, 127}, {0xC0, 2, 0}};
    EXPECT_EQ(probe.midi, expected);

    // The five pointers are still in the array, so the wrapper has to go by the count: the probe
    // must keep its three messages.
    list.numEvents = 0;
    EXPECT_EQ(dispatch(*pWrapper, effProcessEvents, 0, 0, &list), 1);
    EXPECT_EQ(probe.midi.size(), 3u);
}

// --- Processing ---

TEST_F(kwxVSTWrapperTest, ProcessReplacingGivesWhatTheEngineGivesForTheSameInput)
{
    constexpr int kFrames = 1024;
    auto pWrapper = makeWrapper();
    // Declared before the reference engine, which is given its address, and so destroyed after it.
    kwxFakeHost host;
    KortusNative_nimbse<float, 0> reference(&host);
    reference.postCtor(-1, -1);
    reference.setChannels(2);

    dispatch(*pWrapper, effOpen);
    dispatch(*pWrapper, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(*pWrapper, effMainsChanged, 0, 1);
    // The rate is set before the stream starts, the same order as in the calls to the wrapper
    // above, so that both engines start from the same state.
    reference.setExternalSampleRate(48000.0f);
    reference.OnStartStream();

    // The channels differ in pitch and level, so swapped or mixed channels would fail the
    // comparison.
    std::vector<float> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        left[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / 48000.0));
        right[i] = static_cast<float>(0.25 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 48000.0));
    }
    float* inputs[2] = {left.data(), right.data()};
    std::vector<float> outLeft(kFrames), outRight(kFrames), refLeft(kFrames), refRight(kFrames);
    float* outputs[2] = {outLeft.data(), outRight.data()};
    float* refOutputs[2] = {refLeft.data(), refRight.data()};
    // Three blocks, so that what the engines carry over from one block to the next is compared
    // too. Both get the same input again, with the same jump at the seam.
    for (int block = 0; block < 3; ++block) {
        AEffect* effect = pWrapper->getAeffect();
        effect->processReplacing(effect, inputs, outputs, kFrames);
        reference.process(inputs, refOutputs, kFrames);
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(std::isfinite(outLeft[i]) && std::isfinite(outRight[i]));
            // The anti-denormal noise is seeded per engine; it lies far below 1e-6.
            ASSERT_NEAR(outLeft[i], refLeft[i], 1e-6f) << "block " << block << " frame " << i;
            ASSERT_NEAR(outRight[i], refRight[i], 1e-6f) << "block " << block << " frame " << i;
        }
    }
}

// A hostile host's sample rates through the plug-in's entry: every block the real engine plays after each of them
// is finite.
TEST_F(kwxVSTWrapperTest, HostileSampleRatesLeaveTheOutputFinite)
{
    constexpr int kFrames = 512;
    auto pWrapper = makeWrapper();
    AEffect* effect = pWrapper->getAeffect();
    dispatch(*pWrapper, effOpen);
    dispatch(*pWrapper, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(*pWrapper, effMainsChanged, 0, 1);
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
    for (int i = 0; i < kFrames; ++i)
        left[i] = right[i] = static_cast<float>(0.125 * std::sin(2.0 * 3.14159265358979 * 220.0 * i / 48000.0));
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    // One engine goes through all the rates, so damage done by one would show in the next. The
    // ordinary 48000 at the end checks that it recovers.
    for (float rate : {1e9f, 1e6f, 1.0f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), 48000.0f}) {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        dispatch(*pWrapper, effMainsChanged, 0, 0);
        dispatch(*pWrapper, effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(*pWrapper, effMainsChanged, 0, 1);
        // Counted and checked once per rate, since a broken filter could otherwise report up to 8
        // * 512 * 2 = 8192 failures.
        int nonFinite = 0;
        for (int block = 0; block < 8; ++block) {
            effect->processReplacing(effect, inputs, outputs, kFrames);
            for (int i = 0; i < kFrames; ++i)
                nonFinite += !std::isfinite(outLeft[i]) + !std::isfinite(outRight[i]);
        }
        EXPECT_EQ(nonFinite, 0) << "non-finite samples after that rate";
        const float engineRate = pWrapper->getSelectedEngine()->getSampleRate();
        // The engine must hold a usable rate of its own whatever the host sent. NaN would fail
        // here as well, since both comparisons are false for it.
        EXPECT_TRUE(engineRate >= 8000.0f && engineRate <= 384000.0f) << engineRate;
    }
}

// The wrapper takes no lock of its own: a host's audio thread and its other threads meet only in the engine.
TEST_F(kwxVSTWrapperTest, ProcessingBesideParameterMidiAndChunkCallsOfOtherHostThreads)
{
    auto pWrapper = makeWrapper();
    AEffect* effect = pWrapper->getAeffect();
    dispatch(*pWrapper, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(*pWrapper, effMainsChanged, 0, 1);
    void* data = nullptr;
    const std::intptr_t bytes = dispatch(*pWrapper, effGetChunk, 1, 0, &data);
    ASSERT_GT(bytes, 0);
    // A copy of the test's own, so that each effSetChunk below sends the same bytes whatever
    // becomes of the plug-in's buffer at the next effGetChunk.
    std::vector<char> chunk(static_cast<const char*>(data), static_cast<const char*>(data) + bytes);

    // The other host threads start once audio runs, so all three overlap.
    kwxVstAudioThread audio(effect, std::vector<float>(128, 0.25f), std::vector<float>(128, -0.25f));
    std::thread parameters([&] {
        for (int i = 0; i < 40; ++i) {
            // The values go from 0 to 1 in tenths, and the remainder keeps the index inside the
            // effect's parameters. The read below uses another index than the write, so reads and
            // writes spread over the parameters.
            effect->setParameter(effect, i % effect->numParams, static_cast<float>(i % 11) / 10.0f);
            effect->getParameter(effect, (i + 3) % effect->numParams);
        }
    });
    VstMidiEvent control{};
    control.type = kVstMidiType;
    control.byteSize = sizeof(VstMidiEvent);
    control.midiData[0] = static_cast<char>(0xB0);
    control.midiData[1] = 7;
    control.midiData[2] = 64;
    struct {
        std::int32_t numEvents;
        std::intptr_t reserved;
        VstEvent* events[2];
    } list{1, 0, {reinterpret_cast<VstEvent*>(&control), nullptr}};
    for (int i = 0; i < 20; ++i) {
        dispatch(*pWrapper, effProcessEvents, 0, 0, &list);
        dispatch(*pWrapper, effGetChunk, 1, 0, &data);
        dispatch(*pWrapper, effSetChunk, 1, static_cast<std::intptr_t>(chunk.size()), chunk.data());
    }
    // The parameter thread is joined while audio still runs, so its calls have audio beside them
    // to the end.
    parameters.join();
    audio.stop();
    EXPECT_EQ(audio.badBlocks(), 0);
    // More than one block proves that audio really ran; without it, a count of 0 bad blocks could
    // come from no audio at all.
    EXPECT_GT(audio.blocks(), 1);
}

// A host's GUI thread switches programs and reads program names (current and indexed) while its audio
// thread processes; no chunk comes first, so no change is held back by the chunk guard. Not yet run under
// ThreadSanitizer: process writes the engine's channel count outside the engine lock that a program load
// holds while it reads it; rename it to end in "Threads" once that is mended.
TEST_F(kwxVSTWrapperTest, ProcessingBesideProgramChangesAndNameReadsOfAnotherHostThreads)
{
    auto pWrapper = makeWrapper();
    AEffect* effect = pWrapper->getAeffect();
    dispatch(*pWrapper, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(*pWrapper, effMainsChanged, 0, 1);

    kwxVstAudioThread audio(effect, std::vector<float>(128, 0.25f), std::vector<float>(128, -0.25f));
    char name[256];
    for (int i = 1; i <= 200; ++i) {
        // The remainder gives 1, 2, 3, 0 and so on, so each request names another program than the
        // one before it and is not a repeat that the wrapper would drop.
        dispatch(*pWrapper, effSetProgram, 0, i % 4);
        dispatch(*pWrapper, effGetProgramName, 0, 0, name);
        EXPECT_LE(std::strlen(name), kVstMaxProgNameLen);
        // The index runs to 200, past the 128 programs of the bank, so the length limit is checked
        // for indices outside it as well.
        dispatch(*pWrapper, effGetProgramNameIndexed, i, 0, name);
        EXPECT_LE(std::strlen(name), kVstMaxProgNameLen);
    }
    audio.stop();
    EXPECT_EQ(audio.badBlocks(), 0);
    EXPECT_GT(audio.blocks(), 1);
}

// A host that changes the sample rate on its own thread while audio runs: the rate is switched under the engine
// lock, between blocks, and every block stays finite.
TEST_F(kwxVSTWrapperTest, ProcessingBesideSampleRateChangesOfAnotherHostThreads)
{
    auto pWrapper = makeWrapper();
    AEffect* effect = pWrapper->getAeffect();
    dispatch(*pWrapper, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(*pWrapper, effMainsChanged, 0, 1);
    kwxVstAudioThread audio(effect, std::vector<float>(128, 0.25f), std::vector<float>(128, -0.25f));
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 88200.0f};
    for (int i = 0; i < 200; ++i)
        dispatch(*pWrapper, effSetSampleRate, 0, 0, nullptr, rates[i % 4]);
    audio.stop();
    EXPECT_EQ(audio.badBlocks(), 0);
    // The last pass has i = 199, and 199 % 4 = 3 gives 88200. This index has to follow the loop's
    // count if that changes.
    EXPECT_EQ(pWrapper->getSelectedEngine()->getSampleRate(), rates[199 % 4]);
}

// The size must be available before any window exists, because a host asks for it to make its
// window. Opening is another matter: it needs a running toolkit, which this process does not have.
TEST_F(kwxVSTWrapperTest, EditorAnswersTheEngineSizeAndDoesNotOpenWithoutAGui)
{
    auto pWrapper = makeWrapper();
    useProbe(*pWrapper);
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(*pWrapper, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, 750); // the probe's editor size
    EXPECT_EQ(rect->bottom, 128);
    EXPECT_FALSE(isWxGuiRunningInDll());
    // The handle is just a number and no window of the test's. The open has to answer 0 and leave
    // the editor closed.
    EXPECT_EQ(dispatch(*pWrapper, effEditOpen, 0, 0, reinterpret_cast<void*>(std::intptr_t{0x4000001})), 0);
    EXPECT_FALSE(pWrapper->getEditor()->isOpen());
}

// --- Telling the host of a program change ---

// A program change the host did not ask for itself is noted on the thread that loaded it (the rack's program box
// on the GUI thread, the engine's loader thread) and told from a host call that the host expects a callback on:
// its next block, or while it idles the editor, its next idle; once per change.
TEST_F(kwxVSTWrapperTest, ProgramLoadedOnAnotherThreadIsToldAtTheHostsNextBlockOrIdleThreads)
{
    auto pWrapper = makeWrapper();
    useProbe(*pWrapper);
    AEffect* effect = pWrapper->getAeffect();
    std::vector<float> left(64, 0.25f), right(64, -0.25f), outLeft(64), outRight(64);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    const auto block = [&] { effect->processReplacing(effect, inputs, outputs, 64); };
    // Joined at once, so the note is complete before the next step, though it was made on a thread
    // other than the one that plays the blocks.
    const auto loadElsewhere = [&] { std::thread([&] { pWrapper->programLoaded(); }).join(); };
    const auto told = [] { return hostCalls(audioMasterUpdateDisplay).size(); };

    clearHostCalls();
    loadElsewhere();
    EXPECT_EQ(told(), 0u); // the loading thread only takes note
    block();
    EXPECT_EQ(told(), 1u);
    block();
    EXPECT_EQ(told(), 1u);

    // Nothing is pending at this idle, so it tells the host nothing; it only moves the telling
    // from the blocks to the idles. The count stays at 1 through the block below and reaches 2 at
    // the next idle.
    dispatch(*pWrapper, effEditIdle); // from now on the host idles the editor
    loadElsewhere();
    block();
    EXPECT_EQ(told(), 1u);
    dispatch(*pWrapper, effEditIdle);
    EXPECT_EQ(told(), 2u);

    // Closing the editor gives the telling back to the blocks. If the wrapper went on waiting for
    // an idle, this third change would stay untold.
    dispatch(*pWrapper, effEditClose); // no more idles
    loadElsewhere();
    block();
    EXPECT_EQ(told(), 3u);
}
