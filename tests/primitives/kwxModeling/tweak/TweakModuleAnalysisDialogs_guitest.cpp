// The harmonic distortion, oscilloscope and transient dialogs over a closed-form module: their lists and values,
// the graph they fill, settings that outlive a dialog while a selection measures nothing, "Refresh", and a
// screenshot of each.
#include "TweakModuleOscilloscope.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTransient.h"

#include "kwxAnalysisSettings.h"
#include "kwxAnalysisTestModule.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxModalDriver.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Feeds a module with a known transfer behaviour to the three analysis dialogs and reads the
// outcome from the graph's curves, scales and labels. The choices live in global settings that a
// dialog picks up when constructed and changes when a list item is chosen; set and "Refresh" are
// what run the module. The fake engine's rate of 44100 Hz fixes the frame counts, and the module's
// recorded calls show when a measurement took place. Later tests convert curve samples to
// milliseconds on the axis, or read painted pixels, to check what a user would see.
class TweakAnalysisDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are globals that outlive dialogs, so they are reset before and after each
        // test; otherwise one test's choices would become the next one's starting values.
        kwxResetAnalysisSettings();
        m_savedDataDir = kwxDataDir;
        kwxDataDir = KWX_TEST_DATA_DIR;
        m_engine.m_fProcessingRate = 44100.0f;
        m_module.prepare();
        kwxClosedFormSettings s;
        s.behaviour = kwxClosedForm::Polynomial;
        s.a2 = 0.1;
        s.a3 = 0.01;
        m_module.setSettings(s);
        // Clearing the record last means the counts in the tests start at the first measurement
        // and leave out any calls from the setup.
        m_module.m_calls.clear();
    }
    void TearDown() override
    {
        kwxDataDir = m_savedDataDir;
        kwxResetAnalysisSettings();
    }
    // The user picks item iSelection (-1: the toolkit's "nothing") of the list.
    static void choose(wxDialog& dialog, wxChoice* pList, int iSelection)
    {
        // Selecting an item from code sends no event, so one is built by hand below. For -1 the
        // list keeps its selection and only the event says that nothing is chosen.
        if (iSelection >= 0)
            pList->SetSelection(iSelection);
        wxCommandEvent event(wxEVT_CHOICE, pList->GetId());
        event.SetEventObject(pList);
        event.SetInt(iSelection);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static void refresh(wxDialog& dialog, int iRefreshId)
    {
        wxCommandEvent event(wxEVT_BUTTON, iRefreshId);
        event.SetEventObject(dialog.FindWindow(iRefreshId));
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static int valueOf(wxChoice* pList, int i)
    {
        // Each item keeps its number in the pointer-sized client data slot; it is an integer and
        // must not be followed as an address.
        return static_cast<int>(reinterpret_cast<std::intptr_t>(pList->GetClientData(i)));
    }
    static int labelCount(const kwxGraph& graph)
    {
        // Slots with empty text count as unused, so the result is the number of labels in use and
        // not the size of the array.
        int n = 0;
        for (const kwxGraphLabel& label : graph.labels)
            n += label.text.empty() ? 0 : 1;
        return n;
    }
    static void screenshot(wxDialog& dialog, kwxGraph& graph, const std::string& name)
    {
        dialog.Show();
        // The graph is painted directly, since no event loop runs between showing the dialog and
        // saving its picture.
        kwxPaintNow(&graph);
        kwxPaintNow(&dialog);
        EXPECT_TRUE(kwxSaveWindowScreenshot(name, &dialog)) << name;
        dialog.Hide();
    }

    std::string m_savedDataDir;
    // Declared before the module that takes its address, so it is constructed first and destroyed
    // last.
    kwxFakeEngine m_engine;
    kwxAnalysisTestModule<float, 0> m_module{&m_engine};
};

TEST_F(TweakAnalysisDialogs, ThdDialogListsGraphLabelsAndScreenshot)
{
    TweakModuleThdAnalysis dialog(nullptr, wxID_ANY, "Harmonic Distortion Analysis");
    EXPECT_EQ(dialog.GetName(), "dialog");
    ASSERT_TRUE(dialog.m_pFrequencyList && dialog.m_pLevelList && dialog.m_pHarmonicList && dialog.m_pGraph);
    EXPECT_EQ(dialog.m_pFrequencyList->GetId(), 10035);
    EXPECT_EQ(dialog.m_pLevelList->GetId(), 10036);
    EXPECT_EQ(dialog.m_pHarmonicList->GetId(), 10038);
    EXPECT_EQ(dialog.m_pGraph->GetId(), 10032);
    EXPECT_NE(dialog.FindWindow(10033), nullptr);
    EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
    ASSERT_EQ(dialog.m_pFrequencyList->GetCount(), 9u);
    ASSERT_EQ(dialog.m_pLevelList->GetCount(), 11u);
    ASSERT_EQ(dialog.m_pHarmonicList->GetCount(), 12u);
    EXPECT_EQ(dialog.m_pLevelList->GetString(9), "48 dB");
    EXPECT_EQ(valueOf(dialog.m_pLevelList, 9), 48);
    EXPECT_EQ(valueOf(dialog.m_pFrequencyList, 8), 5000);
    // No module has been handed over yet: these selections come from the global defaults of 150
    // Hz, 0 dB and 6 harmonics.
    EXPECT_EQ(dialog.m_pFrequencyList->GetStringSelection(), "150 Hz");
    EXPECT_EQ(dialog.m_pLevelList->GetStringSelection(), "0 dB");
    EXPECT_EQ(dialog.m_pHarmonicList->GetStringSelection(), "6 harmonics");

    dialog.set(&m_module);
    const kwxGraph& graph = *dialog.m_pGraph;
    // One measurement runs the module three times; the later call counts build on this number.
    EXPECT_EQ(m_module.m_calls.size(), 3u);
    EXPECT_EQ(labelCount(graph), 6);
    // Label 0 is the fundamental, so label 1 is the second harmonic at 2 * 150 = 300 Hz, which is
    // also its place on the axis.
    EXPECT_TRUE(graph.labels[1].text.StartsWith("2nd, even, (300 Hz) -26.")) << graph.labels[1].text;
    EXPECT_EQ(graph.labels[1].x, 300.0f);
    EXPECT_EQ(graph.labels[1].scale, 0);
    EXPECT_EQ(graph.curves[0].count, 4096);
    EXPECT_EQ(graph.curves[0].colour, wxColour(0, 0, 0));
    // The spectrum ends at half the sampling rate, 44100 / 2.
    EXPECT_EQ(graph.scales[0].xMax, 22050.0f);
    EXPECT_EQ(graph.scales[0].yMin, -124.0f);
    EXPECT_NEAR(graph.scales[0].xWarp, 4.99f, 0.005f);
    EXPECT_EQ(graph.scales[0].xUnit, "Hz");
    EXPECT_EQ(graph.scales[0].yUnit, "dB");
    screenshot(dialog, *dialog.m_pGraph, "thd-analysis.png");
}

TEST_F(TweakAnalysisDialogs, SelectionsOnlyStoreRefreshMeasuresAndASecondDialogShowsThem)
{
    {
        TweakModuleThdAnalysis dialog(nullptr, wxID_ANY, "Harmonic Distortion Analysis");
        dialog.set(&m_module);
        const std::size_t calls = m_module.m_calls.size();
        const wxString label = dialog.m_pGraph->labels[0].text;
        choose(dialog, dialog.m_pFrequencyList, 5); // 1000 Hz
        choose(dialog, dialog.m_pLevelList, 7);     // 8 dB
        choose(dialog, dialog.m_pHarmonicList, 2);  // 3 harmonics
        // Sent after 8 dB was chosen, so the level check below also proves that an empty selection
        // does not overwrite the stored value.
        choose(dialog, dialog.m_pLevelList, -1);    // nothing selected: ignored
        EXPECT_EQ(g_fThdToneFrequency, 1000.0f);
        EXPECT_EQ(g_fThdToneLevel, 8.0f);
        EXPECT_EQ(g_iThdHarmonicCount, 3);
        // Choosing must neither run the module nor touch the graph, which goes on showing the
        // previous measurement.
        EXPECT_EQ(m_module.m_calls.size(), calls);
        EXPECT_EQ(dialog.m_pGraph->labels[0].text, label);
        refresh(dialog, TweakModuleThdAnalysis::kRefreshId);
        EXPECT_EQ(m_module.m_calls.size(), calls + 3);
        EXPECT_EQ(labelCount(*dialog.m_pGraph), 3);
        // The fundamental reads 0.0 dB although the tone was set to 8 dB, so the labels give
        // levels relative to the fundamental.
        EXPECT_EQ(dialog.m_pGraph->labels[0].text, "Fundamental (1000 Hz) 0.0 dB");
    }
    // The first dialog is gone by now, so these selections can only come from the global settings.
    TweakModuleThdAnalysis second(nullptr, wxID_ANY, "Harmonic Distortion Analysis");
    EXPECT_EQ(second.m_pFrequencyList->GetStringSelection(), "1000 Hz");
    EXPECT_EQ(second.m_pLevelList->GetStringSelection(), "8 dB");
    EXPECT_EQ(second.m_pHarmonicList->GetStringSelection(), "3 harmonics");

    {
        TweakModuleOscilloscope scope(nullptr, wxID_ANY, "Oscilloscope");
        // Neither this dialog nor the transient one below is given a module; storing a choice must
        // work without one.
        choose(scope, scope.m_pPeriodList, 0);
        choose(scope, scope.m_pLevelList, 18);
        EXPECT_EQ(g_fScopePeriodCount, 1.0f);
        EXPECT_EQ(g_fScopeToneLevel, 50.0f);
        TweakModuleTransient transient(nullptr, wxID_ANY, "Transient");
        choose(transient, transient.m_pAnalysisList, 3);
        choose(transient, transient.m_pLengthList, 0);
        choose(transient, transient.m_pAnalysisList, -1);
        // Times are kept in milliseconds, so "5 sec" is stored as 5000. It also survives the empty
        // selection sent last.
        EXPECT_EQ(g_fTransientAnalysisLength, 5000.0f);
        EXPECT_EQ(g_fTransientLength, 1.0f);
    }
    TweakModuleTransient transient(nullptr, wxID_ANY, "Transient");
    EXPECT_EQ(transient.m_pAnalysisList->GetStringSelection(), "5 sec");
    // Three calls came from set and three from the one refresh; the choices in the other dialogs
    // added none.
    EXPECT_TRUE(m_module.m_calls.size() == 6u);

    kwxResetAnalysisSettings();
    EXPECT_EQ(g_fThdToneFrequency, 150.0f);
    EXPECT_EQ(g_fThdToneLevel, 0.0f);
    EXPECT_EQ(g_iThdHarmonicCount, 6);
    EXPECT_EQ(g_fScopeToneFrequency, 300.0f);
    EXPECT_EQ(g_fScopeToneLevel, 0.0f);
    EXPECT_EQ(g_fScopePeriodCount, 4.0f);
    EXPECT_EQ(g_fTransientFrequency, 300.0f);
    EXPECT_EQ(g_fTransientLevel, 0.0f);
    EXPECT_EQ(g_fTransientLength, 100.0f);
    EXPECT_EQ(g_fTransientAnalysisLength, 1000.0f);
}

TEST_F(TweakAnalysisDialogs, OscilloscopeDrawsBothCurvesOnTheirScalesAndScreenshot)
{
    // Set before construction because that is when the dialog looks for the list item matching the
    // stored level.
    g_fScopeToneLevel = 8.0f;
    TweakModuleOscilloscope dialog(nullptr, wxID_ANY, "Oscilloscope");
    ASSERT_EQ(dialog.m_pLevelList->GetCount(), 19u);
    ASSERT_EQ(dialog.m_pPeriodList->GetCount(), 10u);
    EXPECT_EQ(dialog.m_pLevelList->GetSelection(), wxNOT_FOUND); // this list has no 8 dB item
    dialog.set(&m_module);
    const kwxGraph& graph = *dialog.m_pGraph;
    ASSERT_EQ(m_module.m_calls.size(), 3u);
    // Four periods of 300 Hz at 44100 Hz are 4 * 147 = 588 frames, which is also the 13.333 ms at
    // the end of the time axis.
    EXPECT_EQ(m_module.m_calls[1].iFrames, 588);
    EXPECT_EQ(graph.labels[0].text, "Output (Red)");
    EXPECT_EQ(graph.labels[1].text, "Input (Blue)");
    EXPECT_EQ(graph.labels[0].scale, -1);
    EXPECT_EQ(graph.curves[0].colour, wxColour(128, 33, 33));
    EXPECT_EQ(graph.curves[1].colour, wxColour(66, 66, 192));
    // Output and input each have their own scale, so a difference in level between them does not
    // flatten the quieter curve.
    EXPECT_EQ(graph.curves[0].scale, 0);
    EXPECT_EQ(graph.curves[1].scale, 1);
    EXPECT_EQ(graph.scales[0].axisColour, wxColour(128, 66, 66));
    EXPECT_EQ(graph.scales[1].axisColour, wxColour(92, 92, 192));
    EXPECT_NEAR(graph.scales[0].xMax, 13.333f, 0.001f);
    EXPECT_GT(graph.scales[0].yMax, graph.scales[1].yMax); // the polynomial adds level
    // Equal limits on both sides keep the zero line in the middle of the plot.
    EXPECT_EQ(graph.scales[0].yMin, -graph.scales[0].yMax);
    screenshot(dialog, *dialog.m_pGraph, "oscilloscope.png");
}

TEST_F(TweakAnalysisDialogs, TransientDrawsTheBurstAndASilentOutputFlatAndScreenshot)
{
    g_fTransientLength = 25.0f;
    g_fTransientAnalysisLength = 100.0f;
    TweakModuleTransient dialog(nullptr, wxID_ANY, "Transient");
    EXPECT_EQ(dialog.m_pAnalysisList->GetId(), 10081);
    ASSERT_EQ(dialog.m_pLevelList->GetCount(), 19u);
    ASSERT_EQ(dialog.m_pLengthList->GetCount(), 9u);
    ASSERT_EQ(dialog.m_pAnalysisList->GetCount(), 4u);
    EXPECT_EQ(valueOf(dialog.m_pAnalysisList, 2), 1000);
    dialog.set(&m_module);
    // A reference to the dialog's own graph, so the checks after the refresh see the new contents.
    const kwxGraph& graph = *dialog.m_pGraph;
    ASSERT_EQ(m_module.m_calls.size(), 3u);
    EXPECT_EQ(m_module.m_calls[1].iFrames, 4410); // 100 ms at 44100 Hz
    EXPECT_EQ(graph.curves[0].count, 4410);
    EXPECT_EQ(graph.scales[0].axisColour, wxColour(128, 33, 33));
    EXPECT_EQ(graph.scales[1].axisColour, wxColour(66, 66, 192));
    screenshot(dialog, *dialog.m_pGraph, "transient-short.png");

    kwxClosedFormSettings silence;
    silence.behaviour = kwxClosedForm::Silence;
    m_module.setSettings(silence);
    // Changing the module's settings does not redraw anything; the graph follows only after a new
    // measurement.
    refresh(dialog, TweakModuleTransient::kRefreshId);
    // A silent output has no peak to scale by, so the axis falls back to -1 to 1 and keeps a
    // height above zero.
    EXPECT_EQ(graph.scales[0].yMax, 1.0f);
    EXPECT_EQ(graph.scales[0].yMin, -1.0f);
    EXPECT_EQ(labelCount(graph), 2);
    EXPECT_EQ(graph.curves[1].count, 4410);
}

// The time between the first two rising zero crossings of a curve, read off the graph's horizontal axis.
float periodOnTheAxis(const kwxGraph& graph, int slot)
{
    const kwxGraphCurve& c = graph.curves[slot];
    // The axis span is spread over the sample count: 13.333 ms over 588 samples is about 0.0227 ms
    // each.
    const float msPerSample = (graph.scales[0].xMax - graph.scales[0].xMin) / static_cast<float>(c.count);
    std::vector<float> rising;
    // The crossing is placed between samples by a straight line: values -1 at index 9 and 3 at
    // index 10 give 10 - 3/4 = 9.25. A sample of exactly 0 counts once, because the one before it
    // must be negative.
    for (int i = 1; i < c.count && rising.size() < 2; ++i)
        if (c.samples[i - 1] < 0.0f && c.samples[i] >= 0.0f)
            rising.push_back(static_cast<float>(i) - c.samples[i] / (c.samples[i] - c.samples[i - 1]));
    // With fewer than two crossings the result is 0, which the callers' comparison with 1.0 ms
    // rejects.
    return rising.size() == 2 ? (rising[1] - rising[0]) * msPerSample : 0.0f;
}

// The scope and the transient draw time as it passes: a 1 kHz tone repeats every 1.0 ms on their axes.
TEST_F(TweakAnalysisDialogs, TimeAxesReadRealTime)
{
    kwxClosedFormSettings identity;
    identity.behaviour = kwxClosedForm::Identity;
    m_module.setSettings(identity);
    g_fScopeToneFrequency = 1000.0f;
    g_fTransientFrequency = 1000.0f;
    TweakModuleOscilloscope scope(nullptr, wxID_ANY, "Oscilloscope");
    scope.set(&m_module);
    TweakModuleTransient transient(nullptr, wxID_ANY, "Transient");
    transient.set(&m_module);
    for (const kwxGraph* graph : {scope.m_pGraph, transient.m_pGraph}) {
        ASSERT_GT(graph->curves[1].count, 0);
        // A period of 1 ms is 44.1 samples, and one whole sample is 0.0227 ms, so the 0.01
        // tolerance needs the interpolated crossings. Slot 1 is the input and slot 0 the output,
        // equal here because the module passes the signal through.
        EXPECT_NEAR(periodOnTheAxis(*graph, 1), 1.0f, 0.01f);
        EXPECT_NEAR(periodOnTheAxis(*graph, 0), 1.0f, 0.01f);
    }
}

// The largest |sample| of a curve between two times on its axis (ms), and the time of its first sample that is
// not 0, both read off the graph's horizontal axis.
float peakBetween(const kwxGraph& graph, int slot, float fromMs, float toMs)
{
    const kwxGraphCurve& c = graph.curves[slot];
    const float msPerSample = (graph.scales[0].xMax - graph.scales[0].xMin) / static_cast<float>(c.count);
    float peak = 0.0f;
    for (int i = 0; i < c.count; ++i) {
        const float t = graph.scales[0].xMin + static_cast<float>(i) * msPerSample;
        // The start time is included and the end excluded, so adjoining windows share no sample. A
        // window without samples yields 0.
        if (t >= fromMs && t < toMs)
            peak = std::max(peak, std::fabs(c.samples[i]));
    }
    return peak;
}

float onsetOnTheAxis(const kwxGraph& graph, int slot)
{
    const kwxGraphCurve& c = graph.curves[slot];
    const float msPerSample = (graph.scales[0].xMax - graph.scales[0].xMin) / static_cast<float>(c.count);
    for (int i = 0; i < c.count; ++i)
        if (c.samples[i] != 0.0f)
            return graph.scales[0].xMin + static_cast<float>(i - 1) * msPerSample; // the burst begins with sin(0)
    // No time on these axes is negative, so -1 marks a curve that is zero throughout.
    return -1.0f;
}

// What the lists name is what the graph shows: every "Analysis length" item spans its own length on the time
// axis, and with "1 sec" and a "Transient length" of "100 ms" (or "500 ms") the drawn burst starts at a quarter
// of the window and its envelope halves over that length of the axis, in the input and, through the identity,
// in the output.
TEST_F(TweakAnalysisDialogs, TransientListsNameTheSpanAndTheHalfLifeTheGraphShows)
{
    kwxClosedFormSettings identity;
    identity.behaviour = kwxClosedForm::Identity;
    m_module.setSettings(identity);
    TweakModuleTransient dialog(nullptr, wxID_ANY, "Transient");
    dialog.set(&m_module);
    const kwxGraph& graph = *dialog.m_pGraph;
    const struct {
        const char* item;
        float spanMs;
    } lengths[] = {{"10 ms", 10.0f}, {"100 ms", 100.0f}, {"1 sec", 1000.0f}, {"5 sec", 5000.0f}};
    for (const auto& row : lengths) {
        SCOPED_TRACE(row.item);
        ASSERT_TRUE(kwxChooseEntry(dialog.m_pAnalysisList, row.item));
        // Choosing an item only stores it, so the graph needs this refresh before its axis can be
        // read.
        refresh(dialog, TweakModuleTransient::kRefreshId);
        EXPECT_EQ(graph.scales[0].xMin, 0.0f);
        // The tolerance is the length of one sample, about 0.023 ms, as the window holds a whole
        // number of samples.
        EXPECT_NEAR(graph.scales[0].xMax, row.spanMs, 1000.0f / 44100.0f);
    }

    // The loop above ended on "5 sec", so the window is put back to one second before the
    // half-lives are measured.
    ASSERT_TRUE(kwxChooseEntry(dialog.m_pAnalysisList, "1 sec"));
    const struct {
        const char* item;
        float halfLifeMs;
    } halfLives[] = {{"100 ms", 100.0f}, {"500 ms", 500.0f}};
    for (const auto& row : halfLives) {
        SCOPED_TRACE(row.item);
        ASSERT_TRUE(kwxChooseEntry(dialog.m_pLengthList, row.item));
        refresh(dialog, TweakModuleTransient::kRefreshId);
        EXPECT_NEAR(graph.scales[0].xMax, 1000.0f, 0.001f);
        for (int slot : {0, 1}) {
            SCOPED_TRACE(slot);
            const float onset = onsetOnTheAxis(graph, slot);
            // A quarter of the 1000 ms window.
            EXPECT_NEAR(onset, 250.0f, 0.05f);
            // Over 10 ms (three periods of the 300 Hz burst) at its start, one half-life and two half-lives later.
            const float start = peakBetween(graph, slot, onset, onset + 10.0f);
            // Both half-lives hold whole periods of 300 Hz, 30 in 100 ms and 150 in 500 ms, so the
            // two windows meet the tone at the same phase and their peaks differ only by the
            // envelope.
            const float one = peakBetween(graph, slot, onset + row.halfLifeMs, onset + row.halfLifeMs + 10.0f);
            // Keeps the ratios below from dividing by a peak near zero when no burst is drawn.
            ASSERT_GT(start, 0.5f);
            EXPECT_NEAR(one / start, 0.5f, 0.005f);
            // Two half-lives fit only for the 100 ms item, where the window ends at 250 + 200 + 10
            // = 460 ms. For 500 ms it would end at 1260, past the axis.
            if (onset + 2.0f * row.halfLifeMs + 10.0f <= graph.scales[0].xMax) {
                const float two =
                    peakBetween(graph, slot, onset + 2.0f * row.halfLifeMs, onset + 2.0f * row.halfLifeMs + 10.0f);
                EXPECT_NEAR(two / start, 0.25f, 0.005f);
            }
        }
    }
}

// At its defaults (300 Hz, 0 dB, 100 ms, 1 sec) the burst is far denser than the graph's columns: it still draws
// as wide below the zero line as above it.
TEST_F(TweakAnalysisDialogs, TransientAtItsDefaultsDrawsTheBurstSymmetric)
{
    kwxClosedFormSettings identity;
    identity.behaviour = kwxClosedForm::Identity;
    m_module.setSettings(identity);
    TweakModuleTransient dialog(nullptr, wxID_ANY, "Transient");
    dialog.set(&m_module);
    kwxGraph& graph = *dialog.m_pGraph;
    // Makes sure each column has to stand for more than four samples, the crowded case this test
    // is about.
    ASSERT_GT(graph.curves[1].count, 4 * graph.GetSize().x);
    // Saving the picture also paints the graph, so this has to come before its pixels are read
    // from face.
    screenshot(dialog, graph, "transient.png");
    ASSERT_TRUE(graph.face);
    // The curves' highest and lowest coloured pixel over the burst's loud start, about the plot's middle row (the
    // grid and the axes are grey).
    const kwxGraphScale& sc = graph.scales[1];
    // The plot's centre row is the zero line, given equal limits above and below. With a height of
    // 300 and a margin of 20 it is 20 + 260 / 2 = 150.
    const int middle = sc.yMargin + (graph.face->height - 2 * sc.yMargin) / 2;
    // The burst starts a quarter of the way across the plot; four more pixels step past its very
    // first rise. A width of 640 and a margin of 20 give 20 + 150 + 4 = 174.
    const int start = sc.xMargin + (graph.face->width - 2 * sc.xMargin) / 4 + 4;
    int above = 0, below = 0;
    for (int x = start; x < start + 20; ++x)
        for (int y = sc.yMargin; y < graph.face->height - sc.yMargin; ++y) {
            const kwxPx p = kwxPixelAt(*graph.face, x, y);
            // Grey has equal channels and a spread of 0, while a blue such as 66, 66, 192 spreads
            // by 126, so a limit of 40 picks out the curves.
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40) {
                // A pixel on the other side of the middle gives a negative distance, which the
                // running maximum, starting at 0, ignores.
                above = std::max(above, middle - y);
                below = std::max(below, y - middle);
            }
        }
    // Without this, a graph with no coloured pixels would leave both distances at 0 and pass as
    // symmetric.
    EXPECT_GT(above, 20);
    EXPECT_NEAR(below, above, 3);
}

} // namespace
