// The tube stage editor's four analyses opened from its buttons: the Bode curve dialog against a run of the
// same stage made here, Shift and Ctrl, the transfer graph's texts, units and ranges, the transient and sine
// dialogs handed a private stage, and the module, its stage and the engine left alone by all of them.
#include "kwxModulePanelTestRig.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"
#include "kwxAutoGraph.h"
#include "kwxMultipleBodePresenter.h"
#include "kwxBodeFlogger.h"
#include "kwxScreenshot.h"
#include "kwxTestSupport.h"
#include "kwxTubeBodeRun.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "tweakModuleDialog.h"
#include "TweakModuleTubeV2.h"

#include "kwxControl/kwxInputState.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxSlider/kwxSlider.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using Module = kwxTweakTestModule<float, 0>;

// What one analysis window held when it was shown.
struct Shown {
    wxString title;
    // Tells which of the groups below were filled in; the others keep their defaults.
    std::string kind; // "curves", "transient", "scope", "presenter"
    std::vector<wxString> probeNames; // the presenter's probes
    int probeLength = 0;
    int curve0 = 0, curve1 = 0;
    std::vector<float> first, second;
    kwxGraphScale axis0, axis1;
    std::vector<kwxGraphLabel> labels;
    Vo_miscCoreAccess* core = nullptr;
    kwxAnalysisModuleGuard* guard = nullptr;
    bool guardIsEditor = false; // the guard is the tube stage editor that opened the dialog
    // Kept for comparing addresses after the window has closed. Its rate and record are copied
    // while the dialog is open, so later checks need not reach into the stage.
    const kwxcTube3<float, 0>* stage = nullptr;
    float stageRate = 0;
    TubeParameters stageRecord;
    // Starts at -1, which differs from the 0 that the tests expect.
    int skipCounter = -1;
    bool lockFree = false;
};

class TubeAnalyses : public kwxModulePanelRig {
protected:
    // The key state hook is cleared too, since it refers to flags that are locals of the test that
    // set it.
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxSetKeyStateHook({});
        kwxModulePanelRig::TearDown();
    }
    // Opens the tube page of the module's tweak window and lets look act on the editor; every analysis window
    // it opens is recorded (and shot when a name is set) and closed at once.
    void openTube(kwxModulePanel* panel, const std::function<void(TweakModuleTubeV2&)>& look)
    {
        // One answer for three nested levels: the tweak window opens the tube page, the editor it
        // brings up is passed to look, and whatever look opens from there is recorded. The levels
        // are told apart by dialog type.
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            if (auto* pWindow = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                const auto& pages = pWindow->getPages();
                for (std::size_t i = 0; i < pages.size(); ++i)
                    if (pages[i].caption != nullptr && std::string(pages[i].caption) == "Test stage")
                        pWindow->openPage(static_cast<int>(i));
                return 0;
            }
            if (auto* pEditor = dynamic_cast<TweakModuleTubeV2*>(&dialog)) {
                look(*pEditor);
                return 0;
            }
            record(dialog);
            return 0;
        });
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
    }
    void record(wxDialog& dialog)
    {
        Shown s;
        s.title = dialog.GetTitle();
        s.skipCounter = engine.getSkipCounter();
        // The GUI thread holds the engine lock when another thread cannot take it.
        std::thread probe([&] {
            wxCriticalSection* pLock = engine.getCriticalSection();
            // The lock can be entered again by the thread that holds it, so trying it on the GUI
            // thread would succeed even while held. Another thread gives the true answer, and
            // hands the lock back if it got it.
            s.lockFree = pLock->TryEnter();
            if (s.lockFree)
                pLock->Leave();
        });
        // Joined before s is used further, because the thread writes lockFree through a reference
        // to it.
        probe.join();
        // Stays null except for the curve dialog, so curves, scales and labels are copied for that
        // kind alone.
        kwxGraph* pGraph = nullptr;
        if (auto* pPresenter = dynamic_cast<kwxMultipleBodePresenter*>(&dialog)) {
            s.kind = "presenter";
            s.probeLength = pPresenter->m_iProbeLength;
            for (int i = 0; i < static_cast<int>(pPresenter->m_pReferenceChoice->GetCount()); ++i)
                s.probeNames.push_back(pPresenter->m_pReferenceChoice->GetString(i));
        } else if (auto* pCurves = dynamic_cast<kwxAutoGraph*>(&dialog)) {
            s.kind = "curves";
            pGraph = pCurves->m_pGraph;
        } else if (auto* pTransient = dynamic_cast<TweakModuleTransient*>(&dialog)) {
            s.kind = "transient";
            s.core = pTransient->attachedCore();
            s.guard = pTransient->attachedGuard();
            s.stage = pTransient->m_pTube;
        } else if (auto* pScope = dynamic_cast<TweakModuleOscilloscope*>(&dialog)) {
            s.kind = "scope";
            s.core = pScope->attachedCore();
            s.guard = pScope->attachedGuard();
            s.stage = pScope->m_pTube;
        }
        // The editor is the parent of the dialogs it opens. It is converted to the guard type
        // before the comparison, as the base part can lie at another address than the editor.
        if (auto* pEditor = dynamic_cast<TweakModuleTubeV2*>(dialog.GetParent()))
            s.guardIsEditor = s.guard == static_cast<kwxAnalysisModuleGuard*>(pEditor);
        if (s.stage != nullptr) {
            s.stageRate = s.stage->getSampleRate();
            s.stageRecord = s.stage->getParameters();
        }
        if (pGraph != nullptr) {
            const kwxGraphCurve& c0 = pGraph->curves[0];
            const kwxGraphCurve& c1 = pGraph->curves[1];
            // An inactive curve counts as 0 points, which leaves its sample list empty and ignores
            // what its buffer may still hold.
            s.curve0 = c0.active ? c0.count : 0;
            s.curve1 = c1.active ? c1.count : 0;
            s.first.assign(c0.samples.get(), c0.samples.get() + s.curve0);
            s.second.assign(c1.samples.get(), c1.samples.get() + s.curve1);
            s.axis0 = pGraph->scales[0];
            s.axis1 = pGraph->scales[1];
            for (const kwxGraphLabel& l : pGraph->labels)
                if (!l.text.empty())
                    s.labels.push_back(l);
        }
        if (!screenshotName.empty()) {
            dialog.Show();
            if (pGraph != nullptr)
                kwxPaintNow(pGraph);
            kwxPaintNow(&dialog);
            EXPECT_TRUE(kwxSaveWindowScreenshot(screenshotName, &dialog)) << screenshotName;
            dialog.Hide();
            // Cleared after use, so one name gives one picture and the next dialog is recorded
            // without one.
            screenshotName.clear();
        }
        shown.push_back(std::move(s));
    }
    kwxModulePanel* testPanel(Vo_miscCoreAccess* module)
    {
        kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, module, &engine, wxPoint(0, 256));
        panel->setUpPanel();
        panel->movePanelToY(256);
        return panel;
    }
    static void press(TweakModuleTubeV2& editor, int id)
    {
        // Found by id in the open editor. A missing button ends this helper and not the test that
        // called it.
        wxWindow* pButton = editor.FindWindow(id);
        ASSERT_NE(pButton, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(event);
    }
    static void drag(kwxSlider* slider, float value)
    {
        // The value is set first, so that the handler of the scroll event finds it on the slider.
        slider->setValue(value);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), static_cast<int>(value), 0);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
    // The response of a stage designed here from the record, run as the editor runs it.
    static kwxBodeResponse expectedBode(const TubeParameters& record, bool bBaseRate)
    {
        // setParameters takes a pointer to a record it may write to, so it is given a copy and the
        // caller's record stays as it is.
        TubeParameters copy = record;
        auto stage = std::make_unique<kwxcTube3<double, 1>>();
        stage->setParameters(kwxTubeBodeSampleRate, &copy);
        kwxBodeFlogger<double, 1> logger;
        kwxRunTubeBode(*stage, logger, bBaseRate);
        kwxBodeResponse r = logger.computeBode(1, 0);
        // The lowest bin takes the value of the one above it. The editor's curves do the same,
        // which the Bode test checks by comparing their first two samples.
        r.magnitude[0] = r.magnitude[1];
        r.phase[0] = r.phase[1];
        return r;
    }
    static double largestDifference(const std::vector<float>& shown, const double* expected)
    {
        double worst = 0;
        // The expected value is rounded to float before it is compared, so the loss from double to
        // float is not counted as a difference. An empty list gives 0.
        for (std::size_t k = 0; k < shown.size(); ++k)
            worst = std::max(worst, std::fabs(double(shown[k]) - double(static_cast<float>(expected[k]))));
        return worst;
    }
    // The whole record as raw bytes, so that a change in one field shows without the test naming
    // it.
    static std::vector<unsigned char> bytes(const TubeParameters& r)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(&r);
        return {p, p + sizeof r};
    }

    // Filled in the order in which the windows were opened, and not emptied by openTube. A test
    // that calls it more than once clears the list itself.
    std::vector<Shown> shown;
    std::string screenshotName;
};

TEST_F(TubeAnalyses, BodeShowsTheStagesResponseInOneCurveDialogAndLeavesTheModuleAlone)
{
    Module module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    // The baseline is taken after the test's own prepare, so a later difference would come from
    // the editor.
    const int prepares = module.prepares.load();
    const std::vector<unsigned char> runningStage = bytes(module.tubeStage.getParameters());
    const float runningGain = module.tubeStage.getSmallSignalGain();
    int iCharacter = -1;
    openTube(panel, [&](TweakModuleTubeV2& editor) {
        // Picks a character other than the stored one; otherwise the check that the button stores
        // the selection would pass without anything being stored.
        iCharacter = module.tube.character == 2 ? 3 : 2;
        editor.characterList()->SetSelection(iCharacter);
        screenshotName = "tweak-tube-bode.png";
        press(editor, TweakModuleTubeV2::ID_BODE);
        // Nothing reached the module: no prepare, its running stage designed as before.
        EXPECT_EQ(module.prepares.load(), prepares);
        EXPECT_EQ(bytes(module.tubeStage.getParameters()), runningStage);
        EXPECT_FLOAT_EQ(module.tubeStage.getSmallSignalGain(), runningGain);
    });
    ASSERT_EQ(shown.size(), 1u);
    const Shown& s = shown[0];
    EXPECT_EQ(s.kind, "curves");
    EXPECT_EQ(s.title, "Bode (frequency response)");
    EXPECT_EQ(s.curve0, 16384);
    EXPECT_EQ(s.curve1, 16384);
    EXPECT_FLOAT_EQ(s.axis0.xMin, 0.0f);
    EXPECT_FLOAT_EQ(s.axis0.xMax, 22050.0f);
    EXPECT_FLOAT_EQ(s.axis0.xWarp, 8.0f);
    EXPECT_EQ(s.axis0.yUnit, "dB");
    EXPECT_EQ(s.axis1.yUnit, "Radians");
    EXPECT_EQ(s.axis0.xUnit, "Hz");
    EXPECT_EQ(s.first[0], s.first[1]);
    EXPECT_EQ(s.second[0], s.second[1]);
    // The editor's record (character stored) through a stage designed here, oversampled.
    EXPECT_EQ(module.tube.character, iCharacter);
    // module.tube already holds the new character here, so the stage designed for comparison has
    // the same settings as the one behind the shown curves.
    const kwxBodeResponse expected = expectedBode(module.tube, false);
    // Both runs do the same arithmetic in double, so just a small rounding difference is allowed.
    EXPECT_LT(largestDifference(s.first, expected.magnitude.get()), 1e-4);
    EXPECT_LT(largestDifference(s.second, expected.phase.get()), 1e-6);
    // No skip, and no lock held while the window was shown.
    EXPECT_EQ(s.skipCounter, 0);
    EXPECT_TRUE(s.lockFree);
    delete panel;
}

TEST_F(TubeAnalyses, ShiftRunsThePlateFollowerAtItsBaseRateAndCtrlOpensThePresenterWithTheProbes)
{
    Module module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    bool bShift = false, bControl = false;
    // Stands in for the keyboard. The flags are captured by reference, so look can press and
    // release a key around a single button press.
    kwxSetKeyStateHook([&](wxKeyCode key) {
        return (key == WXK_SHIFT && bShift) || (key == WXK_CONTROL && bControl);
    });
    int iSelected = -1;
    openTube(panel, [&](TweakModuleTubeV2& editor) {
        iSelected = editor.characterList()->GetSelection();
        bShift = true;
        press(editor, TweakModuleTubeV2::ID_BODE);
        bShift = false;
        bControl = true;
        press(editor, TweakModuleTubeV2::ID_BODE);
        bControl = false;
    });
    // Shift: one curve dialog; Ctrl: no curve dialog but the presenter with the reference and the output probe.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, "curves");
    EXPECT_EQ(shown[1].kind, "presenter");
    EXPECT_EQ(shown[1].probeLength, 32768);
    ASSERT_EQ(shown[1].probeNames.size(), 2u);
    EXPECT_EQ(shown[1].probeNames[0], "Reference");
    EXPECT_TRUE(shown[1].probeNames[1].StartsWith("Probe at line: ")) << shown[1].probeNames[1];
    const kwxBodeResponse base = expectedBode(module.tube, true);
    const kwxBodeResponse oversampled = expectedBode(module.tube, false);
    // A small difference from the base rate run shows that Shift was honoured.
    EXPECT_LT(largestDifference(shown[0].first, base.magnitude.get()), 1e-4);
    // The two rates differ near the top of the band, so the comparison tells them apart.
    EXPECT_GT(largestDifference(shown[0].first, oversampled.magnitude.get()), 0.1);
    // Storing the selection did not alter it, although the test left the list as it was.
    EXPECT_EQ(module.tube.character, iSelected);
    delete panel;
}

TEST_F(TubeAnalyses, TransferShowsTheTriodesOperatingPointGainMuAndPlateVoltage)
{
    Module module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    const float runningGain = module.tubeStage.getSmallSignalGain();
    int iCharacter = -1;
    openTube(panel, [&](TweakModuleTubeV2& editor) {
        // Again a character that differs from the stored one, so that the stored value proves
        // something.
        iCharacter = module.tube.character == 4 ? 6 : 4;
        editor.characterList()->SetSelection(iCharacter);
        screenshotName = "tweak-tube-transfer.png";
        press(editor, TweakModuleTubeV2::ID_TRANSFER);
        // Just the slider moves. The second press then has to show the new plate load while the
        // record keeps the old one.
        drag(editor.slider(TweakModuleTubeV2::kPlateLoadRow), 200); // not applied
        press(editor, TweakModuleTubeV2::ID_TRANSFER);
        // The module plays its old stage (the tweak window rebuilds it from the record only after the editor).
        EXPECT_FLOAT_EQ(module.tubeStage.getSmallSignalGain(), runningGain);
    });
    ASSERT_EQ(shown.size(), 2u);
    const Shown& s = shown[0];
    EXPECT_EQ(s.title, "Tube transfer function");
    EXPECT_EQ(module.tube.character, iCharacter);
    EXPECT_EQ(s.axis0.xUnit, "V");
    EXPECT_EQ(s.axis0.yUnit, "V (rel)");
    EXPECT_EQ(s.curve0, 4096);
    EXPECT_EQ(s.curve1, 0);
    // The x range is the table's input range of the same record designed here at the module's rate.
    TubeParameters record = module.tube;
    // The load that the first window was opened with, written out so that the twin matches that
    // window and not the slider's later value.
    record.plateLoadKOhm = 100;
    kwxcTube3<float, 0> twin;
    // The table's range depends on the design, so the twin is set up at the engine's processing
    // rate like the module's stage.
    twin.setParameters(engine.getProcessingSampleRate(), &record);
    EXPECT_FLOAT_EQ(s.axis0.xMin, twin.getLut().getXmin());
    EXPECT_FLOAT_EQ(s.axis0.xMax, twin.getLut().getXmax());
    const auto [lo, hi] = std::minmax_element(s.first.begin(), s.first.end());
    // The y axis leaves a tenth of the curve's span free at both ends: a curve from -1 to 1 would
    // get an axis from -1.2 to 1.2.
    EXPECT_FLOAT_EQ(s.axis0.yMin, *lo - 0.1f * (*hi - *lo));
    EXPECT_FLOAT_EQ(s.axis0.yMax, *hi + 0.1f * (*hi - *lo));

    ASSERT_EQ(s.labels.size(), 4u);
    float bias = 0, idle = 0;
    // Reads the numbers back out of the text. A result of 2 means that the wording matched up to
    // the second number.
    ASSERT_EQ(std::sscanf(s.labels[0].text.utf8_str(), "Bias: %f Volt, Idle current: %f mA", &bias, &idle), 2);
    EXPECT_EQ(s.labels[0].scale, 0);
    // The marker sits at the bias voltage on the x axis; the tolerance covers the rounding of the
    // printed number.
    EXPECT_NEAR(s.labels[0].x, bias, 0.005);
    // Voltage gain mu Rp / (Rp + rp) with the cathode bypassed: 100 x 100 / 162.5.
    EXPECT_EQ(s.labels[1].text, "Voltage gain: 61.54 (35.66 dB)");
    EXPECT_EQ(s.labels[2].text, "Tube has MU: 100.00");
    float vpp = 0, plate = 0;
    ASSERT_EQ(std::sscanf(s.labels[3].text.utf8_str(), "VPP: %f Volt, Plate voltage: %f Volt", &vpp, &plate), 2);
    EXPECT_FLOAT_EQ(vpp, 250);
    // Kilohms times milliamperes give volts, so the load of 100 takes 100 volts per milliampere
    // from the supply: an idle current of 1 mA would leave 150 volts at the plate.
    EXPECT_NEAR(plate, 250 - 100 * idle, 0.06);
    // The other three texts belong to no point on the curve and appear in the legend alone.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(s.labels[i].scale, kwxGraph::kLegendOnly);
    // The moved plate load shows without Apply: 100 x 200 / 262.5.
    ASSERT_EQ(shown[1].labels.size(), 4u);
    EXPECT_EQ(shown[1].labels[1].text, "Voltage gain: 76.19 (37.51 dB)");
    EXPECT_EQ(s.skipCounter, 0);
    EXPECT_TRUE(s.lockFree);
    delete panel;
}

TEST_F(TubeAnalyses, OutputStageTransferFollowsTheSessionLog)
{
    // The same stage is opened with and without a running log session, since the unit and the
    // number of labels depend on it.
    for (const bool bLog : {false, true}) {
        SCOPED_TRACE(bLog ? "session log on" : "session log off");
        kwxTempDir logDir;
        if (bLog)
            kwxLogStartSession("Tube transfer", logDir.file("Session.htm"));
        Module module(&engine);
        // Writes the defaults of this tube type into the module's record. The configuration is set
        // afterwards, so it is not overwritten, and prepare then designs the stage from both.
        module.tubeStage.loadDefaults(TUBE_6L6GC_5881, &module.tube);
        module.tube.configuration = TUBE_PUSH_PULL;
        module.prepare();
        kwxModulePanel* panel = testPanel(&module);
        // The list still holds the window of the previous round, and the check below expects
        // exactly one.
        shown.clear();
        openTube(panel, [&](TweakModuleTubeV2& editor) { press(editor, TweakModuleTubeV2::ID_TRANSFER); });
        if (bLog) {
            // The log is taken down before logDir goes out of scope at the end of the round, while
            // its directory still exists.
            kwxZDlog::install(nullptr);
            kwxLogStopSession();
        }
        ASSERT_EQ(shown.size(), 1u);
        const Shown& s = shown[0];
        EXPECT_EQ(s.axis0.yUnit, bLog ? "A" : " ");
        ASSERT_EQ(s.labels.size(), bLog ? 2u : 1u);
        // The bias text is put in front when the log runs, so the last label is the same one in
        // both rounds.
        EXPECT_EQ(s.labels.back().text, "Tube has MU: 9.32");
        if (bLog) {
            EXPECT_TRUE(s.labels[0].text.StartsWith("Bias: "));
        }
        delete panel;
    }
}

TEST_F(TubeAnalyses, TransientAndSineGetTheModuleAndAPrivateStageAndStoreNoCharacter)
{
    Module module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    const int iStored = module.tube.character;
    openTube(panel, [&](TweakModuleTubeV2& editor) {
        // The selection is moved off the stored character, so a button that stored it would be
        // noticed at the end of the test.
        editor.characterList()->SetSelection(iStored == 2 ? 3 : 2);
        press(editor, TweakModuleTubeV2::ID_TRANSIENT);
        press(editor, TweakModuleTubeV2::ID_SINE);
    });
    ASSERT_EQ(shown.size(), 2u);
    const char* kinds[] = {"transient", "scope"};
    const char* titles[] = {"Transient response", "Sine wave response"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(titles[i]);
        const Shown& s = shown[i];
        EXPECT_EQ(s.kind, kinds[i]);
        EXPECT_EQ(s.title, titles[i]);
        // The module is reached through the editor's guard (its rate under the engine lock), never held bare.
        EXPECT_EQ(s.core, nullptr);
        // Compared with the editor's own address in the next check, but tested here too, so that a
        // missing guard is reported as such.
        EXPECT_NE(s.guard, nullptr);
        EXPECT_TRUE(s.guardIsEditor);
        ASSERT_NE(s.stage, nullptr);
        // A stage of its own, so what the analysis does to it does not reach the one the module is
        // playing.
        EXPECT_NE(s.stage, &module.tubeStage);
        EXPECT_FLOAT_EQ(s.stageRate, engine.getProcessingSampleRate());
        // The private stage was designed from the record as stored, without the character that is
        // merely selected in the list.
        EXPECT_EQ(bytes(s.stageRecord), bytes(module.tube));
        EXPECT_EQ(s.skipCounter, 0);
        EXPECT_TRUE(s.lockFree);
    }
    // Unlike the Bode and transfer buttons, these two leave the selection unstored.
    EXPECT_EQ(module.tube.character, iStored);
    delete panel;
}

} // namespace
