// The Bode presenter: its controls and the settings it restores, probes and their remembered selections, the
// display modes, simulator exports read into the probe-2 choice, the one-shot code an update writes, closing,
// the opener the tube stage editor calls, and a screenshot of the graph page and of the code page.
#include "kwxMultipleBodePresenter.h"

#include "kwxAnalysisSettings.h"
#include "kwxModalDriver.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxTestSupport.h"
#include "kwxTweakModalRun.h"

#include "kwxGraph/kwxGraph.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include "kwxCommaLocale.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One run of three points at 10, 100 and 1000 Hz with levels of -1, -2 and -3 dB. Each row holds
// the frequency, a tab and a bracketed pair, of which the first number is the level.
const std::string kAmpExport = "Freq.\tV(out)\n"
                               "1.00000000000000e+001\t(-1.00000000000000e+000dB,-1.2e+000)\n"
                               "1.00000000000000e+002\t(-2.00000000000000e+000dB,-3.4e+001)\n"
                               "1.00000000000000e+003\t(-3.00000000000000e+000dB,-8.9e+001)\n";
// Two runs of two points each. A "Step Information" line opens each run, and its parameter ends up
// in the run's name, as in "sweep (R1=1k)".
const std::string kSweepExport = "Freq.\tV(out)\n"
                                 "Step Information: R1=1k  (Run: 1/2)\n"
                                 "100\t(-1dB,0)\n200\t(-2dB,0)\n"
                                 "Step Information: R1=2k  (Run: 2/2)\n"
                                 "100\t(-3dB,0)\n200\t(-4dB,0)\n";

// The presenter's settings, the data folder, the log session and the modal answer are global, so
// the fixture resets or restores them around each test. Without that a test would inherit the
// selections an earlier update stored.
class BodePresenter : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxResetAnalysisSettings();
        m_savedDataDir = kwxDataDir;
        kwxDataDir = KWX_TEST_DATA_DIR;
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("bode", m_log);
    }
    // The modal answer goes first, since it may hold references to locals of a test that has
    // ended. The log session is stopped before m_dir, a member that is still alive here, takes the
    // log file away.
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
        kwxDataDir = m_savedDataDir;
        kwxResetAnalysisSettings();
    }
    std::string log() const { return kwxReadFileText(m_log); }
    // Puts the text into the temporary folder and returns the full path, ready for
    // loadSpiceExport.
    wxString write(const std::string& name, const std::string& text)
    {
        kwxWriteFileText(m_dir.file(name), text);
        return wxString::FromUTF8(m_dir.file(name));
    }
    // A decaying tone of n samples, as a logger probe would hold.
    static std::vector<double> tone(int n, double frequency, double level)
    {
        // The level falls to 1/e after 2000 samples, so a probe of 4096 samples ends at about 13
        // percent of its start. The tone assumes a sample rate of 44100 Hz.
        std::vector<double> samples(n);
        for (int i = 0; i < n; ++i)
            samples[i] = level * std::exp(-i / 2000.0) * std::sin(2.0 * kPi * frequency * i / 44100.0);
        return samples;
    }
    static void addProbes(kwxMultipleBodePresenter& dialog, int count)
    {
        for (int i = 0; i < count; ++i) {
            // The buffer dies at the end of each pass, so the dialog has to hold its own samples
            // once addProbe returns.
            const std::vector<double> samples = tone(4096, 100.0 * (i + 1), 0.5);
            dialog.addProbe(samples.data(), 4096, 44100.0f, kwxBodeProbeName(i == 0 ? -1 : 10 * i, ""), "Hz",
                            22050.0f);
        }
    }
    // Setting the selection from code sends no event in wxWidgets, so the event a click would
    // cause is built by hand. ProcessEvent handles it before returning, and the caller can check
    // the result at once.
    static void chooseMode(kwxMultipleBodePresenter& dialog, int mode)
    {
        dialog.m_pDisplayMode->SetSelection(mode);
        wxCommandEvent event(wxEVT_RADIOBOX, kwxMultipleBodePresenter::kDisplayModeId);
        event.SetEventObject(dialog.m_pDisplayMode);
        event.SetInt(mode);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    // Runs the Update button's handler directly, without an event loop. The handler has finished
    // when this returns.
    static void update(kwxMultipleBodePresenter& dialog)
    {
        wxCommandEvent event(wxEVT_BUTTON, kwxMultipleBodePresenter::kUpdateId);
        event.SetEventObject(dialog.m_pUpdateButton);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    // A curve counts only if it is switched on and has points; an active but empty curve draws
    // nothing.
    static int visibleCurves(const kwxGraph& graph)
    {
        int n = 0;
        for (const kwxGraphCurve& curve : graph.curves)
            n += curve.active && curve.count > 0 ? 1 : 0;
        return n;
    }
    // The points of the shown curves, as the graph last composed them, that lie outside its plot.
    static int pointsOffThePlot(kwxGraph& graph)
    {
        // The points are composed while painting, so without this the loop would count those of an
        // earlier state, or none.
        kwxPaintNow(&graph);
        int off = 0;
        for (const kwxGraphCurve& curve : graph.curves) {
            if (!curve.active || curve.count <= 0)
                continue;
            // The view is fetched for each curve because curves can belong to different scales.
            const kwxGraphView view = graph.view(curve.scale);
            // The points lie as x, y pairs in one flat list, so the heights are at the odd
            // positions. Both edges of the plot, 0 and the full height, count as inside.
            for (std::size_t i = 1; i < curve.points.size(); i += 2)
                off += curve.points[i] < 0.0f || curve.points[i] > static_cast<float>(view.height) ? 1 : 0;
        }
        return off;
    }
    // The graph and the dialog are painted explicitly because no event loop runs here to deliver
    // paint events before the picture is taken.
    static void screenshot(kwxMultipleBodePresenter& dialog, const std::string& name)
    {
        dialog.Show();
        kwxPaintNow(dialog.m_pGraph);
        kwxPaintNow(&dialog);
        EXPECT_TRUE(kwxSaveWindowScreenshot(name, &dialog)) << name;
        dialog.Hide();
    }

    std::string m_savedDataDir;
    kwxTempDir m_dir;
    std::string m_log;
};

TEST_F(BodePresenter, ANewDialogShowsTheStartingSettings)
{
    kwxMultipleBodePresenter dialog(nullptr);
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_EQ(dialog.GetId(), 10000);
    EXPECT_EQ(dialog.GetTitle(), "Error analysis and filter design");
    EXPECT_TRUE(dialog.GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
    EXPECT_TRUE(kwxMultipleBodePresenter::ShowToolTips());
    EXPECT_FALSE(dialog.GetBitmapResource("any").IsOk());
    // Created by class name, it has no controls until Create.
    wxObject* pByName = wxCreateDynamicObject("kwxMultipleBodePresenter");
    // The class table returns a plain wxObject, so the cast proves that the name leads to the
    // right class. Its members must be null, not left unset, since they are read before Create has
    // run.
    auto* pEmpty = dynamic_cast<kwxMultipleBodePresenter*>(pByName);
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->m_pGraph, nullptr);
    EXPECT_EQ(pEmpty->m_pFilterType[2], nullptr);
    delete pByName;

    struct Ids {
        wxWindow* control;
        int id;
    };
    // The ids are written out as numbers, not taken from the presenter's constants, so a
    // renumbered control fails here.
    const Ids ids[] = {
        {dialog.m_pReferenceChoice, 10001}, {dialog.m_pProbe2Choice, 10002}, {dialog.m_pGraph, 10003},
        {dialog.m_pUpdateButton, 10004},    {dialog.m_pProbe1Choice, 10005}, {dialog.m_pSmoothDisplay, 10006},
        {dialog.m_pFineGain, 10007},        {dialog.m_pFilterType[0], 10008}, {dialog.m_pFilterFrequency[0], 10009},
        {dialog.m_pFineDb[0], 10010},       {dialog.m_pDisplayMode, 10011}, {dialog.m_pFilterNotebook, 10012},
        {dialog.m_pIntegrate[0], 10013},    {dialog.m_pOneShotCode, 10015}, {dialog.m_pCoarseGain, 10016},
        {dialog.m_pFilterType[1], 10019},   {dialog.m_pFilterFrequency[1], 10020}, {dialog.m_pIntegrate[1], 10021},
        {dialog.m_pFineDb[1], 10022},       {dialog.m_pFilterType[2], 10024}, {dialog.m_pFilterFrequency[2], 10025},
        {dialog.m_pIntegrate[2], 10026},    {dialog.m_pCoarseDb[2], 10027}, {dialog.m_pArrayCode, 10029},
        {dialog.m_pArrayPosition, 10030},   {dialog.m_pEnterButton, 10031}, {dialog.m_pCoarseDb[0], 10032},
        {dialog.m_pCoarseDb[1], 10033},     {dialog.m_pFineDb[2], 10034},   {dialog.m_pQ, 10035},
    };
    for (const Ids& row : ids) {
        // Checked first, because a missing control would otherwise crash on GetId in the next
        // line.
        ASSERT_NE(row.control, nullptr) << row.id;
        EXPECT_EQ(row.control->GetId(), row.id);
    }
    ASSERT_NE(dialog.m_pTotalGainText, nullptr);
    EXPECT_EQ(dialog.m_pTotalGainText->GetLabel(), "Total gain");

    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(dialog.m_pFilterFrequency[j]->getValue(), 1000.0f);
        EXPECT_EQ(dialog.m_pFineDb[j]->getValue(), 0.0f);
        EXPECT_EQ(dialog.m_pCoarseDb[j]->getValue(), 0.0f);
        EXPECT_EQ(dialog.m_pFilterType[j]->GetStringSelection(), "Select filter...");
        // The middle slot offers seven types and the others five. The two extra ones, at positions
        // 5 and 6, are the second-order filters checked below.
        EXPECT_EQ(dialog.m_pFilterType[j]->GetCount(), j == 1 ? 7u : 5u);
        EXPECT_FALSE(dialog.m_pIntegrate[j]->GetValue());
        EXPECT_EQ(dialog.m_pFilterFrequency[j]->fLog, 6.0f);
        EXPECT_EQ(dialog.m_pFineDb[j]->fLog, -1.0f);
    }
    EXPECT_EQ(dialog.m_pFilterType[1]->GetString(5), "EQ (2nd order)");
    EXPECT_EQ(dialog.m_pFilterType[1]->GetString(6), "Lowpass (2nd order)");
    EXPECT_FLOAT_EQ(dialog.m_pQ->getValue(), 0.7f);
    EXPECT_EQ(dialog.m_pCoarseGain->getValue(), 0.0f);
    EXPECT_EQ(dialog.m_pFineGain->getValue(), 0.0f);
    EXPECT_EQ(dialog.m_pDisplayMode->GetSelection(), 0);
    EXPECT_EQ(dialog.m_pDisplayMode->GetString(0), "Probe 1 + Probe 2");
    EXPECT_EQ(dialog.m_pDisplayMode->GetString(2), "Probe 2 / Probe 1 (Filter design)");
    // The filter pages can be used only in display mode 2, the filter design, and a new dialog
    // starts in mode 0.
    EXPECT_FALSE(dialog.m_pFilterNotebook->IsEnabled());
    ASSERT_EQ(dialog.m_pFilterNotebook->GetPageCount(), 5u);
    EXPECT_EQ(dialog.m_pFilterNotebook->GetPageText(0), "Filter 1");
    EXPECT_EQ(dialog.m_pFilterNotebook->GetPageText(3), "One-shot C++ code...");
    EXPECT_EQ(dialog.m_pFilterNotebook->GetPageText(4), "Dynamic array C++ code...");
    EXPECT_FALSE(dialog.m_pSmoothDisplay->GetValue());
    EXPECT_EQ(dialog.m_pReferenceChoice->GetCount(), 0u);
    EXPECT_EQ(dialog.m_pProbe2Choice->GetCount(), 0u);

    const kwxGraph& graph = *dialog.m_pGraph;
    EXPECT_EQ(graph.GetSize(), wxSize(800, 400));
    EXPECT_EQ(graph.scales[0].xWarp, 8.0f);
    EXPECT_EQ(graph.scales[0].yWarp, -1.0f);
    EXPECT_EQ(visibleCurves(graph), 0);

    const wxFont font = dialog.m_pUpdateButton->GetFont();
    EXPECT_EQ(font.GetPointSize(), 9);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    wxWindow* pCaption = nullptr;
    // The dialog keeps no member for this caption, so it is searched for among the children by its
    // text.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabel() == "Probe 2 (simulator)")
            pCaption = text;
    ASSERT_NE(pCaption, nullptr);
    EXPECT_EQ(pCaption->GetToolTipText(), "The probe as reported by the circuit simulator");
    EXPECT_EQ(dialog.m_pIntegrate[2]->GetToolTipText(),
              "Instead of overlaying as a separate curve, apply the filter as it would be in the program.");
}

TEST_F(BodePresenter, RememberedSelectionsWaitForTheirProbe)
{
    // The settings are written before the dialog is constructed, which is when a remembered
    // selection has to be in place.
    g_bodePresenterSettings.referenceSelection = 2;
    g_bodePresenterSettings.probe1Selection = 7;
    kwxMultipleBodePresenter dialog(nullptr);
    addProbes(dialog, 2);
    // Two probes fill positions 0 and 1, so the remembered 2 has nothing to select yet. The third
    // probe creates that position and the selection follows. The remembered 7 stays unselected
    // with three probes, rather than moving to a nearby one.
    EXPECT_EQ(dialog.m_pReferenceChoice->GetSelection(), wxNOT_FOUND);
    addProbes(dialog, 1);
    EXPECT_EQ(dialog.m_pReferenceChoice->GetSelection(), 2);
    EXPECT_EQ(dialog.m_pProbe1Choice->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dialog.m_pProbe1Choice->GetCount(), 3u);
    EXPECT_EQ(dialog.m_pReferenceChoice->GetString(0), "Reference");
    EXPECT_EQ(dialog.m_pReferenceChoice->GetString(1), "Probe at line: 10");

    // A float buffer of another length and rate than the probes before it. Its values are held as
    // doubles, and 0.5 and -0.25 convert exactly, so they can be compared for equality.
    const float values[] = {0.5f, -0.25f};
    dialog.addProbe(values, 2, 48000.0f, "short", "V", 24000.0f);
    ASSERT_EQ(dialog.m_probes.size(), 4u);
    const BodeProbe& probe = *dialog.m_probes.back();
    ASSERT_EQ(probe.samples.size(), 2);
    EXPECT_EQ(probe.samples[0], 0.5);
    EXPECT_EQ(probe.samples[1], -0.25);
    // The sample storage starts on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(probe.samples.data()) % 32, 0u);
    EXPECT_EQ(probe.name, "short");
    EXPECT_EQ(probe.unit, "V");
    EXPECT_EQ(probe.topFrequency, 24000.0f);
    // The dialog's length and rate are those of the probe added last, not of the first one.
    EXPECT_EQ(dialog.m_iProbeLength, 2);
    EXPECT_EQ(dialog.m_fProbeSampleRate, 48000.0f);
}

TEST_F(BodePresenter, RemembersOnlyValidTypesAndModes)
{
    // Slot 1 has five types, positions 0 to 4, so 5 is just past its end. The same number would be
    // valid in slot 2.
    g_bodePresenterSettings.filterType[0] = 5.0f;
    // The fraction is cut off, not rounded: 6.9 selects position 6, the last of seven. Rounding
    // would give 7 and leave nothing selected.
    g_bodePresenterSettings.filterType[1] = 6.9f;
    // Far beyond the range of an int, so it has to be turned down as a float; converting it first
    // would be undefined.
    g_bodePresenterSettings.filterType[2] = 1e30f;
    // An unknown mode falls back to 0, and the notebook is disabled to match.
    g_bodePresenterSettings.displayMode = 7;
    g_bodePresenterSettings.filterFrequency[0] = 1e6f; // beyond the slider: clamped
    // NaN fails every comparison, so a plain clamp may let it through. The slider must still end
    // up with a finite value.
    g_bodePresenterSettings.filterQ = std::nanf("");
    kwxMultipleBodePresenter dialog(nullptr);
    EXPECT_EQ(dialog.m_pFilterType[0]->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dialog.m_pFilterType[1]->GetStringSelection(), "Lowpass (2nd order)");
    EXPECT_EQ(dialog.m_pFilterType[2]->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dialog.m_pDisplayMode->GetSelection(), 0);
    EXPECT_FALSE(dialog.m_pFilterNotebook->IsEnabled());
    EXPECT_EQ(dialog.m_pFilterFrequency[0]->getValue(), 20000.0f);
    EXPECT_TRUE(std::isfinite(dialog.m_pQ->getValue()));
}

TEST_F(BodePresenter, ModesSwitchTheNotebookAndAnUpdateOutlivesTheDialog)
{
    {
        // The block ends this dialog's life before the next one is built, so the settings can
        // reach the second dialog only through g_bodePresenterSettings.
        kwxMultipleBodePresenter dialog(nullptr);
        addProbes(dialog, 2);
        // The skinned sliders on the pages look as the notebook is (their look is their own state).
        auto notebookAs = [&](bool bEnabled) {
            EXPECT_EQ(dialog.m_pFilterNotebook->IsEnabled(), bEnabled);
            for (kwxSlider* pSlider : {dialog.m_pFilterFrequency[0], dialog.m_pFineGain, dialog.m_pQ})
                EXPECT_EQ(pSlider->IsThisEnabled(), bEnabled) << pSlider->sliderLabel;
        };
        // Both other modes are entered, and mode 2 twice, so the test covers switching the pages
        // on again after they were off.
        chooseMode(dialog, 2);
        notebookAs(true);
        chooseMode(dialog, 1);
        notebookAs(false);
        chooseMode(dialog, 0);
        notebookAs(false);
        chooseMode(dialog, 2);
        notebookAs(true);
        EXPECT_EQ(visibleCurves(*dialog.m_pGraph), 0); // nothing drawn before an update

        // These controls are set from code, and the update then carries their state into the
        // settings and the code page.
        dialog.m_pFilterType[1]->SetSelection(BODE_FILTER_EQ);
        dialog.m_pFilterFrequency[1]->setValue(250.0f);
        dialog.m_pIntegrate[1]->SetValue(true);
        dialog.m_pSmoothDisplay->SetValue(true);
        dialog.m_pProbe1Choice->SetSelection(1);
        update(dialog);
        EXPECT_EQ(g_bodePresenterSettings.displayMode, 2);
        EXPECT_EQ(g_bodePresenterSettings.filterType[1], 5.0f);
        EXPECT_EQ(g_bodePresenterSettings.probe1Selection, 1);
        EXPECT_EQ(g_bodePresenterSettings.referenceSelection, 0);
        EXPECT_EQ(g_bodePresenterSettings.probe2Selection, wxNOT_FOUND); // no run offered
        EXPECT_TRUE(g_bodePresenterSettings.smoothDisplay);
        // Slot 2 alone has a type, so only its line is written. Its gain is 0.000 because both dB
        // sliders are untouched, and no gain line appears for a total gain of zero.
        EXPECT_EQ(dialog.m_pOneShotCode->GetValue(), "FILTER2.setupEQ(getSampleRate(), 250.0, 0.000, 0.700);\n");
    }
    kwxMultipleBodePresenter again(nullptr);
    EXPECT_EQ(again.m_pDisplayMode->GetSelection(), 2);
    EXPECT_TRUE(again.m_pFilterNotebook->IsEnabled());
    EXPECT_EQ(again.m_pFilterType[1]->GetStringSelection(), "EQ (2nd order)");
    EXPECT_EQ(again.m_pFilterFrequency[1]->getValue(), 250.0f);
    EXPECT_TRUE(again.m_pSmoothDisplay->GetValue());
    // The integrate boxes are not remembered: slot 2's was ticked before the update, yet all of
    // them start clear.
    for (wxCheckBox* box : again.m_pIntegrate)
        EXPECT_FALSE(box->GetValue());
    EXPECT_EQ(again.m_pProbe1Choice->GetSelection(), wxNOT_FOUND); // until a second probe exists
}

// In the filter design the axis is set for the error (here none: probe 1 is the reference), and a filter that
// lifts far beyond it runs along the plot's top edge, not into the margin above it.
TEST_F(BodePresenter, FilterDesignCurvesStayWithinThePlot)
{
    kwxMultipleBodePresenter dialog(nullptr);
    addProbes(dialog, 2);
    chooseMode(dialog, 2);
    dialog.m_pFilterType[1]->SetSelection(BODE_FILTER_EQ);
    dialog.m_pFilterFrequency[1]->setValue(1000.0f);
    // The slider's own maximum gives the largest lift that the coarse control allows.
    dialog.m_pCoarseDb[1]->setValue(dialog.m_pCoarseDb[1]->fMax);
    dialog.m_pReferenceChoice->SetSelection(0);
    dialog.m_pProbe1Choice->SetSelection(0);
    update(dialog);
    dialog.Show();
    // Without a visible curve the next check would find no points and pass for nothing.
    EXPECT_GT(visibleCurves(*dialog.m_pGraph), 0);
    EXPECT_EQ(pointsOffThePlot(*dialog.m_pGraph), 0);
    dialog.Hide();
    // The dialog is still in mode 2 with the filter applied, so the picture shows the case just
    // checked.
    screenshot(dialog, "bode-presenter-design.png");
}

TEST_F(BodePresenter, UpdateWritesTheOneShotCodeAndDesignsTheSlots)
{
    kwxMultipleBodePresenter dialog(nullptr);
    addProbes(dialog, 2);
    dialog.m_pFilterType[0]->SetSelection(BODE_FILTER_LOWPASS);
    dialog.m_pFilterFrequency[0]->setValue(1000.0f);
    dialog.m_pCoarseGain->setValue(-3.0f);
    dialog.m_pFilterType[1]->SetSelection(BODE_FILTER_EQ);
    dialog.m_pFilterFrequency[1]->setValue(250.0f);
    // The coarse and fine sliders add up: 6.0 + 0.5 appears as 6.500 in the code below and as 6.5f
    // in the twin.
    dialog.m_pCoarseDb[1]->setValue(6.0f);
    dialog.m_pFineDb[1]->setValue(0.5f);
    // The slots' memories from an earlier run are cleared by the update.
    dialog.m_filters[1].processBiquad(1.0, 0);
    // Under a locale with a decimal comma, plain number formatting would write "1000,0", which is
    // no valid C++ argument. Only the update runs under it, and the locale is restored before
    // anything is compared.
    KWX_SWITCH_TO_COMMA_LOCALE(locale);
    update(dialog);
    locale.restore();
    // The slots are written in order. The total gain of -3 dB follows the first filter as a
    // setGainDB line of its own, and slot 3, which has no type, adds nothing.
    EXPECT_EQ(dialog.m_pOneShotCode->GetValue(), "FILTER1.setupLP(getSampleRate(), 1000.0);\n"
                                                 "FILTER1.setGainDB(-3.000);\n"
                                                 "FILTER2.setupEQ(getSampleRate(), 250.0, 6.500, 0.700);\n");
    EXPECT_EQ(dialog.m_pTotalGainText->GetLabel(), "Total gain: -3.000dB");
    {
        // The whole text fits into the label as laid out.
        wxClientDC dc(dialog.m_pTotalGainText);
        // The text is measured in the label's own font, since another font would give a different
        // width.
        dc.SetFont(dialog.m_pTotalGainText->GetFont());
        EXPECT_GE(dialog.m_pTotalGainText->GetSize().x, dc.GetTextExtent("Total gain: -3.000dB").x);
    }
    // The twin gets the same rate, frequency, summed gain and Q, so both go through the same
    // arithmetic and the coefficients can be compared exactly. The total gain is left out because
    // it belongs to slot 1.
    kwxBodeFilter twin(GENFILTER_PEAKING, 44100.0);
    twin.setupEQ(44100.0, 250.0, 6.5f, 0.7f);
    const kwxBodeFilter& slot = dialog.m_filters[1];
    EXPECT_EQ(slot.m_b0, twin.m_b0);
    EXPECT_EQ(slot.m_b1, twin.m_b1);
    EXPECT_EQ(slot.m_a1, twin.m_a1);
    EXPECT_EQ(slot.m_a2, twin.m_a2);
    // The processBiquad call before the update fed a 1.0 into channel 0. Zero here shows that
    // redesigning a slot also clears its memory, so an old signal cannot leak into the new
    // response.
    EXPECT_EQ(slot.m_x1[0], 0.0);
    EXPECT_EQ(slot.m_y1[0], 0.0);
    EXPECT_EQ(g_bodePresenterSettings.coarseGain, -3.0f);
    // The type is stored as a float that holds its position in the list.
    EXPECT_EQ(g_bodePresenterSettings.filterType[0], 1.0f);

    // All types unset: an empty page, the gain still in slot 1 and its label.
    for (wxChoice* type : dialog.m_pFilterType)
        type->SetSelection(BODE_FILTER_NONE);
    // With no types the code page becomes empty instead of keeping the previous text.
    update(dialog);
    EXPECT_EQ(dialog.m_pOneShotCode->GetValue(), "");
    EXPECT_EQ(dialog.m_pTotalGainText->GetLabel(), "Total gain: -3.000dB");
    // A copy is run, so the dialog's own filter keeps its state.
    kwxBodeFilter gain = dialog.m_filters[0];
    double y = 0.0;
    // After 100 samples of constant input the output has settled at the slot's gain, which is
    // exp(-3 / 8.656), about 0.707.
    for (int n = 0; n < 100; ++n)
        y = gain.processFirstOrder(1.0, 0);
    EXPECT_NEAR(y, std::exp(-3.0 / 8.656), 1e-6);

    dialog.m_pFilterType[0]->SetSelection(BODE_FILTER_LOWPASS);
    update(dialog);
    // Page 3 is the one-shot code. Mode 2 is chosen as well, so that the notebook is enabled in
    // the picture.
    dialog.m_pFilterNotebook->SetSelection(3);
    chooseMode(dialog, 2);
    screenshot(dialog, "bode-presenter-code.png");
}

TEST_F(BodePresenter, ExportsFillTheProbe2Choice)
{
    // Position 1 does not exist after the first export, which adds a single run. The sweep adds
    // positions 1 and 2, and only then can the remembered run be selected.
    g_bodePresenterSettings.probe2Selection = 1;
    kwxMultipleBodePresenter dialog(nullptr);
    addProbes(dialog, 2);
    dialog.loadSpiceExport(write("amp.txt", kAmpExport));
    EXPECT_EQ(dialog.m_pProbe2Choice->GetSelection(), wxNOT_FOUND);
    dialog.loadSpiceExport(write("sweep.txt", kSweepExport));
    ASSERT_EQ(dialog.m_spiceRuns.size(), 3u);
    ASSERT_EQ(dialog.m_pProbe2Choice->GetCount(), 3u);
    EXPECT_EQ(dialog.m_pProbe2Choice->GetString(0), "amp");
    EXPECT_EQ(dialog.m_pProbe2Choice->GetString(1), "sweep (R1=1k)");
    EXPECT_EQ(dialog.m_pProbe2Choice->GetString(2), "sweep (R1=2k)");
    EXPECT_EQ(dialog.m_pProbe2Choice->GetSelection(), 1);
    const SpiceRun& amp = *dialog.m_spiceRuns[0];
    EXPECT_EQ(amp.name, "amp");
    ASSERT_EQ(amp.count, 3);
    // The arrays have a fixed size of 2000 and count tells how many entries are real. The rest is
    // zero, so code that reads a run has to stop at count.
    EXPECT_EQ(amp.frequencies.size(), 2000);
    EXPECT_EQ(amp.frequencies[2], 1000.0);
    EXPECT_EQ(amp.levelsDb[1], -2.0);
    EXPECT_EQ(amp.frequencies[3], 0.0);
    EXPECT_EQ(dialog.m_spiceRuns[2]->count, 2);
    EXPECT_EQ(dialog.m_spiceRuns[2]->levelsDb[1], -4.0);

    // A missing file and one above the size limit add nothing.
    dialog.loadSpiceExport(wxString::FromUTF8(m_dir.file("missing.txt")));
    const std::string huge = m_dir.file("huge.txt");
    { std::ofstream(huge) << kAmpExport; }
    // The file begins with a valid export and is then stretched to one byte over the limit, so its
    // size is the only reason to refuse it.
    std::filesystem::resize_file(huge, kwxMaxSimulatorExportBytes + 1);
    dialog.loadSpiceExport(wxString::FromUTF8(huge));
    // Both failures leave the runs and the choice at three entries each, so positions in one still
    // match the other.
    EXPECT_EQ(dialog.m_spiceRuns.size(), 3u);
    EXPECT_EQ(dialog.m_pProbe2Choice->GetCount(), 3u);
    const std::string text = log();
    EXPECT_EQ(kwxCountOccurrences(text, "missing.txt could not be read"), 1) << text;
    EXPECT_EQ(kwxCountOccurrences(text, "huge.txt is not read"), 1) << text;


    // A fresh dialog with the sweep alone. The remembered position 1 is then the sweep's second
    // run.
    kwxMultipleBodePresenter shot(nullptr);
    addProbes(shot, 2);
    shot.loadSpiceExport(write("sweep.txt", kSweepExport));
    shot.m_pProbe1Choice->SetSelection(1);
    screenshot(shot, "bode-presenter.png");
}

TEST_F(BodePresenter, ClosingDeletesTheProbesAndEndsWithZero)
{
    kwxMultipleBodePresenter dialog(nullptr);
    addProbes(dialog, 3);
    // The driver has to exist before ShowModal, which does not return until the dialog is closed.
    kwxModalDriver<kwxMultipleBodePresenter> driver([](kwxMultipleBodePresenter& shown) { shown.Close(); });
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(driver.handled(), 1);
    // The dialog object is still alive here, so it is the closing that emptied the list, not the
    // destructor.
    EXPECT_TRUE(dialog.m_probes.empty());
}

TEST_F(BodePresenter, TheTubeEditorsOpenerHandsInProbesAndExports)
{
    const std::vector<double> reference = tone(1024, 200.0, 0.25);
    const std::vector<double> plate = tone(1024, 200.0, 1.0);
    // The sources hold bare pointers into the two vectors above, which therefore have to live
    // until the opener returns. Line -1 marks the reference.
    const std::vector<kwxBodeProbeSource> probes = {{reference.data(), -1, ""}, {plate.data(), 12, "plate"}};
    const std::vector<wxString> exports = {write("amp.txt", kAmpExport), write("sweep.txt", kSweepExport)};
    int iShown = 0;
    // The opener creates the dialog and is done with it before it returns, so the checks have to
    // run inside this answer, while the dialog exists.
    kwxSetTweakModalAnswer([&](wxDialog& shown) {
        auto* pDialog = dynamic_cast<kwxMultipleBodePresenter*>(&shown);
        if (pDialog == nullptr)
            return 0;
        ++iShown;
        EXPECT_EQ(pDialog->GetId(), 10000);
        EXPECT_TRUE(pDialog->GetWindowStyle() & wxRESIZE_BORDER);
        EXPECT_EQ(pDialog->m_iProbeLength, 1024);
        EXPECT_EQ(pDialog->m_fProbeSampleRate, 44100.0f);
        EXPECT_EQ(pDialog->m_pReferenceChoice->GetString(0), "Reference");
        EXPECT_EQ(pDialog->m_pProbe1Choice->GetString(1), "Probe at line: 12 (plate)");
        EXPECT_EQ(pDialog->m_probes[1]->samples[100], plate[100]);
        EXPECT_EQ(pDialog->m_probes[1]->topFrequency, 22050.0f);
        EXPECT_EQ(pDialog->m_probes[1]->unit, "Hz");
        // One run from the first export and two from the sweep.
        EXPECT_EQ(pDialog->m_pProbe2Choice->GetCount(), 3u);
        return 0;
    });
    kwxShowBodePresenter(nullptr, probes, 1024, exports);
    // Proves that the answer ran for a presenter; otherwise none of the checks inside it would
    // have been made.
    EXPECT_EQ(iShown, 1);
}

} // namespace
