// The dialogs the tube stage editor opens, in their real modal loops, while the module is let go (a program load
// on another thread): "Refresh" and the constants' sliders reach no module after the let-go, and the dialog, the
// editor and the tweak window end by themselves, innermost first.
#include "kwxModulePanelTestRig.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"
#include "kwxAnalysisSettings.h"
#include "kwxAutoGraph.h"
#include "kwxModalDriver.h"
#include "kwxModalOnce.h"
#include "kwxMultipleBodePresenter.h"
#include "kwxTestSupport.h"
#include "kwxTweakModalRun.h"
#include "Tubeinternalproperties.h"
#include "tweakModuleDialog.h"
#include "TweakModuleTubeV2.h"

#include "kwxControl/kwxInputState.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxSlider/kwxSlider.h"

#include <gtest/gtest.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

void pressButton(wxWindow& window, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(event);
}

std::string kindOf(wxDialog& dialog)
{
    if (dynamic_cast<tweakModuleDialog*>(&dialog) != nullptr)
        return "window";
    if (dynamic_cast<TweakModuleTubeV2*>(&dialog) != nullptr)
        return "editor";
    return "child";
}

class TubeEditorLetGo : public kwxModulePanelRig {
protected:
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxSetKeyStateHook({});
        kwxResetAnalysisSettings();
        kwxModulePanelRig::TearDown();
    }
};

// What one dialog of the editor is, how it is opened and what is tried on it after the let-go.
struct Row {
    const char* name;
    int button;
    bool bControl; // held while the button is pressed
    std::function<bool(wxDialog&)> isIt;
    // After the let-go; the log line it writes, or null.
    std::function<void(wxDialog&)> tryAfter;
    const char* logLine;
};

TEST_F(TubeEditorLetGo, DialogsOfTheTubeEditorEndAndReachNoModuleAfterALetGoThreads)
{
    kwxResetAnalysisSettings();
    g_fTransientAnalysisLength = 100.0f;
    const auto clearedThenRefreshed = [](int refreshId) {
        return [refreshId](wxDialog& dialog) {
            auto* pGraph = dynamic_cast<kwxGraph*>(dialog.FindWindow(10032));
            ASSERT_NE(pGraph, nullptr);
            ASSERT_TRUE(pGraph->curves[0].active); // the first measurement, at the opening
            pGraph->setCurve(static_cast<const float*>(nullptr), 0, 1, 0, wxColour(0, 0, 0), 0);
            pressButton(dialog, refreshId);
            EXPECT_FALSE(pGraph->curves[0].active); // nothing measured, nothing drawn
        };
    };
    const Row rows[] = {
        {"transient", TweakModuleTubeV2::ID_TRANSIENT, false,
         [](wxDialog& d) { return dynamic_cast<TweakModuleTransient*>(&d) != nullptr; },
         clearedThenRefreshed(TweakModuleTransient::kRefreshId), "Transient: nothing done"},
        {"sine wave", TweakModuleTubeV2::ID_SINE, false,
         [](wxDialog& d) { return dynamic_cast<TweakModuleOscilloscope*>(&d) != nullptr; },
         clearedThenRefreshed(TweakModuleOscilloscope::kRefreshId), "Oscilloscope: nothing done"},
        {"internals", TweakModuleTubeV2::ID_EDIT_INTERNALS, false,
         [](wxDialog& d) { return dynamic_cast<Tubeinternalproperties*>(&d) != nullptr; },
         [](wxDialog& d) {
             auto& internals = static_cast<Tubeinternalproperties&>(d);
             internals.m_pMu->setValue(50.0f);
             wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, Tubeinternalproperties::kMuId, 50, 0);
             event.SetEventObject(internals.m_pMu);
             internals.m_pMu->GetEventHandler()->ProcessEvent(event);
         },
         nullptr},
        {"transfer", TweakModuleTubeV2::ID_TRANSFER, false,
         [](wxDialog& d) { return dynamic_cast<kwxAutoGraph*>(&d) != nullptr; }, [](wxDialog&) {}, nullptr},
        {"bode", TweakModuleTubeV2::ID_BODE, false,
         [](wxDialog& d) { return dynamic_cast<kwxAutoGraph*>(&d) != nullptr; }, [](wxDialog&) {}, nullptr},
        {"presenter", TweakModuleTubeV2::ID_BODE, true,
         [](wxDialog& d) { return dynamic_cast<kwxMultipleBodePresenter*>(&d) != nullptr; }, [](wxDialog&) {},
         nullptr},
    };
    bool bControl = false;
    kwxSetKeyStateHook([&](wxKeyCode key) { return key == WXK_CONTROL && bControl; });
    kwxTempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
        ASSERT_NE(panel, nullptr);
        const std::string log = dir.file(std::string(row.name) + ".htm");
        // Every run is the real modal loop; the order in which they return is kept, and the runs under way,
        // innermost last.
        std::vector<std::string> ended;
        std::vector<wxDialog*> underWay;
        bool bChildReturned = false;
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            underWay.push_back(&dialog);
            const int iResult = dialog.ShowModal();
            underWay.pop_back();
            ended.push_back(kindOf(dialog));
            bChildReturned = bChildReturned || kindOf(dialog) == "child";
            return iResult;
        });
        // Once the child has returned, the run below it is ended before its loop turns again, and so on down:
        // an innermost run found still modal stayed open. The runs then under way are counted, and ended here
        // at once rather than by the hang guard.
        std::size_t runsLeftOpen = 0;
        wxTimer stayWatch;
        stayWatch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!bChildReturned || underWay.empty() || !underWay.back()->IsModal())
                return;
            runsLeftOpen = std::max(runsLeftOpen, underWay.size());
            underWay.back()->EndModal(wxID_CANCEL);
        });
        stayWatch.Start(20);
        int iPageResult = 0;
        kwxModalOnce window([](wxDialog& d) { return kindOf(d) == "window"; },
                       [&](wxDialog& d) {
                           auto& w = static_cast<tweakModuleDialog&>(d);
                           for (std::size_t i = 0; i < w.getPages().size(); ++i)
                               if (w.getPages()[i].kind == PAGE_TUBE) {
                                   iPageResult = w.openPage(static_cast<int>(i));
                                   return;
                               }
                           ADD_FAILURE() << "no tube page";
                       });
        kwxModalOnce editorStep([](wxDialog& d) { return kindOf(d) == "editor"; },
                           [&](wxDialog& d) {
                               bControl = row.bControl;
                               pressButton(d, row.button);
                               bControl = false;
                           });
        bool bLetGo = false, bStillModalAfterTry = false;
        kwxModalOnce child(row.isIt, [&](wxDialog& d) {
            std::thread([this] { engine.loadProgram(1); }).join();
            auto* pEditor = dynamic_cast<TweakModuleTubeV2*>(d.GetParent());
            bLetGo = pEditor != nullptr && pEditor->isModuleLetGo();
            kwxLogStartSession("let go", log);
            row.tryAfter(d);
            kwxLogStopSession();
            // The let-go's end comes through the event loop, not from the try.
            bStillModalAfterTry = d.IsModal();
        });
        // Only a hang guard: a dialog that stays ends here and fails the test.
        kwxModalDriver<wxDialog> hangGuard([](wxDialog&) {}, std::chrono::seconds(30));
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
        kwxDeliverPosted();

        EXPECT_TRUE(window.done() && editorStep.done() && child.done());
        EXPECT_TRUE(bLetGo);
        EXPECT_TRUE(bStillModalAfterTry);
        EXPECT_EQ(runsLeftOpen, 0u) << "runs still under way after the child's run returned";
        EXPECT_FALSE(hangGuard.failedOut());
        EXPECT_EQ(ended, (std::vector<std::string>{"child", "editor", "window"}));
        EXPECT_EQ(iPageResult, -1);
        if (row.logLine != nullptr) {
            const std::string text = kwxReadFileText(log);
            EXPECT_EQ(kwxCountOccurrences(text, row.logLine), 1) << text;
        }
        EXPECT_EQ(engine.getSkipCounter(), 0);
        EXPECT_EQ(editor->getModalWindowCount(), 0);
    }
}

} // namespace
