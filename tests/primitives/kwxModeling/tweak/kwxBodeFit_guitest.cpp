// The Bode presenter's "Update display!" and "Enter" on the dialog: the analysis handed to the graph in the
// filter-design mode, "Integrate!", the slots kept across modes, a refused update, and the dynamic-array code
// that accumulates over dialogs; screenshots of the fitted graph and of the array code page.
#include "kwxMultipleBodePresenter.h"

#include "kwxAnalysisSettings.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxTestSupport.h"

#include "kwxGraph/kwxGraph.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// kN samples at kRate Hz give bins 1 Hz apart, so the tests can use a frequency in Hz directly as
// an index into a curve.
constexpr int kN = 32768;
constexpr float kRate = 32768.0f; // bin k is k Hz

const std::string kRunExport = "Freq.\tV(out)\n"
                               "1.00000000000000e+003\t(-6.00000000000000e+000dB,0)\n"
                               "2.00000000000000e+004\t(0.00000000000000e+000dB,0)\n";

// Evaluates (b0 + b1 z^-1) / (1 - pole z^-1) on the unit circle. The factor 8.656 on the natural
// log is close to 20 log10 (8.686) but not equal: a gain of one half gives -6.000 dB, not -6.021.
// Near -14 dB the two scales differ by about 0.05 dB, more than the 0.01 the comparison allows, so
// the factor must stay as it is.
double firstOrderDb(const kwxBodeFilter& f, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    return 8.656 * std::log(std::abs((f.m_foB0 + f.m_foB1 * z1) / (1.0 - f.m_foPole * z1)));
}

// Drives the dialog without a user: the helpers set controls, then send the events a user's action
// would cause. Setting a wx control from code sends no command event, so a test has to call
// click() or chooseMode() before it can expect a result.
class BodeFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Analysis settings and array entries are global and outlive a dialog, so each test starts
        // from a reset and leaves one behind.
        kwxResetAnalysisSettings();
        m_savedDataDir = kwxDataDir;
        kwxDataDir = KWX_TEST_DATA_DIR;
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("bode-fit", m_log);
    }
    void TearDown() override
    {
        // The log session ends while m_dir still exists; fixture members are destroyed only after
        // TearDown.
        kwxLogStopSession();
        kwxDataDir = m_savedDataDir;
        kwxResetAnalysisSettings();
    }

    // The reference impulse and a one-pole low pass at 1 kHz, and the simulator run of -6 dB up to 1 kHz.
    void addProbesAndRun(kwxMultipleBodePresenter& dialog)
    {
        std::vector<double> reference(kN, 0.0), lowPass(kN);
        reference[0] = 1.0;
        // The pole is exp(-0.1917), about 0.826. Scaling the decay by 1 - p makes its sum 1, so
        // the low pass passes DC at 0 dB; against the unit impulse, whose spectrum is flat, the
        // response is that of the filter alone.
        const double p = std::exp(-2.0 * kPi * 1000.0 / kRate);
        for (int n = 0; n < kN; ++n)
            lowPass[n] = (1.0 - p) * std::pow(p, n);
        dialog.addProbe(reference.data(), kN, kRate, "Reference", "Hz", kRate / 2);
        dialog.addProbe(lowPass.data(), kN, kRate, "Probe at line: 10", "Hz", kRate / 2);
        const std::string path = m_dir.file("amp.txt");
        kwxWriteFileText(path, kRunExport);
        dialog.loadSpiceExport(wxString::FromUTF8(path));
        // The choices count probes in the order they were added: 0 is the impulse, 1 the low pass.
        // Swapping the addProbe calls would swap reference and probe.
        dialog.m_pReferenceChoice->SetSelection(0);
        dialog.m_pProbe1Choice->SetSelection(1);
        dialog.m_pProbe2Choice->SetSelection(0);
    }
    // Fills in the controls only. The design reaches the stored settings and the graph with the
    // next click on kUpdateId.
    static void designThreeFilters(kwxMultipleBodePresenter& dialog)
    {
        dialog.m_pFilterType[0]->SetSelection(BODE_FILTER_LOWPASS);
        dialog.m_pFilterFrequency[0]->setValue(1000.0f);
        dialog.m_pFilterType[1]->SetSelection(BODE_FILTER_EQ);
        dialog.m_pFilterFrequency[1]->setValue(250.0f);
        dialog.m_pCoarseDb[1]->setValue(6.5f);
        dialog.m_pQ->setValue(0.7f);
        dialog.m_pFilterType[2]->SetSelection(BODE_FILTER_HIGHSHELF_M);
        dialog.m_pFilterFrequency[2]->setValue(5000.0f);
        dialog.m_pCoarseDb[2]->setValue(-4.0f);
    }
    // SetSelection alone would leave the dialog's handler uncalled, so the radio box event is
    // built and sent by hand.
    static void chooseMode(kwxMultipleBodePresenter& dialog, int mode)
    {
        dialog.m_pDisplayMode->SetSelection(mode);
        wxCommandEvent event(wxEVT_RADIOBOX, kwxMultipleBodePresenter::kDisplayModeId);
        event.SetEventObject(dialog.m_pDisplayMode);
        event.SetInt(mode);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    // ProcessEvent runs the handler before it returns, so results can be checked on the next line.
    static void click(kwxMultipleBodePresenter& dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static void enter(kwxMultipleBodePresenter& dialog, const wxString& position)
    {
        dialog.m_pArrayPosition->SetValue(position);
        click(dialog, kwxMultipleBodePresenter::kEnterId);
    }
    // Both conditions count: a slot that is switched on but holds no samples is not a visible
    // curve.
    static bool visible(const kwxGraph& graph, int slot)
    {
        return graph.curves[slot].active && graph.curves[slot].count > 0;
    }
    // Show() only requests painting, which would wait for the event loop, so the graph and then
    // the dialog are painted at once before the picture is taken.
    static void screenshot(kwxMultipleBodePresenter& dialog, const std::string& name)
    {
        dialog.Show();
        kwxPaintNow(dialog.m_pGraph);
        kwxPaintNow(&dialog);
        EXPECT_TRUE(kwxSaveWindowScreenshot(name, &dialog)) << name;
        dialog.Hide();
    }
    std::string log() const { return kwxReadFileText(m_log); }

    std::string m_savedDataDir;
    kwxTempDir m_dir;
    std::string m_log;
};

TEST_F(BodeFit, FilterDesignModeDrawsTheErrorAndTheThreeFilters)
{
    kwxMultipleBodePresenter dialog(nullptr);
    addProbesAndRun(dialog);
    designThreeFilters(dialog);
    chooseMode(dialog, 2);
    click(dialog, kwxMultipleBodePresenter::kUpdateId);

    // A reference to the dialog's own graph, so the checks after each later click see the new
    // state.
    const kwxGraph& graph = *dialog.m_pGraph;
    for (int slot = 0; slot < 6; ++slot) {
        ASSERT_TRUE(visible(graph, slot)) << slot;
        // Half the transform length: 16384 bins, from 0 to 16383 Hz.
        EXPECT_EQ(graph.curves[slot].count, kN / 2) << slot;
        EXPECT_EQ(graph.curves[slot].scale, 0) << slot;
    }
    EXPECT_FALSE(visible(graph, 6));
    EXPECT_EQ(graph.curves[1].colour, wxColour(0, 100, 0));
    EXPECT_EQ(graph.curves[4].colour, wxColour(0, 128, 128));
    EXPECT_EQ(graph.scales[1].axisColour, wxColour(160, 80, 80));
    EXPECT_EQ(graph.xLimitLow, 10.0f);
    EXPECT_EQ(graph.xLimitHigh, 30000.0f);
    EXPECT_EQ(graph.scales[0].xMax, kRate / 2);
    EXPECT_EQ(graph.scales[1].yUnit, "Radians");
    // The graph holds the filter-1 response, which is the slot's own first-order section.
    for (int hz : {100, 1000, 5000})
        EXPECT_NEAR(graph.curves[3].samples[hz], firstOrderDb(dialog.m_filters[0], hz), 0.01) << hz;
    // The error is the run minus probe 1; its mean line is one value.
    const double error1k = dialog.m_workCurves[BODE_CURVE_PROBE2][100] - dialog.m_workCurves[BODE_CURVE_MAGNITUDE][100];
    // Index 100 is the 100 Hz bin. BODE_CURVE_PROBE2 holds the simulator run here.
    EXPECT_NEAR(graph.curves[0].samples[100], error1k, 1e-4);
    EXPECT_EQ(graph.curves[2].samples[10], graph.curves[2].samples[9000]);
    screenshot(dialog, "bode-fit.png");

    // Filter 1 applied to probe 1: no curve of its own.
    dialog.m_pIntegrate[0]->SetValue(true);
    // Ticking the box changes nothing until this update. Slot 4 staying visible shows that only
    // the integrated filter loses its curve.
    click(dialog, kwxMultipleBodePresenter::kUpdateId);
    EXPECT_FALSE(visible(graph, 3));
    EXPECT_TRUE(visible(graph, 4));

    // Mode 0 draws the level, the phase and the run, and keeps the filter slots of the last design.
    chooseMode(dialog, 0);
    click(dialog, kwxMultipleBodePresenter::kUpdateId);
    EXPECT_EQ(graph.curves[0].colour, wxColour(0, 0, 0));
    // The phase goes to scale 1, the one in radians; in the filter-design mode this slot was on
    // scale 0.
    EXPECT_EQ(graph.curves[1].scale, 1);
    EXPECT_EQ(graph.curves[2].colour, wxColour(100, 100, 150));
    // Slot 3 is empty because filter 1 was integrated in the last design, not because of mode 0,
    // which leaves slots 3 to 5 alone.
    EXPECT_FALSE(visible(graph, 3));
    EXPECT_TRUE(visible(graph, 4));
    EXPECT_TRUE(visible(graph, 5));
}

// A refused update still stores the dialog's choices, but computes no curve and fills no slot.
TEST_F(BodeFit, AnUpdateWithoutProbesChangesNothingButTheSettings)
{
    kwxMultipleBodePresenter dialog(nullptr);
    dialog.m_pSmoothDisplay->SetValue(true);
    chooseMode(dialog, 1);
    click(dialog, kwxMultipleBodePresenter::kUpdateId);
    EXPECT_TRUE(g_bodePresenterSettings.smoothDisplay);
    EXPECT_EQ(g_bodePresenterSettings.displayMode, 1);
    for (int slot = 0; slot < kwxGraph::kCurves; ++slot)
        EXPECT_FALSE(visible(*dialog.m_pGraph, slot)) << slot;
    EXPECT_EQ(dialog.m_workCurves[0].size(), 0);
    // One click, one message: choosing the mode must not attempt an update itself.
    EXPECT_EQ(kwxCountOccurrences(log(), "Bode update skipped"), 1) << log();
}

TEST_F(BodeFit, EnterRecordsTheLastUpdateAndAccumulatesOverDialogs)
{
    // Positions and values are written with three decimals. Only filter 1 has a type chosen, so no
    // other filter appears in the text.
    const wxString first = "static iARRAY freq1[] = { {0.250, 1000.000} };\n"
                           "static iARRAY tg1[] = { {0.250, 0.000} };\n\n"
                           "FILTERNAME1.setupLP(getSampleRate(), getInterArrayValue(freq1, fNormalizedPotValue));\n"
                           "FILTERNAME1.setGainDB(getInterArrayValue(tg1, fNormalizedPotValue));\n\n";
    {
        kwxMultipleBodePresenter dialog(nullptr);
        addProbesAndRun(dialog);
        dialog.m_pFilterType[0]->SetSelection(BODE_FILTER_LOWPASS);
        dialog.m_pFilterFrequency[0]->setValue(1000.0f);
        click(dialog, kwxMultipleBodePresenter::kUpdateId);
        enter(dialog, "0.25");
        EXPECT_EQ(dialog.m_pArrayCode->GetValue(), first);

        // A control moved without an update is not what "Enter" records.
        dialog.m_pFilterFrequency[0]->setValue(3000.0f);
        // The entry is built from the stored settings, still 1000 Hz, while the slider already
        // shows 3000.
        EXPECT_EQ(kwxBodeArrayEntryFrom(g_bodePresenterSettings, 0.0).frequency[0], 1000.0f);
        dialog.m_pFilterType[0]->SetSelection(BODE_FILTER_HIGHPASS);
        dialog.m_pFilterFrequency[0]->setValue(2000.0f);
        click(dialog, kwxMultipleBodePresenter::kUpdateId);
        enter(dialog, "0.75");
        const wxString text = dialog.m_pArrayCode->GetValue();
        EXPECT_NE(text.Find("freq1[] = { {0.250, 1000.000}, {0.750, 2000.000} };"), wxNOT_FOUND) << text;
        // The low-pass setup call is still in the text although the second entry was recorded with
        // the high-pass type.
        EXPECT_NE(text.Find("FILTERNAME1.setupLP("), wxNOT_FOUND) << text;
        EXPECT_EQ(dialog.formatArray("tg1", BODE_ARRAY_TOTAL_GAIN, 0),
                  "static iARRAY tg1[] = { {0.250, 0.000}, {0.750, 0.000} };\n");
    }
    // The new dialog's text starts empty although two entries are kept; the first "Enter" writes
    // out the old ones too.
    kwxMultipleBodePresenter again(nullptr);
    EXPECT_EQ(again.m_pArrayCode->GetValue(), "");
    enter(again, "0.5abc");
    enter(again, "abc");
    enter(again, "");
    // Two entries from the first dialog and three from this one. The position is the number the
    // text begins with, so "0.5abc" gives 0.5; text without a number gives 0 and is still
    // recorded.
    ASSERT_EQ(g_bodeArrayEntries.size(), 5u);
    EXPECT_EQ(g_bodeArrayEntries[2].position, 0.5);
    EXPECT_EQ(g_bodeArrayEntries[3].position, 0.0);
    EXPECT_EQ(g_bodeArrayEntries[4].position, 0.0);
    // Entries stay in the order they were entered, not sorted by position. This dialog made no
    // update, so its 2000 Hz comes from the settings the first dialog stored.
    EXPECT_NE(again.m_pArrayCode->GetValue().Find("{0.250, 1000.000}, {0.750, 2000.000}, {0.500, 2000.000}"),
              wxNOT_FOUND);
    again.m_pFilterNotebook->SetSelection(4);
    chooseMode(again, 2);
    screenshot(again, "bode-array-code.png");
}

} // namespace
