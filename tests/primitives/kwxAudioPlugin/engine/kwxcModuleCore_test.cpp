// The module core against a test engine: prepare and unprepare with the skip counter and the engine lock, the
// on switch, guard words, the panel hooks, the processing frame and the fade-in ramps, in both precisions.
#include "kwxcModuleCore.h"

#include "kwxAllocationCounter.h"
#include "kwxFakeEngine.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModulePanel.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Stands in for a real panel without creating a window: null arguments go to the base. Destroying
// it just raises a flag, because the module that made it keeps ownership of the object.
class kwxFakePanel : public kwxModulePanel {
public:
    kwxFakePanel() : kwxModulePanel(nullptr, nullptr, nullptr, wxPoint(0, 0)) {}
    // One integer counts both kinds of refresh: an asynchronous call adds 1, an immediate one 100.
    // A total of exactly 1 therefore proves one asynchronous refresh and no immediate one.
    void reflectGUI(bool bNow) override { m_iReflects += bNow ? 100 : 1; }
    void doEnableDisableAllControls() override {}
    void destroyFromModule() override { m_bDestroyed = true; }
    int m_iReflects = 0;
    bool m_bDestroyed = false;
};

// A module whose hooks record what reaches them. Its OnProcess writes 1, 2, 3 ... into channel 1 when asked.
template <class T, int N>
class kwxTestModule : public kwxcModuleCore<T, N> {
public:
    explicit kwxTestModule(kwxFakeEngine* pEngine) : kwxcModuleCore<T, N>(pEngine), m_pFakeEngine(pEngine) {}

    const char* getModuleName() override { return "test_module"; }
    int getCategory() override { return 6; }
    kwxModulePanel* createGUI(wxWindow*, const wxPoint&) override
    {
        // Panels stay in the vector after destroyGUI, so their flags can still be read. A second
        // panel also cannot land on the address of the first, which makes comparing the two
        // pointers meaningful.
        m_panels.push_back(std::make_unique<kwxFakePanel>());
        return m_panels.back().get();
    }
    void OnPrepare() override
    {
        ++m_iPrepares;
        // The lock state has to be sampled inside the hook, since by the time prepare returns the
        // lock is free again.
        m_bLockHeldInPrepare = m_pFakeEngine->isLockHeld();
    }
    void OnUnprepare() override { ++m_iUnprepares; }
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override
    {
        ++m_iProcesses;
        m_iLastFrames = iFrames;
        m_iLastChannels = iChannels;
        m_pLastChannels = pChannels;
        // The snapshot comes before the ramp and the scaling, so it holds what the core passed in.
        // It covers the whole size of channel 1, not iFrames, and is taken even when iChannels is
        // 1; pChannels must therefore have two entries.
        m_seenChannel1.assign(pChannels[1].data(), pChannels[1].data() + pChannels[1].size());
        for (int i = 0; i < iFrames && m_bWriteRamp; ++i)
            pChannels[1][i] = T(i + 1);
        // Scaling covers the iChannels channels the core announced, whereas the ramp above goes to
        // channel 1 whatever the count is.
        for (int c = 0; c < iChannels; ++c)
            for (int i = 0; i < iFrames; ++i)
                pChannels[c][i] *= m_tScale;
    }
    int OnSetPreset(const void*, int) override { return 1; }
    // Must agree with the size of m_block, the block OnGetPreset hands over.
    int getPresetPayloadSize() override { return 16; }
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(m_block); }
    int OnSetStockParameter(int, float, int, bool) override
    {
        ++m_iStockHooks;
        return 0;
    }
    // Leaves all its output arguments untouched, so a caller's value must survive an unknown id.
    // The get and set hooks share one counter.
    int OnGetStockParameter(int, float&, int&, bool&) override
    {
        ++m_iStockHooks;
        return 0;
    }

    // Points the first iCount guard pointers at words holding the guard value.
    void armGuards(int iCount)
    {
        // The guard pointers are four separate members of the core, so their addresses are
        // gathered here to be set in a loop. iCount may be at most 4; pointers beyond it keep
        // their value. The words live in this module and stay valid as long as it does.
        std::uint32_t** pointers[4] = {&this->pCheckGuardBytes00, &this->pCheckGuardBytes01,
                                       &this->pCheckGuardBytes02, &this->pCheckGuardBytes03};
        for (int i = 0; i < iCount; ++i) {
            m_guards[i] = KWX_GUARD_BYTES;
            *pointers[i] = &m_guards[i];
        }
    }
    using kwxcModuleCore<T, N>::m_pGUI;
    using kwxcModuleCore<T, N>::decimateHalfRate;
    using kwxcModuleCore<T, N>::interpolateHalfRate;
    int decimate(T* p, int n, int c) { return this->decimateHalfRate(p, n, c); }

    // Kept with its concrete type so that OnPrepare can ask for the lock state.
    kwxFakeEngine* m_pFakeEngine;
    unsigned char m_block[16] = {};
    std::uint32_t m_guards[4] = {};
    std::vector<std::unique_ptr<kwxFakePanel>> m_panels;
    int m_iPrepares = 0;
    int m_iUnprepares = 0;
    int m_iProcesses = 0;
    int m_iStockHooks = 0;
    // Starts at -1 so that a block of zero frames can be told from a hook that was not called.
    int m_iLastFrames = -1;
    int m_iLastChannels = -1;
    kwxcAlignedBuffer<T>* m_pLastChannels = nullptr;
    std::vector<T> m_seenChannel1;
    bool m_bWriteRamp = false;
    bool m_bLockHeldInPrepare = false;
    T m_tScale = T(1);
};

// Overrides every operation a module may supply, each marked override: a renamed or missing operation of the
// interface fails to compile here.
template <class T, int N>
class kwxEveryHookModule : public kwxcModuleCore<T, N> {
public:
    using kwxcModuleCore<T, N>::kwxcModuleCore;
    const char* getModuleName() override { return "every_hook"; }
    int getCategory() override { return 1; }
    int getModuleType() override { return KWX_MODULE_TYPE_ORDINARY; }
    int buildTweakStages(tweakModuleDialog*) override { return 0; }
    void attachFilterEditor(TweakModuleGenfilter*, int) override {}
    void getDefaultCabinet(wxString& out) override { out = "cab.wav"; }
    bool isCabinetModule() override { return false; }
    void loadDefaultCabinet(const wxString&) override {}
    void OnPrepare() override {}
    void OnUnprepare() override {}
    kwxModulePanel* createGUI(wxWindow*, const wxPoint&) override { return nullptr; }
    void OnProcess(kwxcAlignedBuffer<T>*, int, int) override {}
    void OnMerge(kwxcAlignedBuffer<T>*, kwxcAlignedBuffer<T>*, kwxcAlignedBuffer<T>*, int, int) override {}
    void OnMidiMessage(unsigned char, unsigned char, unsigned char) override {}
    int OnSetPreset(const void*, int) override { return 1; }
    bool acceptsOlderPresets() override { return false; }
    int getPresetPayloadSize() override { return 4; }
    bool acceptsPresetSize(int iPayloadSize) override { return iPayloadSize <= 4; }
    // A single 32-bit integer is the whole block, matching the payload size of 4 above.
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(&m_iBlock); }
    int OnSetStockParameterString(int, const char*) override { return 0; }
    int OnSetStockParameter(int, float, int, bool) override { return 0; }
    int OnGetStockParameterString(int, wxString&) override { return 0; }
    int OnGetStockParameter(int, float&, int&, bool&) override { return 0; }
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }
    std::int32_t m_iBlock = 0;
};

// A class counts as abstract while any pure virtual function is left without a body, so a new one
// added to the core fails here by name, in both precisions.
static_assert(!std::is_abstract_v<kwxEveryHookModule<float, 0>>);
static_assert(!std::is_abstract_v<kwxEveryHookModule<double, 1>>);
static_assert(!std::is_abstract_v<kwxTestModule<float, 0>>);
static_assert(!std::is_abstract_v<kwxTestModule<double, 1>>);

// Typed tests are parameterised by a type alone, but the core also takes a number: 0 goes with
// float, 1 with double. This map lets a test derive the full module type from the sample type.
template <class T>
struct kwxCore;
template <>
struct kwxCore<float> {
    using Module = kwxTestModule<float, 0>;
};
template <>
struct kwxCore<double> {
    using Module = kwxTestModule<double, 1>;
};

// Session log into a temporary folder and a message-box hook that records texts.
class kwxCoreFixture {
public:
    kwxCoreFixture()
    {
        m_path = m_dir.file("Session.htm");
        kwxLogStartSession("Core", m_path);
        // The hook captures this, so it must be taken out before the fixture goes away. Returning
        // wxID_OK answers each box without a user.
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            m_boxes.push_back(text);
            return wxID_OK;
        });
    }
    ~kwxCoreFixture()
    {
        // Runs while the members still exist: the hook goes first because it writes to m_boxes,
        // and the log session stops before m_dir is destroyed.
        kwxMessageSetAnswerHook({});
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    // Reads the log file afresh on each call and counts over the whole session, so the results are
    // running totals, not counts since the previous call.
    int logCount(const std::string& what) const { return kwxCountOccurrences(kwxReadFileText(m_path), what); }

    kwxTempDir m_dir;
    std::string m_path;
    std::vector<std::string> m_boxes;
};

template <class T>
class kwxcModuleCoreTest : public ::testing::Test, public kwxCoreFixture {
protected:
    using Module = typename kwxCore<T>::Module;
    // Modules hold a pointer to this engine. They are locals of the test bodies and so are
    // destroyed before it.
    kwxFakeEngine m_engine;
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(kwxcModuleCoreTest, kwxSampleTypes);

} // namespace

// A module that hands its half-rate path a third channel, or counts that do not match, gets a silent block:
// no abort, nothing past the block or the core's two carries.
TYPED_TEST(kwxcModuleCoreTest, HalfRateSlipsGiveASilentBlock)
{
    using T = TypeParam;
    typename TestFixture::Module module(&this->m_engine);
    // Eight samples are the block and the ninth is a sentinel: a write past the end would change
    // its 0.5.
    std::vector<T> block(9, T(0.5));
    // The channel index must be 0 or 1, one for each carry. Index 2 here and -1 in the next call
    // lie just outside on either side, and a refused decimation answers 0 samples.
    EXPECT_EQ(module.decimateHalfRate(block.data(), 8, 2), 0);
    module.interpolateHalfRate(block.data(), 4, 8, -1);
    module.interpolateHalfRate(block.data(), 3, 8, 0); // 3 inputs cannot give 8 samples
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block[i], T(0)) << i;
    EXPECT_EQ(block[8], T(0.5));
    // The right counts still work afterwards: 8 in, 4 at half rate, 8 back.
    std::fill(block.begin(), block.end(), T(0.5));
    EXPECT_EQ(module.decimateHalfRate(block.data(), 8, 0), 4);
    module.interpolateHalfRate(block.data(), 4, 8, 0);
    // Just finiteness is asked for, since the exact values depend on the filters and their
    // histories.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(std::isfinite(double(block[i]))) << i;
}

TYPED_TEST(kwxcModuleCoreTest, PrepareAndUnprepareRunTheirHooksOnceAndLogRepeats)
{
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    module.prepare();
    // The second prepare returns early: it adds a log line but does not run the hook again.
    // Unprepare below mirrors this.
    EXPECT_EQ(module.m_iPrepares, 1);
    EXPECT_TRUE(module.isPrepared());
    EXPECT_EQ(this->logCount("Already prepared... Returning..."), 1);
    module.unprepare();
    module.unprepare();
    EXPECT_EQ(module.m_iUnprepares, 1);
    EXPECT_FALSE(module.isPrepared());
    EXPECT_EQ(this->logCount("Already unprepared... Returning..."), 1);
}

TYPED_TEST(kwxcModuleCoreTest, PrepareSkipsAroundTheLockAndRunsItsHookUnderIt)
{
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    module.unprepare();
    // Raise before the lock is taken, lower while it is still held; both for prepare, then for unprepare.
    const auto& calls = this->m_engine.m_skipCalls;
    // Calls 0 and 1 belong to prepare, 2 and 3 to unprepare. The assertion stops the test before
    // the indexing below could run past the end.
    ASSERT_EQ(calls.size(), 4u);
    // Index i is the raise and i + 1 its matching lower. A raise must come before the lock is
    // taken, hence bLockHeld is false there and true on the lower.
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(calls[i].bRaise);
        EXPECT_FALSE(calls[i].bFast);
        EXPECT_FALSE(calls[i].bNoDelay);
        EXPECT_FALSE(calls[i].bLockHeld);
        EXPECT_FALSE(calls[i + 1].bRaise);
        EXPECT_TRUE(calls[i + 1].bLockHeld);
        // The counter is back at 0 on each lower, so the raises and lowers balance and no skip is
        // left over after either operation.
        EXPECT_EQ(calls[i + 1].iCounter, 0);
    }
    EXPECT_TRUE(module.m_bLockHeldInPrepare);
    EXPECT_FALSE(this->m_engine.isLockHeld());
}

TYPED_TEST(kwxcModuleCoreTest, StockParameter114IsTheOnSwitchAndReachesNoHook)
{
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    EXPECT_TRUE(module.isActive());
    // Drops the two calls made by prepare, so that the size of 2 checked later counts just the
    // switch.
    this->m_engine.m_skipCalls.clear();
    EXPECT_EQ(module.setStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, false), 1);
    EXPECT_FALSE(module.isActive());
    // Starts as the opposite of the expected answer, so a getter that returned 1 without writing
    // would be caught.
    bool bOn = true;
    EXPECT_EQ(module.getStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, bOn), 1);
    EXPECT_FALSE(bOn);
    EXPECT_EQ(module.m_iStockHooks, 0);
    // One fast skip cycle.
    ASSERT_EQ(this->m_engine.m_skipCalls.size(), 2u);
    EXPECT_TRUE(this->m_engine.m_skipCalls[0].bFast);
    EXPECT_FALSE(this->m_engine.m_skipCalls[1].bRaise);
    // setEnabled changes the same flag without the cycle.
    module.setEnabled(true);
    EXPECT_TRUE(module.isActive());
    // The count is still 2 because setEnabled adds no raise or lower of its own.
    EXPECT_EQ(this->m_engine.m_skipCalls.size(), 2u);
    // Other ids reach the hooks and the unknown answer is 0.
    float fValue = 3.0f;
    EXPECT_EQ(module.getStockParameterFloat(141, fValue), 0);
    EXPECT_EQ(fValue, 3.0f);
    EXPECT_EQ(module.setStockParameterBool(19, true), 0);
    // One get and one set were passed on. The two calls for the on switch added nothing, as the
    // count was still 0 after them.
    EXPECT_EQ(module.m_iStockHooks, 2);
}

TYPED_TEST(kwxcModuleCoreTest, CorruptGuardWordsAreLoggedEachAndReportedOncePerOperation)
{
    typename TestFixture::Module module(&this->m_engine);
    module.armGuards(4);
    module.prepare();
    EXPECT_TRUE(this->m_boxes.empty());
    // Words 1 and 3 are spoiled after a prepare that found all four intact. A value of 0 is a
    // corrupt word, which differs from a null pointer.
    module.m_guards[1] = 0x12345678u;
    module.m_guards[3] = 0u;
    module.unprepare();
    // The log is HTML, so the greater-than sign of the arrow is searched for in its escaped form.
    EXPECT_EQ(this->logCount("pCheckGuardBytes01 != KWX_GUARD_BYTES =&gt; 0x12345678"), 1);
    EXPECT_EQ(this->logCount("pCheckGuardBytes03 != KWX_GUARD_BYTES =&gt; 0x00000000"), 1);
    EXPECT_EQ(this->logCount("pCheckGuardBytes00"), 0);
    EXPECT_EQ(this->logCount("pCheckGuardBytes02"), 0);
    module.resetPreset();
    // Checking does not repair the words, so resetPreset finds the same two again: 2 lines from
    // unprepare plus 2 from the reset give 4.
    EXPECT_EQ(this->logCount("test_module =&gt; pCheckGuardBytes0"), 4);
    // One box for each operation, however many words are corrupt: 4 log lines but 2 boxes. The
    // assertion guards the indexing below.
    ASSERT_EQ(this->m_boxes.size(), 2u);
    EXPECT_EQ(this->m_boxes[0], "Error - Please contact Tolvek\nthat the following error has occured:\n"
                                "When unpreparing stream, \"test_module\" has corrupt guard bytes");
    EXPECT_NE(this->m_boxes[1].find("When resetting preset, \"test_module\""), std::string::npos);
    // The operation went on regardless.
    EXPECT_FALSE(module.isPrepared());
}

TYPED_TEST(kwxcModuleCoreTest, CorruptGuardWordsFoundByPrepareNameIt)
{
    typename TestFixture::Module module(&this->m_engine);
    module.armGuards(4);
    // Spoiled before the first prepare, so the text in the box must come from prepare itself. Two
    // corrupt words again give two log lines and a single box.
    module.m_guards[0] = 1u;
    module.m_guards[2] = 2u;
    module.prepare();
    EXPECT_EQ(this->logCount("test_module =&gt; pCheckGuardBytes0"), 2);
    ASSERT_EQ(this->m_boxes.size(), 1u);
    EXPECT_NE(this->m_boxes[0].find("When preparing stream, \"test_module\" has corrupt guard bytes"),
              std::string::npos);
}

TYPED_TEST(kwxcModuleCoreTest, NullGuardPointersAreNeverChecked)
{
    typename TestFixture::Module module(&this->m_engine);
    // armGuards is not called, so the four pointers keep the null they start with. The check is
    // reached through prepare, through destroyGUI and directly, and a null pointer must be passed
    // over each time, not reported as corrupt.
    module.prepare();
    module.destroyGUI();
    module.checkGuardBytes("enabling or disabling controls");
    EXPECT_TRUE(this->m_boxes.empty());
}

TYPED_TEST(kwxcModuleCoreTest, GetGuiKeepsOnePanelUntilDestroyGui)
{
    typename TestFixture::Module module(&this->m_engine);
    kwxModulePanel* pFirst = module.getGUI(nullptr);
    ASSERT_NE(pFirst, nullptr);
    // The first call made the panel through createGUI; this one must return the stored pointer
    // without making another.
    EXPECT_EQ(module.getGUI(nullptr), pFirst);
    module.destroyGUI();
    // The fake panel is still alive in m_panels, so its flag can be read although the module has
    // let go of it.
    EXPECT_TRUE(module.m_panels[0]->m_bDestroyed);
    EXPECT_EQ(module.m_pGUI.load(), nullptr);
    kwxModulePanel* pSecond = module.getGUI(nullptr);
    EXPECT_NE(pSecond, pFirst);
    EXPECT_EQ(module.m_panels.size(), 2u);
    // prepare asks an existing panel for an asynchronous refresh; the panel's destructor path detaches it.
    module.prepare();
    // Exactly 1 means one asynchronous refresh; an immediate one would have added 100.
    EXPECT_EQ(module.m_panels[1]->m_iReflects, 1);
    module.detachGUI();
    module.reflectGUI();
    // After detachGUI the module holds no panel, so reflectGUI has nothing to call and the count
    // stays at 1.
    EXPECT_EQ(module.m_panels[1]->m_iReflects, 1);
}

TYPED_TEST(kwxcModuleCoreTest, FadeInRampsFromTheFirstStepToUnityIn100Milliseconds)
{
    using T = TypeParam;
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    // Longer than the ramp: at 44100 Hz, 100 ms is 4410 frames, which leaves 590 samples after the
    // end to check.
    const int frames = 5000;
    kwxcAlignedBuffer<T> channels[2];
    channels[0].grow(frames);
    channels[1].grow(frames);
    for (int i = 0; i < frames; ++i) {
        channels[0][i] = T(1);
        // The opposite sign shows that both channels get the same gain at the same frame and that
        // it multiplies the sample, not replaces it.
        channels[1][i] = T(-1);
    }
    // Split blocks: the gain persists between calls.
    module.applyFadeIn(channels, 1, 2, true);
    // A block of zero frames must not advance the gain. If it did, sample 1 would get the third
    // step, 30/44100, and not the 20/44100 expected below.
    module.applyFadeIn(channels + 0, 0, 2, true);
    {
        kwxcAlignedBuffer<T> rest[2];
        // Attached buffers point into the memory of channels, so the ramp goes on in place from
        // sample 1 and the results can be read from channels.
        rest[0].attach(channels[0].data() + 1, frames - 1);
        rest[1].attach(channels[1].data() + 1, frames - 1);
        module.applyFadeIn(rest, frames - 1, 2, true);
    }
    const double tolerance = std::is_same_v<T, float> ? 1e-5 : 1e-12; // accumulated rounding of the step
    // The gain grows by 10/44100 = 1/4410 for each frame and is raised before it is applied, so
    // the first sample is already scaled by one step and not by 0.
    EXPECT_NEAR(channels[0][0], 10.0 / 44100.0, tolerance);
    EXPECT_NEAR(channels[0][1], 20.0 / 44100.0, tolerance);
    EXPECT_NEAR(channels[1][1], -20.0 / 44100.0, tolerance);
    // Index 2204 receives step 2205, and 2205/4410 = 0.5. The wider tolerance allows for the
    // rounding of so many additions.
    EXPECT_NEAR(channels[0][2204], 0.5, 1e-3);
    // The ramp ends where the gain reaches 1: that sample and all later ones are untouched.
    int firstUntouched = -1;
    for (int i = 0; i < frames; ++i)
        if (channels[0][i] == T(1)) {
            firstUntouched = i;
            break;
        }
    // Index i has the gain (i + 1)/4410, which reaches 1 at index 4409. Rounding of the summed
    // step may move this by one sample. If no sample equals 1, the starting -1 fails here.
    EXPECT_NEAR(firstUntouched, 4409, 1);
    for (int i = firstUntouched; i < frames; ++i)
        ASSERT_EQ(channels[0][i], T(1)) << i;
    // The output ramp has not moved: it starts from its first step now.
    kwxcAlignedBuffer<T> out[2];
    out[0].grow(4);
    out[1].grow(4);
    out[0][0] = T(1);
    module.applyFadeIn(out, 1, 1, false);
    EXPECT_NEAR(out[0][0], 10.0 / 44100.0, tolerance);
    // A finished input ramp leaves blocks alone until the next prepare arms it again.
    out[0][0] = T(1);
    module.applyFadeIn(out, 1, 1, true);
    EXPECT_EQ(out[0][0], T(1));
    // Unprepare is needed first, because prepare on a prepared module returns early and would not
    // arm the ramp.
    module.unprepare();
    module.prepare();
    module.applyFadeIn(out, 1, 1, true);
    EXPECT_NEAR(out[0][0], 10.0 / 44100.0, tolerance);
}

TYPED_TEST(kwxcModuleCoreTest, FadeInWithAnotherChannelCountAdvancesWithoutScaling)
{
    using T = TypeParam;
    typename TestFixture::Module module(&this->m_engine);
    kwxcAlignedBuffer<T> channels[2];
    channels[0].grow(8);
    channels[1].grow(8);
    channels[0][0] = T(1);
    // Three channels are announced though the array holds two, so the samples must not be touched.
    // The gain still moves by 4 steps, and the next single frame gets step 5: 5 * 10/44100 =
    // 50/44100.
    module.applyFadeIn(channels, 4, 3, true);
    EXPECT_EQ(channels[0][0], T(1));
    channels[0][0] = T(1);
    module.applyFadeIn(channels, 1, 1, true);
    EXPECT_NEAR(channels[0][0], 50.0 / 44100.0, 1e-5); // fifth step
}

TYPED_TEST(kwxcModuleCoreTest, FadeInWithoutAUsableRateEndsAndLeavesSamplesAlone)
{
    using T = TypeParam;
    // The step is 10 divided by the rate. A rate of 0 makes that infinite, a negative one leads
    // away from 1, and with NaN no comparison can tell that the ramp has ended.
    for (float rate : {0.0f, -44100.0f, std::nanf("")}) {
        SCOPED_TRACE(rate);
        this->m_engine.m_fProcessingRate = rate;
        // A new module for each rate, since the state of a ramp lasts between calls and an ended
        // one would hide the next case. The rate is set before it is built.
        typename TestFixture::Module module(&this->m_engine);
        kwxcAlignedBuffer<T> channels[2];
        channels[0].grow(4);
        channels[1].grow(4);
        channels[0][0] = T(0.5);
        module.applyFadeIn(channels, 4, 1, true);
        EXPECT_EQ(channels[0][0], T(0.5));
    }
}

TYPED_TEST(kwxcModuleCoreTest, ProcessingFrameGrowsKeepsAlignsAndConverts)
{
    using T = TypeParam;
    typename TestFixture::Module module(&this->m_engine);
    module.m_bWriteRamp = true;
    std::vector<float> left(1024, 0.25f), right(1024, 0.5f);
    float* samples[2] = {left.data(), right.data()};
    module.processFloat(samples, 256, 2);
    EXPECT_EQ(module.m_iLastFrames, 256);
    EXPECT_EQ(module.m_iLastChannels, 2);
    // The hook wrote 1 to 256 into the work buffer of channel 1, and the last value comes back
    // converted into the caller's float array.
    EXPECT_EQ(right[255], 256.0f);
    // Grow to 1024 with one channel: channel 1 is not copied in, so it shows what growth kept.
    module.m_bWriteRamp = false;
    // Channel 1 still holds 1 to 256 from the first block. The larger block forces growth, which
    // must keep those values and fill the new part, 256 to 1023, with zeros.
    module.processFloat(samples, 1024, 1);
    ASSERT_GE(module.m_seenChannel1.size(), 1024u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(module.m_seenChannel1[i], T(i + 1)) << i;
    for (int i = 256; i < 1024; ++i)
        ASSERT_EQ(module.m_seenChannel1[i], T(0)) << i;
    // The pointer recorded by the hook refers to the core's own work buffers, which outlive the
    // call. Both channels are checked, although the last block used one.
    for (int c = 0; c < 2; ++c) {
        // Growth replaces the memory, so the 32-byte alignment must hold for the new buffers as
        // well.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(module.m_pLastChannels[c].data()) % 32, 0u);
        EXPECT_TRUE(module.m_pLastChannels[c].isOwned());
    }
    // Zero frames still reach the hook.
    module.processFloat(samples, 0, 2);
    EXPECT_EQ(module.m_iLastFrames, 0);
    EXPECT_EQ(module.m_iProcesses, 3);
}

TYPED_TEST(kwxcModuleCoreTest, ProcessingFrameConvertsBetweenPrecisions)
{
    using T = TypeParam;
    typename TestFixture::Module module(&this->m_engine);
    // One third has no exact binary form, so the precision in which the product is computed shows
    // in the result.
    module.m_tScale = T(1) / T(3);
    double value = 1.0 / 7.0;
    double* doubles[1] = {&value};
    module.processDouble(doubles, 1, 1);
    const T stored = static_cast<T>(1.0 / 7.0);
    // The expected value repeats the conversions in order: narrow to T, multiply in T, widen to
    // double. Exact equality is possible because the steps are the same. For float, multiplying
    // before narrowing could round differently.
    EXPECT_EQ(value, static_cast<double>(static_cast<T>(stored * module.m_tScale)));
    float fValue = 0.1f;
    // There is one pointer for one channel, so the frame must not read a second entry of the
    // array.
    float* floats[1] = {&fValue};
    module.processFloat(floats, 1, 1);
    EXPECT_EQ(fValue, static_cast<float>(static_cast<T>(0.1f) * module.m_tScale));
}

// Without memory for its work buffers the frame leaves the caller's samples as they were and runs no hook.
TYPED_TEST(kwxcModuleCoreTest, ProcessingFrameWithoutMemoryLeavesTheSamples)
{
    typename TestFixture::Module module(&this->m_engine);
    module.m_bWriteRamp = true;
    std::vector<float> left(256, 0.25f), right(256, 0.5f);
    float* samples[2] = {left.data(), right.data()};
    {
        // Allocations fail while this object lives. The inner scope holds nothing but the call
        // under test, so the assertions after it can allocate normally.
        kwxAllocationFailure noMemory;
        module.processFloat(samples, 256, 2);
    }
    EXPECT_EQ(module.m_iProcesses, 0);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(left[i], 0.25f) << i;
        ASSERT_EQ(right[i], 0.5f) << i;
    }
    // A failed block must leave nothing behind that prevents growth: the same call now succeeds
    // and the ramp reaches the caller.
    module.processFloat(samples, 256, 2);
    EXPECT_EQ(module.m_iProcesses, 1);
    EXPECT_EQ(right[255], 256.0f);
}

// Prepare keeps the half-band histories decaying, but not a NaN or infinity a sample brought in: the half-rate
// path would stay silent through every later prepare.
TYPED_TEST(kwxcModuleCoreTest, PrepareClearsAHalfBandHistoryThatIsNotFinite)
{
    using T = TypeParam;
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    // One NaN and one infinity among ordinary samples go into the history of channel 0. A sum that
    // includes a NaN is NaN, so the state could not recover through finite input alone.
    T poisoned[8] = {T(1), std::numeric_limits<T>::quiet_NaN(), T(1), std::numeric_limits<T>::infinity(),
                     T(1), T(1), T(1), T(1)};
    module.decimate(poisoned, 8, 0);
    // Without this the next prepare would return early and leave the history as it is.
    module.unprepare();
    module.prepare();
    T block[64];
    for (T& x : block)
        x = T(0.5);
    // Uses channel 0 again, the one whose history was poisoned. The return value is the number of
    // half-rate samples, and just those are checked.
    const int n = module.decimate(block, 64, 0);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(std::isfinite(block[i])) << i;
}

TYPED_TEST(kwxcModuleCoreTest, NothingAllocatesOncePrepared)
{
    using T = TypeParam;
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    std::vector<float> left(512, 0.5f), right(512, 0.5f);
    float* samples[2] = {left.data(), right.data()};
    module.processFloat(samples, 512, 2); // the first block of this size grows the work buffers
    kwxcAlignedBuffer<T> channels[2];
    channels[0].grow(512);
    channels[1].grow(512);
    {
        // The counter is live: a direct call of the allocation function is never elided.
        kwxAllocationCounter probe;
        void* p = ::operator new(8);
        ::operator delete(p);
        ASSERT_EQ(probe.count(), 1u);
    }
    // Counting starts after everything that may allocate once: the work buffers, the two local
    // channels, and the capacity of m_seenChannel1, which the first processFloat gave it.
    kwxAllocationCounter counter;
    // 20 blocks of 512 are 10240 frames, more than the 4410 of a ramp at 44100 Hz, so both ramps
    // are exercised while running and after they have ended.
    for (int block = 0; block < 20; ++block) {
        module.applyFadeIn(channels, 512, 2, true);
        module.OnProcess(channels, 512, 2);
        module.applyFadeIn(channels, 512, 2, false);
        // The sizes fall from 512 to 493. A smaller block must reuse the larger buffers and not
        // replace them.
        module.processFloat(samples, 512 - block, 2);
        bool bOn = false;
        module.getStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, bOn);
        module.isActive();
    }
    EXPECT_EQ(counter.count(), 0u);
}
