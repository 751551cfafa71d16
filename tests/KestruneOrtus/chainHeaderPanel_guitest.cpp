// The chain header over the product engine and the generated skin in a temporary data folder: the lists, the
// normalise switches and level knobs, the meters and the lamp fed by blocks on another thread, the program and
// bank buttons with their boxes, selector and rename editor answered here, the user guide, options and a picture.
#include "kwxRackTestRig.h"

#include "chainHeaderPanel.h"
#include "kortusoptions.h"
#include "kwxFileSelector.h"
#include "kwxInkContrast.h"
#include "kwxMessageDialog.h"
#include "kwxModalDriver.h"
#include "kwxPresetManager.h"
#include "kwxScreenshot.h"

#include "kwxControl/kwxControl.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxDropDown/kwxDropDownEditable.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxSplash/kwxSplash.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <gtk/gtk.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace {

// The count in this text comes from the rig's own bank "User", which holds "Clean", "Lead" and
// "Solo". The test compares the whole string, so adding a program to that bank in makeBanks means
// changing the 3 here too.
const char* const kDeleteBankQuestion =
    "Do you wish to delete the bank \"User\" (3 programs) from disk?\nThis cannot be undone!";

// The product engine with its auto-level switches and input peak hold open to the tests.
template <typename T, int N>
class HeaderEngine : public KortusNative_nimbse<T, N> {
public:
    using Base = kwxcGenericNative<T, N>;
    explicit HeaderEngine(Vo_miscHostAccess* pHost) : KortusNative_nimbse<T, N>(pHost) {}
    // Answers from a plain member so that a test can switch bank management off. The test that
    // does so clears the member before it calls open(), so the header is built with the answer
    // already in place.
    bool isBankManagementEnabled() override { return bBankManagement; }
    // The Base:: prefix is needed: the base class depends on the template parameters, so an
    // unqualified member name would not be looked up in it.
    bool inputAutoLevel() const { return Base::m_bInputAutoLevel.load(); }
    bool outputAutoLevel() const { return Base::m_bOutputAutoLevel.load(); }
    // Plants a peak without running audio. A test can then tell a peak that was reset to zero from
    // one that had been zero all along.
    void holdInputPeak(T peak) { Base::m_inputPeak.store(peak); }
    T inputPeak() const { return Base::m_inputPeak.load(); }
    bool bBankManagement = true;
};

// Counts every automation value the engine sends.
class CountingHost : public Vo_miscHostAccess {
public:
    // The three overloads share one counter, so a test that expects zero covers bool, int and
    // float parameters at once. The counter is atomic because the engine also runs on other
    // threads in these tests.
    void setParameterAutomatedBool(int, bool) override { ++automated; }
    void setParameterAutomatedInt(int, int, int, int) override { ++automated; }
    void setParameterAutomatedFloat(int, float, float, float) override { ++automated; }
    wxString getHostName() override { return "Test Host"; }
    void beginEdit(int) override {}
    void endEdit(int) override {}
    void programLoaded() override { ++programsLoaded; }
    std::atomic<int> automated{0};
    // Tests read this before they act and compare with that earlier value, because loads during
    // their own preparation may have counted already.
    std::atomic<int> programsLoaded{0};
};

// The engine with bank 0 "Factory" (0 "Factory clean") and bank 1 "User" (0 "Clean", 2 "Lead", 5 "Solo"), bank 1
// current and no program chosen, and its editor in a frame. The meter timer stays stopped unless asked for: the
// tests call its handler.
template <typename T, int N>
class HeaderRig {
public:
    using Engine = HeaderEngine<T, N>;

    // The meter timer switch and the limiter setting are made before open() builds the editor. The
    // hooks set here are global to the process and the destructor clears them, so two rigs must
    // not be alive at once: the second would take over the first one's hooks, and the first to go
    // would clear them for both.
    explicit HeaderRig(bool bLimiter = false, bool bTimerStopped = true)
    {
        chainHeaderKeepMeterTimerStopped(bTimerStopped);
        // The answer is read when a box is asked for, not when the hook is set, so a test can
        // change it between two clicks. Each box is recorded with its style and text; its second
        // argument is dropped.
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            boxes.push_back({style, text});
            return answer;
        });
        kortusSetScrollBarWidthSource([] { return 15; });
        kwxWriteFileText(data.file("options.ini"), "[options]\r\nunit_height = 8\r\n");
        kwxLinkSkin(kwxDataDir);
        std::filesystem::create_directories(data.file("banks"));
        frame = new wxFrame(nullptr, wxID_ANY, "rack", wxPoint(0, 0), wxSize(820, 1150));
        parent = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 1100));
        frame->Show();
        engine = std::make_unique<Engine>(&host);
        engine->postCtor(-1, -1);
        engine->setOutputLimiter(bLimiter);
        makeBanks();
    }
    // The order matters. The editor goes while the engine still exists, the posted events are
    // delivered before the engine is deleted, and the windows follow. The message hook captures
    // this rig, so leaving it set would let a later box write into a destroyed object.
    ~HeaderRig()
    {
        engine->OnDestroyGUI();
        kwxDeliverPosted();
        engine.reset();
        delete parent;
        // wxWidgets puts off the deletion of a top-level window until events are handled, which is
        // why posted work is delivered once more after this.
        frame->Destroy();
        kwxDeliverPosted();
        kortusSetScrollBarWidthSource({});
        kwxMessageSetAnswerHook({});
        kwxSetFileSelectorAnswer({});
        chainHeaderKeepMeterTimerStopped(false);
        chainHeaderSetLanguageSource({});
        chainHeaderSetGuideLauncher({});
    }
    // Builds the editor and delivers what that posted before looking for the header. Returns null
    // when no editor was made or when its header is of another type, so each test checks the
    // result before it uses the header.
    chainHeaderPanel* open()
    {
        editor = engine->createGUI(parent);
        settle();
        header = editor != nullptr ? dynamic_cast<chainHeaderPanel*>(editor->getChainHeaderPanel()) : nullptr;
        return header;
    }
    // Runs what was posted to the GUI thread, such as the engine's refill of the lists. Tests
    // leave this call out where they want to see the state before the refill.
    void settle() { kwxDeliverPosted(); }
    kwxPresetManager* manager() { return engine->getPresetManager(); }

    // ---- the user's gestures ----
    void click(const char* xrcName)
    {
        // The event goes straight to the header and bypasses the button, so no pressed state or
        // posted click is involved and the button need not even exist. The handler runs inside
        // this call: if it opens a modal box, click() returns after that box has closed, so
        // whatever answers the box must be set up first.
        wxCommandEvent event(wxEVT_BUTTON, wxXmlResource::GetXRCID(xrcName));
        event.SetEventObject(header);
        header->GetEventHandler()->ProcessEvent(event);
    }
    // Gives null both when the header has no window of that name and when the window is of another
    // class, since a dynamic_cast of null is null.
    kwxPushButton* button(const char* xrcName)
    {
        return dynamic_cast<kwxPushButton*>(header->FindWindow(wxXmlResource::GetXRCID(xrcName)));
    }
    kwxControl* control(const char* xrcName)
    {
        return dynamic_cast<kwxControl*>(header->FindWindow(wxXmlResource::GetXRCID(xrcName)));
    }
    void turn(const char* xrcName, float fValue)
    {
        kwxControl* pKnob = control(xrcName);
        // The value is set before the event is sent because the event carries no level of its own,
        // just the kind of scroll and the knob's id.
        pKnob->setValue(fValue);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, pKnob->GetId());
        event.SetEventObject(pKnob);
        header->GetEventHandler()->ProcessEvent(event);
    }
    void choose(kwxDropDown* pList, int value)
    {
        // The argument is the item's value, not its row: in bank "User" the value 5 picks "Solo"
        // on row 2. A failed assertion leaves this helper but not the calling test, which goes on
        // with its own checks.
        ASSERT_TRUE(pList->selectValue(value));
        wxCommandEvent event(wxEVT_COMBOBOX, pList->GetId());
        event.SetEventObject(pList);
        header->GetEventHandler()->ProcessEvent(event);
    }
    // Calls the meter handler directly, so the number of ticks is exact and no time has to pass.
    // Counting this way relies on the real timer being stopped, which is the rig's default; a
    // running one could add ticks of its own.
    void tick(int count = 1)
    {
        wxTimer timer; // the event names the timer that ticked
        wxTimerEvent event(timer);
        for (int i = 0; i < count; ++i)
            header->OnTimer(event);
    }

    // ---- read back ----
    static std::vector<std::pair<std::string, int>> items(const kwxDropDown* pList)
    {
        // Keeps the list's own order and pairs each text with its value, so a comparison catches a
        // wrong order and a wrong id as well as a wrong name.
        std::vector<std::pair<std::string, int>> list;
        for (const kwxDropDownItem& item : pList->getItems())
            list.emplace_back(item.text.utf8_string(), item.value);
        return list;
    }
    std::vector<std::string> chainNames()
    {
        std::vector<std::string> names;
        for (Vo_miscCoreAccess* core : engine->chain())
            names.emplace_back(core->getModuleName());
        return names;
    }
    // Reads the bank's file rather than asking the manager, so tests compare what has really
    // reached the disk.
    std::vector<std::uint8_t> bankBytes(int id) { return kwxReadFileBytes(kwxPresetManager::bankFilePath(id)); }
    std::vector<std::uint8_t> programData(int bank, int id)
    {
        std::vector<std::uint8_t> bytes;
        // The call's result is not looked at. The vector starts empty, so a test that needs real
        // content checks first that it is not empty.
        manager()->getPresetContent(bank, id, bytes, nullptr);
        return bytes;
    }

    // Members are destroyed in reverse order of declaration. The data folder and the host stand
    // before the engine because the engine holds a pointer to the host and its banks live in that
    // folder.
    kwxDataDirScope data;
    CountingHost host;
    std::vector<kwxRackBox> boxes;
    int answer = wxID_OK;
    wxFrame* frame = nullptr;
    wxPanel* parent = nullptr;
    std::unique_ptr<Engine> engine;
    kwxGenericGUI* editor = nullptr;
    chainHeaderPanel* header = nullptr;
    std::map<std::string, std::vector<char>> racks;

private:
    // Builds the rack in the live engine, takes its chunk and saves that at the given position.
    // The assertions are fatal ones, which GoogleTest allows in functions returning void but not
    // in a constructor; that is why this work is not written out in the rig's constructor.
    void store(int bank, const std::string& bankName, int id, const std::string& name,
               const std::vector<const char*>& modules)
    {
        for (const char* module : modules)
            engine->insertModuleLast(engine->findModuleCore(module));
        const std::vector<char> chunk = kwxChunkOf(*engine);
        racks[name] = chunk;
        // Without this the next program would be built on top of this one: "Lead" would hold the
        // chorus of "Clean" as well as its own two modules.
        engine->clearPreset();
        ASSERT_EQ(manager()->savePresetToBank(bankName, bank, name, id, chunk.data(), static_cast<int>(chunk.size())),
                  id);
    }
    void makeBanks()
    {
        // The tests use the bank ids 0 and 1 directly, so the fixture insists that the new banks
        // get exactly these.
        ASSERT_EQ(manager()->newBank(), 0);
        ASSERT_EQ(manager()->newBank(), 1);
        store(0, "Factory", 0, "Factory clean", {"chorus"});
        store(1, "User", 0, "Clean", {"chorus"});
        // The positions 0, 2 and 5 leave gaps on purpose for the tests: a value differs from its
        // row, and the first free position is 1, which is where the saving and importing tests
        // expect a new program to land.
        store(1, "", 2, "Lead", {"wah", "utl_levels"});
        store(1, "", 5, "Solo", {"fx_03"});
        ASSERT_TRUE(engine->setCurrentBank(1));
    }
};

using FloatRig = HeaderRig<float, 0>;
using DoubleRig = HeaderRig<double, 1>;

// Blocks of a 1 kHz sine at 48 kHz through the engine on a thread of its own, as a sound card's callback runs;
// the calling (GUI) thread runs meanwhile until the blocks are done.
template <class Engine>
void playSine(Engine& engine, float fAmplitude, int iBlocks, const std::function<void()>& meanwhile = {})
{
    // Set by the audio thread after its last block and polled by the calling thread. It is atomic
    // because both threads use it without a lock.
    std::atomic<bool> bDone{false};
    std::thread audio([&] {
        // At 48 kHz a block of 256 frames lasts about 5.3 ms, so 20 blocks are about 0.11 s of
        // sound, 100 about 0.53 s and 200 about 1.07 s. The loop does not wait between blocks, so
        // they pass as fast as the engine can process them.
        constexpr int kFrames = 256;
        std::vector<float> in(kFrames), outL(kFrames), outR(kFrames);
        // Both input channels read the same buffer and so carry the same signal, while each output
        // has a buffer of its own.
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {outL.data(), outR.data()};
        for (int block = 0; block < iBlocks; ++block) {
            // The phase counts on from block to block: block 1 starts at sample 256, not at 0.
            // Restarting it would put a jump into the sine at each block border, since 256 is not
            // a whole number of its 48-sample periods.
            for (int i = 0; i < kFrames; ++i)
                in[i] = fAmplitude *
                        static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * (block * kFrames + i) / 48000.0));
            engine.process(ins, outs, kFrames);
        }
        bDone = true;
    });
    // An empty function counts as false, so without one the loop is skipped and the caller just
    // waits in join(). With one, the number of calls depends on how the threads are scheduled, so
    // a test must not rely on it. The join also keeps the locals alive that the thread uses by
    // reference.
    while (meanwhile && !bDone)
        meanwhile();
    audio.join();
}

// Rate and channel count are set before processing is prepared. The rate has to match the 48000 in
// playSine, or its tone would no longer be 1 kHz to the engine. Tests that play sound call this
// before the first block.
template <class Engine>
void prepare(Engine& engine)
{
    engine.setExternalSampleRate(48000.0f);
    engine.setChannels(2);
    engine.prepareProcessing();
}

// Puts the text into the field and sends the field's own Enter event, which makes the editor
// accept the name and end its modal loop. Setting the text alone would leave the box open.
void typeAndEnter(kwxDropDownEditable& editor, const wxString& text)
{
    editor.textField()->SetValue(text);
    wxCommandEvent enter(wxEVT_COMMAND_TEXT_ENTER, editor.textField()->GetId());
    enter.SetEventObject(editor.textField());
    editor.textField()->GetEventHandler()->ProcessEvent(enter);
}

// Ends the name editor without typing a name, for tests that need to know that it opened or what
// stays after a cancel.
void closeEditor(kwxDropDownEditable& editor)
{
    editor.EndModal(wxID_CANCEL);
}

} // namespace

// ---- lists ----

TEST(ChainHeader, ListsShowTheCachedBanksAndProgramsAndFollowTheCurrentProgram)
{
    // The second argument lets the meter timer run, because this test checks that it is started
    // and at which interval. It does not count ticks, so real ones do no harm.
    FloatRig rig(false, false);
    ASSERT_NE(rig.open(), nullptr);
    kwxDropDown* pPrograms = rig.header->getProgramList();
    kwxDropDown* pBanks = rig.header->getBankList();
    ASSERT_NE(pPrograms, nullptr);
    ASSERT_NE(pBanks, nullptr);
    using Items = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(FloatRig::items(pBanks), (Items{{"Factory", 0}, {"User", 1}}));
    EXPECT_EQ(pBanks->getSelectedValue(), 1);
    EXPECT_EQ(FloatRig::items(pPrograms), (Items{{"Clean", 0}, {"Lead", 2}, {"Solo", 5}}));
    // A bank can be current without any program being chosen; the list then shows its items with
    // no row selected.
    EXPECT_EQ(pPrograms->getSelectedIndex(), -1);
    ASSERT_NE(rig.header->getMeterTimer(), nullptr);
    EXPECT_TRUE(rig.header->getMeterTimer()->IsRunning());
    EXPECT_EQ(rig.header->getMeterTimer()->GetInterval(), chainHeaderPanel::kMeterTickMs);

    rig.engine->loadProgram(2);
    EXPECT_EQ(pPrograms->getSelectedIndex(), -1) << "the engine's refill waits for the GUI loop";
    rig.settle();
    EXPECT_EQ(pPrograms->getSelectedText(), "Lead");

    // A choice in the list loads at once, so the engine is checked without settling first.
    // Changing the bank below refills the lists through the GUI loop, so there the test has to
    // settle before it reads them.
    rig.choose(pPrograms, 5);
    EXPECT_EQ(rig.engine->getCurrentProgramId(), 5);
    EXPECT_EQ(rig.chainNames(), std::vector<std::string>{"fx_03"});
    rig.choose(pBanks, 0);
    rig.settle();
    EXPECT_EQ(rig.engine->getCurrentBank(), 0);
    EXPECT_EQ(FloatRig::items(pPrograms), (Items{{"Factory clean", 0}}));
    EXPECT_EQ(pPrograms->getSelectedIndex(), -1);
}

// A program chosen in the rack's program box tells the host once it is loaded (the plug-in then has its own host
// read the parameters again).
TEST(ChainHeader, ProgramChosenInTheBoxTellsTheHost)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    kwxDropDown* pPrograms = rig.header->getProgramList();
    ASSERT_NE(pPrograms, nullptr);
    const int before = rig.host.programsLoaded.load();
    rig.choose(pPrograms, 5);
    EXPECT_EQ(rig.engine->getCurrentProgramId(), 5);
    // Checked before settle(), so the host must have been told within the handling of the choice
    // and not by something posted for later.
    EXPECT_EQ(rig.host.programsLoaded.load(), before + 1);
    rig.choose(pPrograms, 2);
    EXPECT_EQ(rig.host.programsLoaded.load(), before + 2);
    rig.settle();
    EXPECT_TRUE(kwxSaveWindowScreenshot("chain-header-program-chosen.png", rig.header));
}

// ---- levels ----

TEST(ChainHeader, NormaliseRunsFiftyOneTicksAndAHandSetLevelEndsItOnItsSideOnly)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    kwxPushButton* pInput = rig.button("IDS_NORMALIZE_INPUT");
    kwxPushButton* pOutput = rig.button("IDS_NORMALIZE_OUTPUT");
    ASSERT_NE(pInput, nullptr);
    ASSERT_NE(pOutput, nullptr);

    // A non-zero peak makes the reset visible: switching normalise on has to bring it back to 0,
    // so that an old peak does not count in the new measurement.
    rig.engine->holdInputPeak(0.7f);
    pInput->setState(true, true); // the click reaches the header from the queue
    rig.settle();
    EXPECT_TRUE(pInput->state);
    EXPECT_TRUE(rig.engine->inputAutoLevel());
    EXPECT_EQ(rig.engine->inputPeak(), 0.0f);
    // The limit is tested from both sides. After 50 ticks the button and the engine's switch are
    // still on, and the single tick that follows turns both off.
    rig.tick(50);
    EXPECT_TRUE(pInput->state);
    EXPECT_TRUE(rig.engine->inputAutoLevel());
    rig.tick();
    EXPECT_FALSE(pInput->state);
    EXPECT_FALSE(rig.engine->inputAutoLevel());
    // Releasing the button may have left events in the queue. Delivering them shows that none of
    // them turns auto-level back on.
    rig.settle();
    EXPECT_FALSE(rig.engine->inputAutoLevel());
    EXPECT_EQ(rig.header->getInputCountdown(), chainHeaderPanel::kIdle);

    // Second way to end it: the user releases the button after 3 ticks. The countdown must go back
    // to idle at once, or its remainder would carry over into the next run.
    pInput->setState(true, true);
    rig.settle();
    rig.tick(3);
    pInput->setState(false, true);
    rig.settle();
    EXPECT_FALSE(rig.engine->inputAutoLevel());
    EXPECT_EQ(rig.header->getInputCountdown(), chainHeaderPanel::kIdle);

    // Third way to end it: a level set by hand. Both sides are switched on first, so that turning
    // the input knob can be seen to end the input side and leave the output side running.
    pInput->setState(true, true);
    pOutput->setState(true, true);
    rig.settle();
    rig.turn("IDS_INPUT_LEVEL", 6.0f);
    rig.settle();
    EXPECT_FALSE(pInput->state);
    EXPECT_FALSE(rig.engine->inputAutoLevel());
    EXPECT_TRUE(pOutput->state);
    EXPECT_TRUE(rig.engine->outputAutoLevel());
    float fGain = 0.0f;
    EXPECT_TRUE(rig.engine->getStockParameterFloat(chainHeaderPanel::kInputGainParameter, &fGain));
    EXPECT_FLOAT_EQ(fGain, 6.0f);
    rig.turn("IDS_OUTPUT_LEVEL", -3.0f);
    EXPECT_FALSE(rig.engine->outputAutoLevel());
    EXPECT_TRUE(rig.engine->getStockParameterFloat(chainHeaderPanel::kOutputGainParameter, &fGain));
    EXPECT_FLOAT_EQ(fGain, -3.0f);
    // Covers the whole test: neither the normalise runs nor the two knob turns may send an
    // automation value to the host.
    EXPECT_EQ(rig.host.automated.load(), 0);
}

TEST(ChainHeaderThreads, MetersShowTheEnginesLevelsAndTheLampFollowsTheLimiter)
{
    // A natural logarithm scaled to decibels: ln(0.2512) is about -1.3815, which times 8.656 gives
    // about -11.96. An amplitude of 1.0 would give 0.
    const float kExpectedDb = 8.656f * std::log(0.2512f);
    {
        // This rig has a block of its own so that it is destroyed before the second one below is
        // made, as both set the same process-wide hooks.
        FloatRig rig;
        prepare(*rig.engine);
        ASSERT_NE(rig.open(), nullptr);
        // With the limiter off the lamp is not hidden but absent, so both the header's pointer and
        // a search by name have to come back empty.
        EXPECT_EQ(rig.header->getLimitLamp(), nullptr);
        EXPECT_EQ(rig.header->FindWindow(wxXmlResource::GetXRCID("IDS_LIMIT_LAMP")), nullptr);
        rig.engine->loadProgram(2);
        rig.settle();
        // The sound has ended when this returns. The meters are filled by the tick that follows,
        // so reading them without it would show the state before the sound.
        playSine(*rig.engine, 0.2512f, 100);
        rig.tick();
        EXPECT_NEAR(rig.control("IDS_PROGRESS_DAC")->getValue(), kExpectedDb, 0.05f);
        EXPECT_NEAR(rig.control("IDS_PROGRESS_INPUT")->getValue(), kExpectedDb, 0.05f);

        kwxControl::hideValueTip();
        EXPECT_TRUE(kwxSaveWindowScreenshot("chain-header-live.png", rig.header)); // drawn by the toolkit at the call

        // Raising the input gain by 6 dB must lift the input meter by the same 6 dB, from about
        // -11.96 to about -5.96, while the DAC meter stays where it was.
        rig.engine->setStockParameterFloat(chainHeaderPanel::kInputGainParameter, 6.0f);
        playSine(*rig.engine, 0.2512f, 100);
        rig.tick();
        EXPECT_NEAR(rig.control("IDS_PROGRESS_INPUT")->getValue(), kExpectedDb + 6.0f, 0.05f);
        EXPECT_NEAR(rig.control("IDS_PROGRESS_DAC")->getValue(), kExpectedDb, 0.05f);
    }
    FloatRig rig(true);
    prepare(*rig.engine);
    ASSERT_NE(rig.open(), nullptr);
    ASSERT_NE(rig.header->getLimitLamp(), nullptr);
    // A gain of 20 dB is a factor of 10, so the sine peaks at about 2.51, well above full scale,
    // and gives the limiter something to do.
    rig.engine->setStockParameterFloat(chainHeaderPanel::kInputGainParameter, 20.0f);
    playSine(*rig.engine, 0.2512f, 20);
    rig.tick();
    const float fLamp = rig.engine->getLimitLampLevel();
    EXPECT_GT(fLamp, 0.0f);
    // The lamp's control stops at 1, however high the engine's level is. Comparing the two is
    // exact because no audio runs between the tick and the reading of the level.
    EXPECT_FLOAT_EQ(rig.header->getLimitLamp()->getValue(), std::min(fLamp, 1.0f));
}

TEST(ChainHeaderThreads, TheKnobsFollowAutoLevelOnTheMeterTick)
{
    FloatRig rig;
    prepare(*rig.engine);
    ASSERT_NE(rig.open(), nullptr);
    rig.engine->setInputAutoLevel(true);
    // The amplitude 0.01 is about -40 dB, quiet enough for auto-level to raise the gain. The ticks
    // run on this thread while the blocks run on the other, as the editor and the sound card do in
    // use.
    playSine(*rig.engine, 0.01f, 200, [&] { rig.tick(); });
    // The gain may have changed after the last tick made during playback. These ticks come after
    // the audio has ended, so the knob can catch up with the final value before they are compared.
    rig.tick(2);
    float fGain = 0.0f;
    ASSERT_TRUE(rig.engine->getStockParameterFloat(chainHeaderPanel::kInputGainParameter, &fGain));
    EXPECT_GT(fGain, 0.0f) << "auto-level raised the quiet input";
    EXPECT_NEAR(rig.control("IDS_INPUT_LEVEL")->getValue(), fGain, 1e-4f);
}

// ---- programs and banks ----

// The program's and the bank's names read on their boxes: the typical ink pixel of the name stands at least
// 4.5:1 from the box's ground, measured in the composed faces.
TEST(ChainHeader, ProgramAndBankNamesReadOnTheirBoxes)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    // Without a chosen program the program box would have no name to measure, and the check for a
    // selected row below would fail.
    rig.engine->loadProgram(2);
    rig.settle();
    kwxPaintNow(rig.header);
    for (kwxDropDown* pList : {rig.header->getProgramList(), rig.header->getBankList()}) {
        ASSERT_NE(pList, nullptr);
        ASSERT_GE(pList->getSelectedIndex(), 0);
        SCOPED_TRACE(pList->getSelectedText().ToStdString());
        // Composes the face anew, so that the pixels measured are those of the current name.
        pList->redraw(true);
        const kwxBitmap* face = pList->face.get();
        ASSERT_NE(face, nullptr);
        // The measured area starts 4 pixels inside the text and is cut off at the face's right
        // edge; the top and bottom 3 rows are left out as well. This keeps the box's border from
        // being counted as ink.
        const int left = pList->textLeft() + 4, right = left + 8 + pList->textAreaWidth();
        EXPECT_GE(kwxInkContrast(left, 3, std::min(right, face->width), face->height - 3,
                                 [&](int x, int y) {
                                     const std::uint8_t* p = face->row(y) + 4 * x; // blue, green, red, alpha
                                     return std::array<int, 3>{p[2], p[1], p[0]};
                                 }),
                  4.5);
    }
}

TEST(ChainHeader, SavingWithoutAChosenProgramMakesANewOneAndARenameStoresTheRack)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    kwxDropDown* pPrograms = rig.header->getProgramList();
    {
        // The driver has to exist before the click, since the click does not return until the name
        // editor has closed. Its block ends before the next driver is made, so the two do not
        // compete for the same kind of dialog.
        kwxModalDriver<kwxDropDownEditable> editor(closeEditor);
        rig.click("IDS_SAVE_PROGRAM");
        EXPECT_EQ(editor.handled(), 1);
    }
    // Position 1 is the first free one between "Clean" at 0 and "Lead" at 2. The program has been
    // stored although its name editor was cancelled, so it keeps the default name.
    EXPECT_EQ(rig.manager()->getPresetName(1, 1), "New program");
    EXPECT_EQ(pPrograms->getSelectedValue(), 1);
    EXPECT_EQ(pPrograms->getSelectedText(), "New program");

    rig.engine->loadProgram(2);
    rig.settle();
    // Changes the rack after loading, so that the live rack differs from the stored "Lead". The
    // comparison below can then succeed just when the rename has stored the rack together with the
    // new name.
    rig.engine->insertModuleLast(rig.engine->findModuleCore("chorus"));
    rig.settle();
    {
        kwxModalDriver<kwxDropDownEditable> editor([](kwxDropDownEditable& e) { typeAndEnter(e, "Lead 2"); });
        pPrograms->editSelectedItem();
        EXPECT_EQ(editor.handled(), 1);
    }
    rig.settle();
    EXPECT_EQ(rig.manager()->getPresetName(1, 2), "Lead 2");
    const std::vector<char> rack = kwxChunkOf(*rig.engine);
    EXPECT_EQ(rig.programData(1, 2), std::vector<std::uint8_t>(rack.begin(), rack.end()));
    EXPECT_EQ(pPrograms->getSelectedText(), "Lead 2");
}

// A header action button is momentary, also when its press opens a box over the window (the name editor of
// "Save the program" without a chosen program, and of "New bank"): the press ends while the box is up (the
// focus the box takes, the press's timer), and what the screen composes then is what stays once the box has
// closed: the button released and unfaded.
TEST(ChainHeader, AButtonWhoseBoxCoveredItShowsAsBeforeOnceTheBoxCloses)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    // Composes a face when the button has asked for it, and does nothing otherwise. This lets the
    // test see whether a repaint is still outstanding, which an unconditional paint would hide.
    auto paint = [](kwxPushButton* pButton) { // as the screen's next paint would
        if (!pButton->needsCompose)
            return;
        wxBitmap canvas(pButton->GetSize().x, pButton->GetSize().y);
        wxMemoryDC dc(canvas);
        pButton->paintFace(dc);
    };
    for (const char* name : {"IDS_SAVE_PROGRAM", "IDS_NEW_BANK"}) {
        SCOPED_TRACE(name);
        kwxPushButton* pButton = rig.button(name);
        ASSERT_NE(pButton, nullptr);
        paint(pButton);
        ASSERT_FALSE(pButton->state);
        ASSERT_EQ(pButton->faceOpacity, 1.0f);
        bool bReleasedUnderTheBox = false;
        // Returning while the button is still pressed leaves the editor open, and the driver comes
        // back to it later. So the box closes after the release has been seen and painted, and the
        // number of calls is not fixed, which is why the check below asks for more than zero.
        kwxModalDriver<kwxDropDownEditable> editor([&](kwxDropDownEditable& e) {
            if (pButton->state)
                return; // the press has not ended yet
            bReleasedUnderTheBox = true;
            paint(pButton);
            closeEditor(e);
        });
        // The press is sent to the button itself, unlike rig.click(), because its pressed state is
        // what is tested. No matching release is sent: the button has to come up by itself while
        // the editor is open.
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(pButton->GetSize().x / 2, pButton->GetSize().y / 2));
        down.m_leftDown = true;
        pButton->GetEventHandler()->ProcessEvent(down);
        EXPECT_TRUE(pButton->state); // pressed
        rig.settle(); // the click the press posted: the box runs its loop, and the driver ends it
        ASSERT_GT(editor.handled(), 0);
        EXPECT_FALSE(editor.failedOut());
        EXPECT_TRUE(bReleasedUnderTheBox);
        // The closing of the editor may have asked for another paint. After it the button must
        // again be released, fully opaque and with nothing left to compose.
        paint(pButton);
        EXPECT_FALSE(pButton->state);
        EXPECT_FALSE(pButton->needsCompose);
        EXPECT_EQ(pButton->faceOpacity, 1.0f);
    }
    EXPECT_TRUE(kwxSaveWindowScreenshot("chain-header-after-name-boxes.png", rig.header));
}

TEST(ChainHeader, ANewBankOpensItsNameAndSavingABankWithoutAProgramOnlyRenamesIt)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    kwxDropDown* pBanks = rig.header->getBankList();
    {
        kwxModalDriver<kwxDropDownEditable> editor([](kwxDropDownEditable& e) { typeAndEnter(e, "Live"); });
        rig.click("IDS_NEW_BANK");
        EXPECT_EQ(editor.handled(), 1);
    }
    rig.settle();
    // The new bank takes the next id after 0 and 1 and becomes the current one, and it starts
    // without programs.
    EXPECT_EQ(rig.engine->getCurrentBank(), 2);
    EXPECT_EQ(pBanks->getSelectedValue(), 2);
    EXPECT_EQ(pBanks->getSelectedText(), "Live") << "the engine's refill came after the rename";
    EXPECT_TRUE(rig.header->getProgramList()->getItems().empty());

    rig.choose(pBanks, 1);
    rig.settle();
    // The case depends on no program being chosen: with one, saving the bank could store the rack
    // as well, and the comparison of the contents would mean something else.
    ASSERT_EQ(rig.header->getProgramList()->getSelectedIndex(), -1);
    const std::vector<std::uint8_t> before = rig.bankBytes(1);
    {
        kwxModalDriver<kwxDropDownEditable> editor([](kwxDropDownEditable& e) { typeAndEnter(e, "Gigs"); });
        pBanks->editSelectedItem();
    }
    rig.settle();
    const std::vector<std::uint8_t> after = rig.bankBytes(1);
    EXPECT_EQ(pBanks->getSelectedText(), "Gigs");
    // The sizes are compared first, and fatally, because std::equal with three iterators would run
    // past the end of a shorter second file. After the header, which holds the name, each byte has
    // to be the same as before the rename.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + kBankHeaderBytes, before.end(), after.begin() + kBankHeaderBytes));
    EXPECT_EQ(rig.manager()->getPresetName(1, 0), "Clean");
}

TEST(ChainHeader, WithoutBankManagementThereAreNoBankControlsAndNothingIsSaved)
{
    FloatRig rig;
    // Has to come before open(): the checks below expect the bank controls to be missing from the
    // header, not merely disabled.
    rig.engine->bBankManagement = false;
    ASSERT_NE(rig.open(), nullptr);
    EXPECT_EQ(rig.header->getBankList(), nullptr);
    for (const char* name : {"IDS_DROPDOWN_BANKS", "IDS_IMPORT_BANK", "IDS_EXPORT_BANK", "IDS_DELETE_BANK",
                             "IDS_NEW_BANK", "IDS_SAVE_BANK"})
        EXPECT_EQ(rig.header->FindWindow(wxXmlResource::GetXRCID(name)), nullptr) << name;
    EXPECT_EQ(rig.header->getProgramList()->getItems().size(), 3u);
    const std::vector<std::uint8_t> before = rig.bankBytes(1);
    // These clicks reach the header's handlers directly, whether or not a button is there. Saving
    // is tried with no program chosen and again with "Lead" loaded, and the bank's file must stay
    // the same, byte for byte, in both cases.
    rig.click("IDS_SAVE_PROGRAM");
    rig.click("IDS_NEW_PROGRAM");
    rig.engine->loadProgram(2);
    rig.settle();
    rig.click("IDS_SAVE_PROGRAM");
    EXPECT_EQ(rig.bankBytes(1), before);
}

TEST(ChainHeader, DeletingAsksFirstAndClearingKeepsTheBank)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    rig.answer = wxID_NO;
    rig.click("IDS_DELETE_BANK");
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text, kDeleteBankQuestion);
    EXPECT_TRUE(rig.manager()->checkBankID(1));
    EXPECT_EQ(rig.engine->getCurrentBank(), 1);

    rig.engine->loadProgram(2);
    rig.settle();
    // Clearing empties the rack but is not a deletion: the current bank stays, and "Lead" is still
    // stored at position 2.
    rig.click("IDS_CLEAR_PRESET");
    rig.settle();
    EXPECT_EQ(rig.engine->getModuleCount(), 0);
    EXPECT_EQ(rig.engine->getCurrentBank(), 1);
    EXPECT_EQ(rig.manager()->getPresetName(1, 2), "Lead");

    // The clear above has emptied the rack, so the program is loaded again to have something to
    // delete and to show that deleting empties the rack too.
    rig.engine->loadProgram(2);
    rig.settle();
    rig.answer = wxID_YES;
    rig.click("IDS_DELETE_PROGRAM");
    rig.settle();
    // This is the name the manager gives for a position without a program. The other programs keep
    // their ids: "Solo" stays at 5 and does not move up.
    EXPECT_EQ(rig.manager()->getPresetName(1, 2), "<EMPTY>");
    EXPECT_EQ(rig.engine->getModuleCount(), 0);
    using Items = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(FloatRig::items(rig.header->getProgramList()), (Items{{"Clean", 0}, {"Solo", 5}}));

    rig.answer = wxID_YES;
    // With the current bank gone the remaining one takes over, so the engine and the list must
    // both move to bank 0.
    rig.click("IDS_DELETE_BANK");
    EXPECT_FALSE(rig.manager()->checkBankID(1));
    EXPECT_EQ(rig.engine->getCurrentBank(), 0);
    EXPECT_EQ(FloatRig::items(rig.header->getBankList()), (Items{{"Factory", 0}}));
    EXPECT_EQ(rig.header->getBankList()->getSelectedValue(), 0);
}

// The skinned box as the user meets it: Enter takes its default answer, the Yes label the other one.
void answerBox(kwxMessageDialog& box, bool bYes)
{
    if (bYes) {
        kwxClickButton(&box, wxXmlResource::GetXRCID("IDS_WXYES"));
        return;
    }
    // The key goes to the dialog as a character hook, the event with which a wxWidgets window sees
    // a key before its child controls do. Which answer results is left to the dialog's default.
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(&box);
    box.GetEventHandler()->ProcessEvent(enter);
}

// Deleting the current program or the current bank asks first, naming what goes, with No the default: No
// (answered by the seam, then by Enter in the box itself) leaves both bank files, the rack and the lists as they
// were; Yes removes the program, or the bank file with every program in it.
TEST(ChainHeader, DeletingAProgramOrABankAsksNamingWhatGoesAndNoKeepsIt)
{
    using Items = std::vector<std::pair<std::string, int>>;
    // One case: the bank and program made current first, the button clicked, the complete question
    // expected, and the checks to run once Yes has been answered.
    struct Row {
        const char* name;
        int bank, program;
        const char* button;
        const char* question;
        std::function<void(FloatRig&)> expectRemoved;
    };
    // The last row covers two further points. A bank with a single program is worded "1 program",
    // and deleting bank 0 leaves "User" with its id 1 rather than renumbering it.
    const Row rows[] = {
        {"program", 1, 2, "IDS_DELETE_PROGRAM",
         "Do you wish to delete the program \"Lead\" from the bank \"User\"?\nThis cannot be undone!",
         [](FloatRig& rig) {
             EXPECT_EQ(rig.manager()->getPresetName(1, 2), "<EMPTY>");
             EXPECT_EQ(rig.engine->getModuleCount(), 0);
             EXPECT_EQ(FloatRig::items(rig.header->getProgramList()), (Items{{"Clean", 0}, {"Solo", 5}}));
         }},
        {"user-bank", 1, 2, "IDS_DELETE_BANK",
         "Do you wish to delete the bank \"User\" (3 programs) from disk?\nThis cannot be undone!",
         [](FloatRig& rig) {
             EXPECT_FALSE(rig.manager()->checkBankID(1));
             EXPECT_FALSE(std::filesystem::exists(kwxPresetManager::bankFilePath(1)));
             EXPECT_EQ(rig.engine->getCurrentBank(), 0);
             EXPECT_EQ(FloatRig::items(rig.header->getBankList()), (Items{{"Factory", 0}}));
         }},
        {"factory-bank", 0, 0, "IDS_DELETE_BANK",
         "Do you wish to delete the bank \"Factory\" (1 program) from disk?\nThis cannot be undone!",
         [](FloatRig& rig) {
             EXPECT_FALSE(rig.manager()->checkBankID(0));
             EXPECT_FALSE(std::filesystem::exists(kwxPresetManager::bankFilePath(0)));
             EXPECT_EQ(FloatRig::items(rig.header->getBankList()), (Items{{"User", 1}}));
         }},
    };
    // Each case ends by really deleting something, so each gets a fresh rig with both banks
    // complete.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FloatRig rig;
        ASSERT_NE(rig.open(), nullptr);
        ASSERT_TRUE(rig.engine->setCurrentBank(row.bank));
        rig.settle();
        rig.engine->loadProgram(row.program);
        rig.settle();
        // State before the questions, to compare with after each No. The checks for non-empty
        // content matter: two unreadable files would otherwise compare as equal and let the test
        // pass.
        const std::vector<std::uint8_t> banks[2] = {rig.bankBytes(0), rig.bankBytes(1)};
        ASSERT_FALSE(banks[0].empty());
        ASSERT_FALSE(banks[1].empty());
        const std::vector<std::string> chain = rig.chainNames();
        ASSERT_FALSE(chain.empty());
        const Items programs = FloatRig::items(rig.header->getProgramList());
        const Items bankList = FloatRig::items(rig.header->getBankList());
        const auto expectUnchanged = [&] {
            EXPECT_EQ(rig.bankBytes(0), banks[0]);
            EXPECT_EQ(rig.bankBytes(1), banks[1]);
            EXPECT_EQ(rig.chainNames(), chain);
            EXPECT_EQ(rig.engine->getCurrentBank(), row.bank);
            EXPECT_EQ(rig.engine->getCurrentProgramId(), row.program);
            EXPECT_EQ(FloatRig::items(rig.header->getProgramList()), programs);
            EXPECT_EQ(FloatRig::items(rig.header->getBankList()), bankList);
            EXPECT_EQ(rig.header->getProgramList()->getSelectedValue(), row.program);
            EXPECT_EQ(rig.header->getBankList()->getSelectedValue(), row.bank);
        };

        rig.answer = wxID_NO;
        rig.click(row.button);
        rig.settle();
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0].text, row.question);
        // The mask keeps just the button bits, so the box must offer Yes and No and neither OK nor
        // Cancel. The default is a separate bit and is checked on its own.
        EXPECT_EQ(rig.boxes[0].style & (wxYES | wxNO | wxOK | wxCANCEL), wxYES_NO);
        EXPECT_NE(rig.boxes[0].style & wxNO_DEFAULT, 0);
        expectUnchanged();

        // Without the hook the real skinned box appears. From here on nothing more is added to
        // rig.boxes, and the driver has to answer.
        kwxMessageSetAnswerHook({});
        // No comes first because it must leave everything in place for the Yes that follows; the
        // other way round there would be nothing left to ask about.
        for (const bool bYes : {false, true}) {
            SCOPED_TRACE(bYes ? "Yes" : "Enter");
            kwxModalDriver<kwxMessageDialog> driver([&](kwxMessageDialog& box) {
                EXPECT_EQ(box.getFirstAnswer(), KWX_MESSAGE_YES);
                EXPECT_EQ(box.getSecondAnswer(), KWX_MESSAGE_NO);
                EXPECT_EQ(box.getDefaultAnswer(), KWX_MESSAGE_NO);
                // Checked in addition to the dialog's own default answer, because it is the
                // toolkit's default item that carries the focus ring and the key handling of the
                // window.
                EXPECT_EQ(box.GetDefaultItem(), box.FindWindow(wxXmlResource::GetXRCID("IDS_WXNO")));
                if (!bYes) {
                    EXPECT_TRUE(kwxSaveWindowScreenshot(std::string("chain-header-delete-") + row.name + ".png",
                                                        &box));
                }
                answerBox(box, bYes);
            });
            rig.click(row.button);
            rig.settle();
            EXPECT_EQ(driver.handled(), 1);
            EXPECT_FALSE(driver.failedOut());
            if (!bYes)
                expectUnchanged();
        }
        row.expectRemoved(rig);
    }
}

TEST(ChainHeader, AnImportedProgramIsLoadedAndChosenAndACancelledOneChangesNothing)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    const std::string file = rig.data.file("solo.program");
    // Exporting "Solo" gives the import a valid file whose name and module are known in advance.
    ASSERT_TRUE(rig.manager()->exportPreset(1, 5, file));
    kwxSetFileSelectorAnswer([&](kwxFileSelector& selector) { selector.m_selectedPath = wxString::FromUTF8(file); });
    rig.click("IDS_IMPORT_PROGRAM");
    rig.settle();
    // No program was chosen, so nothing could be replaced: the import goes to the first free
    // position, 1, and is loaded from there.
    EXPECT_EQ(rig.engine->getCurrentProgramId(), 1);
    EXPECT_EQ(rig.header->getProgramList()->getSelectedValue(), 1);
    EXPECT_EQ(rig.header->getProgramList()->getSelectedText(), "Solo");
    EXPECT_EQ(rig.chainNames(), std::vector<std::string>{"fx_03"});

    rig.engine->clearPreset();
    rig.settle();
    const auto listed = FloatRig::items(rig.header->getProgramList());
    // Leaves the selected path unset, which is how a cancelled selector looks to the header.
    kwxSetFileSelectorAnswer([](kwxFileSelector&) {});
    rig.answer = wxID_NO; // the replace question: import into a free position
    rig.click("IDS_IMPORT_PROGRAM");
    rig.settle();
    EXPECT_EQ(FloatRig::items(rig.header->getProgramList()), listed);
    // Clearing the rack does not unset the current program, so the id is still 1. The empty rack
    // shows that the cancelled import has loaded nothing.
    EXPECT_EQ(rig.engine->getCurrentProgramId(), 1);
    EXPECT_EQ(rig.engine->getModuleCount(), 0);
}

// The toolkit's own box asks before an import overwrites the current program, naming it; Enter (the box's
// default) answers No: the program keeps its bytes and the file goes into a free position.
TEST(ChainHeader, EnterOnTheImportsReplaceQuestionKeepsTheCurrentProgram)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    const std::string file = rig.data.file("solo.program");
    ASSERT_TRUE(rig.manager()->exportPreset(1, 5, file));
    kwxSetFileSelectorAnswer([&](kwxFileSelector& selector) { selector.m_selectedPath = wxString::FromUTF8(file); });
    rig.engine->loadProgram(2);
    rig.settle();
    const std::vector<std::uint8_t> lead = rig.programData(1, 2);
    ASSERT_FALSE(lead.empty());
    kwxMessageSetAnswerHook({});

    // Finds the shown box, keeps its text and presses Enter's action on it (the window's default); a box that
    // is still open ten seconds after that is answered No, failing the test.
    std::string text;
    bool bEntered = false, bStuck = false;
    wxStopWatch sinceEnter;
    // The click below blocks in the box's own modal loop, so the test needs something that runs
    // inside that loop. A timer does, and it finds the box by polling.
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            // The toplevel list also holds the rig's frame and possibly hidden windows, so
            // anything but a visible message dialog is passed over.
            if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
                continue;
            if (!bEntered) {
                // The question may be in either of the box's two texts, so both are collected.
                // g_object_get hands out copies of strings, which is why each is freed after use.
                for (const char* property : {"text", "secondary-text"}) {
                    gchar* shown = nullptr;
                    g_object_get(item->data, property, &shown, nullptr);
                    text += std::string(shown != nullptr ? shown : "") + "|";
                    g_free(shown);
                }
                bEntered = true;
                sinceEnter.Start();
                gtk_window_activate_default(GTK_WINDOW(item->data));
            } else if (sinceEnter.Time() > 10000) {
                bStuck = true;
                gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_NO);
            }
            // Answering may destroy the box, so the loop does not go on through the list after it.
            // The list itself is then freed; the windows in it belong to GTK.
            break;
        }
        g_list_free(windows);
    });
    poll.Start(50);
    rig.click("IDS_IMPORT_PROGRAM");
    poll.Stop();
    rig.settle();
    ASSERT_TRUE(bEntered);
    EXPECT_FALSE(bStuck) << "Enter did not answer the box";
    EXPECT_NE(text.find("Replace current preset \"Lead\"?"), std::string::npos) << text;
    EXPECT_EQ(rig.programData(1, 2), lead);
    EXPECT_EQ(rig.manager()->getPresetName(1, 2), "Lead");
    EXPECT_EQ(rig.engine->getCurrentProgramId(), 1); // the free position, loaded
    EXPECT_EQ(rig.header->getProgramList()->getSelectedText(), "Solo");
}

TEST(ChainHeaderThreads, ABankChosenOnAnotherThreadReachesTheListsOnTheGUILoop)
{
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    using Items = std::vector<std::pair<std::string, int>>;
    // The thread is joined before the lists are read, so the bank has certainly changed. That the
    // old programs are still shown proves that the other thread did not touch the controls itself.
    std::thread host([&] { rig.engine->setCurrentBank(0); });
    host.join();
    EXPECT_EQ(FloatRig::items(rig.header->getProgramList()), (Items{{"Clean", 0}, {"Lead", 2}, {"Solo", 5}}));
    rig.settle();
    EXPECT_EQ(FloatRig::items(rig.header->getProgramList()), (Items{{"Factory clean", 0}}));
    EXPECT_EQ(rig.header->getBankList()->getSelectedValue(), 0);
}

// ---- options, user guide ----

template <class Rig>
void expectOptionsButton(int iType, const char* tip)
{
    // The rig is local, so it is gone when the function returns and the caller can make the next
    // one.
    Rig rig;
    ASSERT_NE(rig.open(), nullptr);
    kwxControl* pOptions = rig.control("IDS_OPTIONS");
    ASSERT_NE(pOptions, nullptr);
    EXPECT_EQ(pOptions->skinType, iType);
    EXPECT_EQ(pOptions->toolTipFormat, tip);
}

TEST(ChainHeader, TheOptionsButtonNamesTheEngineAndOpensTheOptionsAndAboutShowsOverTheHeader)
{
    // The two engine types differ in the look of the button as well as in its tip, so both are
    // checked for each. The tip is compared in full, line breaks included.
    expectOptionsButton<FloatRig>(88, "Program options.\n\nCurrent processing engine: Real-time");
    expectOptionsButton<DoubleRig>(96, "Program options.\n\nCurrent processing engine: Mix down quality\n(CPU usage "
                                       "may be too great for Live usage.)");
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    wxWindow* pParent = nullptr;
    wxString title;
    int id = 0;
    // The dialog's details are copied out while it is open, as it may no longer exist once the
    // click has returned. Ending it here is what lets the click return.
    kwxModalDriver<Kortusoptions> options([&](Kortusoptions& dialog) {
        pParent = dialog.GetParent();
        title = dialog.GetTitle();
        id = dialog.GetId();
        dialog.EndModal(wxID_OK);
    });
    rig.click("IDS_OPTIONS");
    EXPECT_EQ(options.handled(), 1);
    EXPECT_EQ(pParent, rig.header);
    EXPECT_EQ(title, "Options...");
    EXPECT_EQ(id, chainHeaderPanel::kOptionsDialogId);

    rig.click("IDS_ABOUT");
    ASSERT_NE(g_pKwxSplash, nullptr);
    EXPECT_EQ(g_pKwxSplash->GetParent(), rig.header);
    EXPECT_EQ(g_pKwxSplash->getLines().front(), rig.engine->getFullName().utf8_string());
    // The splash is closed by hand and the deletion delivered before the rig goes, because the
    // splash is a child of the header.
    g_pKwxSplash->Destroy();
    rig.settle();
}

// Escape in the header's windows: the options end at once as their close box ends them, without the save of
// "Done" (a ticked box is not written); the open program list closes choosing nothing.
TEST(ChainHeader, EscapeClosesTheOptionsAsTheirCloseBoxAndTheProgramListWithoutAChoice)
{
    // Marks a dialog that did not end by itself. It has to differ from any result the dialog can
    // return, or the check against it would prove nothing.
    constexpr int kNotEnded = 4711;
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    const std::vector<std::uint8_t> options = kwxReadFileBytes(rig.data.file("options.ini"));
    ASSERT_FALSE(options.empty());
    int results[2] = {-1, -1}; // Escape, close box
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Escape" : "close box");
        kwxModalDriver<Kortusoptions> driver([&](Kortusoptions& dialog) {
            // SetValue does not send an event in wxWidgets, so the checkbox event is sent by hand
            // to make the change look like a user's click. With a changed option in place, an
            // unwanted save would show in the file.
            dialog.m_pLogOnce->SetValue(!dialog.m_pLogOnce->GetValue());
            wxCommandEvent tick(wxEVT_CHECKBOX, dialog.m_pLogOnce->GetId());
            tick.SetEventObject(dialog.m_pLogOnce);
            dialog.m_pLogOnce->GetEventHandler()->ProcessEvent(tick);
            if (way == 0) {
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(&dialog);
                dialog.GetEventHandler()->ProcessEvent(escape);
            } else {
                dialog.Close();
            }
            // A dialog that is still modal is ended with the marker, so a failure shows up as a
            // failed check and not as a test that hangs in the modal loop.
            results[way] = dialog.IsModal() ? kNotEnded : dialog.GetReturnCode();
            if (dialog.IsModal())
                dialog.EndModal(kNotEnded);
        });
        rig.click("IDS_OPTIONS");
        EXPECT_EQ(driver.handled(), 1);
        EXPECT_FALSE(driver.failedOut());
        EXPECT_NE(results[way], kNotEnded);
        EXPECT_EQ(kwxReadFileBytes(rig.data.file("options.ini")), options);
    }
    EXPECT_EQ(results[0], results[1]);

    rig.engine->loadProgram(2);
    rig.settle();
    // Taken after the load above, so that any increase found later comes from opening or closing
    // the list.
    const int programsLoaded = rig.host.programsLoaded.load();
    kwxDropDown* pList = rig.header->getProgramList();
    // Builds press and release from one function. The left button counts as held in the press but
    // not in the release, which tells the control that the click is complete.
    const auto mouse = [&](wxEventType type) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(pList->faceW() - 24, pList->faceH() / 2)); // the list button
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        event.SetEventObject(pList);
        pList->GetEventHandler()->ProcessEvent(event);
    };
    mouse(wxEVT_LEFT_DOWN);
    mouse(wxEVT_LEFT_UP);
    ASSERT_NE(pList->popup, nullptr);
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(pList);
    pList->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(pList->popup, nullptr);
    rig.settle();
    // Looks for a choice that was merely put off: with the timer running, the closed list could
    // still change the program a moment later.
    EXPECT_FALSE(pList->selectionTimer.IsRunning());
    EXPECT_EQ(pList->getSelectedValue(), 2);
    EXPECT_EQ(rig.engine->getCurrentProgramId(), 2);
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"wah", "utl_levels"}));
    EXPECT_EQ(rig.host.programsLoaded.load(), programsLoaded);
}

TEST(ChainHeader, TheUserGuideOpensInTheSystemLanguageWhereOneIsInstalled)
{
    // One case: the system language, the guides installed, and the one that must open. Spanish
    // falls back to the plain guide when its own is missing, and German does so although two
    // translated guides are there.
    struct Row {
        const char* language;
        std::vector<const char*> files;
        const char* opened;
    };
    const Row rows[] = {
        {"es_ES", {"userguide.pdf", "userguide_esp.pdf"}, "userguide_esp.pdf"},
        {"es_ES", {"userguide.pdf"}, "userguide.pdf"},
        {"fr_FR", {"userguide.pdf", "userguide_fr.pdf"}, "userguide_fr.pdf"},
        {"de_DE", {"userguide.pdf", "userguide_esp.pdf", "userguide_fr.pdf"}, "userguide.pdf"},
    };
    FloatRig rig;
    ASSERT_NE(rig.open(), nullptr);
    std::vector<std::string> launched;
    chainHeaderSetGuideLauncher([&](const wxString& path) {
        launched.push_back(path.utf8_string());
        return true;
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " -> " + row.opened);
        // Clears the guides of the row before, or a leftover translation would be opened in a row
        // that is meant to lack it. Removing a file that does not exist is not an error here.
        for (const char* name : {"userguide.pdf", "userguide_esp.pdf", "userguide_fr.pdf"})
            std::filesystem::remove(rig.data.file(name));
        for (const char* name : row.files)
            kwxWriteFileText(rig.data.file(name), "%PDF-1.4\n");
        chainHeaderSetLanguageSource([&] { return wxString(row.language); });
        launched.clear();
        rig.click("IDS_HELP_FILE");
        // Comparing the whole list checks two things at once: the full path in the data folder,
        // and that one click launches one guide.
        EXPECT_EQ(launched, std::vector<std::string>{kwxDataDir + "/" + row.opened});
    }
    EXPECT_TRUE(rig.boxes.empty());
    chainHeaderSetGuideLauncher([](const wxString&) { return false; });
    // The language is still that of the last row, German, so the plain guide is the one that fails
    // to open and the one the message has to name.
    rig.click("IDS_HELP_FILE");
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text,
              "Could not open the help file: userguide.pdf\n\nPlease install an appropriate reader.");
}
