// The oscilloscope and transient dialogs over a private tube stage: the stage's answer after settling, the module
// and engine untouched (no skip, no lock, no process call), the lengths and ranges of the module mode, "Refresh"
// settling again from where the stage was left, and a screenshot of each.
#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"

#include "kwxAnalysisSettings.h"
#include "kwxAnalysisTestModule.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Stage = kwxcTube3<float, 0>;

class TweakTubeMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxResetAnalysisSettings();
        m_savedDataDir = kwxDataDir;
        kwxDataDir = KWX_TEST_DATA_DIR;
        m_engine.m_fProcessingRate = 44100.0f;
        m_module.prepare();
        m_module.m_calls.clear();
        m_engine.m_skipCalls.clear();
        loadTubeTypeDefaults(TUBE_12AX7_A, &m_record);
        m_stage.setParameters(44100.0f, &m_record);
        m_twin.setParameters(44100.0f, &m_record);
    }
    void TearDown() override
    {
        kwxDataDir = m_savedDataDir;
        kwxResetAnalysisSettings();
    }
    static void refresh(wxDialog& dialog, int iRefreshId)
    {
        wxCommandEvent event(wxEVT_BUTTON, iRefreshId);
        event.SetEventObject(dialog.FindWindow(iRefreshId));
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static void screenshot(wxDialog& dialog, kwxGraph& graph, const std::string& name)
    {
        dialog.Show();
        kwxPaintNow(&graph);
        kwxPaintNow(&dialog);
        EXPECT_TRUE(kwxSaveWindowScreenshot(name, &dialog)) << name;
        dialog.Hide();
    }
    // What the twin stage gives for the signal after settling as the dialogs settle.
    std::vector<float> twinAnswer(std::vector<float> x)
    {
        m_twin.processTestBlock(nullptr, 44100);
        m_twin.processTestBlock(x.data(), static_cast<int>(x.size()));
        return x;
    }
    static std::vector<float> sine(int n, float frequency, float amplitude)
    {
        std::vector<float> x(n);
        const float step = 2.0f * frequency * 3.1415927f / 44100.0f;
        float phase = 0.0f;
        for (int i = 0; i < n; ++i) {
            x[i] = static_cast<float>(amplitude * std::sin(static_cast<double>(phase)));
            phase += step;
        }
        return x;
    }
    static std::vector<float> curve(const kwxGraph& graph, int slot)
    {
        const kwxGraphCurve& c = graph.curves[slot];
        return std::vector<float>(c.samples.get(), c.samples.get() + c.count);
    }
    static float peak(const std::vector<float>& x)
    {
        float p = 0;
        for (float v : x)
            p = std::max(p, std::fabs(v));
        return p;
    }
    void expectModuleUntouched()
    {
        EXPECT_TRUE(m_module.m_calls.empty());
        EXPECT_TRUE(m_engine.m_skipCalls.empty());
        EXPECT_EQ(m_engine.m_iSkipCounter, 0);
    }

    std::string m_savedDataDir;
    kwxFakeEngine m_engine;
    kwxAnalysisTestModule<float, 0> m_module{&m_engine};
    TubeParameters m_record;
    Stage m_stage;
    Stage m_twin;
};

TEST_F(TweakTubeMode, OscilloscopeDrawsTheStagesAnswerAndRefreshSettlesAgain)
{
    TweakModuleOscilloscope dialog(nullptr, wxID_ANY, "Sine wave response");
    dialog.set(&m_module, &m_stage);
    expectModuleUntouched();
    const kwxGraph& graph = *dialog.m_pGraph;
    // 300 Hz, 0 dB, 4 periods at 44100 Hz, as in the module mode.
    const std::vector<float> tone = sine(588, 300.0f, 1.0f);
    const std::vector<float> first = twinAnswer(tone);
    EXPECT_EQ(curve(graph, 0), first);
    EXPECT_EQ(curve(graph, 1), tone);
    EXPECT_NEAR(graph.scales[0].xMax, 588.0f * 1000.0f / 44100.0f, 1e-4f); // the tone's duration
    EXPECT_FLOAT_EQ(graph.scales[0].yMax, 1.5f * peak(first));
    EXPECT_FLOAT_EQ(graph.scales[1].yMax, 1.5f * peak(tone));
    EXPECT_EQ(graph.labels[0].text, "Output (Red)");
    screenshot(dialog, *dialog.m_pGraph, "oscilloscope-tube.png");

    // "Refresh": 44100 samples of silence again, from the state the first run left, then the tone.
    refresh(dialog, TweakModuleOscilloscope::kRefreshId);
    EXPECT_EQ(curve(graph, 0), twinAnswer(tone));
    expectModuleUntouched();
}

TEST_F(TweakTubeMode, TransientDrawsTheStagesAnswerWithTheModuleModesLengths)
{
    g_fTransientAnalysisLength = 100.0f;
    TweakModuleTransient dialog(nullptr, wxID_ANY, "Transient response");
    dialog.set(&m_module, &m_stage);
    expectModuleUntouched();
    const kwxGraph& graph = *dialog.m_pGraph;
    ASSERT_EQ(graph.curves[0].count, 4410);
    const std::vector<float> burst = curve(graph, 1);
    EXPECT_EQ(burst[1102], 0.0f); // the burst starts at a quarter of the window, at its first index not below
    EXPECT_EQ(burst[1103], 0.0f); // 4410 / 4, with sin(0)
    EXPECT_NE(burst[1110], 0.0f);
    const std::vector<float> answer = twinAnswer(burst);
    EXPECT_EQ(curve(graph, 0), answer);
    EXPECT_FLOAT_EQ(graph.scales[0].yMax, 1.5f * peak(answer));
    EXPECT_NEAR(graph.scales[0].xMax, 100.0f, 1e-3f); // 4410 samples at 44100 Hz
    screenshot(dialog, *dialog.m_pGraph, "transient-tube.png");
    refresh(dialog, TweakModuleTransient::kRefreshId);
    EXPECT_EQ(curve(graph, 0), twinAnswer(burst));
    expectModuleUntouched();
}

// The engine lock held by another thread all along: a tube measurement never waits for it.
TEST_F(TweakTubeMode, ThreadsTubeMeasurementsTakeNoEngineLock)
{
    std::mutex m;
    std::condition_variable cv;
    bool bHeld = false, bDone = false, bTimedOut = false;
    std::thread holder([&] {
        wxCriticalSectionLocker lock(*m_engine.getCriticalSection());
        std::unique_lock<std::mutex> guard(m);
        bHeld = true;
        cv.notify_all();
        // Hang guard: released after 20 s even when the measurements never end.
        bTimedOut = !cv.wait_for(guard, std::chrono::seconds(20), [&] { return bDone; });
    });
    {
        std::unique_lock<std::mutex> guard(m);
        cv.wait(guard, [&] { return bHeld; });
    }
    TweakModuleOscilloscope scope(nullptr, wxID_ANY, "Sine wave response");
    scope.set(&m_module, &m_stage);
    TweakModuleTransient transient(nullptr, wxID_ANY, "Transient response");
    transient.set(&m_module, &m_stage);
    {
        std::lock_guard<std::mutex> guard(m);
        bDone = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_FALSE(bTimedOut); // a measurement waited for the lock
    EXPECT_EQ(scope.m_pGraph->curves[0].count, 588);
    EXPECT_EQ(transient.m_pGraph->curves[0].count, 44100); // 1 s at 44100 Hz
    expectModuleUntouched();
}

} // namespace
