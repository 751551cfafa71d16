// The overdrive and compressor faces with the product engine and the generated skin: control classes and
// ranges, what a knob or switch sends to the module and the host, reflects from outside that send nothing back,
// the gain-reduction bar and its timer, MIDI learn. Writes build/screenshots/panel-compressor_simple.png and
// panel-ped_screamer.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "compressor_simple.h"
#include "compressor_simple_gui.h"
#include "kwxScreenshot.h"
#include "ped_screamer_gui.h"

#include "StockParameter.h"
#include "kwxControl/kwxInputState.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxLog/kwxLog.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// What the skin should give one knob: type is compared with its skinType, fMin and fMax with the
// range in the module's own units.
struct KnobRow {
    const char* id;
    int stock;
    int type;
    float fMin, fMax;
};

class PedalPanels : public kwxModulePanelRig {
protected:
    // The ASSERT macros return from this helper only. A missing knob ends the loop and fails the
    // test, but the calling test goes on after the call.
    void expectKnobs(kwxModulePanel* panel, const std::vector<KnobRow>& rows)
    {
        for (const KnobRow& row : rows) {
            SCOPED_TRACE(row.id);
            // The cast gives null both for a missing window and for a window of another class, so
            // the assert below covers the two cases.
            auto* knob = dynamic_cast<kwxKnob*>(panel->FindWindow(XRCID(row.id)));
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->skinType, row.type);
            EXPECT_FLOAT_EQ(knob->fMin, row.fMin);
            EXPECT_FLOAT_EQ(knob->fMax, row.fMax);
            EXPECT_TRUE(knob->midiAware);
            const wxRect r = knob->GetRect();
            EXPECT_GE(r.GetLeft(), 32);
            // The enable button starts at x 674, so a right edge of 670 at most keeps the knobs
            // clear of it.
            EXPECT_LE(r.GetRight(), 670);
        }
    }
    // The module alone in the chain: learn on each knob asks the map for (0, its stock id).
    void expectLearn(const char* module, const std::vector<std::pair<const char*, int>>& knobs)
    {
        kwxModulePanel* panel = placeModule(module, 1);
        ASSERT_NE(panel, nullptr);
        for (const auto& [id, stock] : knobs) {
            SCOPED_TRACE(id);
            // The list is emptied for each knob, so exactly one request is expected, and a second
            // one or one left from the previous knob fails.
            engine.midiMaps.clear();
            kwxChooseFromControlMenu(panel, id, "IDS_KWX_CONTROL_MIDI_LEARN");
            const std::vector<std::pair<int, int>> expected = {{0, stock}};
            EXPECT_EQ(engine.midiMaps, expected);
        }
    }
};

// ---------------- overdrive ----------------

TEST_F(PedalPanels, OverdriveFaceHoldsItsKnobsAndSwitchWithTheButtonGroup)
{
    kwxModulePanel* panel = placeModule("ped_screamer", 1);
    ASSERT_NE(dynamic_cast<ped_screamer_gui*>(panel), nullptr);
    // The second argument of placeModule is the row: each row is 128 high, so row 1 starts at y
    // 128, and row 2 in a later test at 256.
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    ASSERT_NE(button(panel, "IDS_ENABLE_MODULE"), nullptr);
    EXPECT_EQ(button(panel, "IDS_ENABLE_MODULE")->GetPosition(), wxPoint(674, 5));
    // The knobs carry the module's units: drive, tone, bass and mid are positions from 0 to 10,
    // volume runs from -32 to 32 and mix is a percentage. A changed range in the skin would change
    // what a turn sends.
    expectKnobs(panel, {{"IDS_DRIVE", 234, 1, 0, 10},
                        {"IDS_TONE", 240, 1, 0, 10},
                        {"IDS_VOLUME", 236, 1, -32, 32},
                        {"IDS_BASS", 237, 2, 0, 10},
                        {"IDS_MID", 238, 2, 0, 10},
                        {"IDS_MIX", 241, 2, 0, 100}});
    kwxPushButton* germanium = button(panel, "IDS_GERMANIUM");
    ASSERT_NE(germanium, nullptr);
    EXPECT_TRUE(germanium->sticky);
    EXPECT_FALSE(germanium->midiAware); // id 60 has no stock row: MIDI cannot drive it
    // The knobs start at the module's reset values.
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_DRIVE")->getValue(), 2.0f);
    // The knob stands at the position 5, the middle, and not at the 0 dB that the module stores
    // for the bass.
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_BASS")->getValue(), 5.0f);
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_MIX")->getValue(), 100.0f);
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-ped_screamer.png", panel));
}

TEST_F(PedalPanels, OverdriveControlsSendTheirStockParameterAndAutomateOnlyTheKnobs)
{
    kwxModulePanel* panel = placeModule("ped_screamer", 1);
    // The module just placed is the last one in the chain, so this is the core behind the panel.
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    // Drops whatever placing the module has sent, so that the list compared below holds only the
    // turns made here.
    engine.automationFloats.clear();

    kwxTurn(panel, "IDS_DRIVE", 6.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 234), 6.0f);
    // The bass already stands at 5, yet this move is expected in the sent list as well.
    kwxTurn(panel, "IDS_BASS", 5.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 237), 5.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 12), 0.0f); // the module's bass in dB
    kwxTurn(panel, "IDS_MIX", 40.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 241), 40.0f);
    // With Control held the knob moves in whole steps and cuts the fraction: 3.7 becomes 3, where
    // rounding would give 4. The hook replaces the real keyboard state and is removed right after,
    // so it does not reach later turns.
    kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
    kwxTurn(panel, "IDS_TONE", 3.7f);
    kwxSetKeyStateHook({});
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 240), 3.0f);
    // The list is compared whole, so each turn has to reach the host once, in the order of the
    // turns, with the value the module got.
    const std::vector<std::pair<int, float>> sent = {{234, 6.0f}, {237, 5.0f}, {241, 40.0f}, {240, 3.0f}};
    EXPECT_EQ(engine.automationFloats, sent);
    // The host counts the parameters in its own order, which differs from the stock ids. Index 6,
    // the tone, is the one the next test automates.
    EXPECT_EQ(kwxHostIndexOf(engine, "Distpedal Gain"), 0);
    EXPECT_EQ(kwxHostIndexOf(engine, "Distpedal Bass"), 3);
    EXPECT_EQ(kwxHostIndexOf(engine, "Distpedal Tone"), 6);
    EXPECT_EQ(kwxHostIndexOf(engine, "Distpedal Mix"), 7);

    engine.automationFloats.clear();
    button(panel, "IDS_GERMANIUM")->setState(true, true);
    // The switch reaches the module through a posted event, so the queue has to be emptied before
    // the module is asked.
    kwxDeliverPosted();
    bool bGermanium = false;
    core->getStockParameterBool(60, bGermanium);
    EXPECT_TRUE(bGermanium);
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(PedalPanels, OverdriveFollowsHostMidiAndModuleChangesWithoutSendingBack)
{
    kwxModulePanel* panel = placeModule("ped_screamer", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    // Events left over from building the panel are delivered first. The counter below then sees
    // only what the outside changes cause.
    kwxDeliverPosted();
    engine.automationFloats.clear();
    kwxPanelEventCounter events(compressor_simple_gui::kTimerId);

    // The host sends 0 to 1, and 0.5 on index 6 becomes 5 on the tone's range of 0 to 10.
    engine.setHostAutomationFloat_0_1_Now(6, 0.5f);
    // Maps controller 7 to the volume; 176 is the control change status on the first MIDI channel.
    // The value 0 sent next stands for the bottom of the range, so the knob must go to -32.
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 236, 176, 7);
    engine.receiveMidiMessage(176, 7, 0);
    core->setStockParameterBool(60, true);
    // The request to reflect comes from another thread, and join makes sure it is in place before
    // the refresh. The controls themselves are updated in the refresh step on the test's own
    // thread.
    std::thread([core] { core->reflectGUI(); }).join();
    EXPECT_GE(editor->refreshAskedPanels(), 1); // the editor's refresh step, as its timer runs it

    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_TONE")->getValue(), 5.0f);
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_VOLUME")->getValue(), -32.0f);
    EXPECT_TRUE(button(panel, "IDS_GERMANIUM")->state);
    // A reflected value must not look like a move by the user: a control event would send it back
    // to the module and the host.
    EXPECT_EQ(events.controlEvents, 0);
    EXPECT_TRUE(engine.automationFloats.empty());
}

// ---------------- compressor ----------------

// The compressor with a reduction chosen by the test in place of the measured one.
class ReductionCompressor : public compressor_simple<float, 0> {
public:
    using compressor_simple<float, 0>::compressor_simple;
    // Replaces the reading of id 120 only. The other ids go to the real compressor, so the panel
    // otherwise meets a complete module.
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override
    {
        if (id == 120) {
            fValue = reduction;
            return 0;
        }
        return compressor_simple<float, 0>::OnGetStockParameter(id, fValue, iValue, bValue);
    }
    // In decibels, with negative values for gain taken away.
    float reduction = 0.0f;
};

TEST_F(PedalPanels, CompressorFaceHoldsItsKnobsAndReductionBar)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 1);
    ASSERT_NE(dynamic_cast<compressor_simple_gui*>(panel), nullptr);
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    expectKnobs(panel, {{"IDS_COMPRESSION", 110, 1, 0, 10},
                        {"IDS_THRESHOLD", 111, 1, -48, 0},
                        {"IDS_ATTACK_MS", 262, 1, 1, 500},
                        {"IDS_VOLUME", 113, 1, -16, 16}});
    auto* bar = dynamic_cast<kwxSimpleProgress*>(panel->FindWindow(XRCID("IDS_PROGRESS_COMPRESSION")));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->skinType, 2);
    // The bar works in fractions and not in decibels: the panel divides the reduction by 24 before
    // it sets the value.
    EXPECT_FLOAT_EQ(bar->fMin, 0.0f);
    EXPECT_FLOAT_EQ(bar->fMax, 1.0f);
}

TEST_F(PedalPanels, CompressorKnobsSetTheModuleAndSendNoAutomation)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    engine.automationFloats.clear();

    kwxTurn(panel, "IDS_COMPRESSION", 2.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 110), 2.0f);
    kwxTurn(panel, "IDS_THRESHOLD", -20.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 111), -20.0f);
    kwxTurn(panel, "IDS_ATTACK_MS", 30.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 262), 30.0f);
    kwxTurn(panel, "IDS_VOLUME", 4.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 113), 4.0f);
    // 0.004 is below the smallest value the module keeps, so it stores 0.01. After the reflect the
    // knob must show what the module holds and not what the turn asked for.
    kwxTurn(panel, "IDS_COMPRESSION", 0.004f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 110), 0.01f);
    panel->reflectGUI(true);
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_COMPRESSION")->getValue(), 0.01f);
    // Not host-automatable: asking would only log an error row per move.
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(PedalPanels, ReductionBarShowsAQuarterPerSixDecibelsWithinItsRange)
{
    struct Row {
        float reduction;
        bool bActive;
        float bar;
    };
    // The bar is -reduction / 24, held between 0 and 1: -12 gives 0.5, while -30 would give 1.25
    // and stops at 1. The lowest float also ends at 1, a NaN gives an empty bar, and so does a
    // disabled module whatever its reading.
    const Row rows[] = {{-12, true, 0.5f},  {-6, true, 0.25f}, {0, true, 0.0f},
                        {-30, true, 1.0f},  {-3.4028235e38f, true, 1.0f},
                        {std::numeric_limits<float>::quiet_NaN(), true, 0.0f},
                        {-12, false, 0.0f}};
    // Lives on the stack, outside the engine's chain, and the panel is given its address. The
    // panel is therefore deleted at the end of the test, before the module goes out of scope.
    ReductionCompressor module(&engine);
    module.prepare();
    auto* panel = new compressor_simple_gui(editor, &module, &engine, wxPoint(0, 128));
    panel->setUpPanel();
    ASSERT_NE(panel->getBar(), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reduction);
        module.reduction = row.reduction;
        module.setEnabled(row.bActive);
        // No row expects 0.75, so the check can pass only if a tick has really written the bar.
        panel->getBar()->setValue(0.75f);
        // A new counter for each row starts with no ticks, so the wait ends with a tick that came
        // after the row's values were set.
        kwxPanelEventCounter ticks(compressor_simple_gui::kTimerId);
        ASSERT_TRUE(kwxRunUntil([&] { return !ticks.ticks.empty(); }, 2000));
        EXPECT_FLOAT_EQ(panel->getBar()->getValue(), row.bar);
    }
    module.setEnabled(true);
    module.unprepare();
    module.reduction = -12;
    kwxPanelEventCounter ticks(compressor_simple_gui::kTimerId);
    ASSERT_TRUE(kwxRunUntil([&] { return !ticks.ticks.empty(); }, 2000));
    EXPECT_FLOAT_EQ(panel->getBar()->getValue(), 0.0f); // an unprepared module reduces nothing
    delete panel;
}

TEST_F(PedalPanels, ReductionBarFollowsTheRealCompressorOnASteadyTone)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    auto* face = dynamic_cast<compressor_simple_gui*>(panel);
    ASSERT_NE(face, nullptr);
    // A sine of amplitude 0.5 peaks near -6 dB, about 18 dB above this threshold, so a clear
    // reduction is certain to be asked for.
    core->setStockParameterFloat(111, -24.0f);
    std::vector<float> left(256), right(256);
    float* io[2] = {left.data(), right.data()};
    double phase = 0.0;
    for (int block = 0; block < 200; ++block) {
        // The phase runs on from block to block, so the compressor gets one steady tone without
        // clicks. 200 blocks of 256 samples are about 1.2 seconds, time for the reduction to build
        // up.
        for (int i = 0; i < 256; ++i, phase += 2.0 * M_PI * 1000.0 / 44100.0)
            left[i] = right[i] = static_cast<float>(0.5 * std::sin(phase));
        engine.process(io, io, 256);
    }
    float r = 0.0f;
    core->getStockParameterFloat(120, r);
    ASSERT_LT(r, -1.0f) << "the tone is well above the threshold";
    // The same mapping as in the test before, here from the reading of the real module. The test
    // processes no further block, so r stays the value that the bar has to reach.
    const float expected = std::min(1.0f, -r / 24.0f);
    // The bar follows at the panel's next tick (a loaded machine delays ticks; the deadline only guards a hang).
    ASSERT_TRUE(kwxRunUntil([&] { return std::fabs(face->getBar()->getValue() - expected) < 1e-4f; }, 20000));
    kwxControl::hideValueTip(); // the earlier knob turns' tip
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-compressor_simple.png", panel));
}

TEST_F(PedalPanels, ReductionTimerTicksFirstAfterFiftyThenAfterEachUpdateAndNeverPilesUp)
{
    // The counter has to exist before the panel does, or the first tick, the one with 50 ms, could
    // be missed.
    kwxPanelEventCounter events(compressor_simple_gui::kTimerId);
    kwxModulePanel* panel = placeModule("compressor_simple", 1);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(kwxRunUntil([&] { return events.ticks.size() >= 4; }, 3000));
    // Every tick is of a one-shot start: 50 ms for the first, 100 ms for each start its update made.
    for (std::size_t i = 0; i < events.ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events.ticks[i].intervalMs, i == 0 ? 50 : 100);
        EXPECT_TRUE(events.ticks[i].bOneShot);
    }

    // A GUI thread blocked for 500 ms (the sleep stands for a busy handler) gets one tick afterwards, not five:
    // the ticks it delivers at once are the ones that piled up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Nothing was dispatched during the sleep, so the count still stands where it was before it.
    const std::size_t before = events.ticks.size();
    ASSERT_TRUE(kwxRunUntil([&] { return events.ticks.size() > before; }, 20000));
    // Delivers what is still waiting in the queue. Had ticks piled up they would arrive here and
    // the difference would be more than 1; a one-shot timer starts again only once its tick has
    // been handled.
    kwxDeliverPosted();
    EXPECT_EQ(events.ticks.size() - before, 1u);

    // A panel deleted while its timer runs gets no tick: its ticks are counted by the timer's owner, and the
    // live panel's ticks show the time passing.
    struct OwnerTicks : wxEventFilter {
        // The filter sees events before their handlers do. It is added here and removed in the
        // destructor, so it is not called after the object is gone.
        OwnerTicks() { wxEvtHandler::AddFilter(this); }
        ~OwnerTicks() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            // Timer events of other owners pass uncounted, which keeps the live panel's ticks out
            // of this count. The result lets each event go on to its normal handler.
            if (event.GetEventType() == wxEVT_TIMER && static_cast<wxTimerEvent&>(event).GetTimer().GetOwner() == owner)
                ++count;
            return Event_Skip;
        }
        const wxEvtHandler* owner = nullptr;
        int count = 0;
    } doomedTicks;
    ReductionCompressor module(&engine);
    module.prepare();
    auto* doomed = new compressor_simple_gui(editor, &module, &engine, wxPoint(0, 256));
    // The owner is set before setUpPanel, so the panel's first tick can already be counted. The
    // wait below proves that the timer was running when the panel is deleted.
    doomedTicks.owner = doomed;
    doomed->setUpPanel();
    ASSERT_TRUE(kwxRunUntil([&] { return doomedTicks.count > 0; }, 20000)) << "its timer runs";
    delete doomed;
    // Starts again from 0, so that only ticks arriving after the deletion count.
    doomedTicks.count = 0;
    // Three more ticks of the live panel take about 300 ms, longer than the deleted panel's
    // interval of at most 100 ms, so a tick still to come would have shown by then.
    const std::size_t live = events.ticks.size();
    ASSERT_TRUE(kwxRunUntil([&] { return events.ticks.size() >= live + 3; }, 20000));
    EXPECT_EQ(doomedTicks.count, 0);
}

// A skin whose compressor layout is missing or incomplete: the face keeps its background and buttons, the
// controls it has work, the rest is left out and the timer runs on without a bar.
TEST_F(PedalPanels, SkinGapsLeaveControlsOutWithoutBreakingTheFace)
{
    const wxString full = wxString::FromUTF8(data.file("skins/KestruneOrtus.xrc"));
    const wxString gaps = wxString::FromUTF8(data.file("skins/gaps.xrc"));
    // The layout has one proper knob, a text that carries the name of the threshold knob, and
    // neither attack, volume nor the bar. The face thus meets a control of the wrong class as well
    // as missing ones.
    kwxWriteText(data.file("skins/gaps.xrc"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
                 "  <object class=\"wxPanel\" name=\"IDS_COMPRESSOR_SIMPLE_GUI\">\n"
                 "    <size>750,128</size>\n"
                 "    <object class=\"kwxKnob\" name=\"IDS_COMPRESSION\">\n"
                 "      <pos>70,46</pos><size>48,48</size><fMin>0</fMin><fMax>10</fMax>\n"
                 "      <BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>\n"
                 "    </object>\n"
                 "    <object class=\"kwxStaticText\" name=\"IDS_THRESHOLD\">\n"
                 "      <pos>160,46</pos><size>48,14</size><Label>not a knob</Label>\n"
                 "    </object>\n"
                 "  </object>\n"
                 "</resource>\n");
    // The full skin is unloaded first, since both files describe the same panel name and the gaps
    // must be the layout that is found.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(full));
    ASSERT_TRUE(wxXmlResource::Get()->Load(gaps));
    kwxPanelEventCounter events(compressor_simple_gui::kTimerId);
    auto* partial = dynamic_cast<compressor_simple_gui*>(placeModule("compressor_simple", 1));
    ASSERT_NE(partial, nullptr);
    Vo_miscCoreAccess* core = engine.chain().back();
    EXPECT_EQ(partial->GetSize(), wxSize(750, 128));
    EXPECT_EQ(partial->getBar(), nullptr);
    kwxTurn(partial, "IDS_COMPRESSION", 3.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 110), 3.0f);
    // The call only asks for a refresh, and refreshIfAsked then carries it out and returns true.
    partial->reflectGUI(false);
    EXPECT_TRUE(partial->refreshIfAsked()); // the threshold's stand-in is not written to
    // The second tick is the proof: it comes only if the update after the first one started the
    // timer again, although there was no bar to set.
    ASSERT_TRUE(kwxRunUntil([&] { return events.ticks.size() >= 2; }, 3000));

    // No layout at all: a plain window with the background and the standard buttons.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(gaps));
    // The second compressor is placed in row 2, below the partial one, which stays in place.
    kwxModulePanel* plain = placeModule("compressor_simple", 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetRect(), wxRect(0, 256, 750, 128));
    EXPECT_NE(button(plain, "IDS_ENABLE_MODULE"), nullptr);
    EXPECT_EQ(plain->GetParent(), editor);
    const std::size_t ticks = events.ticks.size();
    ASSERT_TRUE(kwxRunUntil([&] { return events.ticks.size() >= ticks + 2; }, 3000));
    ASSERT_TRUE(wxXmlResource::Get()->Load(full)); // the tear-down unloads it
}

TEST_F(PedalPanels, CompressorFollowsMidiWithoutSendingBack)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 1);
    ASSERT_NE(panel, nullptr);
    kwxDeliverPosted();
    kwxPanelEventCounter events(compressor_simple_gui::kTimerId);
    // Maps controller 7 to the threshold, whose range is -48 to 0, so the value 0 has to put the
    // knob at -48.
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 111, 176, 7);
    // The message is received on a thread of its own. Once it is joined the module has its new
    // value, and the panel follows only with the refresh on the test's thread.
    std::thread([this] { engine.receiveMidiMessage(176, 7, 0); }).join();
    EXPECT_GE(editor->refreshAskedPanels(), 1); // the editor's refresh step, as its timer runs it
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_THRESHOLD")->getValue(), -48.0f);
    EXPECT_EQ(events.controlEvents, 0);
}

TEST_F(PedalPanels, LearnOnEveryOverdriveKnobOpensTheMapForItsStockParameter)
{
    // The map must be asked for the ids the knobs use. The module also answers to others such as
    // 12 for the bass or 52 for the tone, and a mapping requested under one of those would fail
    // here.
    expectLearn("ped_screamer", {{"IDS_DRIVE", 234}, {"IDS_TONE", 240}, {"IDS_VOLUME", 236}, {"IDS_BASS", 237},
                                 {"IDS_MID", 238}, {"IDS_MIX", 241}});
}

TEST_F(PedalPanels, LearnOnEveryCompressorKnobOpensTheMapForItsStockParameter)
{
    // These knobs send no automation to the host, yet MIDI can drive them, so learn must work on
    // each of the four.
    expectLearn("compressor_simple",
                {{"IDS_COMPRESSION", 110}, {"IDS_THRESHOLD", 111}, {"IDS_ATTACK_MS", 262}, {"IDS_VOLUME", 113}});
}

} // namespace
