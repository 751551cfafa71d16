// The Emberlin amplifier, preamp and power-amp faces with the product engine and the generated skin: control
// classes and ranges, the channel switch showing the other channel's settings, the enable rules, what each
// control sends to the module and the host, reflects from outside that send nothing back, MIDI learn, skin gaps.
// Writes build/screenshots/panel-amp_tolvekEmberlin.png, panel-pre_tolvekEmberlin.png and
// panel-power_tolvekEmberlin.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "amp_tolvekEmberlin_gui.h"
#include "kwxScreenshot.h"
#include "power_tolvekEmberlin_gui.h"
#include "pre_tolvekEmberlin_gui.h"

#include "kwxControl/kwxInputState.h"
#include "kwxKnob/kwxKnob.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One knob of a face: stock is the module parameter it must set and learn, and type is its skin
// type. fDefault serves twice, as the knob's own default and as the value shown right after the
// module is reset, so the two have to agree.
struct KnobRow {
    const char* id;
    int stock;
    int type;
    float fMin, fMax, fDefault;
};

struct SwitchRow {
    const char* id;
    int stock;
};

// Must stay above the faces that copy it: objects at namespace scope in one source file are built
// in the order they are defined, so a face defined earlier would copy an empty list.
const std::vector<SwitchRow> kSwitches = {
    {"IDS_CHANNEL", 4}, {"IDS_BRIGHT", 19}, {"IDS_VOLUME_BOOST", 20}, {"IDS_GAIN_BOOST", 21}};

// Describes a face as data, so that one parameterized test can serve several panel classes. isFace
// is a plain function pointer, which a lambda can fill only while it captures nothing. module is
// used for placing, for the screenshot's name and as the test's name suffix.
struct Face {
    const char* module;
    bool (*isFace)(kwxModulePanel*);
    std::vector<KnobRow> knobs;
    std::vector<SwitchRow> switches;
};

// The defaults are those of the clean channel, which is current after a reset; the lead channel
// has its own values and is covered by the channel tests.
const Face kAmp = {"amp_tolvekEmberlin",
                   [](kwxModulePanel* p) { return dynamic_cast<amp_tolvekEmberlin_gui*>(p) != nullptr; },
                   {{"IDS_FIRST_GAIN", 106, 1, 0, 10, 2},
                    {"IDS_SECOND_GAIN", 107, 1, 0, 10, 5},
                    {"IDS_BASS", 244, 1, 0, 10, 8},
                    {"IDS_MID", 245, 1, 0, 10, 4},
                    {"IDS_TREBLE", 246, 1, 0, 10, 6},
                    {"IDS_PRESENCE", 247, 2, 0, 10, 10},
                    {"IDS_RESONANCE", 261, 2, 0, 10, 10},
                    {"IDS_OUTPUT_ADJUST", 248, 1, -32, 32, 0},
                    {"IDS_REVERB", 162, 1, 0, 100, 50}},
                   kSwitches};
// Has the amplifier's rows without presence and resonance, and with other reset values for first
// gain, bass, treble and reverb.
const Face kPreamp = {"pre_tolvekEmberlin",
                      [](kwxModulePanel* p) { return dynamic_cast<pre_tolvekEmberlin_gui*>(p) != nullptr; },
                      {{"IDS_FIRST_GAIN", 106, 1, 0, 10, 10},
                       {"IDS_SECOND_GAIN", 107, 1, 0, 10, 5},
                       {"IDS_BASS", 244, 1, 0, 10, 6},
                       {"IDS_MID", 245, 1, 0, 10, 4},
                       {"IDS_TREBLE", 246, 1, 0, 10, 10},
                       {"IDS_OUTPUT_ADJUST", 248, 1, -32, 32, 0},
                       {"IDS_REVERB", 162, 1, 0, 100, 0}},
                      kSwitches};
// With no switches there is no channel to choose, so the channel rules do not apply and
// expectLearn walks the knobs alone.
const Face kPower = {"power_tolvekEmberlin",
                     [](kwxModulePanel* p) { return dynamic_cast<power_tolvekEmberlin_gui*>(p) != nullptr; },
                     {{"IDS_PRESENCE", 247, 2, 0, 10, 5},
                      {"IDS_RESONANCE", 261, 2, 0, 10, 5},
                      {"IDS_OUTPUT_ADJUST", 248, 1, -32, 32, 0}},
                     {}};

// Each test calls place() first; the other helpers work on the panel and core it stores. The
// longer expect helpers are shared by the amplifier and preamp tests, and some of them leave the
// module on another channel than they found it, which matters where they are called in a row.
class EmberlinPanels : public kwxModulePanelRig {
protected:
    // Gives null for a control the face does not have. shown() and enabled() use the result
    // unchecked, so they may be called only for ids that are present.
    kwxControl* control(const char* id) { return kwxPanelControl(panel, id); }
    // The module alone in the chain (index 0, as reset) with its face set up at y 128.
    void place(const char* module)
    {
        panel = placeModule(module, 1);
        // Ends place() only, not the test that called it.
        ASSERT_NE(panel, nullptr);
        core = engine.chain().back();
        // Deliver what placing has posted before the list is cleared, so that a test starts with
        // no pending refresh and an empty automation list.
        kwxDeliverPosted();
        engine.automationFloats.clear();
    }
    void turn(const char* id, float v) { kwxTurn(panel, id, v); }
    void click(const char* id) { kwxClick(panel, id); }
    float moduleFloat(int stock)
    {
        // NaN equals nothing, not even itself, so a parameter the module does not write fails
        // every float comparison instead of passing as 0.
        float v = std::numeric_limits<float>::quiet_NaN();
        core->getStockParameterFloat(stock, v);
        return v;
    }
    bool moduleBool(int stock)
    {
        bool b = false;
        core->getStockParameterBool(stock, b);
        return b;
    }
    float shown(const char* id) { return control(id)->getValue(); }
    bool enabled(const char* id) { return control(id)->IsEnabled(); }
    // The host parameter index the engine sends a stock parameter under (-1: not automatable).
    int hostIndex(int stock) { return engine.stockParameters()[stock].automationIndex; }
    void sendEnable(bool bOn)
    {
        kwxPushButton* b = button(panel, "IDS_ENABLE_MODULE");
        ASSERT_NE(b, nullptr);
        // The button toggles, so it is clicked only when its state differs from the one wanted.
        // Asking for the present state sends nothing.
        if (b->state != bOn)
            click("IDS_ENABLE_MODULE");
    }
    // The channel rules: bright on clean only, lead gain and the boosts on lead only, tone and output always,
    // all of them only while the module is active.
    void expectRules(bool bClean, bool bActive)
    {
        // The rules are checked from many places; the trace names the channel and state in which
        // an expectation failed.
        SCOPED_TRACE(std::string(bClean ? "clean" : "lead") + (bActive ? ", active" : ", bypassed"));
        // For example, lead and active gives bright disabled and second gain enabled; clean and
        // active gives the reverse; bypassed disables both.
        EXPECT_EQ(enabled("IDS_BRIGHT"), bActive && bClean);
        for (const char* id : {"IDS_SECOND_GAIN", "IDS_VOLUME_BOOST", "IDS_GAIN_BOOST"})
            EXPECT_EQ(enabled(id), bActive && !bClean) << id;
        for (const char* id : {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_OUTPUT_ADJUST", "IDS_FIRST_GAIN",
                               "IDS_REVERB", "IDS_CHANNEL"})
            EXPECT_EQ(enabled(id), bActive) << id;
    }
    // The lead channel's events of the amplifier and preamp: what the module stores and the host is sent.
    void expectLeadEvents()
    {
        // Expects the clean channel on entry, so that this click leads to the lead channel; if it
        // does not, the assertion stops the helper. The list is cleared after the click so it
        // starts with the first knob.
        click("IDS_CHANNEL");
        ASSERT_FALSE(moduleBool(4));
        engine.automationFloats.clear();

        turn("IDS_BASS", 7.5f);
        EXPECT_FLOAT_EQ(moduleFloat(244), 7.5f);
        // Ctrl is reported for this one turn only, which brings 3.7 down to 3.0. The hook comes
        // out at once, since the turns after it expect their values unrounded.
        kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
        turn("IDS_FIRST_GAIN", 3.7f);
        kwxSetKeyStateHook({});
        EXPECT_FLOAT_EQ(moduleFloat(106), 3.0f);
        turn("IDS_OUTPUT_ADJUST", -6.0f);
        EXPECT_FLOAT_EQ(moduleFloat(248), -6.0f);
        turn("IDS_REVERB", 40.0f);
        EXPECT_FLOAT_EQ(moduleFloat(162), 40.0f);
        click("IDS_GAIN_BOOST");
        EXPECT_TRUE(moduleBool(21));
        click("IDS_VOLUME_BOOST");
        EXPECT_TRUE(moduleBool(20));
        // Four entries in the order of the turns, with stock parameter numbers and the values
        // after rounding. The two boost clicks changed the module, but as switches they must not
        // appear here.
        const std::vector<std::pair<int, float>> sent = {{244, 7.5f}, {106, 3.0f}, {248, -6.0f}, {162, 40.0f}};
        EXPECT_EQ(engine.automationFloats, sent);
        EXPECT_EQ(hostIndex(244), 12);
        EXPECT_EQ(hostIndex(106), 9);
        EXPECT_EQ(hostIndex(248), 30);
        EXPECT_EQ(hostIndex(162), 26);

        // The tone knobs moved only the lead channel's tonestack.
        click("IDS_CHANNEL");
        EXPECT_TRUE(moduleBool(4));
        // Each channel keeps its own bass and gain: back on clean the reset values are shown, then
        // on lead again 7.5 and 3.0. The caller must have put the clean values into panelReset.
        // The last click leaves the module on the lead channel.
        EXPECT_FLOAT_EQ(shown("IDS_BASS"), panelReset.bass);
        EXPECT_FLOAT_EQ(shown("IDS_FIRST_GAIN"), panelReset.gain);
        click("IDS_CHANNEL");
        EXPECT_FLOAT_EQ(shown("IDS_BASS"), 7.5f);
        EXPECT_FLOAT_EQ(shown("IDS_FIRST_GAIN"), 3.0f);
        EXPECT_TRUE(button(panel, "IDS_GAIN_BOOST")->state);
    }
    // Bypassed, every control is disabled in either channel; on again, the rules return.
    void expectBypass()
    {
        // The channel is set on the module itself, so the face needs the reflect before its enable
        // button is used. The loop ends on the lead channel, active.
        for (bool bClean : {true, false}) {
            core->setStockParameterBool(4, bClean);
            panel->reflectGUI(true);
            sendEnable(false);
            expectRules(bClean, false);
            for (const char* id : {"IDS_CHANNEL", "IDS_FIRST_GAIN", "IDS_REVERB"})
                EXPECT_FALSE(enabled(id)) << id;
            sendEnable(true);
            expectRules(bClean, true);
        }
    }
    // Host automation and MIDI (from another thread) reach the face through the posted reflect, sending
    // nothing back.
    void expectOutsideChanges()
    {
        // Starts on lead so that the host's change to clean can be seen. Delivering and clearing
        // come before the counter, which must see the outside changes only.
        core->setStockParameterBool(4, false);
        panel->reflectGUI(true);
        kwxDeliverPosted();
        engine.automationFloats.clear();
        kwxPanelEventCounter events;
        // Host index 16 is the channel. Parameter 4 is true for clean while the button is lit for
        // lead, so a host value of 1.0 has to turn the light off.
        engine.setHostAutomationFloat_0_1_Now(16, 1.0f);
        kwxDeliverPosted();
        EXPECT_FALSE(button(panel, "IDS_CHANNEL")->state);
        expectRules(true, true);
        // The host sends a position from 0 to 1 in the parameter's range: 0.3 of 0 to 10 is 3.0.
        // Index 12 is the bass.
        engine.setHostAutomationFloat_0_1_Now(12, 0.3f);
        kwxDeliverPosted();
        EXPECT_NEAR(shown("IDS_BASS"), 3.0f, 1e-5f);
        engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 106, 176, 7);
        // MIDI data runs from 0 to 127, so 64 gives 64 / 127 * 10 = 5.03937 on the gain. The join
        // comes before the delivery, so the change is complete when the face is refreshed.
        std::thread([this] { engine.receiveMidiMessage(176, 7, 64); }).join();
        kwxDeliverPosted();
        EXPECT_NEAR(shown("IDS_FIRST_GAIN"), 5.03937f, 1e-4f);
        EXPECT_EQ(events.controlEvents, 0);
        EXPECT_TRUE(engine.automationFloats.empty());
    }
    void expectLearn(const Face& face)
    {
        // Switches and knobs go into one list because learning must work alike for both, unlike
        // the choice buttons of the effect faces, which refuse it.
        std::vector<std::pair<const char*, int>> rows;
        for (const SwitchRow& row : face.switches)
            rows.push_back({row.id, row.stock});
        for (const KnobRow& row : face.knobs)
            rows.push_back({row.id, row.stock});
        for (const auto& [id, stock] : rows) {
            SCOPED_TRACE(id);
            // Cleared for each control, so the comparison with a single pair also shows that one
            // choice opens one map. The 0 is the module's place in the chain, where it stands
            // alone.
            engine.midiMaps.clear();
            kwxChooseFromControlMenu(panel, id, "IDS_KWX_CONTROL_MIDI_LEARN");
            const std::vector<std::pair<int, int>> expected = {{0, stock}};
            EXPECT_EQ(engine.midiMaps, expected);
        }
        EXPECT_TRUE(engine.automationFloats.empty()); // learning sends nothing
    }

    // What the clean channel shows after a reset, which differs between the amplifier and the
    // preamp. A test fills it before expectLeadEvents; left alone it is zero and the comparison
    // there would fail.
    struct {
        float gain, bass;
    } panelReset{};
    // Both are set by place() and null until then; the fixture does not delete them.
    kwxModulePanel* panel = nullptr;
    Vo_miscCoreAccess* core = nullptr;
};

// ---------------- every face ----------------

class EmberlinFaces : public EmberlinPanels, public ::testing::WithParamInterface<Face> {};

TEST_P(EmberlinFaces, HoldItsRowsAtTheModulesResetValuesInsideTheFaceWithTheButtonGroupLowered)
{
    const Face& face = GetParam();
    place(face.module);
    EXPECT_TRUE(face.isFace(panel));
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    // Two columns, x 674 and 692, with rows 18 apart: 58, 76 and 94. The upper row holds only the
    // enable button.
    const std::vector<std::pair<const char*, wxPoint>> buttons = {{"IDS_ENABLE_MODULE", {674, 58}},
                                                                  {"IDS_TWEAK", {674, 76}},
                                                                  {"IDS_BUTTON_MONO_STEREO", {674, 94}},
                                                                  {"IDS_LOAD_PRESET", {692, 76}},
                                                                  {"IDS_SAVE_PRESET", {692, 94}}};
    for (const auto& [id, at] : buttons) {
        ASSERT_NE(button(panel, id), nullptr) << id;
        EXPECT_EQ(button(panel, id)->GetPosition(), at) << id;
    }
    for (const KnobRow& row : face.knobs) {
        SCOPED_TRACE(row.id);
        auto* knob = dynamic_cast<kwxKnob*>(panel->FindWindow(XRCID(row.id)));
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->skinType, row.type);
        EXPECT_FLOAT_EQ(knob->fMin, row.fMin);
        EXPECT_FLOAT_EQ(knob->fMax, row.fMax);
        EXPECT_FLOAT_EQ(knob->fDefault, row.fDefault);
        // fDefault above is what the skin gives the knob, while this is what the module's reset
        // has put into it; a change to one without the other fails here.
        EXPECT_FLOAT_EQ(knob->getValue(), row.fDefault);
        EXPECT_TRUE(knob->midiAware);
    }
    for (const SwitchRow& row : face.switches) {
        SCOPED_TRACE(row.id);
        kwxPushButton* b = button(panel, row.id);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->sticky);
        EXPECT_TRUE(b->midiAware);
    }
    // Controls and labels (every child but the standard buttons) lie inside x 32..670 and apart.
    std::vector<wxWindow*> parts;
    int labels = 0;
    for (wxWindow* child : panel->GetChildren()) {
        // The standard buttons are told apart by position alone, so a control or label that
        // strayed to x 674 or beyond would be skipped here and be missing from the label count if
        // it is a label.
        if (child->GetPosition().x >= 674)
            continue;
        parts.push_back(child);
        if (dynamic_cast<kwxStaticText*>(child) != nullptr)
            ++labels;
    }
    // Each knob and each switch has one caption: the amplifier's 9 knobs and 4 switches need 13,
    // the power amp's 3 knobs need 3.
    EXPECT_EQ(labels, static_cast<int>(face.knobs.size() + face.switches.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const wxRect r = parts[i]->GetRect();
        EXPECT_GE(r.GetLeft(), 32) << parts[i]->GetName();
        EXPECT_LE(r.GetRight(), 670) << parts[i]->GetName();
        // GetRight and GetBottom give the last pixel inside, so 127 is the bottom row of a face
        // 128 high.
        EXPECT_LE(r.GetBottom(), 127) << parts[i]->GetName();
        // Starting at i + 1 compares each pair once and no part with itself. Parts that only touch
        // share no pixel and pass.
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(r.Intersects(parts[j]->GetRect())) << i << " and " << j;
    }
    kwxControl::hideValueTip();
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot(std::string("panel-") + face.module + ".png", panel));
}

TEST_P(EmberlinFaces, LearnOnEveryControlOpensTheMapForItsStockParameter)
{
    place(GetParam().module);
    expectLearn(GetParam());
}

// The suffix becomes part of the test's name, for which GoogleTest accepts only letters, digits
// and underscores and wants no repeats. The module names meet both, and a new face has to as well.
INSTANTIATE_TEST_SUITE_P(Emberlin, EmberlinFaces, ::testing::Values(kAmp, kPreamp, kPower),
                         [](const ::testing::TestParamInfo<Face>& info) { return std::string(info.param.module); });

// ---------------- amplifier ----------------

TEST_F(EmberlinPanels, AmpChannelSwitchShowsTheOtherChannelsSettingsAndItsRules)
{
    place("amp_tolvekEmberlin");
    EXPECT_FALSE(button(panel, "IDS_CHANNEL")->state);
    const std::vector<std::pair<const char*, float>> clean = {
        {"IDS_FIRST_GAIN", 2}, {"IDS_BASS", 8}, {"IDS_MID", 4}, {"IDS_TREBLE", 6},
        {"IDS_PRESENCE", 10},  {"IDS_RESONANCE", 10}, {"IDS_REVERB", 50}};
    for (const auto& [id, v] : clean)
        EXPECT_FLOAT_EQ(shown(id), v) << id;
    expectRules(true, true);

    click("IDS_CHANNEL");
    EXPECT_FALSE(moduleBool(4));
    EXPECT_TRUE(button(panel, "IDS_CHANNEL")->state);
    // Against the clean values above, first gain goes from 2 to 5, bass from 8 to 6 and treble
    // from 6 to 7, though no knob was turned: the face reads the channel that is now current.
    EXPECT_FLOAT_EQ(shown("IDS_FIRST_GAIN"), 5.0f);
    EXPECT_FLOAT_EQ(shown("IDS_BASS"), 6.0f);
    EXPECT_FLOAT_EQ(shown("IDS_TREBLE"), 7.0f);
    expectRules(false, true);
    EXPECT_TRUE(engine.automationFloats.empty()); // the switches are not automated
}

// The caption beside a light is part of it: a click on "LEAD" switches the channel as the light does, and the
// captions of the lights the clean channel disables are disabled (drawn dimmed) with them.
TEST_F(EmberlinPanels, AmpSwitchCaptionsPressTheirLightsAndDimWithThem)
{
    place("amp_tolvekEmberlin");
    // Sends the press and release straight to the caption's own handler, so the light is reached
    // only if the caption passes the click on, and then delivers what was posted. The assertion
    // leaves just this lambda, and the test continues.
    auto pressCaption = [this](const char* id) {
        wxWindow* caption = panel->FindWindow(XRCID(id));
        ASSERT_NE(caption, nullptr) << id;
        wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
        caption->GetEventHandler()->ProcessEvent(down);
        caption->GetEventHandler()->ProcessEvent(up);
        kwxDeliverPosted();
    };
    expectRules(true, true);
    // A light's caption has the light's id with _LABEL added. Comparing the two states, and not
    // fixed values, lets the same loop hold on either channel. The joined string lives until the
    // end of the statement, long enough for c_str.
    for (const char* id : {"IDS_VOLUME_BOOST", "IDS_GAIN_BOOST", "IDS_BRIGHT", "IDS_CHANNEL"})
        EXPECT_EQ(control((std::string(id) + "_LABEL").c_str())->IsEnabled(), enabled(id)) << id;

    pressCaption("IDS_CHANNEL_LABEL");
    EXPECT_FALSE(moduleBool(4));
    EXPECT_TRUE(button(panel, "IDS_CHANNEL")->state);
    expectRules(false, true);
    for (const char* id : {"IDS_VOLUME_BOOST", "IDS_GAIN_BOOST", "IDS_BRIGHT"})
        EXPECT_EQ(control((std::string(id) + "_LABEL").c_str())->IsEnabled(), enabled(id)) << id;

    // A disabled light's caption takes no click.
    ASSERT_FALSE(enabled("IDS_BRIGHT"));
    // The value before the click is kept for comparison, so the check does not depend on how
    // bright is set on reset.
    const bool bBright = moduleBool(19);
    pressCaption("IDS_BRIGHT_LABEL");
    EXPECT_EQ(moduleBool(19), bBright);
}

TEST_F(EmberlinPanels, AmpLeadControlsSetTheLeadChannelAndAutomateWhatTheHostLists)
{
    place("amp_tolvekEmberlin");
    // The clean channel's first gain and bass from kAmp, needed by the helper when it switches
    // back.
    panelReset = {2, 8};
    expectLeadEvents();

    // Resonance has no host index, so its turn must reach the module and leave the list empty.
    // Presence follows as the contrast: it is stored and also sent, and stands alone in the list.
    engine.automationFloats.clear();
    turn("IDS_RESONANCE", 6.0f);
    EXPECT_FLOAT_EQ(moduleFloat(261), 6.0f);
    EXPECT_EQ(hostIndex(261), -1);
    EXPECT_TRUE(engine.automationFloats.empty()); // asking would log an error row per move
    turn("IDS_PRESENCE", 3.0f);
    EXPECT_FLOAT_EQ(moduleFloat(247), 3.0f);
    const std::vector<std::pair<int, float>> sent = {{247, 3.0f}};
    EXPECT_EQ(engine.automationFloats, sent);
}

TEST_F(EmberlinPanels, AmpBypassDisablesEverythingAndTheRulesReturnAfter)
{
    place("amp_tolvekEmberlin");
    expectBypass();
}

TEST_F(EmberlinPanels, AmpFollowsHostAndMidiFromOtherThreadsWithoutSendingBack)
{
    place("amp_tolvekEmberlin");
    expectOutsideChanges();
}

// ---------------- preamp ----------------

TEST_F(EmberlinPanels, PreampKeepsTheAmpsChannelRulesEventsAndMidiFromOtherThreads)
{
    place("pre_tolvekEmberlin");
    // The preamp has neither knob, so the code that refreshes and enables the controls has to
    // manage without them in all the steps below.
    EXPECT_EQ(control("IDS_PRESENCE"), nullptr);
    EXPECT_EQ(control("IDS_RESONANCE"), nullptr);
    EXPECT_FLOAT_EQ(shown("IDS_FIRST_GAIN"), 10.0f);
    EXPECT_FLOAT_EQ(shown("IDS_BASS"), 6.0f);
    EXPECT_FLOAT_EQ(shown("IDS_TREBLE"), 10.0f);
    expectRules(true, true);
    // The order matters: expectLeadEvents needs the clean channel of a fresh reset and ends on
    // lead, which the rules check after it relies on. The last two helpers set the channel
    // themselves and could follow in either order.
    panelReset = {10, 6};
    expectLeadEvents();
    expectRules(false, true);
    expectBypass();
    expectOutsideChanges();
}

// ---------------- power amp ----------------

TEST_F(EmberlinPanels, PowerAmpKnobsStayEnabledWhileActiveAndSendTheirParameters)
{
    place("power_tolvekEmberlin");
    EXPECT_FLOAT_EQ(shown("IDS_PRESENCE"), 5.0f);
    EXPECT_FLOAT_EQ(shown("IDS_RESONANCE"), 5.0f);
    // Refreshes the face once directly and once through the module's posted reflect. Neither may
    // disable a knob, as there are no channel rules here.
    panel->reflectGUI(true);
    core->reflectGUI();
    kwxDeliverPosted();
    for (const char* id : {"IDS_PRESENCE", "IDS_RESONANCE", "IDS_OUTPUT_ADJUST"})
        EXPECT_TRUE(enabled(id)) << id;

    turn("IDS_PRESENCE", 8.0f);
    EXPECT_FLOAT_EQ(moduleFloat(247), 8.0f);
    EXPECT_EQ(hostIndex(247), 15);
    turn("IDS_RESONANCE", 2.0f);
    EXPECT_FLOAT_EQ(moduleFloat(261), 2.0f);
    turn("IDS_OUTPUT_ADJUST", 4.0f);
    EXPECT_FLOAT_EQ(moduleFloat(248), 4.0f);
    // Resonance was turned between these two and stored by the module, but it is not automatable
    // and so leaves no entry.
    const std::vector<std::pair<int, float>> sent = {{247, 8.0f}, {248, 4.0f}};
    EXPECT_EQ(engine.automationFloats, sent);

    sendEnable(false);
    for (const char* id : {"IDS_PRESENCE", "IDS_RESONANCE", "IDS_OUTPUT_ADJUST"})
        EXPECT_FALSE(enabled(id)) << id;
    sendEnable(true);
    for (const char* id : {"IDS_PRESENCE", "IDS_RESONANCE", "IDS_OUTPUT_ADJUST"})
        EXPECT_TRUE(enabled(id)) << id;
}

// ---------------- skin gaps ----------------

// A skin whose amplifier layout is incomplete or missing: the face keeps its background and buttons, the
// controls it has work, the rest is left out, and the reflect and rules pass over the gaps.
TEST_F(EmberlinPanels, SkinGapsLeaveControlsOutWithoutBreakingTheFace)
{
    const wxString full = wxString::FromUTF8(data.file("skins/KestruneOrtus.xrc"));
    const wxString gaps = wxString::FromUTF8(data.file("skins/gaps.xrc"));
    // Only the bass knob is as it should be. The channel's name belongs to a static text, and all
    // the other rows are absent.
    kwxWriteText(data.file("skins/gaps.xrc"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
                 "  <object class=\"wxPanel\" name=\"IDS_AMP_TOLVEKEMBERLIN_GUI\">\n"
                 "    <size>750,128</size>\n"
                 "    <object class=\"kwxKnob\" name=\"IDS_BASS\">\n"
                 "      <pos>200,46</pos><size>48,48</size><fMin>0</fMin><fMax>10</fMax>\n"
                 "      <BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>\n"
                 "    </object>\n"
                 "    <object class=\"kwxStaticText\" name=\"IDS_CHANNEL\">\n"
                 "      <pos>40,30</pos><size>48,14</size><Label>not a button</Label>\n"
                 "    </object>\n"
                 "  </object>\n"
                 "</resource>\n");
    // Unload the full skin before loading this one, and both before place(), since the face takes
    // its layout from what is loaded when it is built.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(full));
    ASSERT_TRUE(wxXmlResource::Get()->Load(gaps));
    place("amp_tolvekEmberlin");
    EXPECT_EQ(panel->GetSize(), wxSize(750, 128));
    // A window with this name exists on the face, but the binding accepts it only if its class
    // fits, so the result is null.
    EXPECT_EQ(static_cast<const amp_tolvekEmberlin_gui*>(panel)->binding().control("IDS_CHANNEL"), nullptr);
    turn("IDS_BASS", 3.0f);
    EXPECT_FLOAT_EQ(moduleFloat(244), 3.0f);
    wxCommandEvent clickChannel(wxEVT_BUTTON, XRCID("IDS_CHANNEL"));
    panel->GetEventHandler()->ProcessEvent(clickChannel); // the stand-in's event changes nothing
    // True is the clean channel of the reset, so the event has not switched it. The bypass steps
    // below then run the enable rules across the absent controls.
    EXPECT_TRUE(moduleBool(4));
    sendEnable(false);
    EXPECT_FALSE(enabled("IDS_BASS"));
    sendEnable(true);
    EXPECT_TRUE(enabled("IDS_BASS"));

    // No layout at all: a plain window with the background and the standard buttons.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(gaps));
    // Slot 2 puts the face at y 2 * 128 = 256. The enable button keeps its usual place at 674, 58,
    // because the standard buttons do not come from the skin's layout.
    kwxModulePanel* plain = placeModule("power_tolvekEmberlin", 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetRect(), wxRect(0, 256, 750, 128));
    ASSERT_NE(button(plain, "IDS_ENABLE_MODULE"), nullptr);
    EXPECT_EQ(button(plain, "IDS_ENABLE_MODULE")->GetPosition(), wxPoint(674, 58));
    EXPECT_EQ(plain->GetParent(), editor);
    plain->reflectGUI(true);
    ASSERT_TRUE(wxXmlResource::Get()->Load(full)); // the tear-down unloads it
}

} // namespace
