// The tweak window's page opener for the harmonic distortion, oscilloscope and transient pages: a click on each
// opens its dialog, measured before it shows, with the window as parent and the page's title.
#include "kwxModulePanelTestRig.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTransient.h"
#include "kwxAnalysisSettings.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "tweakModuleDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture that presses on pages of the tweak window. The dialogs come to the same modal answer
// hook as the window itself.
class TweakPageOpener : public kwxModulePanelRig {
protected:
    // The analysis settings are globals and a test here changes one, so they are reset along with
    // the hook before the rig goes down.
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxResetAnalysisSettings();
        kwxModulePanelRig::TearDown();
    }
    static void click(tweakModuleDialog& window, int page)
    {
        // The column pages get their coordinates from the layout, so this comes before the entry
        // is read.
        window.ensureBoard();
        const tweakPageEntry& entry = window.getPages()[static_cast<std::size_t>(page)];
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = entry.x + tweakModuleDialog::kBoardBorder;
        down.m_y = entry.y + tweakModuleDialog::kBoardBorder;
        down.SetEventObject(&window);
        // Returns after the dialog opened by the press has been answered and closed.
        window.GetEventHandler()->ProcessEvent(down);
    }
};

// What is kept of a dialog, copied while it is open because the dialog is gone when the checks
// run.
struct Opened {
    std::string className;
    std::string title;
    bool parentIsWindow;
    int curvePoints; // slot 0 of the graph when it showed
};

template <class Dialog>
bool record(wxDialog& dialog, wxWindow* window, std::vector<Opened>& opened)
{
    // The graph is a member of the concrete dialog, hence the cast. A false result lets the caller
    // try the next type.
    auto* shown = dynamic_cast<Dialog*>(&dialog);
    if (shown == nullptr)
        return false;
    opened.push_back({wxString(dialog.GetClassInfo()->GetClassName()).ToStdString(), dialog.GetTitle().ToStdString(),
                      dialog.GetParent() == window, shown->m_pGraph->curves[0].count});
    return true;
}

TEST_F(TweakPageOpener, AnalysisPagesOpenTheirDialogsMeasuredWithTheModule)
{
    kwxResetAnalysisSettings();
    g_fTransientAnalysisLength = 100.0f;
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, &module, &engine, wxPoint(0, 256));
    panel->setUpPanel();
    panel->movePanelToY(256);
    std::vector<Opened> opened;
    tweakModuleDialog* pWindow = nullptr;
    int windows = 0;
    // Entered again from inside itself: the clicks made for the window open dialogs that arrive
    // here as well, while pWindow still points at the open window.
    kwxSetTweakModalAnswer([&](wxDialog& dialog) {
        if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
            ++windows;
            pWindow = window;
            const auto& pages = window->getPages();
            // Clicks follow the list order, which fixes the order of the entries in opened.
            // Picture pages are clicked too, to show that they open nothing.
            for (std::size_t i = 0; i < pages.size(); ++i)
                if (pages[i].kind == PAGE_THD_ANALYSIS || pages[i].kind == PAGE_OSCILLOSCOPE ||
                    pages[i].kind == PAGE_TRANSIENT || pages[i].kind == PAGE_PICTURE)
                    click(*window, static_cast<int>(i));
            return 0;
        }
        // Stops at the first type that fits, so a dialog is recorded once.
        const bool known = record<TweakModuleThdAnalysis>(dialog, pWindow, opened) ||
                           record<TweakModuleOscilloscope>(dialog, pWindow, opened) ||
                           record<TweakModuleTransient>(dialog, pWindow, opened);
        EXPECT_TRUE(known) << wxString(dialog.GetClassInfo()->GetClassName());
        return static_cast<int>(wxID_CANCEL);
    });
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    event.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(event);
    kwxSetTweakModalAnswer({});

    EXPECT_EQ(windows, 1);
    ASSERT_EQ(opened.size(), 3u); // the picture pages open nothing
    EXPECT_EQ(opened[0].className, "TweakModuleThdAnalysis");
    EXPECT_EQ(opened[0].title, "Harmonic Distortion Analysis");
    EXPECT_EQ(opened[0].curvePoints, 4096);
    EXPECT_EQ(opened[1].className, "TweakModuleOscilloscope");
    EXPECT_EQ(opened[1].title, "Oscilloscope");
    // At a rate of 48000, for example, 4 * 48000 / 300 gives 640 points.
    EXPECT_EQ(opened[1].curvePoints, static_cast<int>(4 * engine.getProcessingSampleRate() / 300));
    EXPECT_EQ(opened[2].className, "TweakModuleTransient");
    EXPECT_EQ(opened[2].title, "Transient");
    // The length of 100 set above is in milliseconds: at a rate of 48000 that makes 4800 points.
    EXPECT_EQ(opened[2].curvePoints, static_cast<int>(100 * engine.getProcessingSampleRate() / 1000));
    for (const Opened& o : opened)
        EXPECT_TRUE(o.parentIsWindow) << o.className;
    delete panel;
}

} // namespace
