// The frequency-response and impulse-response dialogs over the closed-form test module: what the graph is
// given, the shared warp slider, the impulse-response export through the file selector and the boxes, and a
// picture of each dialog.
#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleIR.h"

#include "kwxAnalysisSettings.h"
#include "kwxAnalysisTestModule.h"
#include "kwxAudioPlugin/rack/kwxFileSelector.h"
#include "kwxControl/kwxInputState.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Checks two analysis dialogs against a module whose answer has a closed form, so the expected
// curve values can be worked out beforehand. The fixture sets the engine rate, prepares the module
// with the peaking filter and puts hooks in place of message boxes, file selector and key state; a
// dialog then measures once set hands it the module. The warp is a global that outlives a dialog,
// so it is reset around each test. Measured curves have 4096 points 5 Hz apart, which puts the 1
// kHz peak at index 200.
constexpr float kRate = 40960.0f; // bin k is 5 k Hz

// The cookbook peaking filter at 1 kHz, +12 dB, Q 2.
kwxClosedFormSettings peak(double rate)
{
    // A is the square root of the linear gain: 10^(12/40) is about 1.995, and the response at the
    // centre is A squared, about 3.98 or +12 dB.
    const double A = std::pow(10.0, 12.0 / 40.0);
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / rate;
    const double alpha = std::sin(w0) / (2.0 * 2.0);
    // Every coefficient is divided by a0, which makes the leading denominator term 1. At 40960 Hz
    // w0 is about 0.1534, alpha 0.0382 and a0 1.019.
    const double a0 = 1.0 + alpha / A;
    kwxClosedFormSettings s;
    s.behaviour = kwxClosedForm::Biquad;
    s.b0 = (1.0 + alpha * A) / a0;
    s.b1 = -2.0 * std::cos(w0) / a0;
    s.b2 = (1.0 - alpha * A) / a0;
    s.a1 = -2.0 * std::cos(w0) / a0;
    s.a2Biquad = (1.0 - alpha / A) / a0;
    return s;
}

class ResponseDialogs : public ::testing::Test {
protected:
    // The rate is written to the engine before prepare, and the filter is designed for that same
    // rate; with two different rates the peak would leave bin 200.
    void SetUp() override
    {
        m_savedDataDir = kwxDataDir;
        kwxDataDir = KWX_TEST_DATA_DIR;
        kwxResetAnalysisSettings();
        m_engine.m_fProcessingRate = kRate;
        m_module.setSettings(peak(kRate));
        m_module.prepare();
        // The hook reads m_iAnswer when a box comes up, not when it is installed, so a test can
        // change the answer between two clicks.
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            m_boxes.emplace_back(text);
            m_styles.push_back(style);
            return m_iAnswer;
        });
    }
    void TearDown() override
    {
        // The message hook captures this fixture, so it has to be gone before the fixture is
        // destroyed.
        kwxMessageSetAnswerHook({});
        kwxSetFileSelectorAnswer({});
        kwxSetKeyStateHook({});
        kwxResetAnalysisSettings();
        kwxDataDir = m_savedDataDir;
    }
    // The selector answers with a typed path (empty: cancelled).
    void answerSelector(const std::string& path)
    {
        // The path is captured by value because the selector runs later, at the click, when the
        // caller's temporary string no longer exists.
        kwxSetFileSelectorAnswer([path](kwxFileSelector& s) { s.m_selectedPath = wxString::FromUTF8(path); });
    }
    void moveSlider(kwxSlider& slider, float value)
    {
        slider.setValue(value);
        slider.sendValueEvent();
    }

    kwxFakeEngine m_engine;
    // Takes the engine's address, so m_engine is declared first and is destroyed after the module.
    kwxAnalysisTestModule<float, 0> m_module{&m_engine};
    std::vector<std::string> m_boxes;
    std::vector<long> m_styles;
    int m_iAnswer = wxID_OK;
    std::string m_savedDataDir;
};

TEST_F(ResponseDialogs, FrequencyResponseGivesTheGraphTheMeasuredCurvesAndRanges)
{
    TweakModuleFrequencyResponse dialog(nullptr, wxID_ANY, "Frequency response");
    EXPECT_EQ(dialog.GetName(), "dialog");
    ASSERT_NE(dialog.getGraph(), nullptr);
    ASSERT_NE(dialog.getSlider(), nullptr);
    EXPECT_EQ(dialog.getGraph()->GetId(), 10032);
    EXPECT_EQ(dialog.getSlider()->GetId(), 10000);
    EXPECT_NE(dialog.FindWindow(10001), nullptr);
    EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
    dialog.set(&m_module);
    const kwxGraph& graph = *dialog.getGraph();
    EXPECT_EQ(m_module.m_calls.size(), 10u);
    EXPECT_EQ(graph.scales[0].xUnit, "Hz");
    EXPECT_EQ(graph.scales[0].yUnit, "dB");
    EXPECT_EQ(graph.scales[1].yUnit, "Phase");
    EXPECT_EQ(graph.scales[0].xMax, kRate * 0.5f);
    // The warp that kwxResetAnalysisSettings left in SetUp; level and phase get the same value so
    // that their frequency axes stay aligned.
    EXPECT_EQ(graph.scales[0].xWarp, 4.5f);
    EXPECT_EQ(graph.scales[1].xWarp, 4.5f);
    // The level range follows the measurement: the top lies about 1 dB above the 11.96 dB peak and
    // the bottom 65 dB below the top.
    EXPECT_NEAR(graph.scales[0].yMin, -52.05f, 0.02f);
    EXPECT_NEAR(graph.scales[0].yMax, 12.95f, 0.02f);
    ASSERT_EQ(graph.curves[0].count, 4096);
    ASSERT_EQ(graph.curves[1].count, 4096);
    EXPECT_EQ(graph.curves[0].colour, wxColour(0, 0, 0));
    EXPECT_EQ(graph.curves[1].colour, wxColour(170, 50, 50));
    EXPECT_EQ(graph.curves[1].scale, 1);
    // Index 200 is 200 * 5 = 1000 Hz, the centre of the filter, where the design gives +12 dB.
    EXPECT_NEAR(graph.curves[0].samples[200], 11.959f, 0.01f);
    EXPECT_EQ(graph.scales[1].axisColour, wxColour(160, 80, 80));
    EXPECT_EQ(dialog.getSlider()->getValue(), 4.5f);

    dialog.Show();
    kwxPaintNow(dialog.getGraph());
    kwxPaintNow(&dialog);
    EXPECT_TRUE(kwxSaveWindowScreenshot("frequency-response.png", &dialog));
    dialog.Hide();
}

TEST_F(ResponseDialogs, WarpSliderIsSharedWholeWithCtrlAndMeasuresNothing)
{
    {
        TweakModuleFrequencyResponse dialog(nullptr, wxID_ANY, "Frequency response");
        dialog.set(&m_module);
        // The count is taken after set has measured, so an equal count at the end shows that
        // moving the warp only redraws.
        const std::size_t calls = m_module.m_calls.size();
        kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
        moveSlider(*dialog.getSlider(), 3.7f);
        // With Ctrl held the fraction is cut off rather than rounded: 3.7 gives 3, not 4.
        EXPECT_EQ(g_fAnalysisFrequencyWarp, 3.0f);
        EXPECT_EQ(dialog.getGraph()->scales[0].xWarp, 3.0f);
        EXPECT_EQ(dialog.getGraph()->scales[1].xWarp, 3.0f);
        kwxSetKeyStateHook([](wxKeyCode) { return false; });
        moveSlider(*dialog.getSlider(), 7.25f);
        EXPECT_EQ(g_fAnalysisFrequencyWarp, 7.25f);
        EXPECT_EQ(m_module.m_calls.size(), calls);
    }
    // The first dialog is destroyed by now, so 7.25 can only come from the shared global.
    TweakModuleFrequencyResponse again(nullptr, wxID_ANY, "Frequency response");
    again.set(&m_module);
    EXPECT_EQ(again.getSlider()->getValue(), 7.25f);
    EXPECT_EQ(again.getGraph()->scales[0].xWarp, 7.25f);
    TweakModuleIR ir(nullptr, wxID_ANY, "Save as IR...");
    // Before set the slider still has its construction value; the shared warp is taken over by
    // set, not by the constructor.
    EXPECT_EQ(ir.getSlider()->getValue(), 1.0f);
    ir.set(&m_module);
    EXPECT_EQ(ir.getSlider()->getValue(), 7.25f);
    EXPECT_EQ(ir.getGraph()->scales[1].xWarp, 7.25f);
}

TEST_F(ResponseDialogs, ImpulseResponseShowsThePeakAtZeroAndTheAudioProperties)
{
    TweakModuleIR dialog(nullptr, wxID_ANY, "Save as IR...");
    ASSERT_NE(dialog.getPropertiesText(), nullptr);
    EXPECT_EQ(dialog.getPropertiesText()->GetId(), 5105);
    EXPECT_NE(dialog.FindWindow(10004), nullptr);
    EXPECT_EQ(dialog.getGraph()->scales[0].xWarp, 5.0f);
    dialog.set(&m_module);
    const kwxGraph& graph = *dialog.getGraph();
    ASSERT_EQ(graph.curves[0].count, 4096);
    // This dialog draws the curve relative to its peak, so 1 kHz reads 0 dB and index 20, at 100
    // Hz where the filter is nearly flat, reads about 12 dB lower.
    EXPECT_NEAR(graph.curves[0].samples[200], 0.0f, 0.01f);
    EXPECT_NEAR(graph.curves[0].samples[20], -11.91f, 0.01f);
    // A fixed range here, unlike the frequency dialog, whose limits follow the measured peak.
    EXPECT_EQ(graph.scales[0].yMin, -64.0f);
    EXPECT_EQ(graph.scales[0].yMax, 6.0f);
    EXPECT_EQ(dialog.getPropertiesText()->GetLabel(), "40960 Hz, Stereo, 32 bit float.");

    dialog.Show();
    kwxPaintNow(dialog.getGraph());
    kwxPaintNow(&dialog);
    EXPECT_TRUE(kwxSaveWindowScreenshot("impulse-response.png", &dialog));
    // The dialog's Fit widened the graph: its highlight covers the whole face, not only the first width.
    ASSERT_TRUE(graph.highlight);
    EXPECT_EQ(graph.highlight->width, graph.GetSize().x);
    EXPECT_EQ(graph.highlight->height, graph.GetSize().y);
    dialog.Hide();
}

TEST_F(ResponseDialogs, SaveWritesTheWaveAsksBeforeOverwritingAndReportsFailures)
{
    kwxTempDir dir;
    m_module.setSettings({}); // identity: one frame of [1, 1]
    TweakModuleIR dialog(nullptr, wxID_ANY, "Save as IR...");
    dialog.set(&m_module);
    wxCommandEvent click(wxEVT_BUTTON, 10004);

    // A cancelled selector must end the save silently: no file and no box.
    answerSelector("");
    dialog.SetReturnCode(0);
    dialog.OnButtonSave(click);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
    EXPECT_TRUE(m_boxes.empty());

    answerSelector(dir.file("x.txt"));
    dialog.OnButtonSave(click);
    EXPECT_EQ(dialog.GetReturnCode(), 1);
    // The extension is replaced, not appended. One stereo frame of 32 bit floats is 8 bytes, which
    // with 44 bytes of header makes 52.
    EXPECT_EQ(kwxReadFileBytes(dir.file("x.wav")).size(), 52u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.txt")));
    EXPECT_TRUE(m_boxes.empty());

    // The typed name was x.txt, so the selector asked about nothing: the existing x.wav is asked about here.
    kwxWriteFileText(dir.file("x.wav"), "keep me");
    // Cleared because the earlier save left 1; a refused overwrite must leave the code as it was.
    dialog.SetReturnCode(0);
    m_iAnswer = wxID_NO;
    dialog.OnButtonSave(click);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Overwrite file?");
    EXPECT_EQ(m_styles[0], wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(kwxReadFileText(dir.file("x.wav")), "keep me");
    EXPECT_EQ(dialog.GetReturnCode(), 0);
    m_iAnswer = wxID_YES;
    dialog.OnButtonSave(click);
    EXPECT_EQ(kwxReadFileBytes(dir.file("x.wav")).size(), 52u);
    EXPECT_EQ(dialog.GetReturnCode(), 1);

    m_boxes.clear();
    m_iAnswer = wxID_OK;
    dialog.SetReturnCode(0);
    // The folder does not exist, and this is reported with the filename message rather than as a
    // failed write.
    answerSelector(dir.file("missing/y.wav"));
    dialog.OnButtonSave(click);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Please provide a filename.");
    // m_styles is not cleared along with m_boxes, so the latest style is read from the back.
    EXPECT_EQ(m_styles.back(), wxOK | wxICON_INFORMATION);
    EXPECT_EQ(dialog.GetReturnCode(), 0);

    m_boxes.clear();
    // A rate that is not a number makes the write itself fail after the name was accepted; the
    // directory must still hold x.wav alone.
    m_engine.m_fProcessingRate = std::nanf("");
    answerSelector(dir.file("z.wav"));
    dialog.OnButtonSave(click);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Could not save file.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("z.wav")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A typed ".wav" has no name before its extension: refused, nothing saved under ".wav" or ".wav.wav".
    m_boxes.clear();
    // With a valid rate again, the refusal below can only come from the name.
    m_engine.m_fProcessingRate = kRate;
    answerSelector(dir.file(".wav"));
    dialog.OnButtonSave(click);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Please provide a filename.");
    EXPECT_EQ(dialog.GetReturnCode(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
