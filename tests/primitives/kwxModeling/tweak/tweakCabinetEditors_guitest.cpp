// The cabinet size, speaker and microphone editors opened from the tweak window's pages of the test module, and
// the window's page dispatch: what each page kind opens, with which title, style and bound records, the
// re-prepare after the circuit kinds, the new speaker and microphone pictures, and the re-prepare beside
// blocks of the real engine.
#include "kwxTweakEditorRig.h"

#include "TweakModuleCabinetBox.h"
#include "TweakModuleDB.h"
#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleGenfilter.h"
#include "TweakModuleIR.h"
#include "TweakModuleMiking.h"
#include "TweakModuleNFB.h"
#include "TweakModuleOscilloscope.h"
#include "TweakModulePowerSupply.h"
#include "TweakModuleSignalIO.h"
#include "TweakModuleSpeakers.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTonestack.h"
#include "TweakModuleTransformer.h"
#include "TweakModuleTransient.h"
#include "kwxAnalysisSettings.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxInputState.h"
#include "kwxControl/kwxValueText.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxScreenshot.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "tweakModuleDialog.h"
#include "TweakModuleTubeV2.h"

#include <gtest/gtest.h>
#include <wx/choice.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestModule = kwxTweakTestModule<float, 0>;

// The text the slider would display: its own print pattern applied to its current value, so a test
// can check units and rounding together.
wxString shown(const kwxSlider* slider)
{
    return kwxFormatValueText(slider->valuePrintf, slider->getValue());
}

// ProcessEvent runs the handler before it returns, so the record can be checked right after a
// press. No real button is needed, only its id.
void press(wxDialog& dialog, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(event);
}

// The close box as the toolkit reports it (the run is answered by the test, so nothing is modal).
void closeBox(wxDialog& dialog)
{
    // Sent to the dialog's own handler instead of calling Close(), and marked as vetoable, as a
    // user's close is. The handler has finished when this returns.
    wxCloseEvent event(wxEVT_CLOSE_WINDOW, dialog.GetId());
    event.SetEventObject(&dialog);
    event.SetCanVeto(true);
    dialog.GetEventHandler()->ProcessEvent(event);
}

// Ctrl reads as held only while f runs, and every other key reads as up. The press must therefore
// happen inside f. If f throws, the hook stays set until TearDown clears it.
void withCtrl(const std::function<void()>& f)
{
    kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
    f();
    kwxSetKeyStateHook({});
}

// The page's picture is the one in the named skin file: same size, same pixels.
bool isPicture(const kwxBitmap* icon, const char* file)
{
    // The sizes are compared before any pixel is read, so the row loop cannot run past the smaller
    // picture. A null icon or a skin file that does not load counts as a mismatch.
    kwxBitmap expected(wxString::FromUTF8(kwxDataDir) + "/skins/" + file, wxBITMAP_TYPE_ANY);
    if (icon == nullptr || !expected.IsOk() || icon->width != expected.width || icon->height != expected.height)
        return false;
    // Compared row by row, 4 bytes to a pixel, so bytes between the rows, if there are any, do not
    // take part.
    for (int y = 0; y < icon->height; ++y)
        if (std::memcmp(icon->row(y), expected.row(y), static_cast<std::size_t>(4 * icon->width)) != 0)
            return false;
    return true;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The search text must not be
// empty, because an empty one is found at the same place again and the loop would not end.
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Drives the tweak window without a user: a menu event opens it, mouse presses open its pages, and
// a hook answers each modal run in place of the toolkit's loop. Everything happens inside the one
// openWindow call, on the test's own thread.
class TweakCabinet : public kwxTweakEditorRig {
protected:
    // The hooks and analysis settings outlive a single test, so they are cleared here even when a
    // failed assertion left a test early. This comes before the base class takes down what the
    // hooks may refer to.
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxSetKeyStateHook({});
        kwxResetAnalysisSettings();
        kwxTweakEditorRig::TearDown();
    }

    // Gives the first page with exactly this caption, or -1. A caption may be null, and a
    // std::string must not be built from null, hence the test before the comparison.
    static int pageWithCaption(const tweakModuleDialog& window, const char* caption)
    {
        const auto& pages = window.getPages();
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].caption != nullptr && std::string(pages[i].caption) == caption)
                return static_cast<int>(i);
        return -1;
    }

    // A press at the page's centre, without a move before it.
    static void click(tweakModuleDialog& window, int page)
    {
        // The board is composed before the positions are read. Pages keep their centre in board
        // coordinates, while mouse events count from the window's corner, so the border is added
        // to both.
        window.ensureBoard();
        const tweakPageEntry& entry = window.getPages()[static_cast<std::size_t>(page)];
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = entry.x + tweakModuleDialog::kBoardBorder;
        down.m_y = entry.y + tweakModuleDialog::kBoardBorder;
        down.SetEventObject(&window);
        window.GetEventHandler()->ProcessEvent(down);
    }

    // The page is opened by a press at its centre.
    void openPageOf(tweakModuleDialog& window, int page) override { click(window, page); }

    // Opens the panel's tweak window; inWindow runs in it in place of the user, inDialog in every dialog the
    // window opens (its result is the dialog's run).
    void openWindow(kwxModulePanel* panel, const std::function<void(tweakModuleDialog&)>& inWindow,
                    const std::function<int(wxDialog&)>& inDialog)
    {
        // One hook serves both levels. The window's run calls inWindow; a click made there opens a
        // dialog, whose run enters this same hook again, now with a dialog that is no
        // tweakModuleDialog, and goes to inDialog. The calls are nested, so what inWindow sets
        // before its click is there for inDialog.
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                inWindow(*window);
                return 0;
            }
            return inDialog(dialog);
        });
        // The same command the panel's menu sends. It is processed at once, so the window has
        // opened, run and closed when ProcessEvent returns.
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        // The hook holds references to this call's arguments and may not stay set after the
        // return.
        kwxSetTweakModalAnswer({});
    }
};

// ---- cabinet size ----

TEST_F(TweakCabinet, CabinetShowsInchesLogsAndDoneWritesMetresBack)
{
    TestModule module(&engine);
    // The fields are height, width, depth, in metres. The editor takes 0.0256 m to the inch: 0.5 /
    // 0.0256 = 19.53 and 0.25 / 0.0256 = 9.77, the texts expected below.
    module.cabinet = {0.5f, 0.5f, 0.25f};
    kwxModulePanel* panel = testPanel(&module);
    kwxTempDir dir;
    const std::string log = dir.file("Session.htm");
    // The session covers only the editor's run and is stopped before the file is read, so both log
    // rows must come from this one opening.
    kwxLogStartSession("cabinet", log);
    // The lambda stands in for the user. Its checks would be skipped without a word if the dialog
    // did not open, which is why the number of runs is compared with 1 afterwards.
    const int runs = openEditor<TweakModuleCabinetBox>(panel, PAGE_CABINET_BOX, [&](TweakModuleCabinetBox& e) {
        EXPECT_EQ(e.GetName(), "dialog");
        EXPECT_EQ(e.GetTitle(), "Cabinet size");
        EXPECT_TRUE(e.HasFlag(wxRESIZE_BORDER));
        EXPECT_EQ(e.record(), &module.cabinet);
        EXPECT_EQ(shown(e.widthSlider()), "19.53\"");
        EXPECT_EQ(shown(e.heightSlider()), "19.53\"");
        EXPECT_EQ(shown(e.depthSlider()), "9.77\"");
        const kwxSlider* sliders[] = {e.widthSlider(), e.heightSlider(), e.depthSlider()};
        const int ids[] = {10000, 10001, 10002};
        const char* labels[] = {"Width", "Height", "Depth"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sliders[i]->GetId(), ids[i]);
            EXPECT_EQ(sliders[i]->GetSize(), wxSize(200, 16));
            EXPECT_EQ(sliders[i]->sliderLabel, labels[i]);
        }
        EXPECT_TRUE(kwxShootDialogTwice(e, "tweak-cabinet.png"));
        press(e, kwxTweakEditor::kDoneId);
        return 0;
    });
    kwxLogStopSession();
    EXPECT_EQ(runs, 1);
    // Nothing was moved, so metres to inches and back has to return the stored values. The
    // tolerance only allows for float rounding on that way.
    EXPECT_NEAR(module.cabinet.height, 0.5f, 1e-6f);
    EXPECT_NEAR(module.cabinet.width, 0.5f, 1e-6f);
    EXPECT_NEAR(module.cabinet.depth, 0.25f, 1e-6f);
    const std::string text = kwxReadFileText(log);
    EXPECT_EQ(countOf(text, "Cabinet before editing: D 9.8 x H 19.5 x W 19.5"), 1);
    EXPECT_EQ(countOf(text, "Cabinet after editing: D 9.8 x H 19.5 x W 19.5"), 1);
    // The test itself does not call prepare(), so this one preparation is the window's, made after
    // the editor has closed.
    EXPECT_EQ(module.prepares.load(), 1);
    // The panel works on the module, a local variable, so it has to go first.
    delete panel;
}

TEST_F(TweakCabinet, CabinetClampsGivesWholeInchesWithCtrlAndTheCloseBoxDiscards)
{
    // Each row stores a size, closes the editor in one of three ways and names the size left
    // behind. Ctrl cuts to whole inches and does not round: 19.53 becomes 19, and 19 * 0.0256 =
    // 0.4864 m; 9.77 becomes 9, which gives 0.2304 m.
    struct CabinetCase {
        const char* name;
        CabinetBoxParameters stored;
        bool bCtrl, bClose;
        float moveWidth; // < 0: no move
        CabinetBoxParameters expected;
    };
    const CabinetCase cases[] = {
        // Width 0.1 m is 3.9 inches: shown at the slider's 8 inches and stored as their metres.
        {"clamped", {0.5f, 0.1f, 0.25f}, false, false, -1.0f, {0.5f, 0.2048f, 0.25f}},
        {"ctrl", {0.5f, 0.5f, 0.25f}, true, false, -1.0f, {0.4864f, 0.4864f, 0.2304f}},
        {"close box", {0.5f, 0.5f, 0.25f}, false, true, 30.0f, {0.5f, 0.5f, 0.25f}},
    };
    for (const CabinetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule module(&engine);
        module.cabinet = c.stored;
        kwxModulePanel* panel = testPanel(&module);
        openEditor<TweakModuleCabinetBox>(panel, PAGE_CABINET_BOX, [&](TweakModuleCabinetBox& e) {
            // True for the clamped row alone: 0.2048 m is the slider's lower end of 8 inches.
            if (c.stored.width < 0.2f) {
                EXPECT_EQ(shown(e.widthSlider()), "8.00\"");
            }
            if (c.moveWidth >= 0.0f) {
                // The value event follows the new value, so the editor is told of the move as with
                // a real drag. That makes the unchanged record on the next line meaningful.
                e.widthSlider()->setValue(c.moveWidth);
                e.widthSlider()->sendValueEvent();
                EXPECT_FLOAT_EQ(module.cabinet.width, c.stored.width); // nothing before "Done"
            }
            if (c.bClose)
                closeBox(e);
            else if (c.bCtrl)
                withCtrl([&] { press(e, kwxTweakEditor::kDoneId); });
            else
                press(e, kwxTweakEditor::kDoneId);
            // The result the dialog's run would have had, handed back to the window because no
            // modal loop produces it.
            return c.bClose ? static_cast<int>(wxID_CANCEL) : 0;
        });
        EXPECT_NEAR(module.cabinet.height, c.expected.height, 1e-6f);
        EXPECT_NEAR(module.cabinet.width, c.expected.width, 1e-6f);
        EXPECT_NEAR(module.cabinet.depth, c.expected.depth, 1e-6f);
        EXPECT_EQ(module.prepares.load(), 1); // prepared again however it closed
        delete panel;
    }
}

// ---- speakers ----

TEST_F(TweakCabinet, SpeakersListsMapCountsAndTypesAndTheCloseBoxStoresAsDone)
{
    // List positions are not counts: entries 0, 1 and 2 of the count list stand for 1, 2 and 4
    // speakers, while a type's position is the type itself. The marker for "leave" is -2, since -1
    // is wxNOT_FOUND and already means no selection.
    struct SpeakerCase {
        int storedCount, storedType;
        int shownCount, shownType;
        int chooseCount, chooseType; // -2: leave the list as it opened
        bool bClose;
        int count, type;
    };
    const SpeakerCase cases[] = {
        {2, 3, 1, 3, -2, -2, false, 2, 3},
        {2, 3, 1, 3, 0, 0, false, 1, 0},
        {1, 0, 0, 0, 1, 8, true, 2, 8},
        {4, 8, 2, 8, 2, 1, false, 4, 1},
        // A count or type no list holds opens without a selection and is kept.
        {3, 12, wxNOT_FOUND, wxNOT_FOUND, -2, -2, false, 3, 12},
        {3, -1, wxNOT_FOUND, wxNOT_FOUND, 2, -2, true, 4, -1},
    };
    // The list texts and the screenshot do not depend on the row, so they are checked in the first
    // one only.
    bool bShot = false;
    for (const SpeakerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedCount << " / " << c.storedType);
        TestModule module(&engine);
        // Count and type live in two places: the count in the speakers record, the type in a field
        // of the module. The editor is bound to both, and both are checked after it closes.
        module.speakers.speakersInCabinet = c.storedCount;
        module.speakerType = c.storedType;
        kwxModulePanel* panel = testPanel(&module);
        openEditor<TweakModuleSpeakers>(panel, PAGE_SPEAKERS, [&](TweakModuleSpeakers& e) {
            EXPECT_EQ(e.GetTitle(), "Speakers");
            EXPECT_TRUE(e.HasFlag(wxRESIZE_BORDER));
            EXPECT_EQ(e.record(), &module.speakers);
            EXPECT_EQ(e.speakerType(), &module.speakerType);
            EXPECT_EQ(e.typeList()->GetId(), 10081);
            EXPECT_EQ(e.countList()->GetId(), 10025);
            EXPECT_EQ(e.countList()->GetSize().GetWidth(), 128);
            // A stored count of 3 has no entry and a type of 12 lies past the last of the nine, so
            // these rows expect wxNOT_FOUND and, when nothing is chosen, the old number back.
            EXPECT_EQ(e.countList()->GetSelection(), c.shownCount);
            EXPECT_EQ(e.typeList()->GetSelection(), c.shownType);
            // SetSelection sends no event, so a choice made here reaches the module only if the
            // editor reads its lists when it closes.
            if (c.chooseCount != -2)
                e.countList()->SetSelection(c.chooseCount);
            if (c.chooseType != -2)
                e.typeList()->SetSelection(c.chooseType);
            if (!bShot) {
                bShot = true;
                EXPECT_EQ(e.typeList()->GetCount(), 9u);
                EXPECT_EQ(e.typeList()->GetString(0), "None");
                EXPECT_EQ(e.typeList()->GetString(8), "Ostra M10 10\"");
                EXPECT_EQ(e.countList()->GetCount(), 3u);
                EXPECT_EQ(e.countList()->GetString(1), "2 speakers");
                EXPECT_TRUE(kwxShootDialogTwice(e, "tweak-speakers.png"));
            }
            if (c.bClose)
                closeBox(e);
            else
                press(e, kwxTweakEditor::kDoneId);
            return c.bClose ? static_cast<int>(wxID_CANCEL) : 0;
        });
        // Checked the same way for both ways of closing: here the close box stores the choice,
        // unlike in the cabinet editor, where it drops it.
        EXPECT_EQ(module.speakers.speakersInCabinet, c.count);
        EXPECT_EQ(module.speakerType, c.type);
        EXPECT_EQ(module.prepares.load(), 1);
        delete panel;
    }
}

// ---- microphone ----

TEST_F(TweakCabinet, MicrophoneShowsClampsAndStoresOnApplyAndTheCloseBox)
{
    // The record holds distance, position, angle, presence and model, in this order. Entry 0 of
    // the list means no microphone and entry n means model n - 1, so model 3 shows as entry 4.
    // Choosing "none" clears micPresent but keeps the model number: the last row ends with 0 and
    // 7.
    struct MicCase {
        const char* name;
        MicrophoneParameters stored;
        int shownModel;
        const char* distanceText;
        float shownPosition, shownAngle;
        int chooseModel; // -2: as it opened
        bool bCtrl, bClose;
        MicrophoneParameters expected;
    };
    // Distance is stored as 0.2 per inch and position as a fraction of 100: 1.0 shows as 5.00
    // inches and 0.5 as 50. A distance of 0 shows as 0.05 inches and is stored as 0.01. With Ctrl
    // that 0.05 becomes 1 inch, stored as 0.2, while 25.5 is cut to 25 and 6.28 to 6.
    const MicCase cases[] = {
        {"none keeps the model", {1.0f, 0.5f, 7.0f, 0, 5}, 0, "5.00\"", 50.0f, 6.28f, -2, false, false,
         {0.2f * 5.0f, 0.5f, 6.28f, 0, 5}},
        {"last entry", {0.0f, 0.5f, 1.0f, 0, 5}, 0, "0.05\"", 50.0f, 1.0f, 20, false, true,
         {0.01f, 0.5f, 1.0f, 1, 19}},
        {"ctrl", {0.0f, 0.255f, 7.0f, 1, 3}, 4, "0.05\"", 25.5f, 6.28f, -2, true, false, {0.2f, 0.25f, 6.0f, 1, 3}},
        {"model outside the list", {1.0f, 0.5f, 1.0f, 1, 42}, wxNOT_FOUND, "5.00\"", 50.0f, 1.0f, -2, false, false,
         {1.0f, 0.5f, 1.0f, 1, 42}},
        {"none chosen", {1.0f, 0.5f, 1.0f, 1, 7}, 8, "5.00\"", 50.0f, 1.0f, 0, false, true, {1.0f, 0.5f, 1.0f, 0, 7}},
    };
    bool bShot = false;
    for (const MicCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule module(&engine);
        module.microphone = c.stored;
        kwxModulePanel* panel = testPanel(&module);
        openEditor<TweakModuleMiking>(panel, PAGE_MICROPHONE, [&](TweakModuleMiking& e) {
            EXPECT_EQ(e.GetTitle(), "Microphone");
            EXPECT_TRUE(e.HasFlag(wxRESIZE_BORDER));
            EXPECT_EQ(e.record(), &module.microphone);
            // For model 42 no entry is selected. Its row then expects the model and its presence
            // to come back unchanged, so a missing selection may not be taken for "none".
            EXPECT_EQ(e.modelList()->GetSelection(), c.shownModel);
            EXPECT_EQ(shown(e.distanceSlider()), c.distanceText);
            EXPECT_NEAR(e.positionSlider()->getValue(), c.shownPosition, 1e-4f);
            EXPECT_NEAR(e.angleSlider()->getValue(), c.shownAngle, 1e-6f);
            if (c.chooseModel != -2)
                e.modelList()->SetSelection(c.chooseModel);
            // Runs for the first row only, and two of the texts below belong to that row: its
            // angle of 7 is clamped to 6.28, and its position of 50 reads "Edge". Another row
            // placed first would need other texts.
            if (!bShot) {
                bShot = true;
                EXPECT_EQ(e.modelList()->GetCount(), 21u);
                EXPECT_EQ(e.modelList()->GetString(20), "X414 Cardioid 150 Hz cut");
                EXPECT_EQ(e.modelList()->GetSize().GetWidth(), 128);
                EXPECT_EQ(shown(e.angleSlider()), "6.28 radians");
                EXPECT_EQ(shown(e.positionSlider()), "Edge");
                EXPECT_EQ(e.positionSlider()->sliderLabel, "Cone");
                const kwxSlider* sliders[] = {e.distanceSlider(), e.positionSlider(), e.angleSlider()};
                const int ids[] = {10040, 10001, 10000};
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(sliders[i]->GetId(), ids[i]);
                    EXPECT_EQ(sliders[i]->GetSize(), wxSize(128, 16));
                }
                EXPECT_TRUE(kwxShootDialogTwice(e, "tweak-microphone.png"));
            }
            if (c.bClose)
                closeBox(e);
            else if (c.bCtrl)
                withCtrl([&] { press(e, kwxTweakEditor::kDoneId); });
            else
                press(e, kwxTweakEditor::kDoneId);
            return c.bClose ? static_cast<int>(wxID_CANCEL) : 0;
        });
        const MicrophoneParameters& m = module.microphone;
        // The clamped values are expected back, not the stored ones: opening and closing the
        // editor is enough to bring an out-of-range record into the sliders' ranges.
        EXPECT_NEAR(m.distance, c.expected.distance, 1e-6f);
        EXPECT_NEAR(m.position, c.expected.position, 1e-6f);
        EXPECT_NEAR(m.stereoAngle, c.expected.stereoAngle, 1e-6f);
        EXPECT_EQ(m.micPresent, c.expected.micPresent);
        EXPECT_EQ(m.model, c.expected.model);
        EXPECT_EQ(module.prepares.load(), 1);
        delete panel;
    }
}

// ---- the page dispatch ----

struct Opened {
    // Copies, not pointers into the dialog: the checks run after openWindow has returned, when the
    // dialog may be gone.
    std::string className;
    std::string title;
    long style;
    bool bParentIsWindow;
    bool bBound; // the binding arguments are the page's fields
};

// The analyses prepare the module for their own measurement; every other dialog is an editor.
bool isAnalysisKind(int kind)
{
    // A new analysis page has to be added here; otherwise the dispatch test takes it for an editor
    // and demands that nothing was prepared before its run.
    return kind == PAGE_IR || kind == PAGE_FREQUENCY_RESPONSE || kind == PAGE_THD_ANALYSIS ||
           kind == PAGE_OSCILLOSCOPE || kind == PAGE_TRANSIENT;
}

// The filter editor is bound to the page's record, to its filters of the page's precision only, with the page's
// count and option word, under the module's engine lock.
template <class Module>
bool filterBound(const TweakModuleGenfilter& e, const tweakPageEntry& p, Module& module, Vo_miscNativeAccess& engine)
{
    // The page's kind decides which of the two filter pointers must be set. They differ in type,
    // so both are turned into const void* to be compared with the page's untyped dspObject.
    const bool bDouble = p.kind == PAGE_FILTER_DOUBLE;
    const void* pOwn = bDouble ? static_cast<const void*>(e.boundDoubleFilters())
                               : static_cast<const void*>(e.boundFloatFilters());
    const void* pOther = bDouble ? static_cast<const void*>(e.boundFloatFilters())
                                 : static_cast<const void*>(e.boundDoubleFilters());
    // The other precision's pointer must be null, so that an editor bound to both would fail. For
    // this kind of page editorFlag carries the number of filters, here 1.
    return e.boundRecord() == p.record && pOwn != nullptr && pOwn == p.dspObject && pOther == nullptr &&
           e.boundCount() == p.editorFlag && p.editorFlag == 1 && e.boundOptions() == p.editorOption &&
           e.lockOwner() == &module && e.engineLock() == engine.getCriticalSection();
}

// What each page kind of the test module opens when clicked. The float module's pages and the double module's
// level and filter pages; the analyses measure the module, so their dialogs are made as the window makes them.
TEST_F(TweakCabinet, EveryPageKindOpensItsDialogWithTitleStyleBindingAndReprepare)
{
    // The last field is the number of preparations after the dialog's run, not in total. It is 0
    // for the filter and level editors, which leave the module prepared, and for the analyses.
    struct Row {
        int kind;
        const char* className;
        const char* title;
        bool bResizable;
        int prepares;
    };
    const Row rows[] = {
        {PAGE_TUBE, "TweakModuleTubeV2", "Test stage", false, 1},
        {PAGE_TONESTACK, "TweakModuleTonestack", "Test tonestack", true, 1},
        {PAGE_FEEDBACK, "TweakModuleNFB", "Feedback loop (NFB)", true, 1},
        {PAGE_TRANSFORMER, "TweakModuleTransformer", "Audio transformer", true, 1},
        {PAGE_FILTER_FLOAT, "TweakModuleGenfilter", "Test filter", true, 0},
        {PAGE_LEVEL_FLOAT, "TweakModuleDB", "Test level", true, 0},
        {PAGE_CABINET_BOX, "TweakModuleCabinetBox", "Cabinet size", true, 1},
        {PAGE_SPEAKERS, "TweakModuleSpeakers", "Speakers", true, 1},
        {PAGE_MICROPHONE, "TweakModuleMiking", "Microphone", true, 1},
        {PAGE_POWER_SUPPLY, "TweakModulePowerSupply", "Power supply", true, 1},
        {PAGE_SIGNAL_IO, "TweakModuleSignalIO", "Input & Output shaping", true, 1},
        {PAGE_IR, "TweakModuleIR", "Save as IR...", false, 0},
        {PAGE_FREQUENCY_RESPONSE, "TweakModuleFrequencyResponse", "Frequency response", false, 0},
        {PAGE_THD_ANALYSIS, "TweakModuleThdAnalysis", "Harmonic Distortion Analysis", false, 0},
        {PAGE_OSCILLOSCOPE, "TweakModuleOscilloscope", "Oscilloscope", false, 0},
        {PAGE_TRANSIENT, "TweakModuleTransient", "Transient", false, 0},
    };
    // Clicks the row's page in a new tweak window of the module and checks the one dialog it runs.
    auto dispatch = [&](auto& module, kwxModulePanel* panel, const Row& row) {
        SCOPED_TRACE(row.className);
        // Collects every dialog the click runs, so a second one would show up in the size check as
        // well as a missing one.
        std::vector<Opened> opened;
        const int before = module.prepares.load();
        int atRun = -1, unpreparesAtRun = -1;
        // Set in the window's callback just before the click and read in the dialog's callback,
        // which runs inside that click.
        tweakModuleDialog* pWindow = nullptr;
        const tweakPageEntry* pPage = nullptr;
        openWindow(
            panel,
            [&](tweakModuleDialog& window) {
                pWindow = &window;
                const int page = pageOfKind(window, row.kind);
                // A failed assertion leaves only this lambda. No click follows, the list stays
                // empty, and the size check after openWindow stops the row.
                ASSERT_GE(page, 0);
                pPage = &window.getPages()[static_cast<std::size_t>(page)];
                click(window, page);
            },
            [&](wxDialog& dialog) {
                const tweakPageEntry& p = *pPage;
                // Stays false for a dialog class that the chain below does not know, so a new page
                // kind fails until it gets its own check.
                bool bBound = false;
                if (auto* e = dynamic_cast<TweakModuleTubeV2*>(&dialog))
                    bBound = e->record() == p.record && e->module() == &module && e->tube() == p.dspObject &&
                             e->count() == p.editorFlag && p.editorFlag == 1 && e->options() == p.editorOption;
                else if (auto* e = dynamic_cast<TweakModuleTonestack*>(&dialog))
                    bBound = e->record() == p.record;
                else if (auto* e = dynamic_cast<TweakModuleNFB*>(&dialog))
                    bBound = p.record != nullptr &&
                             e->coefficient() == &static_cast<FeedbackParameters*>(p.record)->coefficient &&
                             e->module() == &module;
                else if (auto* e = dynamic_cast<TweakModuleTransformer*>(&dialog))
                    bBound = e->record() == p.record;
                else if (auto* e = dynamic_cast<TweakModuleGenfilter*>(&dialog))
                    bBound = filterBound(*e, p, module, engine);
                else if (auto* e = dynamic_cast<TweakModuleDB*>(&dialog))
                    bBound = e->level() == p.record && e->gains() == p.dspObject &&
                             e->reciprocals() == p.extraRecord && e->count() == p.editorFlag && p.editorFlag == 2;
                else if (auto* e = dynamic_cast<TweakModuleCabinetBox*>(&dialog))
                    bBound = e->record() == p.record;
                else if (auto* e = dynamic_cast<TweakModuleSpeakers*>(&dialog))
                    bBound = e->record() == p.record && e->speakerType() == p.extraRecord;
                else if (auto* e = dynamic_cast<TweakModuleMiking*>(&dialog))
                    bBound = e->record() == p.record;
                else if (auto* e = dynamic_cast<TweakModulePowerSupply*>(&dialog))
                    bBound = e->record() == p.record;
                else if (auto* e = dynamic_cast<TweakModuleSignalIO*>(&dialog))
                    bBound = e->record() == p.record && e->block() == p.dspObject;
                else if (auto* e = dynamic_cast<kwxAnalysisDialog*>(&dialog))
                    // The analyses reach the module through the window's guard.
                    bBound = e->attachedGuard() == pWindow || e->attachedCore() == &module;
                opened.push_back({wxString(dialog.GetClassInfo()->GetClassName()).ToStdString(),
                                  dialog.GetTitle().ToStdString(), dialog.GetWindowStyleFlag(),
                                  dialog.GetParent() == pWindow, bBound});
                // An editor is run before anything is prepared; an analysis prepares the module for its own
                // measurement, so what follows its run is counted from here.
                if (!isAnalysisKind(row.kind)) {
                    EXPECT_EQ(module.prepares.load(), before);
                }
                // Taken at the last moment before the dialog closes. The differences formed after
                // openWindow thus count only what the window does once the run is over.
                atRun = module.prepares.load();
                unpreparesAtRun = module.unprepares.load();
                // Every dialog is cancelled here, and the circuit editors still expect one
                // preparation: the window does not make it depend on the result.
                return static_cast<int>(wxID_CANCEL);
            });
        // Fatal, because the lines below read the first entry.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].className, row.className);
        EXPECT_EQ(opened[0].title, row.title);
        EXPECT_EQ((opened[0].style & wxRESIZE_BORDER) != 0, row.bResizable);
        EXPECT_EQ(opened[0].style & (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        EXPECT_TRUE(opened[0].bParentIsWindow);
        EXPECT_TRUE(opened[0].bBound);
        // Preparations and unpreparations must match in number, so the module is not left
        // unprepared and not prepared twice in a row.
        EXPECT_EQ(module.prepares.load() - atRun, row.prepares);
        EXPECT_EQ(module.unprepares.load() - unpreparesAtRun, row.prepares);
    };
    // The reset comes before the length is set, so the value of 100 stands for the analyses below.
    kwxResetAnalysisSettings();
    g_fTransientAnalysisLength = 100.0f;
    TestModule module(&engine);
    // Prepared once up front, unlike in the editor tests above. That is why dispatch works with
    // differences and not with totals.
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    for (const Row& row : rows)
        dispatch(module, panel, row);
    delete panel;

    kwxTweakTestModule<double, 1> precise(&engine);
    precise.prepare();
    kwxModulePanel* precisePanel = testPanel(&precise);
    int runs = 0;
    openWindow(
        precisePanel, [&](tweakModuleDialog& window) { click(window, pageOfKind(window, PAGE_LEVEL_DOUBLE)); },
        [&](wxDialog& dialog) {
            // A cast to a reference: a dialog of another class throws std::bad_cast instead of
            // passing unnoticed.
            auto& e = dynamic_cast<TweakModuleDB&>(dialog);
            ++runs;
            EXPECT_EQ(e.GetTitle(), "Test level");
            EXPECT_TRUE(e.HasFlag(wxRESIZE_BORDER));
            EXPECT_EQ(e.level(), &precise.levelDB);
            EXPECT_EQ(e.gains(), precise.gains);
            EXPECT_EQ(e.reciprocals(), precise.reciprocalGains);
            EXPECT_EQ(e.count(), 2);
            return 0;
        });
    EXPECT_EQ(runs, 1);
    // Still the one preparation made by the test itself, so the level page added none. The same
    // count after the filter page says the same of that one.
    EXPECT_EQ(precise.prepares.load(), 1);
    dispatch(precise, precisePanel, {PAGE_FILTER_DOUBLE, "TweakModuleGenfilter", "Test filter", true, 0});
    EXPECT_EQ(precise.prepares.load(), 1);
    delete precisePanel;
}

// A click outside every icon, and on a picture page, opens nothing and prepares nothing.
TEST_F(TweakCabinet, ClicksOffThePagesAndOnPicturesOpenAndPrepareNothing)
{
    TestModule module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    int dialogs = 0;
    openWindow(
        panel,
        [&](tweakModuleDialog& window) {
            window.ensureBoard();
            wxMouseEvent down(wxEVT_LEFT_DOWN);
            // A point in client coordinates that is meant to miss every icon. The hover page of -1
            // checked below confirms that it does.
            down.m_x = 2;
            down.m_y = 400;
            window.GetEventHandler()->ProcessEvent(down);
            EXPECT_EQ(window.getHoverPage(), -1);
            const auto& pages = window.getPages();
            for (std::size_t i = 0; i < pages.size(); ++i)
                if (pages[i].kind == PAGE_PICTURE) {
                    // A picture page is hit like any other and becomes the hover page, but opens
                    // no dialog. Calling openPage directly gives -1, so the refusal lies there and
                    // not in the mouse handling.
                    click(window, static_cast<int>(i));
                    EXPECT_EQ(window.getHoverPage(), static_cast<int>(i));
                    EXPECT_EQ(window.openPage(static_cast<int>(i)), -1);
                }
        },
        [&](wxDialog&) {
            ++dialogs;
            return 0;
        });
    EXPECT_EQ(dialogs, 0);
    // The module is not prepared by the test either, so any preparation or unpreparation at all
    // would show here.
    EXPECT_EQ(module.prepares.load(), 0);
    EXPECT_EQ(module.unprepares.load(), 0);
    delete panel;
}

// The speaker and microphone pages take the picture of their new values, in their old places, on a board
// composed once more.
TEST_F(TweakCabinet, SpeakerAndMicrophonePagesShowTheirNewPicturesOnARebuiltBoard)
{
    TestModule module(&engine);
    module.speakers.speakersInCabinet = 2;
    module.microphone = {1.0f, 0.5f, 1.0f, 1, 4};
    kwxModulePanel* panel = testPanel(&module);
    openWindow(
        panel,
        [&](tweakModuleDialog& window) {
            const int speakers = pageOfKind(window, PAGE_SPEAKERS);
            const int mike = pageOfKind(window, PAGE_MICROPHONE);
            window.ensureBoard();
            EXPECT_TRUE(isPicture(window.getPages()[speakers].icon, "tweak_speakers_2.png"));
            EXPECT_TRUE(isPicture(window.getPages()[mike].icon, "tweak_mike_4.png"));
            // Copied as numbers, because the click changes the page entry they come from.
            const int x = window.getPages()[speakers].x, y = window.getPages()[speakers].y;
            // The later checks are relative to this count, so it does not matter how often the
            // board was composed while the window opened.
            const int builds = window.getBoardBuilds();
            click(window, speakers);
            EXPECT_TRUE(isPicture(window.getPages()[speakers].icon, "tweak_speakers_4.png"));
            EXPECT_EQ(window.getPages()[speakers].x, x);
            EXPECT_EQ(window.getPages()[speakers].y, y);
            // Shown and painted for real, so that a paint and the hit test after it are both seen
            // to share a single rebuild.
            window.Show();
            window.Refresh(false);
            window.Update();
            wxYield();
            window.hitTest(0, 0);
            EXPECT_EQ(window.getBoardBuilds(), builds + 1);
            EXPECT_TRUE(kwxSaveWindowScreenshot("tweak-board-4-speakers.png", &window));
            // Hidden again before the second page is changed, so the next rebuild is counted
            // without a visible window asking for paints.
            window.Hide();
            click(window, mike);
            EXPECT_TRUE(isPicture(window.getPages()[mike].icon, "tweak_mike_none.png"));
            window.hitTest(0, 0);
            EXPECT_EQ(window.getBoardBuilds(), builds + 2);
        },
        [&](wxDialog& dialog) {
            // One callback answers both dialogs and tells them apart by class. Entry 2 of the
            // count list is four speakers, entry 0 of the model list is no microphone, which gives
            // the two pictures expected above.
            if (auto* s = dynamic_cast<TweakModuleSpeakers*>(&dialog))
                s->countList()->SetSelection(2);
            else if (auto* m = dynamic_cast<TweakModuleMiking*>(&dialog))
                m->modelList()->SetSelection(0);
            press(dialog, kwxTweakEditor::kDoneId);
            return 0;
        });
    EXPECT_EQ(module.speakers.speakersInCabinet, 4);
    EXPECT_EQ(module.microphone.micPresent, 0);
    // One preparation for each of the two pages; the new pictures cost none of their own.
    EXPECT_EQ(module.prepares.load(), 2);
    delete panel;
}

// The amplifier's first triode opens the tube stage editor with its caption and a fixed border; after "Done"
// the module is prepared again once: as many preparation rows as one direct unprepare and prepare give.
TEST_F(TweakCabinet, EmberlinTriodeOpensTheTubeEditorAndPreparesOnce)
{
    kwxModulePanel* amp = placeModule("amp_tolvekEmberlin", 0);
    ASSERT_NE(amp, nullptr);
    Vo_miscCoreAccess* core = amp->getModuleCore();
    kwxTempDir dir;
    const std::string direct = dir.file("direct.htm"), dispatched = dir.file("dispatched.htm");
    kwxLogStartSession("direct", direct);
    // The measure for the comparison below: one unprepare and prepare made by hand. A preparation
    // may write several log rows, so their number is taken from here and not written into the
    // test.
    core->unprepare();
    core->prepare();
    kwxLogStopSession();
    int runs = 0;
    openWindow(
        amp,
        [&](tweakModuleDialog& window) {
            const int page = pageWithCaption(window, "Triode (V1A)");
            ASSERT_GE(page, 0);
            // Started inside the window and stopped right after the click, so rows written while
            // the window itself opens or closes are not counted.
            kwxLogStartSession("dispatched", dispatched);
            click(window, page);
            kwxLogStopSession();
        },
        [&](wxDialog& dialog) {
            auto& e = dynamic_cast<TweakModuleTubeV2&>(dialog);
            ++runs;
            EXPECT_EQ(e.GetTitle(), "Triode (V1A)");
            EXPECT_FALSE(e.HasFlag(wxRESIZE_BORDER));
            return 0;
        });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(core->isPrepared());
    // The log is HTML, so the angle brackets and the closing quote are searched for in their
    // escaped form.
    const std::string prepareRow = "kwxcModuleCore&lt;float, 0&gt;::prepare&quot;";
    const std::string unprepareRow = "kwxcModuleCore&lt;float, 0&gt;::unprepare&quot;";
    const std::string once = kwxReadFileText(direct), opened = kwxReadFileText(dispatched);
    // Without this, a changed wording of the row would make both counts 0 and the two comparisons
    // below would hold for nothing.
    EXPECT_GT(countOf(once, prepareRow), 0);
    EXPECT_EQ(countOf(opened, prepareRow), countOf(once, prepareRow));
    EXPECT_EQ(countOf(opened, unprepareRow), countOf(once, unprepareRow));
}

// A std::thread runs blocks through the real engine, as the audio thread does, while pages are opened and the
// module prepared again: no block reaches the module between its unprepare and its prepare, the skip counter is
// raised around both, and it is back at 0 at the end.
TEST_F(TweakCabinet, RePrepareBesideTheEnginesBlocksThreads)
{
    auto* module = new TestModule(&engine); // the engine owns it from here on
    // Starts at 0, so if the callback were not called the smallest value found would be 0 and the
    // check for at least 2 would fail.
    std::atomic<int> skipAtUnprepare{0};
    // Runs inside unprepare() and notes how many skips the engine holds at that moment, the one
    // point where a block must not get in.
    module->onUnprepare = [&] { skipAtUnprepare.store(engine.getSkipCounter()); };
    engine.adoptForTest(module);
    kwxModulePanel* panel = testPanel(module);
    std::atomic<bool> bRun{true};
    std::atomic<int> processed{0};
    std::thread audio([&] {
        std::vector<float> inL(64), inR(64), outL(64), outR(64);
        // Counts on from block to block, so the sine has no jump at the block borders. Only the
        // audio thread uses it.
        int n = 0;
        while (bRun.load()) {
            for (int i = 0; i < 64; ++i, ++n)
                inL[i] = inR[i] = 0.1f * static_cast<float>(std::sin(0.0627 * n));
            float* ins[2] = {inL.data(), inR.data()};
            float* outs[2] = {outL.data(), outR.data()};
            engine.process(ins, outs, 64);
            ++processed;
        }
    });
    const int kinds[] = {PAGE_CABINET_BOX, PAGE_SPEAKERS, PAGE_MICROPHONE, PAGE_POWER_SUPPLY};
    // Larger than any count expected, so the first round replaces it.
    int minSkip = 1000;
    // Five rounds over four pages make 20 openings, each with its own window, while the audio
    // thread keeps running.
    for (int round = 0; round < 5; ++round)
        for (int kind : kinds) {
            openWindow(
                panel, [&](tweakModuleDialog& window) { click(window, pageOfKind(window, kind)); },
                [&](wxDialog& dialog) {
                    press(dialog, kwxTweakEditor::kDoneId);
                    return 0;
                });
            minSkip = std::min(minSkip, skipAtUnprepare.load());
        }
    // The thread has run beside the preparations and after them.
    const int target = processed.load() + 10;
    // Waits for blocks and not for a time, so a slow machine only takes longer. The count goes up
    // after process() returns, so ten more means that whole blocks have run since the last
    // preparation.
    while (processed.load() < target)
        std::this_thread::yield();
    const int blocksAfter = module->blocks.load();
    const int later = processed.load() + 10;
    while (processed.load() < later)
        std::this_thread::yield();
    // Stopped and joined before the counters are compared and before the locals the thread refers
    // to go away. No fatal assertion may be placed between the start of the thread and the join:
    // it would return with the thread still joinable, which ends the program.
    bRun.store(false);
    audio.join();
    // One preparation for each of the 20 openings, plus the module's first one before the loop,
    // which had no unprepare ahead of it.
    EXPECT_EQ(module->prepares.load(), 1 + 20);
    EXPECT_EQ(module->unprepares.load(), 20);
    EXPECT_EQ(module->blocksUnprepared.load(), 0);
    EXPECT_GE(minSkip, 2); // the window's raise and the unprepare's own
    EXPECT_EQ(engine.getSkipCounter(), 0);
    EXPECT_GT(module->blocks.load(), blocksAfter); // blocks reach the module again once it is prepared
    // The module lives on in the engine after this test, and its callback refers to a local
    // variable. It has to be removed before the return, or a later unprepare() would write to a
    // variable that no longer exists.
    module->onUnprepare = {};
    delete panel;
}

} // namespace
