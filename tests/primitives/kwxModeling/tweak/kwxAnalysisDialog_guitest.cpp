// The analysis dialog base: its creation (name, style, size hints, centring), its modal run on the rack's
// modal-window stack, and a picture of the analysis windows on a graph.
#include "kwxAnalysisDialog.h"

#include "kwxAnalysisSettings.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxModalDriver.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxTestEditor.h"
#include "kwxTweakModalRun.h"
#include "kwxcFFTWindow.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <string>

namespace {

// A dialog of the base with one fixed-size child, as the analysis dialogs build theirs.
class SizedDialog : public kwxAnalysisDialog {
public:
    // Create is called in the constructor body, not by the base constructor, because it has to
    // reach this class's CreateControls. By then m_content is set and pContent has had its null
    // initializer, so the override can read the one and fill the other.
    SizedDialog(wxWindow* parent, const wxSize& content) : m_content(content)
    {
        Create(parent, wxID_ANY, "Sized", wxDefaultPosition, wxSize(400, 300));
    }
    // Points at a child that wxWidgets deletes together with the dialog, so it must not be deleted
    // here or used after the dialog is gone.
    wxWindow* pContent = nullptr;

protected:
    void CreateControls() override
    {
        // The dialog owns the sizer once SetSizer has taken it.
        auto* pSizer = new wxBoxSizer(wxVERTICAL);
        SetSizer(pSizer);
        pContent = new wxPanel(this, wxID_ANY, wxDefaultPosition, m_content);
        // The minimum size is what the sizer lays out by. With the border of 5 on all sides, a
        // content of 500 x 250 asks for 510 x 260.
        pContent->SetMinSize(m_content);
        pSizer->Add(pContent, 0, wxALL, 5);
    }

private:
    // Kept as a member because CreateControls takes no arguments.
    wxSize m_content;
};

TEST(kwxAnalysisDialogTest, CreationNamesStylesSizesAndCentresTheDialog)
{
    // The editor stands away from the screen origin, so a dialog that was left at a default place
    // would not pass for a centred one.
    kwxTestWindowEditor editor(wxPoint(100, 80), wxSize(900, 700));
    editor.Show();
    SizedDialog dialog(&editor, wxSize(500, 250));
    EXPECT_EQ(dialog.GetName(), "dialog");
    // With this style the command events of the dialog's controls stop at the dialog instead of
    // travelling up to the editor.
    EXPECT_TRUE(dialog.GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
    EXPECT_TRUE(dialog.HasFlag(wxCAPTION));
    EXPECT_TRUE(dialog.HasFlag(wxCLOSE_BOX));
    EXPECT_TRUE(kwxAnalysisDialog::ShowToolTips());
    // The sizer decides: the content with its border, not the 400 x 300 the opener passed.
    EXPECT_EQ(dialog.GetClientSize(), wxSize(510, 260));
    // The minimum equals the fitted size, so the user cannot shrink the dialog until its content
    // is cut off.
    EXPECT_EQ(dialog.GetMinClientSize(), wxSize(510, 260));
    // GetRect of a top-level window is in screen coordinates, so it can be compared with the
    // editor's screen rectangle.
    const wxRect parent = editor.GetScreenRect(), own = dialog.GetRect();
    const wxPoint parentCentre(parent.x + parent.width / 2, parent.y + parent.height / 2);
    const wxPoint ownCentre(own.x + own.width / 2, own.y + own.height / 2);
    // One pixel of slack, since halving an odd width or height in integers drops half a pixel.
    EXPECT_LE(std::abs(ownCentre.x - parentCentre.x), 1);
    EXPECT_LE(std::abs(ownCentre.y - parentCentre.y), 1);
}

TEST(kwxAnalysisDialogTest, ModalRunDisablesTheRackPanelsAndRegistersOnItsStack)
{
    kwxTestWindowEditor editor(wxPoint(0, 0), wxSize(800, 600));
    editor.Show();
    wxPanel panel(&editor, wxID_ANY);
    // The list holds the plain address of a panel on the stack. It is emptied at the end of the
    // test because the panel is destroyed before the editor.
    editor.panels.push_back(&panel);
    kwxAnalysisDialog dialog(&editor, wxID_ANY, "Frequency response");
    // Both start at values the checks below reject, so a handler that never ran cannot pass the
    // test.
    bool bPanelEnabled = true;
    int registrations = -1;
    // The driver has to exist before the modal run starts, as that call returns only when the
    // dialog has ended. The handler records the state while the dialog is up, and the checks
    // follow after the run.
    kwxModalDriver<kwxAnalysisDialog> driver([&](kwxAnalysisDialog& shown) {
        bPanelEnabled = panel.IsEnabled();
        registrations = editor.getModalWindowCount();
        shown.EndModal(wxID_OK);
    });
    EXPECT_EQ(kwxRunTweakModal(dialog), wxID_OK);
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_FALSE(bPanelEnabled);
    EXPECT_EQ(registrations, 1);
    // The run undoes both effects: the panel is enabled again and the stack is back to zero.
    EXPECT_TRUE(panel.IsEnabled());
    EXPECT_EQ(editor.getModalWindowCount(), 0);
    editor.panels.clear();
}

TEST(kwxAnalysisDialogTest, ModalDriverClosesADialogLeftOpenAndFailsTheTest)
{
    kwxAnalysisDialog dialog(nullptr, wxID_ANY, "Left open");
    int result = 0;
    // The handler leaves the dialog open, so the driver has to end it after its 300 ms. It lives
    // inside the lambda so that whatever it reports, up to its destructor, falls within the
    // statement the macro watches.
    const auto runLeftOpen = [&] {
        kwxModalDriver<kwxAnalysisDialog> driver([](kwxAnalysisDialog&) {}, std::chrono::milliseconds(300));
        result = dialog.ShowModal();
    };
    // Passes only if exactly one non-fatal failure with this text is reported; a second one would
    // fail the test.
    EXPECT_NONFATAL_FAILURE(runLeftOpen(), "stayed open");
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST(kwxAnalysisDialogTest, SettingsStartAtTheirValuesAndResetRestoresThem)
{
    // The setting is a global, so this first check also depends on earlier tests in the process
    // leaving it at 4.5. The reset below does the same for later ones.
    EXPECT_EQ(g_fAnalysisFrequencyWarp, 4.5f);
    g_fAnalysisFrequencyWarp = 9.0f;
    kwxResetAnalysisSettings();
    EXPECT_EQ(g_fAnalysisFrequencyWarp, 4.5f);
}

// The window shapes of the analysis dialogs on the type 0 graph of the data folder.
class WindowsDialog : public kwxAnalysisDialog {
public:
    // The two pointers are filled while Create runs, so the tests can use them as soon as the
    // dialog is constructed.
    explicit WindowsDialog(wxWindow* parent) { Create(parent, wxID_ANY, "Analysis windows"); }
    kwxGraph* pGraph = nullptr;
    kwxSlider* pSlider = nullptr;

protected:
    void CreateControls() override
    {
        auto* pSizer = new wxBoxSizer(wxVERTICAL);
        SetSizer(pSizer);
        pGraph = new kwxGraph(this, wxID_ANY, wxDefaultPosition, wxSize(640, 360), wxNO_BORDER, wxDefaultValidator,
                              "control");
        pGraph->setType(0);
        pGraph->setBitmapPath("skins");
        pSizer->Add(pGraph, 0, wxALL, 5);
        // A filter editor row: the type 0 slider of 200 x 24.
        pSlider = new kwxSlider(this, wxID_ANY, wxDefaultPosition, wxSize(200, 24), wxNO_BORDER,
                                wxDefaultValidator, "control");
        pSlider->setType(0);
        pSlider->setBitmapPath("skins");
        pSlider->setVertical(false);
        pSlider->setMax(32.0f);
        pSlider->setMin(-32.0f);
        // With the format below, the value reads "6.00 dB".
        pSlider->setValue(6.0f);
        pSlider->setValuePrintf("%.02f dB");
        // No top border here: the graph's own border of 5 already makes the gap between the two.
        pSizer->Add(pSlider, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    }
};

TEST(kwxAnalysisDialogTest, ScreenshotOfTheWindowShapes)
{
    // The data folder is switched before the dialog is built, because its controls receive their
    // "skins" path during construction. The inner block ends the dialog before the old folder is
    // put back.
    const std::string savedDataDir = kwxDataDir;
    kwxDataDir = KWX_TEST_DATA_DIR;
    {
        WindowsDialog dialog(nullptr);
        kwxGraph& graph = *dialog.pGraph;
        const int n = 8192;
        graph.setXRange(0, 0.0f, static_cast<float>(n));
        // The range ends at 1.1 so that a shape peaking at 1 does not touch the upper edge.
        graph.setYRange(0, 0.0f, 1.1f);
        graph.setXAxisLabel("samples", 0);
        graph.setYAxisLabel("gain", 0);
        struct Shape {
            int type;
            float scale;
            const char* name;
            wxColour colour;
        };
        const Shape shapes[] = {{0, 1.0f, "Hamming", wxColour(200, 30, 30)},
                                {1, 1.0f, "Hann", wxColour(30, 90, 200)},
                                {4, 1.0f, "Decay", wxColour(30, 150, 60)},
                                {6, 1.0f, "Triangle", wxColour(160, 60, 160)},
                                {2, 0.5f, "Flat (0.5)", wxColour(90, 90, 90)}};
        int slot = 0;
        for (const Shape& shape : shapes) {
            const kwxcFFTWindow window(n, shape.type, shape.scale);
            // Fatal on purpose: the calls below read up to n coefficients from the pointer, so a
            // shorter window must not get that far.
            ASSERT_EQ(window.getCount(), n);
            graph.setCurve(window.getCoefficients(), n, 0, slot, shape.colour, 0);
            // Each label sits on its own curve, moved right by 18 % of the width per slot so that
            // the texts spread out. Slot 1 gives 0.28 * 8192 = 2293.76, so it takes the height of
            // coefficient 2293; slot 4 stays inside the table at 6717.
            graph.addLabel(n * (0.1f + 0.18f * slot), window.getCoefficients()[static_cast<int>(n * (0.1f + 0.18f * slot))],
                           wxString::Format("%s: gain correction %.4f", shape.name, window.getGainCorrection()), false,
                           0);
            ++slot;
        }
        EXPECT_EQ(graph.scales[0].xUnit, "samples");
        EXPECT_EQ(graph.scales[0].yUnit, "gain");
        dialog.Show();
        kwxPaintNow(&graph);
        kwxPaintNow(&dialog);
        // These checks show that the pictures were found; the message names the file to look for
        // when one fails.
        EXPECT_TRUE(graph.highlight != nullptr) << "graph_highlight_0.jpg of the data folder";
        EXPECT_TRUE(graph.circleMarker != nullptr) << "graph_circle_0.jpg of the data folder";
        EXPECT_EQ(dialog.pSlider->handleHeight, 24) << "slider_0_h_bottom.png of the data folder";
        EXPECT_TRUE(kwxSaveWindowScreenshot("analysis-windows.png", &dialog));
        dialog.Hide();
    }
    kwxDataDir = savedDataDir;
}

TEST(kwxAnalysisDialogTest, AxisLabelSettersRefuseOtherScales)
{
    WindowsDialog dialog(nullptr);
    kwxGraph& graph = *dialog.pGraph;
    // Axis indexes 0 and 1 exist. The calls with 2 and -1 must change nothing: "Hz" and "deg" stay
    // on axis 1, and axis 0 keeps its empty x unit, so a bad index is not bent to a valid one.
    graph.setXAxisLabel("Hz", 1);
    graph.setYAxisLabel("deg", 1);
    graph.setXAxisLabel("bad", 2);
    graph.setYAxisLabel("bad", -1);
    EXPECT_EQ(graph.scales[1].xUnit, "Hz");
    EXPECT_EQ(graph.scales[1].yUnit, "deg");
    EXPECT_EQ(graph.scales[0].xUnit, "");
    EXPECT_TRUE(graph.backgroundDirty);
}

} // namespace
