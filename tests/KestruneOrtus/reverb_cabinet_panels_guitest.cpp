// The reverb and cabinet faces with the product engine and the generated skin: control classes and ranges, what
// a knob, switch or pick sends to the module and the host, the character editors on the modal-window stack and
// a program load while one is open, the impulse list of a folder tree, "Load", the output fade of the stress
// knobs, reflects from the host and MIDI that send nothing back. Writes build/screenshots/panel-reverb_2.png and
// panel-convolver.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "TweakModuleGenfilter.h"
#include "kwxSlider/kwxSlider.h"
#include "convolver.h"
#include "convolver_gui.h"
#include "kwxFakeEngine.h"
#include "kwxFileSelector.h"
#include "kwxModalDriver.h"
#include "kwxScreenshot.h"
#include "kwxTestWave.h"
#include "kwxTweakPageRecorder.h"
#include "reverb_2_gui.h"

#include "StockParameter.h"
#include "kwxControl/kwxInputState.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/spinctrl.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One expected knob: its name in the skin, the range it must have, and the value it must show for
// a newly placed module.
struct KnobRow {
    const char* id;
    float fMin, fMax, fDefault;
};

// Shared rig of the reverb and cabinet tests. It adds a session log that tests can search, reads
// of the module's bool and text parameters, and checks of a face's knobs and layout. The answers
// set for dialogs are process-wide, so they are cleared after each test.
class ReverbCabinetPanels : public kwxModulePanelRig {
protected:
    void SetUp() override
    {
        kwxModulePanelRig::SetUp();
        // The folder of the last "Load" is static and shared by the panels, so without this a test
        // would start in the folder that an earlier one chose.
        convolver_gui::s_lastLoadFolder.clear();
        kwxLogStartSession("Panels", data.file("Session.htm"));
    }
    void TearDown() override
    {
        // The hooks and the log are taken down before the base class, while the rig's folder and
        // windows still stand. An answer left in place would act on the dialogs of the next test
        // and hold references to locals that are gone.
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
        kwxSetFileSelectorAnswer({});
        kwxSetImpulseFileDialogAnswer({});
        kwxModulePanelRig::TearDown();
    }
    // Counts the places where the text occurs in the session log. The tests use it for messages
    // that reach the user only there, mostly to show that a warning was not written.
    int logged(const std::string& text)
    {
        const std::string log = kwxReadFileText(data.file("Session.htm"));
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    static bool moduleBool(Vo_miscCoreAccess* core, int stock)
    {
        // Starts as false, so a module that leaves the value alone reads as false. A test that
        // expects false cannot tell the two cases apart.
        bool b = false;
        core->getStockParameterBool(stock, b);
        return b;
    }
    static std::string moduleText(Vo_miscCoreAccess* core, int stock)
    {
        wxString text;
        core->getStockParameterString(stock, text);
        return text.utf8_string();
    }
    void expectKnobs(kwxModulePanel* panel, const std::vector<KnobRow>& rows)
    {
        for (const KnobRow& row : rows) {
            SCOPED_TRACE(row.id);
            // The cast gives null both for a missing control and for one of another class. The
            // assertion then leaves this helper only; the calling test goes on with its other
            // checks.
            auto* knob = dynamic_cast<kwxKnob*>(panel->FindWindow(XRCID(row.id)));
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->skinType, 1);
            EXPECT_FLOAT_EQ(knob->fMin, row.fMin);
            EXPECT_FLOAT_EQ(knob->fMax, row.fMax);
            EXPECT_FLOAT_EQ(knob->getValue(), row.fDefault); // the module's reset value, reflected
            EXPECT_TRUE(knob->midiAware);
        }
    }
    // Every control and label of the face inside x 32..670, none overlapping another.
    static void expectInsideAndApart(kwxModulePanel* panel)
    {
        std::vector<wxRect> rects;
        for (wxWindow* child : panel->GetChildren()) {
            // The right part of the face, from x 670 on, belongs to the buttons that the panels
            // have in common. The enable button at 674 is one of them and would break the limit
            // below.
            if (child->GetName() == "IDS_BUTTON_GROUP_PLACEHOLDER" || child->GetPosition().x >= 670)
                continue; // the standard buttons' group
            if (dynamic_cast<kwxControl*>(child) == nullptr)
                continue;
            const wxRect r = child->GetRect();
            EXPECT_GE(r.GetLeft(), 32) << child->GetName();
            // GetRight is the last pixel inside the rectangle, x + width - 1, so a control may
            // reach 670 itself.
            EXPECT_LE(r.GetRight(), 670) << child->GetName();
            // Each control is compared with the ones before it, which covers every pair once.
            for (const wxRect& other : rects)
                EXPECT_FALSE(r.Intersects(other)) << child->GetName();
            rects.push_back(r);
        }
        // Keeps the loop from passing on an almost empty face, for example when the skin was not
        // found.
        EXPECT_GT(rects.size(), 8u);
    }
};

// ---------------- reverb ----------------

TEST_F(ReverbCabinetPanels, ReverbFaceHoldsItsKnobsAndCharacterButtons)
{
    kwxModulePanel* panel = placeModule("reverb_2", 1);
    ASSERT_NE(dynamic_cast<reverb_2_gui*>(panel), nullptr);
    // Slots are rows of 128 pixels, so slot 1 begins at y 128.
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    ASSERT_NE(button(panel, "IDS_ENABLE_MODULE"), nullptr);
    EXPECT_EQ(button(panel, "IDS_ENABLE_MODULE")->GetPosition(), wxPoint(674, 5));
    // The defaults are those the module itself reports, so the knobs show the module's state after
    // placing and not a value from the skin.
    expectKnobs(panel, {{"IDS_LENGTH", 0, 3000, 600},
                        {"IDS_WET", 0, 100, 5},
                        {"IDS_PREDELAY", 0, 100, 70},
                        {"IDS_MODULATION", 0, 10, 2},
                        {"IDS_DAMPING", 0, 10, 5}});
    for (const char* id : {"IDS_CHAR1", "IDS_CHAR2", "IDS_CHAR3"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(button(panel, id), nullptr);
        // A character button opens a window and holds no state, so it must not stay pressed and
        // MIDI must not reach it.
        EXPECT_FALSE(button(panel, id)->sticky);
        EXPECT_FALSE(button(panel, id)->midiAware);
    }
    expectInsideAndApart(panel);
    // The value tip of a knob would otherwise lie over the face in the picture, and the paint has
    // to be done before the picture is taken.
    kwxControl::hideValueTip();
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-reverb_2.png", panel));
}

TEST_F(ReverbCabinetPanels, ReverbKnobsSetTheModuleAndAutomateOnlyLengthAndAmount)
{
    kwxModulePanel* panel = placeModule("reverb_2", 1);
    // The module placed last is at the end of the engine's chain.
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    // Placing a module may already have sent values to the host; from here on only the turns below
    // count.
    engine.automationFloats.clear();

    kwxTurn(panel, "IDS_WET", 30.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 162), 30.0f);
    kwxTurn(panel, "IDS_LENGTH", 1200.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 24), 1200.0f);
    kwxTurn(panel, "IDS_PREDELAY", 40.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 140), 40.0f);
    kwxTurn(panel, "IDS_MODULATION", 4.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 144), 4.0f);
    // Pretends that Control is held, in which case the knob moves in whole steps: 7.6 becomes 7,
    // cut and not rounded. The hook is cleared directly after the turn so that later code sees the
    // real keyboard.
    kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
    kwxTurn(panel, "IDS_DAMPING", 7.6f);
    kwxSetKeyStateHook({});
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 168), 7.0f);

    // Five knobs were turned and the host heard of two, in the order of the turns. Predelay,
    // modulation and damping reach the module alone.
    const std::vector<std::pair<int, float>> sent = {{162, 30.0f}, {24, 1200.0f}};
    EXPECT_EQ(engine.automationFloats, sent);
    EXPECT_EQ(kwxHostIndexOf(engine, "Reverb amount"), 26);
    EXPECT_EQ(kwxHostIndexOf(engine, "Reverb length"), 27);
    // The three silent knobs must not even try: an attempt to automate them would leave this text
    // in the log.
    EXPECT_EQ(logged("not automatable"), 0);
}

TEST_F(ReverbCabinetPanels, CharacterButtonOpensTheModalFilterEditorOnItsFilter)
{
    auto* panel = dynamic_cast<reverb_2_gui*>(placeModule("reverb_2", 1));
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    editor->panels = {panel};
    bool bSeen = false;
    // The driver has to exist before the click, because ProcessEvent returns only when the dialog
    // has closed. The callback runs inside the dialog's own loop and can be called again, hence
    // the flag.
    kwxModalDriver<wxDialog> driver([&](wxDialog& dialog) {
        if (bSeen)
            return;
        bSeen = true;
        EXPECT_EQ(dialog.GetTitle(), "Character 2");
        EXPECT_EQ(dialog.GetClientSize(), dialog.GetMinClientSize()); // its contents' size, not 400 x 300
        EXPECT_EQ(dialog.GetParent(), panel);
        EXPECT_EQ(editor->getModalWindowCount(), 1);
        EXPECT_FALSE(panel->IsEnabled());
        TweakModuleGenfilter* pEditor = panel->getOpenCharacterEditor();
        ASSERT_NE(pEditor, nullptr);
        // The editor is compared as a wxDialog, so the addresses are of the same base object.
        ASSERT_EQ(static_cast<wxDialog*>(pEditor), &dialog);
        using C = TweakModuleGenfilter::Control;
        const C controls[] = {C::CONTROL_FREQUENCY, C::CONTROL_BAND_GAIN, C::CONTROL_Q};
        // The defaults of the second filter, index 1: 350 Hz, 3 dB and q 0.5. Other numbers would
        // mean that the button opened the editor on another filter.
        const float shown[] = {350.0f, 3.0f, 0.5f};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pEditor->getSlider(controls[i])->getValue(), shown[i], 1e-4f) << i;
        EXPECT_EQ(pEditor->getTypeList()->GetSelection(), 0); // "Eq"
        // A move in the window reaches the module's record at once.
        kwxSlider* frequency = pEditor->getSlider(C::CONTROL_FREQUENCY);
        // Setting the value moves only the slider; the event is what carries it on to the window
        // and the record.
        frequency->setValue(500.0f);
        frequency->sendValueEvent();
        dialog.Close();
    });
    wxCommandEvent click(wxEVT_BUTTON, XRCID("IDS_CHAR2"));
    panel->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(bSeen);
    EXPECT_EQ(panel->getOpenCharacterEditor(), nullptr);
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    EXPECT_TRUE(panel->IsEnabled());

    // The dialog is gone, so the module is asked again through a recorder. The edit must be in its
    // own record and not just in the closed window.
    kwxFilterEditorRecorder recorder;
    core->attachFilterEditor(&recorder, 1);
    ASSERT_NE(recorder.boundRecord(), nullptr);
    EXPECT_FLOAT_EQ(recorder.boundRecord()->frequencyHz, 500.0f);
    core->attachFilterEditor(&recorder, 2);
    EXPECT_FLOAT_EQ(recorder.boundRecord()->frequencyHz, 1500.0f) << "the third filter is untouched";
}

// A program load asked on the host thread while a character editor is open: the module goes, the editor is
// unbound and closed, and later edits write nothing (run under ASan).
TEST_F(ReverbCabinetPanels, ProgramLoadWhileACharacterEditorIsOpenUnbindsAndClosesIt)
{
    auto* panel = dynamic_cast<reverb_2_gui*>(placeModule("reverb_2", 1));
    ASSERT_NE(panel, nullptr);
    // Turns null when the window is destroyed, so it can be asked after the panel's memory is
    // gone, where the raw pointer could not.
    wxWeakRef<wxWindow> watched(panel);
    int polls = 0;
    bool bUnbound = false;
    kwxModalDriver<wxDialog> driver([&](wxDialog&) {
        TweakModuleGenfilter* pEditor = panel->getOpenCharacterEditor();
        ASSERT_NE(pEditor, nullptr);
        // The load is started on the first call only. Later calls just count how long the editor
        // takes to close.
        if (++polls == 1) {
            ASSERT_NE(pEditor->boundRecord(), nullptr);
            // The engine carries the load to the GUI thread; delivered here, inside the editor's modal loop.
            std::thread([this] { engine.loadProgram(0); }).join();
            kwxDeliverPosted();
            // Unbinding has to happen within the delivery itself. The module and its record go
            // with the load, so an editor still bound would write into freed memory on the next
            // move; changeControl must refuse instead.
            bUnbound = pEditor->boundRecord() == nullptr;
            EXPECT_FALSE(pEditor->changeControl(TweakModuleGenfilter::CONTROL_FREQUENCY, 900.0f));
        } else if (polls > 100) {
            pEditor->EndModal(wxID_CANCEL); // the test's own way out
        }
    });
    wxCommandEvent click(wxEVT_BUTTON, XRCID("IDS_CHAR1"));
    panel->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(bUnbound);
    EXPECT_LT(polls, 100) << "the editor was closed by the load";
    // The panel has lost its module but must still exist, as its own click handler has only just
    // returned. Its destruction is posted and happens with the next delivery.
    EXPECT_FALSE(panel->hasModule());
    kwxDeliverPosted();
    EXPECT_EQ(watched.get(), nullptr) << "the panel is destroyed once its handler has ended";
}

TEST_F(ReverbCabinetPanels, ReverbFollowsHostAndMidiWithoutSendingBack)
{
    kwxModulePanel* panel = placeModule("reverb_2", 1);
    ASSERT_NE(panel, nullptr);
    // Posts left from placing are delivered first, and the counter is made after that, so what it
    // counts comes from the host and MIDI calls alone.
    kwxDeliverPosted();
    engine.automationFloats.clear();
    kwxPanelEventCounter events;

    ASSERT_EQ(kwxHostIndexOf(engine, "Reverb length"), 27);
    // Host and MIDI calls arrive on threads other than the GUI's. They may not touch a control
    // directly, so what they change is posted and shows only after the delivery below.
    std::thread([this] { engine.setHostAutomationFloat_0_1_Now(27, 0.2f); }).join();
    // Status 176 is a control change on the first MIDI channel, here controller 7, tied to the
    // damping. The top value 127 stands for the end of the knob's range, 10.
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 168, 176, 7);
    std::thread([this] { engine.receiveMidiMessage(176, 7, 127); }).join();
    kwxDeliverPosted();

    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_LENGTH")->getValue(), 600.0f);
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_DAMPING")->getValue(), 10.0f);
    EXPECT_EQ(events.controlEvents, 0);
    EXPECT_TRUE(engine.automationFloats.empty());
}

// ---------------- cabinet ----------------

// The cabinet with a temporary installation folder whose impulses/ holds a small tree.
class CabinetPanel : public ReverbCabinetPanels {
protected:
    // Builds the tree before the rig starts. Some entries are there to be handled specially: a
    // folder whose name ends in .ewav, a text file that is no impulse, and a link that leads back
    // into the folder holding it.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const std::string impulses = install.file("impulses");
        const std::string generated = std::string(KWX_TEST_DATA_DIR) + "/impulses/Default 4x12.ewav";
        fs::create_directories(impulses + "/Cab A/Room");
        fs::create_directories(impulses + "/Old.ewav");
        fs::create_directories(install.file("ext"));
        fs::copy_file(generated, impulses + "/Cab A/near.ewav");
        fs::copy_file(generated, impulses + "/b.ewav");
        for (const char* wave : {"/Cab A/Room/r1.wav", "/Old.ewav/z.wav", "/x.wav"})
            writeWave(impulses + wave);
        writeWave(install.file("ext/my.wav"));
        kwxWriteText(impulses + "/notes.txt", "not an impulse");
        // A scan that follows this link would walk in circles or list the same impulses again
        // under "loop".
        fs::create_directory_symlink(".", impulses + "/loop");
        ReverbCabinetPanels::SetUp();
    }
    static void writeWave(const std::string& path)
    {
        std::vector<float> samples(512, 0.0f);
        // A falling curve of 0.5, 0.25, 0.167 and so on: not silent and very short, which is
        // enough for an impulse that only has to load.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f / float(1 + i);
        kwxWriteTestWave(path, samples, 1, 44100);
    }
    convolver_gui* placeCabinet(int slot)
    {
        auto* panel = dynamic_cast<convolver_gui*>(placeModule("convolver", slot));
        // The box about the missing default cabinet arrives as a post, so the delivery must come
        // before the list of messages is cleared, or it would show up in the test.
        kwxDeliverPosted();
        messages.clear(); // a new module's default cabinet is not in this tree
        return panel;
    }
    // A press and release on the list button, which opens the file selector of the impulses folder.
    static void openList(kwxDropDown* list)
    {
        const wxSize size = list->GetSize();
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        // The point lies 8 pixels inside the strip of buttons at the right edge, not on the text.
        // The handlers are called directly, and the selector opens only with the delivery after
        // the release.
        down.m_x = size.x - kwxDropDown::kButtonsWidth + 8;
        down.m_y = size.y / 2;
        list->OnLDownControl(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        list->OnLUpControl(up);
        kwxDeliverPosted();
    }
    static void answerSelector(const std::string& path)
    {
        // Stands in for the user: it fills in the path as a pick would. The answer stays in place
        // until another one is set or the test ends, so a second opening picks the same file
        // again.
        kwxSetFileSelectorAnswer([path](kwxFileSelector& selector) {
            selector.m_selectedPath = wxString::FromUTF8(path);
            selector.m_lastFolder = wxString::FromUTF8(std::filesystem::path(path).parent_path().string());
        });
    }
    static const kwxcConvolver<float, 0>* loaded(Vo_miscCoreAccess* core)
    {
        // The rig's engine must hold the float version, as the cast result is used at once. The
        // pointer returned is null as long as no impulse is loaded.
        return dynamic_cast<convolver<float, 0>*>(core)->impulse();
    }

    kwxInstallationDirScope install;
};

TEST_F(CabinetPanel, FaceHoldsItsListButtonsSwitchesAndKnobs)
{
    convolver_gui* panel = placeCabinet(1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    EXPECT_EQ(button(panel, "IDS_ENABLE_MODULE")->GetPosition(), wxPoint(674, 5));
    expectKnobs(panel, {{"IDS_BASS", -16, 16, 0},
                        {"IDS_TREBLE", -16, 16, 0},
                        {"IDS_TYPE_A", 0, 10, 1.2f},
                        {"IDS_TYPE_B", 0, 10, 2.4f}});
    ASSERT_NE(panel->getImpulseList(), nullptr);
    // Names come from the selector or from "Load"; the text in the list cannot be typed over.
    EXPECT_FALSE(panel->getImpulseList()->isEditable());
    EXPECT_FALSE(button(panel, "IDS_LOAD")->sticky);
    for (const char* id : {"IDS_FORCE_DOWNSAMPLING", "IDS_HIRES"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(button(panel, id), nullptr);
        EXPECT_TRUE(button(panel, id)->sticky);
        EXPECT_FALSE(button(panel, id)->midiAware); // no stock row: MIDI cannot drive them
    }
    expectInsideAndApart(panel);
    kwxControl::hideValueTip();
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-convolver.png", panel));
}

TEST_F(CabinetPanel, ImpulseListHoldsTheTreeEwavFirstSubFoldersFirstSortedIgnoringCase)
{
    convolver_gui* panel = placeCabinet(1);
    ASSERT_NE(panel, nullptr);
    std::vector<std::pair<std::string, std::string>> items;
    for (const kwxDropDownItem& item : panel->getImpulseList()->getItems()) {
        // The text is what the user sees, the extra is the path relative to the impulses folder
        // with its extension, which is the name the module stores.
        items.emplace_back(item.text.utf8_string(), item.extra.utf8_string());
        EXPECT_EQ(item.value, 0);
    }
    // The .ewav files come first and lose their extension, then the .wav files, which keep it; in
    // each group sub-folders stand before files. That is why "Cab A | near" precedes "b". The
    // folder "Old.ewav" counts as a folder and shows as "Old". The text file and the link give no
    // entry.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Cab A | near", "Cab A/near.ewav"},
        {"b", "b.ewav"},
        {"Cab A | Room | r1.wav", "Cab A/Room/r1.wav"},
        {"Old | z.wav", "Old.ewav/z.wav"},
        {"x.wav", "x.wav"},
    };
    EXPECT_EQ(items, expected);
}

TEST_F(CabinetPanel, PickingFromTheSelectorLoadsTheImpulseAndReflectFindsItAgain)
{
    convolver_gui* panel = placeCabinet(1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    kwxDropDown* list = panel->getImpulseList();

    answerSelector(install.file("impulses/Cab A/near.ewav"));
    openList(list);
    // Id 118 tells that the name in 116 is relative to the impulses folder, so the preset holds
    // "Cab A/near.ewav" and not the place of this installation.
    EXPECT_TRUE(moduleBool(core, 118));
    EXPECT_EQ(moduleText(core, 116), "Cab A/near.ewav");
    EXPECT_NE(loaded(core), nullptr);
    for (const std::string& text : messages)
        ADD_FAILURE() << "box: " << text;
    EXPECT_EQ(list->getSelectedIndex(), 0);

    // A name no item holds (the module keeps it), then the name as older presets hold it.
    core->setStockParameterString(116, "gone.wav");
    panel->reflectGUI(true);
    EXPECT_EQ(list->getSelectedIndex(), -1);
    EXPECT_EQ(moduleText(core, 116), "gone.wav");
    // With a backslash as the folder separator the same item is found, so the comparison may not
    // depend on the kind of slash.
    core->setStockParameterString(116, "Cab A\\near.ewav");
    panel->reflectGUI(true);
    EXPECT_EQ(list->getSelectedIndex(), 0);

    // A file added since the list was made is picked as free text, never as an empty name.
    writeWave(install.file("impulses/new.wav"));
    answerSelector(install.file("impulses/new.wav"));
    kwxDeliverPosted(); // the box about the missing file
    messages.clear();
    openList(list);
    EXPECT_TRUE(moduleBool(core, 118));
    EXPECT_EQ(moduleText(core, 116), "new.wav");
    EXPECT_NE(loaded(core), nullptr);
    // The list was made before the file existed, so there is no item to select. The name is shown
    // as text instead, and it still loads relative to the impulses folder.
    EXPECT_EQ(list->getSelectedIndex(), -1);
    EXPECT_EQ(list->displayText, "new.wav");
    EXPECT_TRUE(messages.empty()) << messages.front();

    // Cancelling the selector changes nothing.
    kwxSetFileSelectorAnswer([](kwxFileSelector&) {});
    kwxPanelEventCounter events;
    openList(list);
    EXPECT_EQ(moduleText(core, 116), "new.wav");
    // A pick that led to nothing must not send an event, since the module would otherwise load the
    // same impulse again.
    EXPECT_EQ(events.controlEvents, 0);
}

TEST_F(CabinetPanel, LoadTakesAnyFileAndTheNextLoadOfAnyPanelStartsInItsFolder)
{
    // The data folder under a name with a "%" (a link to the rig's folder, so the skin is found).
    std::filesystem::create_directory_symlink(data.dir().path(), data.file("100%data"));
    kwxDataDir = data.file("100%data");
    convolver_gui* first = placeCabinet(1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(first, nullptr);
    const wxString tip = button(first, "IDS_LOAD")->toolTipFormat;
    // The tip contains the folder's path, and the "%" in it must not be read as a format. The flag
    // marks the text as plain, and the search below shows that the path came through unchanged.
    EXPECT_TRUE(button(first, "IDS_LOAD")->toolTipPlain);
    EXPECT_NE(tip.Find(wxString::FromUTF8(data.file("100%data") + "/impulses\n\ninstead of using \"Load\".")),
              wxNOT_FOUND)
        << tip;
    EXPECT_TRUE(tip.StartsWith("Load external *.wav IR file. (Only the file name will be stored in preset.)\n"));

    // Collects the folder in which each dialog starts, in the order of the openings, for the
    // comparison at the end.
    std::vector<std::string> folders;
    const std::string chosen = install.file("ext/my.wav");
    kwxSetImpulseFileDialogAnswer([&](wxFileDialog& dialog, wxString* pPath) {
        folders.push_back(dialog.GetDirectory().utf8_string());
        EXPECT_EQ(dialog.GetMessage(), "Load impulse files");
        EXPECT_EQ(dialog.GetWildcard(), "Impulse files (*.wav)|*.wav");
        EXPECT_EQ(editor->getModalWindowCount(), 1);
        *pPath = wxString::FromUTF8(chosen);
        return wxID_OK;
    });
    wxCommandEvent click(wxEVT_BUTTON, XRCID("IDS_LOAD"));
    first->OnButtonLoad(click);
    // A file from outside is stored with its full path, and 118 turns false so that the path is
    // not looked up under the impulses folder.
    EXPECT_FALSE(moduleBool(core, 118));
    EXPECT_EQ(moduleText(core, 116), chosen);
    EXPECT_NE(loaded(core), nullptr);
    EXPECT_EQ(first->getImpulseList()->displayText, wxString::FromUTF8(chosen));
    EXPECT_EQ(editor->getModalWindowCount(), 0);

    convolver_gui* second = placeCabinet(2);
    Vo_miscCoreAccess* secondCore = engine.chain().back();
    ASSERT_NE(second, nullptr);
    kwxSetImpulseFileDialogAnswer([&](wxFileDialog& dialog, wxString* pPath) {
        folders.push_back(dialog.GetDirectory().utf8_string());
        *pPath = "/somewhere/else.wav";
        // The answer writes a path and still cancels. The path must be ignored, both for the
        // module and for the folder remembered.
        return wxID_CANCEL;
    });
    const std::string before = moduleText(secondCore, 116);
    second->OnButtonLoad(click);
    EXPECT_EQ(moduleText(secondCore, 116), before);
    // Opened once more to see what the cancelled dialog left behind: it starts in ext, not in
    // /somewhere.
    second->OnButtonLoad(click);
    // The first dialog has no earlier load and starts in the impulses folder. The second panel
    // then starts where the first one loaded.
    const std::vector<std::string> expectedFolders = {install.file("impulses"), install.file("ext"),
                                                      install.file("ext")};
    EXPECT_EQ(folders, expectedFolders);
}

TEST_F(CabinetPanel, KnobsAndSwitchesSendNothingToTheHostAndReflectSetsThemSilently)
{
    convolver_gui* panel = placeCabinet(1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    engine.automationFloats.clear();
    for (const char* id : {"IDS_BASS", "IDS_TREBLE", "IDS_TYPE_A", "IDS_TYPE_B"})
        kwxTurn(panel, id, 4.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 152), 4.0f);
    EXPECT_EQ(logged("not automatable"), 0);
    // The switches are set together with their event, which goes through the queue; the module has
    // the new state only after the delivery.
    button(panel, "IDS_FORCE_DOWNSAMPLING")->setState(true, true);
    button(panel, "IDS_HIRES")->setState(true, true);
    kwxDeliverPosted();
    EXPECT_TRUE(moduleBool(core, 117));
    EXPECT_TRUE(moduleBool(core, 119));

    kwxPanelEventCounter events;
    // Changed on the module itself, so that the reflect has something to carry to the face. The
    // other switch must keep its state.
    core->setStockParameterBool(117, false);
    panel->reflectGUI(true);
    EXPECT_FALSE(button(panel, "IDS_FORCE_DOWNSAMPLING")->state);
    EXPECT_TRUE(button(panel, "IDS_HIRES")->state);
    kwxDeliverPosted();
    // If a reflect sent events, each update from the module would be written back to it as if the
    // user had moved the control.
    EXPECT_EQ(events.controlEvents, 0);
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(CabinetPanel, StressKnobsFadeTheOutputInAndToneKnobsDoNot)
{
    // A fake engine takes the place of the rig's here because it records the calls that raise and
    // release the output fade.
    kwxFakeEngine fake;
    convolver<float, 0> module(&fake);
    module.prepare();
    auto* panel = new convolver_gui(editor, &module, &fake, wxPoint(0, 128));
    panel->setUpPanel();
    fake.m_skipCalls.clear(); // the module's own prepare
    kwxTurn(panel, "IDS_TYPE_A", 3.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(&module, 173), 3.0f);
    // One turn gives a pair of calls: the output is first raised to skip at once, without a delay,
    // then released with a counter of 0. In between the module takes the new value, so the order
    // of the two matters.
    EXPECT_EQ(fake.m_skipCalls.size(), 2u);
    if (fake.m_skipCalls.size() >= 2) {
        EXPECT_TRUE(fake.m_skipCalls[0].bRaise);
        EXPECT_FALSE(fake.m_skipCalls[0].bFast);
        EXPECT_TRUE(fake.m_skipCalls[0].bNoDelay);
        EXPECT_FALSE(fake.m_skipCalls[1].bRaise);
        EXPECT_EQ(fake.m_skipCalls[1].iCounter, 0);
    }

    kwxTurn(panel, "IDS_BASS", 4.5f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(&module, 150), 4.5f);
    kwxTurn(panel, "IDS_TREBLE", -2.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(&module, 152), -2.0f);
    // Still 2: the tone knobs change the sound without the pair. The second stress knob below adds
    // its own two, which makes 4.
    EXPECT_EQ(fake.m_skipCalls.size(), 2u);
    kwxTurn(panel, "IDS_TYPE_B", 5.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(&module, 174), 5.0f);
    EXPECT_EQ(fake.m_skipCalls.size(), 4u);
    // The panel holds a pointer to the module, which lives on this function's stack, so the panel
    // has to go first.
    delete panel;
    module.unprepare();
}

TEST_F(CabinetPanel, TrebleFollowsMidiWithoutSendingBack)
{
    convolver_gui* panel = placeCabinet(1);
    ASSERT_NE(panel, nullptr);
    engine.automationFloats.clear();
    kwxPanelEventCounter events;
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 152, 176, 7);
    std::thread([this] { engine.receiveMidiMessage(176, 7, 127); }).join();
    kwxDeliverPosted();
    // The treble range is -16 to 16, so controller value 127 stands for 16. A mapping that forgot
    // the negative half would stop elsewhere.
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_TREBLE")->getValue(), 16.0f);
    EXPECT_EQ(events.controlEvents, 0);
    EXPECT_TRUE(engine.automationFloats.empty());
}

// A skin without the cabinet's layout, then one with a gap and a control of another class.
TEST_F(CabinetPanel, SkinGapsLeaveControlsOutWithoutBreakingTheFace)
{
    const wxString full = wxString::FromUTF8(data.file("skins/KestruneOrtus.xrc"));
    const wxString gaps = wxString::FromUTF8(data.file("skins/gaps.xrc"));
    kwxWriteText(data.file("skins/gaps.xrc"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
                 "  <object class=\"wxPanel\" name=\"IDS_CONVOLVER_GUI\">\n"
                 "    <size>750,128</size>\n"
                 "    <object class=\"kwxKnob\" name=\"IDS_TYPE_A\">\n"
                 "      <pos>70,46</pos><size>48,48</size><fMin>0</fMin><fMax>10</fMax>\n"
                 "      <BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>\n"
                 "    </object>\n"
                 "    <object class=\"kwxStaticText\" name=\"IDS_DROPDOWN_FILES\">\n"
                 "      <pos>160,46</pos><size>48,14</size><Label>not a list</Label>\n"
                 "    </object>\n"
                 "  </object>\n"
                 "</resource>\n");
    // The full skin must be unloaded before the small one is loaded, since both hold a panel of
    // the same name and the lookup could still find the complete one.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(full));
    ASSERT_TRUE(wxXmlResource::Get()->Load(gaps));
    convolver_gui* partial = placeCabinet(1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->GetSize(), wxSize(750, 128));
    // The name exists in the layout but belongs to a text label, so the panel treats the list as
    // absent and writes a line to the log. Using the label as a list would be an invalid cast.
    EXPECT_EQ(partial->getImpulseList(), nullptr);
    EXPECT_GE(logged("is of another class"), 1);
    // The one knob the layout does hold must work as usual; missing neighbours may not stop the
    // panel from connecting it.
    kwxTurn(partial, "IDS_TYPE_A", 3.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 173), 3.0f);
    kwxSetImpulseFileDialogAnswer([&](wxFileDialog&, wxString* pPath) {
        *pPath = wxString::FromUTF8(install.file("ext/my.wav"));
        return wxID_OK;
    });
    wxCommandEvent click(wxEVT_BUTTON, XRCID("IDS_LOAD"));
    // Loading normally shows the path in the list as well. With no list the module must still get
    // the file, and the reflect below has to pass over the controls that are missing.
    partial->OnButtonLoad(click);
    EXPECT_EQ(moduleText(core, 116), install.file("ext/my.wav"));
    partial->reflectGUI(true);

    ASSERT_TRUE(wxXmlResource::Get()->Unload(gaps));
    // Now there is no layout for the cabinet at all. The panel must still take its place and size
    // in the rack and offer the enable button, so a module without a face can be switched.
    kwxModulePanel* plain = placeModule("convolver", 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetRect(), wxRect(0, 256, 750, 128));
    EXPECT_NE(button(plain, "IDS_ENABLE_MODULE"), nullptr);
    ASSERT_TRUE(wxXmlResource::Get()->Load(full)); // the tear-down unloads it
}

} // namespace
