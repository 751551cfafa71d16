// The delay, two-tap delay and level-tool faces with the product engine and the generated skin: the delay tip,
// tap tempo on an injected clock, the two-tap face without taps 2 and 3, the level meters and the learn run,
// refreshes from outside without echo. Writes build/screenshots/panel-delay.png, panel-delay2.png and
// panel-utl_levels.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "delay.h"
#include "delay_gui.h"
#include "kwxScreenshot.h"
#include "utl_levels_gui.h"

#include "StockParameter.h"
#include "kwxControl/kwxInputState.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

// The system's decibels: 8.656 x ln (the level tool's meters and hold).
float dB(double gain)
{
    return static_cast<float>(8.656 * std::log(gain));
}

const char* const kHint = "\n(Press and hold SHIFT for greater precision.)";

class DelayLevelPanels : public kwxModulePanelRig {
protected:
    void SetUp() override
    {
        kwxSetLevelsTimerRunning(false);
        kwxModulePanelRig::SetUp();
    }
    void TearDown() override
    {
        kwxModulePanelRig::TearDown();
        kwxSetLevelsTimerRunning(true);
    }
    // One block through the engine's host entry: left and right square waves of the given amplitudes, of about
    // 690 Hz (the engine's filters pass it whole).
    void playBlock(float left, float right, int frames = 256)
    {
        std::vector<float> l(frames), r(frames);
        for (int i = 0; i < frames; ++i) {
            l[i] = ((i / 32) % 2 == 0 ? left : -left);
            r[i] = ((i / 32) % 2 == 0 ? right : -right);
        }
        float* io[2] = {l.data(), r.data()};
        engine.process(io, io, frames);
    }
    // The module's fade-in after its insertion is over: blocks reach it at full level. (Silent blocks would not
    // do: the engine's silence gate skips the chain.)
    void warmUp()
    {
        for (int i = 0; i < 50; ++i)
            playBlock(0.01f, 0.01f);
    }
    static void tick(utl_levels_gui* panel)
    {
        wxTimer timer; // the event names the timer that ticked
        wxTimerEvent event(timer);
        panel->OnTimer(event);
    }
    void shoot(kwxModulePanel* panel, const char* name)
    {
        kwxControl::hideValueTip();
        kwxPaintNow(editor);
        EXPECT_TRUE(kwxSaveWindowScreenshot(name, panel));
    }
};

// ---------------- delays ----------------

TEST_F(DelayLevelPanels, TwoTapFaceDropsTapsTwoAndThreeAndReflectsTheRest)
{
    kwxModulePanel* panel = placeModule("delay2", 0);
    ASSERT_NE(dynamic_cast<delay2_gui*>(panel), nullptr);
    Vo_miscCoreAccess* core = engine.chain().back();
    EXPECT_EQ(panel->GetSize(), wxSize(750, 128));
    for (const char* id : {"IDS_ENABLE_MODULE", "IDS_TWEAK", "IDS_BUTTON_MONO_STEREO", "IDS_LOAD_PRESET",
                           "IDS_SAVE_PRESET"})
        EXPECT_NE(button(panel, id), nullptr) << id;
    for (const char* id : {"IDS_TAP2", "IDS_TAP3", "ID_KWXSTATICTEXT3", "ID_KWXSTATICTEXT4"})
        EXPECT_EQ(panel->FindWindow(XRCID(id)), nullptr) << id;
    EXPECT_EQ(dynamic_cast<kwxKnob*>(panel->FindWindow(XRCID("IDS_DELAY")))->skinType, 3);
    const std::pair<const char*, int> rows[] = {{"IDS_DELAY", 190},    {"IDS_TAP_DIRECT", 191}, {"IDS_TAP1", 192},
                                                {"IDS_FEEDBACK", 142}, {"IDS_MIX", 141},        {"IDS_DEPTH", 144}};
    const float values[] = {450.0f, 7.0f, 3.0f, 4.0f, 60.0f, 2.5f};
    for (std::size_t i = 0; i < std::size(rows); ++i)
        core->setStockParameterFloat(rows[i].second, values[i]);
    panel->reflectGUI(true);
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_FLOAT_EQ(kwxPanelControl(panel, rows[i].first)->getValue(), kwxModuleFloat(core, rows[i].second)) << rows[i].first;
    shoot(panel, "panel-delay2.png");
}

TEST_F(DelayLevelPanels, TheFourTapDelayShowsAllNineControls)
{
    delay<float, 0> module(&engine);
    module.prepare();
    auto* panel = new delay_gui(editor, &module, &engine, wxPoint(0, 128));
    panel->setUpPanel();
    for (const char* id : {"IDS_DELAY", "IDS_TAP_DIRECT", "IDS_TAP1", "IDS_TAP2", "IDS_TAP3", "IDS_FEEDBACK",
                           "IDS_MIX", "IDS_DEPTH", "IDS_TAP"})
        EXPECT_NE(panel->FindWindow(XRCID(id)), nullptr) << id;
    kwxTurn(panel, "IDS_TAP3", 4.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(&module, 194), 4.0f);
    shoot(panel, "panel-delay.png");
    delete panel;
}

TEST_F(DelayLevelPanels, TheDelayTipNamesMillisecondsAndBeatsPerMinute)
{
    kwxModulePanel* panel = placeModule("delay2", 0);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    kwxControl* knob = kwxPanelControl(panel, "IDS_DELAY");
    engine.automationFloats.clear();
    struct Row {
        float moved;
        bool bCtrl;
        float sent;
        const char* tip;
    };
    const Row rows[] = {{500, false, 500, "Delay: 500 ms (120 BPM)"},
                        {333, false, 333, "Delay: 333 ms (180 BPM)"},
                        {123.7f, true, 123, "Delay: 123 ms (488 BPM)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.moved);
        kwxSetKeyStateHook([&](wxKeyCode key) { return row.bCtrl && key == WXK_CONTROL; });
        kwxTurn(panel, "IDS_DELAY", row.moved);
        kwxSetKeyStateHook({});
        EXPECT_FLOAT_EQ(kwxModuleFloat(core, 190), row.sent);
        EXPECT_EQ(knob->valueTipText(), wxString(row.tip) + kHint);
    }
    EXPECT_TRUE(engine.automationFloats.empty());
    EXPECT_EQ(delay_gui::delayTip(0.0f), wxString("Delay: 0 ms (-- BPM)") + kHint);

    // From MIDI on another thread: the panel follows after the loop and sets nothing itself.
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 190, 176, 7);
    std::thread([this] { engine.receiveMidiMessage(176, 7, 127); }).join();
    panel->reflectGUI(false); // the engine's own refresh may be coalesced with this one
    kwxDeliverPosted();
    EXPECT_EQ(panel->getLastParameter(), 190); // unchanged since the last knob move
    EXPECT_EQ(knob->valueTipText(), wxString("Delay: 1000 ms (60 BPM)") + kHint);
}

TEST_F(DelayLevelPanels, TwoTapsWithinASecondSetTheDelayAndDarkenTheButton)
{
    kwxModulePanel* panel = placeModule("delay2", 0);
    auto* module = dynamic_cast<delay<float, 0>*>(engine.chain().back());
    ASSERT_TRUE(panel && module);
    std::int64_t now = 0;
    module->setTapClock([&] { return now; });
    module->setStockParameterFloat(190, 600.0f);
    panel->reflectGUI(true);
    engine.automationFloats.clear();
    kwxPushButton* tap = button(panel, "IDS_TAP");
    ASSERT_NE(tap, nullptr);
    EXPECT_FALSE(tap->sticky);

    // A press lights the momentary button and queues the tap; the module's refresh darkens it at once when the
    // tap set a time, else it stays lit while held (its release turns it off, as for every momentary button).
    auto press = [&](std::int64_t at) {
        now = at;
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        tap->GetEventHandler()->ProcessEvent(down);
        EXPECT_TRUE(tap->state);
        kwxDeliverPosted();
    };
    auto release = [&] {
        wxMouseEvent up(wxEVT_LEFT_UP);
        tap->GetEventHandler()->ProcessEvent(up);
    };
    press(10000);
    EXPECT_TRUE(tap->state);
    release();
    press(10400);
    EXPECT_FLOAT_EQ(kwxModuleFloat(module, 190), 500.0f);
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_DELAY")->getValue(), 500.0f);
    EXPECT_EQ(kwxPanelControl(panel, "IDS_DELAY")->valueTipText(), wxString("Delay: 500 ms (120 BPM)") + kHint);
    EXPECT_FALSE(tap->state);
    release();

    press(11600);
    EXPECT_FLOAT_EQ(kwxModuleFloat(module, 190), 500.0f);
    EXPECT_TRUE(tap->state);
    release();
    EXPECT_TRUE(engine.automationFloats.empty());

    // Learn on the tap button maps 197 and taps nothing: a press 100 ms later only starts a measurement.
    now = 20000;
    kwxChooseFromControlMenu(panel, "IDS_TAP", "IDS_KWX_CONTROL_MIDI_LEARN");
    EXPECT_EQ(engine.midiMaps, (std::vector<std::pair<int, int>>{{0, 197}}));
    now = 20100;
    kwxClick(panel, "IDS_TAP");
    EXPECT_FLOAT_EQ(kwxModuleFloat(module, 190), 500.0f);
}

// ---------------- level tool ----------------

TEST_F(DelayLevelPanels, LevelFaceHasOnlyTheEnableButtonAndItsFourControls)
{
    kwxModulePanel* panel = placeModule("utl_levels", 0);
    ASSERT_NE(dynamic_cast<utl_levels_gui*>(panel), nullptr);
    EXPECT_EQ(panel->GetSize(), wxSize(750, 64));
    ASSERT_NE(button(panel, "IDS_ENABLE_MODULE"), nullptr);
    EXPECT_EQ(button(panel, "IDS_ENABLE_MODULE")->GetPosition(), wxPoint(674, 5));
    for (const char* id : {"IDS_TWEAK", "IDS_BUTTON_MONO_STEREO", "IDS_LOAD_PRESET", "IDS_SAVE_PRESET"})
        EXPECT_EQ(panel->FindWindow(XRCID(id)), nullptr) << id;
    auto* knob = dynamic_cast<kwxKnob*>(panel->FindWindow(XRCID("IDS_LEVEL_ADJUST")));
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->fMin, -32.0f);
    EXPECT_FLOAT_EQ(knob->fMax, 32.0f);
    for (const char* id : {"IDS_LEFT", "IDS_RIGHT"}) {
        auto* meter = dynamic_cast<kwxSimpleProgress*>(panel->FindWindow(XRCID(id)));
        ASSERT_NE(meter, nullptr) << id;
        EXPECT_EQ(meter->skinType, 2);
        EXPECT_FLOAT_EQ(meter->fMin, -60.0f);
        EXPECT_FLOAT_EQ(meter->fMax, 6.0f);
    }
    ASSERT_NE(button(panel, "IDS_LEARN"), nullptr);
    EXPECT_TRUE(button(panel, "IDS_LEARN")->sticky);
}

TEST_F(DelayLevelPanels, MetersShowEachChannelsPeakAtTheNextTick)
{
    auto* panel = dynamic_cast<utl_levels_gui*>(placeModule("utl_levels", 0));
    ASSERT_NE(panel, nullptr);
    warmUp();
    playBlock(0.5f, 0.25f);
    tick(panel);
    EXPECT_NEAR(kwxPanelControl(panel, "IDS_LEFT")->getValue(), dB(0.5), 0.001f);   // -6.000
    EXPECT_NEAR(kwxPanelControl(panel, "IDS_RIGHT")->getValue(), dB(0.25), 0.001f); // -12.000
    shoot(panel, "panel-utl_levels.png");
    playBlock(0.0f, 0.0f);
    tick(panel);
    // A silent block keeps nine tenths of the meter: -6.912 and -12.912.
    EXPECT_NEAR(kwxPanelControl(panel, "IDS_LEFT")->getValue(), dB(0.9 * 0.5), 0.001f);
    EXPECT_NEAR(kwxPanelControl(panel, "IDS_RIGHT")->getValue(), dB(0.9 * 0.25), 0.001f);
}

TEST_F(DelayLevelPanels, LearnSetsTheLevelForFortyNineTicksAndEndsOnTheFiftieth)
{
    auto* panel = dynamic_cast<utl_levels_gui*>(placeModule("utl_levels", 0));
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    warmUp();
    engine.automationFloats.clear();
    kwxClick(panel, "IDS_LEARN");
    ASSERT_TRUE(panel->isLearning());
    for (int t = 1; t <= 49; ++t) {
        playBlock(0.5f, 0.5f);
        tick(panel);
        ASSERT_NEAR(kwxModuleFloat(core, 28), -dB(0.5), 0.001f) << "tick " << t;
        ASSERT_NEAR(kwxPanelControl(panel, "IDS_LEVEL_ADJUST")->getValue(), -dB(0.5), 0.001f) << "tick " << t;
        ASSERT_TRUE(button(panel, "IDS_LEARN")->state);
    }
    playBlock(0.5f, 0.5f);
    tick(panel);
    EXPECT_FALSE(button(panel, "IDS_LEARN")->state);
    EXPECT_FALSE(panel->isLearning());
    core->setStockParameterFloat(28, 1.0f);
    playBlock(0.5f, 0.5f);
    tick(panel);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 28), 1.0f); // learning is over: the level stays
    EXPECT_TRUE(engine.automationFloats.empty());

    // On silence the level stays where it is.
    core->setStockParameterFloat(28, 0.0f);
    kwxClick(panel, "IDS_LEARN");
    for (int t = 0; t < 10; ++t) {
        playBlock(0.0f, 0.0f);
        tick(panel);
    }
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 28), 0.0f);
}

TEST_F(DelayLevelPanels, MovingTheKnobOrPressingLearnAgainEndsLearning)
{
    auto* panel = dynamic_cast<utl_levels_gui*>(placeModule("utl_levels", 0));
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    warmUp();
    engine.automationFloats.clear();
    kwxClick(panel, "IDS_LEARN");
    playBlock(0.5f, 0.5f);
    tick(panel);
    kwxTurn(panel, "IDS_LEVEL_ADJUST", -3.0f);
    EXPECT_FALSE(panel->isLearning());
    EXPECT_FALSE(button(panel, "IDS_LEARN")->state);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 28), -3.0f);
    EXPECT_EQ(engine.automationFloats, (std::vector<std::pair<int, float>>{{28, -3.0f}}));
    EXPECT_EQ(kwxHostIndexOf(engine, "Output level"), 18);

    kwxClick(panel, "IDS_LEARN");
    playBlock(0.5f, 0.5f);
    tick(panel);
    const float learned = kwxModuleFloat(core, 28);
    kwxClick(panel, "IDS_LEARN"); // lit: pressed again goes dark
    EXPECT_FALSE(panel->isLearning());
    playBlock(0.25f, 0.25f);
    tick(panel);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 28), learned);

    // Learn on the learn button is refused: MIDI cannot drive the peak reset.
    messages.clear();
    kwxChooseFromControlMenu(panel, "IDS_LEARN", "IDS_KWX_CONTROL_MIDI_LEARN");
    EXPECT_EQ(messages, (std::vector<std::string>{"This control cannot be mapped to a midi event."}));
    EXPECT_TRUE(engine.midiMaps.empty());
}

TEST_F(DelayLevelPanels, HostAutomationMovesTheLevelKnobWithoutEcho)
{
    auto* panel = dynamic_cast<utl_levels_gui*>(placeModule("utl_levels", 0));
    ASSERT_NE(panel, nullptr);
    kwxDeliverPosted();
    engine.automationFloats.clear();
    std::thread([this] { engine.setHostAutomationFloat_Now(18, -10.0f); }).join();
    kwxDeliverPosted();
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_LEVEL_ADJUST")->getValue(), -10.0f);
    EXPECT_EQ(panel->getLastParameter(), -1);
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(DelayLevelPanels, APanelItsModuleLetGoStopsItsMeters)
{
    auto* panel = dynamic_cast<utl_levels_gui*>(placeModule("utl_levels", 0));
    ASSERT_NE(panel, nullptr);
    panel->getTimer()->Start(utl_levels_gui::kTickMs);
    auto* core = dynamic_cast<kwxcModuleCore<float, 0>*>(engine.chain().back());
    ASSERT_NE(core, nullptr);
    core->destroyGUI(); // the module lets its panel go; the window goes at the next turn of the loop
    tick(panel);
    EXPECT_FALSE(panel->getTimer()->IsRunning());
    kwxDeliverPosted();
}

} // namespace
