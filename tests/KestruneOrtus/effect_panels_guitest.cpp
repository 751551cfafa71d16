// The chorus, wah and phaser faces with the product engine and the generated skin: each row's control, values
// sent as the control reads them (Ctrl and reversed ranges), the wah's and phaser's rows of choices, refreshes
// from outside that send nothing back, MIDI learn of knobs and its refusal on choice buttons, skin gaps.
// Writes build/screenshots/panel-chorus.png, panel-wah.png (MIDI mode) and panel-fx_03.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "chorus_gui.h"
#include "fx_03_gui.h"
#include "kwxScreenshot.h"
#include "wah_gui.h"

#include "StockParameter.h"
#include "kwxControl/kwxInputState.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxPopupMenu/kwxPopupMenu.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One expected knob row: id is the resource name that XRCID turns into a window id, and the three
// floats are compared with the range and default the knob was built with.
struct Knob {
    const char* id;
    float fMin, fMax, fDefault;
};

class EffectPanels : public kwxModulePanelRig {
protected:
    // Gives one flag per id, in the order asked, so a whole row of choices can be compared in a
    // single expectation that also shows which other button was lit. A button that is not on the
    // panel counts as unlit.
    std::vector<bool> lit(kwxModulePanel* panel, std::initializer_list<const char*> ids)
    {
        std::vector<bool> states;
        for (const char* id : ids)
            states.push_back(button(panel, id) != nullptr && button(panel, id)->state);
        return states;
    }
    static int moduleInt(Vo_miscCoreAccess* core, int stock)
    {
        // Starts from a value outside the choices these tests set (0 to 3), so a parameter the
        // module does not write shows up as -99 and not as a valid mode.
        int v = -99;
        core->getStockParameterInt(stock, v);
        return v;
    }
    // An ASSERT in here ends only this helper, at the first knob that is missing or of another
    // class; the calling test goes on with its next step.
    void expectFace(kwxModulePanel* panel, const std::vector<Knob>& knobs)
    {
        EXPECT_EQ(panel->GetSize(), wxSize(750, 128));
        for (const char* id : {"IDS_ENABLE_MODULE", "IDS_TWEAK", "IDS_BUTTON_MONO_STEREO", "IDS_LOAD_PRESET",
                               "IDS_SAVE_PRESET"})
            EXPECT_NE(button(panel, id), nullptr) << id;
        for (const Knob& k : knobs) {
            SCOPED_TRACE(k.id);
            auto* knob = dynamic_cast<kwxKnob*>(panel->FindWindow(XRCID(k.id)));
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->skinType, 1);
            EXPECT_FLOAT_EQ(knob->fMin, k.fMin);
            EXPECT_FLOAT_EQ(knob->fMax, k.fMax);
            EXPECT_FLOAT_EQ(knob->fDefault, k.fDefault);
            EXPECT_TRUE(knob->midiAware);
            const wxRect r = knob->GetRect();
            // Either half is enough: the knob ends left of x 674, or it starts below y 59.
            // GetRight is the last column inside the rectangle, so a knob 48 wide at x 626 ends at
            // 673 and passes anywhere, while one at x 627 ends at 674 and must sit low on the
            // face.
            EXPECT_TRUE(r.GetRight() < 674 || r.GetTop() > 59) << "clear of the panel buttons";
        }
    }
    // Choice buttons have to stay down once pressed (sticky) and be small, at most 18 by 18.
    // Unlike knobs they get no exception for the lower part of the face: each one must end left of
    // x 674.
    void expectChoices(kwxModulePanel* panel, std::initializer_list<const char*> ids)
    {
        for (const char* id : ids) {
            SCOPED_TRACE(id);
            kwxPushButton* b = button(panel, id);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->sticky);
            EXPECT_LE(b->GetSize().x, 18);
            EXPECT_LE(b->GetSize().y, 18);
            EXPECT_LT(b->GetRect().GetRight(), 674);
        }
    }
    void shoot(kwxModulePanel* panel, const char* name)
    {
        // Hide the value tip and paint the whole editor before the capture, so the picture shows
        // the panel as it now stands and not a tip left from an earlier gesture.
        kwxControl::hideValueTip();
        kwxPaintNow(editor);
        EXPECT_TRUE(kwxSaveWindowScreenshot(name, panel));
    }
};

// All three modules stand in one chain, and some ids occur on several faces with other defaults:
// IDS_MIX is 90 on the chorus and 100 on the wah. The lookups therefore go through the panel and
// not through the editor.
TEST_F(EffectPanels, FacesHoldEveryRowsControlWithItsRangeAndDefault)
{
    kwxModulePanel* chorus = placeModule("chorus", 0);
    ASSERT_NE(dynamic_cast<chorus_gui*>(chorus), nullptr);
    expectFace(chorus, {{"IDS_DELAY", 0, 100, 20},
                        {"IDS_MIX", 0, 100, 90},
                        {"IDS_FEEDBACK", 0, 10, 4},
                        {"IDS_SPEED", 0, 10, 0.1f},
                        {"IDS_DEPTH", 0, 10, 2},
                        {"IDS_WIDTH", 0, 10, 9},
                        {"IDS_COLORING", 0, 10, 5}});
    shoot(chorus, "panel-chorus.png");

    kwxModulePanel* wah = placeModule("wah", 1);
    ASSERT_NE(dynamic_cast<wah_gui*>(wah), nullptr);
    expectFace(wah, {{"IDS_MIN_FREQ", 100, 1000, 200},
                     {"IDS_MAX_FREQ", 500, 5000, 1500},
                     {"IDS_MIN_Q", 0, 10, 1.5f},
                     {"IDS_MAX_Q", 0, 10, 1.6f},
                     {"IDS_AMOUNT", 0, 10, 2},
                     {"IDS_MIX", 0, 100, 100},
                     {"IDS_OVERTONES", 0, 10, 0}});
    expectChoices(wah, {"IDS_TYPE_BPM", "IDS_TYPE_MIDI", "IDS_TYPE_SMART", "IDS_TYPE_AUTO", "IDS_LP", "IDS_BP",
                        "IDS_HP"});
    // The mode row shares one group and the filter row has another. With a common group, choosing
    // a filter would compete with the chosen mode for the one lit button.
    EXPECT_EQ(button(wah, "IDS_TYPE_BPM")->group, button(wah, "IDS_TYPE_AUTO")->group);
    EXPECT_NE(button(wah, "IDS_TYPE_BPM")->group, button(wah, "IDS_LP")->group);
    kwxClick(wah, "IDS_TYPE_MIDI");
    shoot(wah, "panel-wah.png");

    kwxModulePanel* phaser = placeModule("fx_03", 2);
    ASSERT_NE(dynamic_cast<fx_03_gui*>(phaser), nullptr);
    expectFace(phaser, {{"IDS_FROM_FREQ", 100, 500, 150},
                        {"IDS_TO_FREQ", 200, 2000, 1500},
                        {"IDS_RATE", 0, 10, 1},
                        {"IDS_FEEDBACK", 0, 10, 5},
                        {"IDS_DEPTH", 0, 10, 7},
                        {"IDS_COLORING_AMOUNT", -16, 16, 0},
                        {"IDS_STEREO", 0, 10, 5}});
    expectChoices(phaser, {"IDS_SINE", "IDS_RAMP"});
    shoot(phaser, "panel-fx_03.png");
}

TEST_F(EffectPanels, AKnobSetsExactlyItsParameterAsTheControlReadsIt)
{
    kwxModulePanel* panel = placeModule("chorus", 0);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    struct Row {
        float stored;
        bool bReversed, bCtrl;
        float sent;
    };
    // The knob runs from 0 to 10. Ctrl takes the value down to a whole number, 3.7 to 3 and 9.99
    // to 9. A reversed range mirrors it, so 2.0 is sent as 10 - 2 = 8. With both, the expected
    // value is 9 and not 8, so the two rules cannot simply be applied one after the other when
    // this table is extended.
    const Row rows[] = {{3.7f, false, false, 3.7f}, {3.7f, false, true, 3.0f}, {9.99f, false, true, 9.0f},
                        {2.0f, true, false, 8.0f},  {2.0f, true, true, 9.0f}};
    kwxControl* knob = kwxPanelControl(panel, "IDS_FEEDBACK");
    ASSERT_NE(knob, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.stored << (row.bReversed ? " reversed" : "") << (row.bCtrl ? " ctrl" : ""));
        // Nothing restores the range between rows, so the reversed rows have to stay last in the
        // table; a plain row placed after them would still meet a reversed knob.
        if (row.bReversed) {
            knob->setMin(10.0f);
            knob->setMax(0.0f);
            ASSERT_TRUE(knob->reversed);
        }
        // The stored value is written directly, without a mouse gesture, so that sendValueEvent
        // alone decides what becomes of it. The snapshot must be taken before that call, and the
        // unique_ptr frees the array with delete[].
        knob->fValue = row.stored;
        std::unique_ptr<unsigned char[]> before(core->getPreset(10));
        // The hook refers to the loop's row, so it has to be taken out again before the row goes
        // out of scope. Left in place it would also report Ctrl to later sends.
        kwxSetKeyStateHook([&](wxKeyCode key) { return row.bCtrl && key == WXK_CONTROL; });
        knob->sendValueEvent();
        kwxSetKeyStateHook({});
        std::unique_ptr<unsigned char[]> after(core->getPreset(10));
        EXPECT_FLOAT_EQ(kwxModuleFloat(core, 142), row.sent);
        EXPECT_EQ(panel->getLastParameter(), 142);
        // Only the feedback field of the module's block changed: one float's four bytes at most.
        const int size = core->getPresetSize(10);
        // Finds the first and last byte that differ. A float at bytes 40 to 43 gives at most 43 -
        // 40 = 3, which is below 4; a second change at byte 60 would stretch the span to 20 and
        // fail. If the send left the block as it was, first stays -1 and there is no span to
        // measure.
        int first = -1, last = -1;
        for (int i = 0; i < size; ++i)
            if (before[i] != after[i]) {
                if (first < 0)
                    first = i;
                last = i;
            }
        if (first >= 0) {
            EXPECT_LT(last - first, 4);
        }
    }
}

TEST_F(EffectPanels, OnlyTheWahsAmountAndMixReachTheHost)
{
    kwxModulePanel* chorus = placeModule("chorus", 0);
    kwxModulePanel* wah = placeModule("wah", 1);
    kwxModulePanel* phaser = placeModule("fx_03", 2);
    ASSERT_TRUE(chorus && wah && phaser);
    // Cleared after the modules are placed, so the list holds just what the gestures below send.
    engine.automationFloats.clear();
    for (const char* id : {"IDS_DELAY", "IDS_MIX", "IDS_FEEDBACK", "IDS_SPEED", "IDS_DEPTH", "IDS_WIDTH", "IDS_COLORING"})
        kwxTurn(chorus, id, 5.0f);
    for (const char* id : {"IDS_MIN_FREQ", "IDS_MIN_Q", "IDS_MAX_FREQ", "IDS_MAX_Q", "IDS_OVERTONES"})
        kwxTurn(wah, id, 5.0f);
    kwxTurn(wah, "IDS_AMOUNT", 6.0f);
    kwxTurn(wah, "IDS_MIX", 70.0f);
    for (const char* id : {"IDS_TYPE_SMART", "IDS_HP", "IDS_LP"})
        kwxClick(wah, id);
    for (const char* id : {"IDS_FROM_FREQ", "IDS_TO_FREQ", "IDS_RATE", "IDS_FEEDBACK", "IDS_DEPTH", "IDS_STEREO"})
        kwxTurn(phaser, id, 3.0f);
    kwxClick(phaser, "IDS_RAMP");
    kwxClick(phaser, "IDS_SINE");
    // Comparing the whole list also fixes the order and rules out repeats: the other knobs and the
    // choice buttons turned or clicked here must add no entry. The pairs carry the stock parameter
    // number; the host's own indices, 28 and 29, are looked up by name below.
    const std::vector<std::pair<int, float>> sent = {{242, 6.0f}, {243, 70.0f}};
    EXPECT_EQ(engine.automationFloats, sent);
    EXPECT_EQ(kwxHostIndexOf(engine, "Wow-Wah Amount/Position"), 28);
    EXPECT_EQ(kwxHostIndexOf(engine, "Wow-Wah Mix"), 29);
}

TEST_F(EffectPanels, WahModesKeepTheirAmountsAndTheFilterRowLightsOneButton)
{
    kwxModulePanel* panel = placeModule("wah", 0);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    // The amount, 242, is kept separately for each mode in 185, so the mode must be set before the
    // amount meant for it. This leaves 5.0 in mode 1 and 2.0 in mode 0, with mode 0 current, and
    // the reflect brings the face to that state before the first click.
    core->setStockParameterInt(185, 1);
    core->setStockParameterFloat(242, 5.0f);
    core->setStockParameterInt(185, 0);
    core->setStockParameterFloat(242, 2.0f);
    panel->reflectGUI(true);
    engine.automationFloats.clear();

    kwxClick(panel, "IDS_TYPE_MIDI");
    EXPECT_EQ(lit(panel, {"IDS_TYPE_BPM", "IDS_TYPE_MIDI", "IDS_TYPE_SMART", "IDS_TYPE_AUTO"}),
              (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(moduleInt(core, 185), 1);
    // The click set only the mode; the knob moved from 2.0 to 5.0 because the face was refreshed
    // with the new mode's amount. That refresh must not count as a knob move, hence the empty
    // automation list below.
    EXPECT_FLOAT_EQ(kwxPanelControl(panel, "IDS_AMOUNT")->getValue(), 5.0f);
    EXPECT_EQ(panel->getLastParameter(), 185);
    EXPECT_TRUE(engine.automationFloats.empty());

    kwxTurn(panel, "IDS_AMOUNT", 7.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 242), 7.0f);
    EXPECT_EQ(engine.automationFloats, (std::vector<std::pair<int, float>>{{242, 7.0f}}));
    // Switches the module behind the panel's back to read the other mode's amount, then returns to
    // mode 1, the mode the face still shows.
    core->setStockParameterInt(185, 0);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 242), 2.0f); // BPM kept its own amount
    core->setStockParameterInt(185, 1);

    // The second pass clicks a button that is already lit: it must stay lit and keep the value,
    // not toggle off.
    for (int i = 0; i < 2; ++i) {
        kwxClick(panel, "IDS_BP");
        EXPECT_EQ(lit(panel, {"IDS_LP", "IDS_BP", "IDS_HP"}), (std::vector<bool>{false, true, false}));
        EXPECT_EQ(moduleInt(core, 14), 1);
        EXPECT_EQ(panel->getLastParameter(), 14);
    }
}

TEST_F(EffectPanels, PhaserShapeButtonsActAsAPair)
{
    kwxModulePanel* panel = placeModule("fx_03", 0);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    // As with the filter row, the second click on the lit button must change nothing.
    for (int i = 0; i < 2; ++i) {
        kwxClick(panel, "IDS_RAMP");
        // Starts as the opposite of what is expected, so a read that writes nothing fails the
        // check; the read after the sine click does the same with false.
        bool bSine = true;
        core->getStockParameterBool(185, bSine);
        EXPECT_FALSE(bSine);
        EXPECT_EQ(lit(panel, {"IDS_SINE", "IDS_RAMP"}), (std::vector<bool>{false, true}));
    }
    kwxClick(panel, "IDS_SINE");
    bool bSine = false;
    core->getStockParameterBool(185, bSine);
    EXPECT_TRUE(bSine);
    EXPECT_EQ(lit(panel, {"IDS_SINE", "IDS_RAMP"}), (std::vector<bool>{true, false}));
}

TEST_F(EffectPanels, ChangesFromOutsideMoveTheControlsWithoutEcho)
{
    kwxModulePanel* chorus = placeModule("chorus", 0);
    kwxModulePanel* wah = placeModule("wah", 1);
    kwxModulePanel* phaser = placeModule("fx_03", 2);
    ASSERT_TRUE(chorus && wah && phaser);
    Vo_miscCoreAccess* wahCore = engine.chain()[1];
    Vo_miscCoreAccess* phaserCore = engine.chain()[2];
    // Placing the panels may leave posted refreshes behind. They are delivered first and the lists
    // cleared after, and only then does the counter start, so what it sees belongs to the changes
    // below.
    kwxDeliverPosted();
    engine.automationFloats.clear();
    engine.engineFloats.clear();
    kwxPanelEventCounter events;

    wahCore->setStockParameterInt(185, 3);
    wahCore->setStockParameterInt(14, 2);
    // The modules are taken down and prepared again on purpose: the mode, filter and shape set
    // just before must still be there when the faces are read.
    wahCore->unprepare();
    wahCore->prepare();
    phaserCore->setStockParameterBool(185, false);
    phaserCore->unprepare();
    phaserCore->prepare();
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 141, 176, 7);
    // Both calls run on a thread of their own, and join ends it before anything is read. The faces
    // are updated by the delivery on the test's thread. The message matches the mapping just set,
    // and 127, the top of a MIDI data byte, puts the chorus mix at 100; host index 28 is the wah
    // amount.
    std::thread([this] {
        engine.receiveMidiMessage(176, 7, 127);
        engine.setHostAutomationFloat_Now(28, 9.0f);
    }).join();
    wahCore->reflectGUI();
    phaserCore->reflectGUI();
    kwxDeliverPosted();

    EXPECT_EQ(lit(wah, {"IDS_TYPE_BPM", "IDS_TYPE_MIDI", "IDS_TYPE_SMART", "IDS_TYPE_AUTO"}),
              (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(lit(wah, {"IDS_LP", "IDS_BP", "IDS_HP"}), (std::vector<bool>{false, false, true}));
    EXPECT_FLOAT_EQ(kwxPanelControl(wah, "IDS_AMOUNT")->getValue(), 9.0f);
    EXPECT_EQ(lit(phaser, {"IDS_SINE", "IDS_RAMP"}), (std::vector<bool>{false, true}));
    EXPECT_FLOAT_EQ(kwxPanelControl(chorus, "IDS_MIX")->getValue(), 100.0f);
    EXPECT_EQ(events.controlEvents, 0);
    // -1 means that no control of the panel has sent a parameter. A refresh that passed through
    // the controls' event path would leave its parameter number here.
    for (kwxModulePanel* panel : {chorus, wah, phaser})
        EXPECT_EQ(panel->getLastParameter(), -1);
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(EffectPanels, LearnMapsAKnobsOwnParameterAndRefusesChoiceButtons)
{
    kwxModulePanel* chorus = placeModule("chorus", 0);
    kwxModulePanel* wah = placeModule("wah", 1);
    kwxModulePanel* phaser = placeModule("fx_03", 2);
    ASSERT_TRUE(chorus && wah && phaser);
    Vo_miscCoreAccess* wahCore = engine.chain()[1];
    kwxChooseFromControlMenu(chorus, "IDS_MIX", "IDS_KWX_CONTROL_MIDI_LEARN");
    // The pair is the module's place in the chain and the stock parameter. Clearing goes through a
    // mapping call instead, with -1 in both places where a real mapping has its message and
    // controller.
    EXPECT_EQ(engine.midiMaps, (std::vector<std::pair<int, int>>{{0, 141}}));
    kwxChooseFromControlMenu(chorus, "IDS_MIX", "IDS_KWX_CONTROL_MIDI_CLEAR");
    EXPECT_EQ(engine.mappings, (std::vector<std::vector<int>>{{0, 141, -1, -1}}));

    // Emptied again so that the refusals are judged alone: one message for the learn, one for the
    // clear, and no map or mapping call from either.
    engine.midiMaps.clear();
    engine.mappings.clear();
    messages.clear();
    const int mode = moduleInt(wahCore, 185);
    kwxChooseFromControlMenu(wah, "IDS_TYPE_AUTO", "IDS_KWX_CONTROL_MIDI_LEARN");
    kwxChooseFromControlMenu(phaser, "IDS_SINE", "IDS_KWX_CONTROL_MIDI_CLEAR");
    EXPECT_EQ(messages, (std::vector<std::string>(2, "This control cannot be mapped to a midi event.")));
    EXPECT_TRUE(engine.midiMaps.empty());
    EXPECT_TRUE(engine.mappings.empty());
    EXPECT_EQ(moduleInt(wahCore, 185), mode); // the learn did not switch the mode
    EXPECT_FALSE(button(wah, "IDS_TYPE_AUTO")->state);
}

TEST_F(EffectPanels, SkinGapsAreLeftOutAndTheRestWorks)
{
    const wxString full = wxString::FromUTF8(data.file("skins/KestruneOrtus.xrc"));
    const wxString gaps = wxString::FromUTF8(data.file("skins/gaps.xrc"));
    // This layout holds one proper knob, a static text under the name of a knob, and none of the
    // other rows, which covers both kinds of gap at once.
    kwxWriteText(data.file("skins/gaps.xrc"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
                 "  <object class=\"wxPanel\" name=\"IDS_CHORUS_GUI\">\n"
                 "    <size>750,128</size>\n"
                 "    <object class=\"kwxKnob\" name=\"IDS_DELAY\">\n"
                 "      <pos>50,46</pos><size>48,48</size><fMin>0</fMin><fMax>100</fMax>\n"
                 "      <BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>\n"
                 "    </object>\n"
                 "    <object class=\"kwxStaticText\" name=\"IDS_MIX\">\n"
                 "      <pos>136,46</pos><size>48,14</size><Label>not a knob</Label>\n"
                 "    </object>\n"
                 "  </object>\n"
                 "</resource>\n");
    // The full skin has to go first, and both steps have to come before placeModule, because the
    // panel is built from whatever layout is loaded at that moment.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(full));
    ASSERT_TRUE(wxXmlResource::Get()->Load(gaps));
    kwxModulePanel* partial = placeModule("chorus", 0);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(partial, nullptr);
    kwxTurn(partial, "IDS_DELAY", 30.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 140), 30.0f);
    partial->reflectGUI(true);
    wxScrollEvent stray(wxEVT_SCROLL_THUMBTRACK, XRCID("IDS_MIX"));
    partial->GetEventHandler()->ProcessEvent(stray); // the mistyped control is not bound: nothing is set
    // 140 is still the delay knob's turn from above. Had the stray event been handled, the mix's
    // number, 141, would stand here.
    EXPECT_EQ(partial->getLastParameter(), 140);

    // Now no layout for the chorus is loaded at all. The panel must still take its place, slot 1
    // at y 128 with the full 750 by 128 size, carry its enable button and survive a reflect.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(gaps));
    kwxModulePanel* plain = placeModule("chorus", 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetRect(), wxRect(0, 128, 750, 128));
    EXPECT_NE(button(plain, "IDS_ENABLE_MODULE"), nullptr);
    plain->reflectGUI(true);
    ASSERT_TRUE(wxXmlResource::Get()->Load(full)); // the tear-down unloads it
}

} // namespace
