// The analysis dialogs of the tweak window while their module is let go (a program load on another thread): the
// first measurement runs inside the window's guard with processing suspended before the lock is taken; after the
// let-go "Refresh" and "Save!" measure nothing, touch no core, ask for no path and log one line each ("Save!"
// also says in a box that nothing was saved), and the window ends once the dialog's run is over.
#include "kwxTweakEditorRig.h"

#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleIR.h"
#include "TweakModuleOscilloscope.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTransient.h"
#include "kwxAnalysisSettings.h"
#include "kwxFileSelector.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModalDriver.h"
#include "kwxModalOnce.h"
#include "kwxScreenshot.h"
#include "kwxTestSupport.h"
#include "kwxTweakModalRun.h"
#include "tweakModuleDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

class TweakAnalysisLetGo : public kwxModulePanelRig {
protected:
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxMessageSetAnswerHook({});
        kwxResetAnalysisSettings();
        kwxModulePanelRig::TearDown();
    }
};

void press(wxDialog& dialog, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(event);
}

struct Row {
    const char* name;
    int kind;
    bool bDistortionOpener; // opened by openDistortionPage, else by openAnalysisPage
    int refreshId;
    const char* logWhat;  // the line's subject
    int pointsMeasured;   // slot 0 of the graph after the first measurement
};

TEST_F(TweakAnalysisLetGo, DialogsOfALetGoModuleMeasureNothingThreads)
{
    kwxResetAnalysisSettings();
    g_fTransientAnalysisLength = 100.0f;
    const int scopePoints = static_cast<int>(4 * engine.getProcessingSampleRate() / 300);
    const int transientPoints = static_cast<int>(100 * engine.getProcessingSampleRate() / 1000);
    const Row rows[] = {
        {"thd", PAGE_THD_ANALYSIS, true, TweakModuleThdAnalysis::kRefreshId, "Harmonic distortion", 4096},
        {"scope", PAGE_OSCILLOSCOPE, true, TweakModuleOscilloscope::kRefreshId, "Oscilloscope", scopePoints},
        {"transient", PAGE_TRANSIENT, true, TweakModuleTransient::kRefreshId, "Transient", transientPoints},
        {"frequency response", PAGE_FREQUENCY_RESPONSE, false, ID_RESPONSE_REFRESH, "Frequency response", 4096},
        {"impulse response", PAGE_IR, false, ID_RESPONSE_REFRESH, "Impulse response", 4096},
    };
    kwxTempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
        ASSERT_NE(panel, nullptr);
        const std::string log = dir.file(std::string(row.name) + ".htm");
        int iOpened = 0, iPointsFirst = -1, iDialogResult = 0;
        bool bDrawnAfter = true;
        bool bSuspendedInside = false, bLockedInside = false, bLetGo = false;
        std::vector<std::string> boxes;
        kwxMessageSetAnswerHook([&](long, const char*, const char* text) {
            boxes.emplace_back(text);
            return static_cast<int>(wxID_OK);
        });
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                window->measureModule([&](Vo_miscCoreAccess*) {
                    bSuspendedInside = engine.getSkipCounter() >= 1;
                    bLockedInside = kwxLockTakenElsewhere(engine.getCriticalSection());
                });
                iDialogResult = row.bDistortionOpener ? window->openDistortionPage(row.kind)
                                                      : window->openAnalysisPage(row.kind);
                return 0;
            }
            ++iOpened;
            auto* graph = dynamic_cast<kwxGraph*>(dialog.FindWindow(10032));
            if (graph == nullptr) {
                ADD_FAILURE() << "no graph";
                return 0;
            }
            iPointsFirst = graph->curves[0].active ? graph->curves[0].count : 0;
            graph->setCurve(static_cast<const float*>(nullptr), 0, 1, 0, wxColour(0, 0, 0), 0);
            std::thread([this] { engine.loadProgram(1); }).join();
            auto* window = dynamic_cast<tweakModuleDialog*>(dialog.GetParent());
            bLetGo = window != nullptr && window->isModuleLetGo();
            kwxLogStartSession("let go", log);
            press(dialog, row.refreshId);
            if (row.kind == PAGE_IR) {
                // Were a path asked for, the selector's modal loop would wait here: the timer ends it.
                wxTimer safety;
                safety.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                    for (wxWindow* w : wxTopLevelWindows)
                        if (auto* d = dynamic_cast<wxDialog*>(w); d != nullptr && d != &dialog && d->IsModal())
                            d->EndModal(wxID_CANCEL);
                });
                safety.Start(5000);
                press(dialog, ID_IR_SAVE);
                safety.Stop();
            }
            kwxLogStopSession();
            bDrawnAfter = graph->curves[0].active;
            if (row.kind == PAGE_THD_ANALYSIS) {
                dialog.Show();
                dialog.Update();
                wxYield();
                EXPECT_TRUE(kwxSaveWindowScreenshot("thd-analysis-let-go.png", &dialog));
                dialog.Hide();
            }
            return static_cast<int>(wxID_CANCEL);
        });
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
        kwxDeliverPosted();

        EXPECT_TRUE(bSuspendedInside);
        EXPECT_TRUE(bLockedInside);
        EXPECT_EQ(iOpened, 1);
        EXPECT_EQ(iPointsFirst, row.pointsMeasured);
        EXPECT_TRUE(bLetGo);
        EXPECT_FALSE(bDrawnAfter); // nothing measured, nothing drawn
        EXPECT_EQ(iDialogResult, -1);
        const std::string text = kwxReadFileText(log);
        const std::string line = std::string(row.logWhat) + ": nothing done, the module of this dialog was removed";
        EXPECT_EQ(kwxCountOccurrences(text, line), 1) << text;
        if (row.kind == PAGE_IR) {
            EXPECT_EQ(kwxCountOccurrences(text, "Save!: nothing done"), 1) << text;
            EXPECT_EQ(boxes, (std::vector<std::string>{"The module was removed from the rack: nothing was saved."}));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(engine.getSkipCounter(), 0);
        EXPECT_FALSE(kwxLockTakenElsewhere(engine.getCriticalSection()));
        EXPECT_EQ(editor->getModalWindowCount(), 0);
    }
}

// A hang guard that ends loops as they can end: past its limit (seconds, never a speed goal) it ends the innermost
// modal dialog (the last one made) at each tick, or, with none modal, the loop running (one whose dialog was ended
// while another loop ran above it), so a loop left waiting fails the test instead of hanging it. The test
// program runs no loop of its own.
class InnermostHangGuard {
public:
    explicit InnermostHangGuard(std::chrono::seconds limit) : m_end(std::chrono::steady_clock::now() + limit)
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
        m_timer.Start(100);
    }
    ~InnermostHangGuard() { m_timer.Stop(); }
    bool failedOut() const { return m_bFailedOut; }

private:
    void poll()
    {
        if (std::chrono::steady_clock::now() < m_end)
            return;
        wxDialog* pInnermost = nullptr;
        for (wxWindow* pWindow : wxTopLevelWindows)
            if (auto* pDialog = dynamic_cast<wxDialog*>(pWindow); pDialog != nullptr && pDialog->IsModal())
                pInnermost = pDialog;
        if (pInnermost != nullptr) {
            m_bFailedOut = true;
            pInnermost->EndModal(wxID_CANCEL);
        } else if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive(); pLoop != nullptr && pLoop->IsRunning()) {
            m_bFailedOut = true;
            pLoop->Exit(wxID_CANCEL);
        }
    }

    std::chrono::steady_clock::time_point m_end;
    wxTimer m_timer;
    bool m_bFailedOut = false;
};

// "Save as IR..." in its real loop with its real file selector open over it, when a program change lets the
// module go: either the user does nothing more (the selector, then the dialog, then the window end by
// themselves) or has pressed Ok before that end comes (a box says that nothing was saved); no file either way,
// and nothing waits in a stranded loop (the hang guard would end it and fail).
TEST_F(TweakAnalysisLetGo, ImpulseResponseSaveWithTheSelectorOpenEndsOrSaysNothingWasSavedThreads)
{
    kwxTempDir home;
    const char* pSavedHome = std::getenv("HOME");
    const std::string savedHome = pSavedHome != nullptr ? pSavedHome : "";
    setenv("HOME", home.path().c_str(), 1);
    const struct {
        const char* name;
        bool bOkAtOnce; // the user's Ok reaches the selector before the let-go's end does
    } rows[] = {{"left to the loop", false}, {"Ok at once", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
        ASSERT_NE(panel, nullptr);
        std::vector<std::string> boxes, ended;
        kwxMessageSetAnswerHook([&](long, const char*, const char* text) {
            boxes.emplace_back(text);
            return static_cast<int>(wxID_OK);
        });
        int iPageResult = 0;
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                dialog.CallAfter([&, window] { iPageResult = window->openAnalysisPage(PAGE_IR); });
                const int iResult = dialog.ShowModal();
                ended.push_back("window");
                return iResult;
            }
            EXPECT_NE(dynamic_cast<TweakModuleIR*>(&dialog), nullptr);
            dialog.CallAfter([&dialog] { press(dialog, ID_IR_SAVE); });
            const int iResult = dialog.ShowModal();
            ended.push_back("impulse response");
            return iResult;
        });
        bool bLetGo = false, bSelectorOpenAfter = false;
        kwxModalOnce selector([](wxDialog& d) { return dynamic_cast<kwxFileSelector*>(&d) != nullptr; },
                              [&](wxDialog& d) {
                                  auto& s = static_cast<kwxFileSelector&>(d);
                                  s.m_pFileNameText->SetValue("response");
                                  std::thread([this] { engine.loadProgram(1); }).join();
                                  auto* window = dynamic_cast<tweakModuleDialog*>(d.GetParent()->GetParent());
                                  bLetGo = window != nullptr && window->isModuleLetGo();
                                  if (row.bOkAtOnce)
                                      kwxClickButton(&s, s.m_pOkButton->GetId());
                                  bSelectorOpenAfter = s.IsModal();
                              });
        // Only a hang guard: a loop left waiting is ended here and fails the test.
        InnermostHangGuard hangGuard(std::chrono::seconds(30));
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
        kwxDeliverPosted();
        kwxMessageSetAnswerHook({});

        EXPECT_TRUE(selector.done());
        EXPECT_TRUE(bLetGo);
        EXPECT_EQ(bSelectorOpenAfter, !row.bOkAtOnce); // the let-go's end comes through the event loop
        EXPECT_FALSE(hangGuard.failedOut());
        EXPECT_EQ(ended, (std::vector<std::string>{"impulse response", "window"}));
        EXPECT_EQ(iPageResult, -1);
        if (row.bOkAtOnce) {
            EXPECT_EQ(boxes, (std::vector<std::string>{"The module was removed from the rack: nothing was saved."}));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 0);
        EXPECT_EQ(engine.getSkipCounter(), 0);
        EXPECT_FALSE(kwxLockTakenElsewhere(engine.getCriticalSection()));
        EXPECT_EQ(editor->getModalWindowCount(), 0);
    }
    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
