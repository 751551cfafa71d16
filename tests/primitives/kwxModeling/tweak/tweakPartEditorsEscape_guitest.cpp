// Escape in every part editor of the tweak window, in the filter editor, in the five analysis windows and in the
// tube stage editor's own windows, each in its real modal loop: the window ends at once with the close box's
// result, keeping what its close box keeps (the tube stage editor does not store the character list, as "Done"
// would).
#include "kwxModulePanelTestRig.h"

#include "kwxModalDriver.h"
#include "kwxControl/kwxInputState.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakPageOpen.h"
#include "kwxTweakTestModule.h"
#include "tweakModuleDialog.h"
#include "TweakModuleTubeV2.h"

#include <gtest/gtest.h>
#include <wx/choice.h>

#include <chrono>
#include <string>
#include <utility>

namespace {

class PartEditorEscape : public kwxModulePanelRig {
protected:
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxSetKeyStateHook({});
        kwxModulePanelRig::TearDown();
    }
};

void pressEscape(wxDialog& dialog)
{
    wxKeyEvent hook(wxEVT_CHAR_HOOK);
    hook.m_keyCode = WXK_ESCAPE;
    hook.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(hook);
}

// What a run that Escape or the close box left going ends with.
constexpr int kNotEnded = 4711;
enum EndingWay { kEscape, kCloseBox };

// Runs the dialog in its own loop and, from inside that loop, presses Escape or its close box; the loop must be
// over then. Answers the run's result, kNotEnded when the way did not end it.
int runEndedBy(wxDialog& dialog, EndingWay way)
{
    dialog.CallAfter([&dialog, way] {
        if (way == kEscape)
            pressEscape(dialog);
        else
            dialog.Close();
        if (dialog.IsModal())
            dialog.EndModal(kNotEnded);
    });
    return dialog.ShowModal();
}

// Runs the panel's tweak window with the answer standing in for the user in each run within it; false when the
// hang guard had to end a loop.
bool runTweakWindow(kwxModulePanel* panel, kwxTweakModalAnswer answer)
{
    kwxSetTweakModalAnswer(std::move(answer));
    kwxModalDriver<wxDialog> hangGuard([](wxDialog&) {}, std::chrono::seconds(20));
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    event.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(event);
    kwxSetTweakModalAnswer({});
    kwxDeliverPosted();
    return !hangGuard.failedOut();
}

TEST_F(PartEditorEscape, EscapeEndsEveryPartEditorAsItsCloseBoxDoes)
{
    const int kinds[] = {PAGE_TUBE,          PAGE_TONESTACK,    PAGE_FILTER_FLOAT, PAGE_LEVEL_FLOAT,
                         PAGE_CABINET_BOX,   PAGE_SPEAKERS,     PAGE_MICROPHONE,   PAGE_POWER_SUPPLY,
                         PAGE_TRANSFORMER,   PAGE_FEEDBACK,     PAGE_SIGNAL_IO};
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, &module, &engine, wxPoint(0, 256));
    panel->setUpPanel();
    panel->movePanelToY(256);
    const int iStoredCharacter = module.tube.character;
    for (const int kind : kinds) {
        SCOPED_TRACE(kind);
        int iEditorResult = -1, iRuns = 0;
        wxString title;
        const bool bEnded = runTweakWindow(panel, [&](wxDialog& dialog) {
            if (auto* pWindow = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                EXPECT_TRUE(kwxOpenPageOfKind(*pWindow, kind));
                return 0;
            }
            ++iRuns;
            title = dialog.GetTitle();
            if (auto* pTube = dynamic_cast<TweakModuleTubeV2*>(&dialog))
                pTube->characterList()->SetSelection(iStoredCharacter == 2 ? 3 : 2);
            iEditorResult = runEndedBy(dialog, kEscape);
            return iEditorResult;
        });
        EXPECT_EQ(iRuns, 1);
        EXPECT_EQ(iEditorResult, wxID_CANCEL) << title;
        EXPECT_TRUE(bEnded);
    }
    EXPECT_EQ(module.tube.character, iStoredCharacter);
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    delete panel;
}

// The analysis windows the tweak window opens, each run twice in its real loop: once ended by Escape, once by
// its close box (the window manager's close request); both end it at once with the same result.
TEST_F(PartEditorEscape, EscapeEndsEveryAnalysisWindowAsItsCloseBoxDoes)
{
    const struct {
        int kind;
        bool bDistortionOpener; // opened by openDistortionPage, else by openAnalysisPage
    } kinds[] = {{PAGE_FREQUENCY_RESPONSE, false},
                 {PAGE_IR, false},
                 {PAGE_THD_ANALYSIS, true},
                 {PAGE_OSCILLOSCOPE, true},
                 {PAGE_TRANSIENT, true}};
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, &module, &engine, wxPoint(0, 256));
    panel->setUpPanel();
    panel->movePanelToY(256);
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.kind);
        int results[2] = {-1, -1}; // Escape, close box
        for (int way = 0; way < 2; ++way) {
            int iRuns = 0;
            wxString title;
            const bool bEnded = runTweakWindow(panel, [&](wxDialog& dialog) {
                if (auto* pWindow = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                    if (row.bDistortionOpener)
                        pWindow->openDistortionPage(row.kind);
                    else
                        pWindow->openAnalysisPage(row.kind);
                    return 0;
                }
                ++iRuns;
                title = dialog.GetTitle();
                results[way] = runEndedBy(dialog, way == 0 ? kEscape : kCloseBox);
                return results[way];
            });
            EXPECT_EQ(iRuns, 1);
            EXPECT_TRUE(bEnded);
            EXPECT_NE(results[way], kNotEnded) << title << (way == 0 ? ": Escape" : ": close box");
        }
        EXPECT_EQ(results[0], wxID_CANCEL);
        EXPECT_EQ(results[0], results[1]);
    }
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    delete panel;
}

// The tube stage editor's windows, each run twice in its real loop from the editor's button, ended once by Escape
// and once by its close box: both end it at once with the same result. With Ctrl held "Bode..." opens the
// presenter.
TEST_F(PartEditorEscape, EscapeEndsTheTubeEditorsWindowsAsTheirCloseBoxesDo)
{
    const struct {
        const char* title;
        int button;
        bool bControl;
    } rows[] = {{"Tube transfer function", TweakModuleTubeV2::ID_TRANSFER, false},
                {"Bode (frequency response)", TweakModuleTubeV2::ID_BODE, false},
                {"Error analysis and filter design", TweakModuleTubeV2::ID_BODE, true},
                {"Tube internal properties", TweakModuleTubeV2::ID_EDIT_INTERNALS, false}};
    bool bControl = false;
    kwxSetKeyStateHook([&](wxKeyCode key) { return key == WXK_CONTROL && bControl; });
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, &module, &engine, wxPoint(0, 256));
    panel->setUpPanel();
    panel->movePanelToY(256);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        int results[2] = {-1, -1}; // Escape, close box
        for (int way = 0; way < 2; ++way) {
            int iRuns = 0;
            wxString title;
            const bool bEnded = runTweakWindow(panel, [&](wxDialog& dialog) {
                if (auto* pWindow = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                    EXPECT_TRUE(kwxOpenPageOfKind(*pWindow, PAGE_TUBE));
                    return 0;
                }
                if (auto* pTube = dynamic_cast<TweakModuleTubeV2*>(&dialog)) {
                    wxWindow* pButton = pTube->FindWindow(row.button);
                    EXPECT_NE(pButton, nullptr);
                    if (pButton == nullptr)
                        return 0;
                    bControl = row.bControl;
                    wxCommandEvent press(wxEVT_BUTTON, row.button);
                    press.SetEventObject(pButton);
                    pButton->GetEventHandler()->ProcessEvent(press);
                    bControl = false;
                    return 0;
                }
                ++iRuns;
                title = dialog.GetTitle();
                results[way] = runEndedBy(dialog, way == 0 ? kEscape : kCloseBox);
                return results[way];
            });
            EXPECT_EQ(iRuns, 1);
            EXPECT_TRUE(bEnded);
            EXPECT_EQ(title, row.title);
            EXPECT_NE(results[way], kNotEnded) << (way == 0 ? "Escape" : "close box");
        }
        EXPECT_EQ(results[0], results[1]);
    }
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    delete panel;
}

} // namespace
