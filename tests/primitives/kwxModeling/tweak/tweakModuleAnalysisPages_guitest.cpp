// The tweak window's opener of the analysis pages over the product engine: the frequency-response and the
// impulse-response page each build their dialog over the window, measured once before it is run; other kinds
// open nothing here.
#include "kwxModulePanelTestRig.h"

#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleIR.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxTweakModalRun.h"
#include "tweakModuleDialog.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

namespace {

// The menu event makes the panel open its tweak window, and the modal answer hook stands in for
// each dialog's run. For the window the hook calls the page opener three times; each page dialog
// then re-enters the same hook, which checks its contents and returns a code. The expectations
// after the event compare those codes, the titles and the window count.
class TweakAnalysisPages : public kwxModulePanelRig {
protected:
    void TearDown() override
    {
        // The hook captures locals of the test body by reference, so it must be gone before
        // anything later can run a dialog.
        kwxSetTweakModalAnswer({});
        kwxModulePanelRig::TearDown();
    }
};

TEST_F(TweakAnalysisPages, FrequencyAndImpulsePagesOpenTheirMeasuredDialogsOverTheWindow)
{
    kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
    std::vector<std::string> shown;
    // Zero is none of the expected results (5, 6, -1), so a call that never happened fails the
    // test.
    int results[3] = {0, 0, 0};
    int windows = 0;
    kwxSetTweakModalAnswer([&](wxDialog& dialog) {
        if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
            ++windows;
            results[0] = window->openAnalysisPage(PAGE_FREQUENCY_RESPONSE);
            results[1] = window->openAnalysisPage(PAGE_IR);
            results[2] = window->openAnalysisPage(PAGE_THD_ANALYSIS);
            return 0;
        }
        shown.push_back(std::string(dialog.GetTitle().utf8_str()));
        EXPECT_NE(dynamic_cast<tweakModuleDialog*>(dialog.GetParent()), nullptr);
        if (auto* response = dynamic_cast<TweakModuleFrequencyResponse*>(&dialog)) {
            EXPECT_EQ(response->getGraph()->curves[0].count, 4096);
            // The frequency axis ends at half the processing rate: at 48000 Hz, xMax would be
            // 24000.
            EXPECT_EQ(response->getGraph()->scales[0].xMax, engine.getProcessingSampleRate() * 0.5f);
            // An arbitrary code, different for each page, shows that the opener passes back its
            // own dialog's result.
            return 5;
        }
        if (auto* ir = dynamic_cast<TweakModuleIR*>(&dialog)) {
            EXPECT_EQ(ir->getGraph()->curves[0].count, 4096);
            EXPECT_EQ(ir->getPropertiesText()->GetLabel(),
                      wxString::Format("%d Hz, Stereo, 32 bit float.",
                                       static_cast<int>(engine.getProcessingSampleRate())));
            return 6;
        }
        // An ASSERT macro would not compile in a lambda that returns a value.
        ADD_FAILURE() << "an unexpected dialog";
        return 0;
    });
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    event.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Frequency response", "Save as IR..."}));
    EXPECT_EQ(results[0], 5);
    EXPECT_EQ(results[1], 6);
    EXPECT_EQ(results[2], -1);
}

} // namespace
