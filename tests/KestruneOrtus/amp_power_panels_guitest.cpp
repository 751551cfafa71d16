// The three-channel amplifier's and the generic power amp's faces with the product engine, the generated skin and
// a recording host: control classes and ranges, the channel buttons and selector with their captions and
// enabling, what a knob sends to the module and the host, reflects from outside that send nothing back, MIDI
// learn, a skin with an unlocked selector and gaps. Writes build/screenshots/panel-amp_tolvekVarnok.png and
// panel-power_01.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "amp_tolvekVarnok.h"
#include "amp_tolvekVarnok_gui.h"
#include "kwxScreenshot.h"
#include "power_01_gui.h"

#include "Vo_miscHostAccess.h"
#include "kwxControl/kwxInputState.h"
#include "kwxFilmStrip/kwxFilmStripControl.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxStaticText/kwxStaticText.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// The host's side of automation: (host index, value) as the engine hands them over.
class RecordingHost : public Vo_miscHostAccess {
public:
    // Each callback appends in arrival order, so a test can compare a whole list at once and
    // notice a missing, extra, repeated or reordered message.
    void setParameterAutomatedBool(int index, bool value) override { bools.push_back({index, value}); }
    // Only the index and the value are kept; the two trailing numbers are dropped, so no test here
    // can judge them.
    void setParameterAutomatedInt(int index, int value, int, int) override { ints.push_back({index, value}); }
    void setParameterAutomatedFloat(int index, float value, float, float) override
    {
        floats.push_back({index, value});
    }
    wxString getHostName() override { return "Test Host"; }
    void beginEdit(int) override {}
    void endEdit(int) override {}
    // Looks at the three value lists only. beginEdit and endEdit record nothing, so an edit
    // gesture without a value still counts as empty.
    bool empty() const { return bools.empty() && ints.empty() && floats.empty(); }
    void clear()
    {
        bools.clear();
        ints.clear();
        floats.clear();
    }
    std::vector<std::pair<int, bool>> bools;
    std::vector<std::pair<int, int>> ints;
    std::vector<std::pair<int, float>> floats;
};

// Reaches the engine's host pointer (a protected member of the engine core).
struct HostSeat : kwxPanelTestEngine {
    // Naming the member through the derived struct is what gives access to it. The resulting
    // pointer to member belongs to the class that declares m_pHost, so it can be applied to an
    // ordinary engine that is not a HostSeat. Null takes the host away again.
    static void seat(kwxPanelTestEngine& engine, Vo_miscHostAccess* pHost) { engine.*(&HostSeat::m_pHost) = pHost; }
};

// What one knob must look like once the skin is loaded: its XRC name, its exact class, its
// skinType, its range and its default. expectRows compares these one by one.
struct Row {
    const char* id;
    const char* className;
    int type;
    float fMin, fMax, fDefault;
};

// Fixture for both faces. It puts a recording host on the rig's engine, so a test can act on a
// control and then compare three places: the module's stock parameter, the host's lists and the
// face itself.
class AmpPanels : public kwxModulePanelRig {
protected:
    // A turn whose posted events (the panel's reflect) are delivered before the test looks.
    static void turn(kwxModulePanel* panel, const char* id, float v)
    {
        kwxTurn(panel, id, v);
        kwxDeliverPosted();
    }
    void SetUp() override
    {
        // The recorder is seated after the base set-up, so whatever that set-up sends is not in
        // its lists.
        kwxModulePanelRig::SetUp();
        HostSeat::seat(engine, &host);
    }
    void TearDown() override
    {
        // The host is a member of this fixture and is destroyed before its base part, so the
        // engine must let go of it first. The base tear-down then runs without a recorder.
        HostSeat::seat(engine, nullptr);
        kwxModulePanelRig::TearDown();
    }

    static kwxControl* control(kwxModulePanel* panel, const char* id)
    {
        // Null both when no window has the name and when the window is of another class, such as
        // the plain wxPanel used as IDS_MASTER in the loose skin. Callers that dereference the
        // result at once rely on the skin providing the control.
        return dynamic_cast<kwxControl*>(panel->FindWindow(XRCID(id)));
    }
    // The caption shown for a gain strip: its label's above it when the skin gives one, else the strip's own.
    static wxString caption(kwxModulePanel* panel, const char* id)
    {
        // IDS_FIRST_GAIN, for example, is looked up as IDS_FIRST_GAIN_LABEL. A name the skin lacks
        // finds no window, the cast gives null, and the strip's own text is used.
        wxWindow* above = panel->FindWindow(wxXmlResource::GetXRCID(wxString(id) + "_LABEL"));
        if (auto* label = dynamic_cast<kwxStaticText*>(above))
            return label->text;
        auto* strip = dynamic_cast<kwxFilmStripControl*>(panel->FindWindow(XRCID(id)));
        // The placeholder differs from an empty caption on purpose of the comparison: on Clean the
        // second gain must show "", and a missing strip must not pass for that.
        return strip != nullptr ? strip->labelText : wxString("(no film strip)");
    }
    // A user's turn of a knob to v.
    // A user's press and release of a push button.
    static void click(kwxModulePanel* panel, const char* id)
    {
        // The ASSERT below leaves only this helper, not the calling test. A missing button is
        // therefore reported here, and the test goes on to its own checks.
        kwxPushButton* b = button(panel, id);
        ASSERT_NE(b, nullptr) << id;
        // Both events go straight to the button's handler and are processed before the call
        // returns. What the button posts in turn waits in the queue, hence the delivery at the
        // end.
        wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
        b->GetEventHandler()->ProcessEvent(down);
        b->GetEventHandler()->ProcessEvent(up);
        kwxDeliverPosted();
    }
    static bool moduleBool(Vo_miscCoreAccess* core, int stock)
    {
        // Starts false, so a switch that the core does not fill in reads as off.
        bool b = false;
        core->getStockParameterBool(stock, b);
        return b;
    }
    void expectRows(kwxModulePanel* panel, const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.id);
            wxWindow* w = panel->FindWindow(XRCID(row.id));
            ASSERT_NE(w, nullptr);
            // The name is that of the object's actual class, so this is the check that tells a
            // film strip from a plain knob. The cast below accepts both, because the rows for film
            // strips have to pass it too.
            EXPECT_EQ(w->GetClassInfo()->GetClassName(), wxString(row.className));
            auto* knob = dynamic_cast<kwxKnob*>(w);
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->skinType, row.type);
            EXPECT_FLOAT_EQ(knob->fMin, row.fMin);
            EXPECT_FLOAT_EQ(knob->fMax, row.fMax);
            EXPECT_FLOAT_EQ(knob->fDefault, row.fDefault);
            EXPECT_TRUE(knob->midiAware);
        }
    }
    // Every skinned child but the standard buttons lies within x 32..670 and overlaps no other.
    static void expectLaidOutApart(kwxModulePanel* panel)
    {
        std::vector<wxWindow*> faces;
        // 674 is the left edge of the standard button group, as expectButtonGroup is called with
        // it, so this test on x keeps those buttons out.
        for (wxWindow* w : panel->GetChildren())
            if (dynamic_cast<kwxControl*>(w) != nullptr && w->GetPosition().x < 674)
                faces.push_back(w);
        // Guards against a loop over nothing. The power amp has only two knobs, so its face passes
        // only if at least one more kwxControl stands beside them.
        ASSERT_GE(faces.size(), 3u);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            // A wxRect's right edge is inclusive, x + width - 1: a control at x 600 with width 71
            // ends at 670 and just fits.
            const wxRect r = faces[i]->GetRect();
            EXPECT_GE(r.GetLeft(), 32) << faces[i]->GetName();
            EXPECT_LE(r.GetRight(), 670) << faces[i]->GetName();
            // Starting at i + 1 compares each pair once and never a control with itself.
            for (std::size_t j = i + 1; j < faces.size(); ++j)
                EXPECT_FALSE(r.Intersects(faces[j]->GetRect()))
                    << wxXmlResource::FindXRCIDById(faces[i]->GetId()) << " overlaps "
                    << wxXmlResource::FindXRCIDById(faces[j]->GetId());
        }
    }
    // x and y are the place of the enable button. The others sit on an 18 pixel grid, with nothing
    // to the right of the enable button. For (674, 58) the save button is expected at (692, 94).
    static void expectButtonGroup(kwxModulePanel* panel, int x, int y)
    {
        const std::pair<const char*, wxPoint> places[] = {
            {"IDS_ENABLE_MODULE", {x, y}},        {"IDS_TWEAK", {x, y + 18}}, {"IDS_BUTTON_MONO_STEREO", {x, y + 36}},
            {"IDS_LOAD_PRESET", {x + 18, y + 18}}, {"IDS_SAVE_PRESET", {x + 18, y + 36}}};
        for (const auto& [id, at] : places) {
            ASSERT_NE(button(panel, id), nullptr) << id;
            EXPECT_EQ(button(panel, id)->GetPosition(), at) << id;
        }
    }
    // Opens the control's learn menu as a right click does and chooses "Midi learn...": the map it asks for.
    std::vector<std::pair<int, int>> learn(kwxModulePanel* panel, const char* id)
    {
        // Emptied first, so the returned list holds just what this one choice asked for.
        engine.midiMaps.clear();
        kwxControl* c = control(panel, id);
        EXPECT_NE(c, nullptr) << id;
        // ASSERT cannot be used in a function that returns a value, so the null case is reported
        // by EXPECT and left by hand.
        if (c == nullptr)
            return {};
        wxMouseEvent right(wxEVT_RIGHT_DOWN);
        c->GetEventHandler()->ProcessEvent(right);
        // The right click opened a menu. It is closed here and the choice is sent to the panel as
        // an event of its own. That event carries the menu item's id but not the control, so the
        // right click must come first to tie the choice to this control.
        kwxCloseMenus();
        wxCommandEvent choose(wxEVT_MENU, XRCID("IDS_KWX_CONTROL_MIDI_LEARN"));
        panel->GetEventHandler()->ProcessEvent(choose);
        return engine.midiMaps;
    }
    // Crunch face: the selector mid-step at 1, both captions, the second gain enabled.
    static void expectChannelFace(kwxModulePanel* panel, float selector, const wxString& first,
                                  const wxString& second, bool bSecondEnabled)
    {
        // fValue is the raw position of the pointer. With the integer-locked selector it rests in
        // the middle of a step: 0.5 for Clean, 1.5 for Crunch and 2.5 for Ultra, the last one
        // beyond the fMax of 2.
        EXPECT_FLOAT_EQ(control(panel, "IDS_CHANNEL")->fValue, selector);
        EXPECT_EQ(caption(panel, "IDS_FIRST_GAIN"), first);
        EXPECT_EQ(caption(panel, "IDS_SECOND_GAIN"), second);
        EXPECT_EQ(control(panel, "IDS_SECOND_GAIN")->IsEnabled(), bSecondEnabled);
    }

    RecordingHost host;
};

// The controls whose enabling is checked under bypass. The channel buttons are kept in a list of
// their own, because IDS_SECOND_GAIN is the one exception and it is in this list.
const char* const kVarnokControls[] = {"IDS_CHANNEL", "IDS_FIRST_GAIN", "IDS_SECOND_GAIN", "IDS_MASTER",
                                       "IDS_BASS",    "IDS_MID",        "IDS_TREBLE",      "IDS_OUTPUT_ADJUST"};
const char* const kChannelButtons[] = {"IDC_SELECT_ULTRA", "IDC_SELECT_CRUNCH", "IDC_SELECT_CLEAN"};

// ---------------- the amplifier ----------------

TEST_F(AmpPanels, AmplifierFaceHoldsItsControlsAtTheModulesResetWithTheButtonGroupLower)
{
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 1);
    ASSERT_NE(dynamic_cast<amp_tolvekVarnok_gui*>(panel), nullptr);
    // Panels are stacked 128 pixels apart: position 1 starts at y 128, and position 2 in the loose
    // skin test at 256.
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    expectButtonGroup(panel, 674, 58);
    // The defaults are those of Crunch, the channel a fresh module starts on: selector 1.5, gains
    // 5 and 9. On Ultra the gains start at 10 and 7 instead, as EachChannelKeepsItsOwnGainsAndTone
    // shows.
    expectRows(panel, {{"IDS_CHANNEL", "kwxKnob", 2, 0, 2, 1.5f},
                       {"IDS_FIRST_GAIN", "kwxFilmStripControl", 1, 0, 10, 5},
                       {"IDS_SECOND_GAIN", "kwxFilmStripControl", 1, 0, 10, 9},
                       {"IDS_MASTER", "kwxKnob", 1, 0, 10, 5},
                       {"IDS_BASS", "kwxKnob", 1, 0, 10, 5},
                       {"IDS_MID", "kwxKnob", 1, 0, 10, 5},
                       {"IDS_TREBLE", "kwxKnob", 1, 0, 10, 5},
                       {"IDS_OUTPUT_ADJUST", "kwxKnob", 1, -32, 32, 0}});
    EXPECT_TRUE(control(panel, "IDS_CHANNEL")->integerLocked);
    for (const char* id : kChannelButtons) {
        ASSERT_NE(button(panel, id), nullptr) << id;
        EXPECT_TRUE(button(panel, id)->sticky) << id;
        EXPECT_TRUE(button(panel, id)->midiAware) << id;
    }
    expectLaidOutApart(panel);

    Vo_miscCoreAccess* core = engine.chain().back();
    EXPECT_TRUE(moduleBool(core, 181));
    expectChannelFace(panel, 1.5f, "GAIN", "VOLUME", true);
    EXPECT_FLOAT_EQ(control(panel, "IDS_SECOND_GAIN")->getValue(), 9.0f);
    // The value tip is hidden and the editor painted before the picture is taken, so that the
    // picture shows the current face without a tip over it.
    kwxControl::hideValueTip();
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-amp_tolvekVarnok.png", panel));
}

// Whichever way the channel is chosen, the selector's pointer points at that channel's name (within 5 degrees,
// from the knob's centre to the label's), only that channel's button is lit, and every label of the face is
// drawn at one font height.
TEST_F(AmpPanels, SelectorPointsAtTheChannelsNameItsButtonStaysLitAndLabelsShareOneSize)
{
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 1);
    ASSERT_NE(panel, nullptr);
    auto* selector = dynamic_cast<kwxKnob*>(control(panel, "IDS_CHANNEL"));
    ASSERT_NE(selector, nullptr);
    const std::pair<const char*, const char*> channels[] = {{"IDC_SELECT_CLEAN", "IDS_CHANNEL_CLEAN_LABEL"},
                                                            {"IDC_SELECT_CRUNCH", "IDS_CHANNEL_CRUNCH_LABEL"},
                                                            {"IDC_SELECT_ULTRA", "IDS_CHANNEL_ULTRA_LABEL"}};
    const double kPi = std::acos(-1.0);
    for (const auto& [chosen, labelId] : channels) {
        SCOPED_TRACE(chosen);
        click(panel, chosen);
        wxWindow* label = panel->FindWindow(wxXmlResource::GetXRCID(labelId));
        ASSERT_NE(label, nullptr);
        // GetRect is relative to the parent, so the two centres can be compared only because both
        // windows sit directly on the same panel.
        const wxRect k = selector->GetRect(), l = label->GetRect();
        const double dx = (l.x + l.width / 2.0) - (k.x + k.width / 2.0);
        const double dy = (l.y + l.height / 2.0) - (k.y + k.height / 2.0);
        // Screen y grows downwards while the angle grows counter-clockwise, so dy is negated. A
        // label straight above the knob, with dx 0 and dy -20, gives 90 degrees.
        double difference = std::atan2(-dy, dx) - selector->angle();
        // remainder folds the difference into -180 to 180 degrees, so two directions 359 degrees
        // apart count as 1 degree apart and not as nearly a full turn.
        difference = std::remainder(difference, 2.0 * kPi) * 180.0 / kPi;
        EXPECT_LE(std::fabs(difference), 5.0) << "pointer " << selector->angle() * 180.0 / kPi;
        for (const char* id : kChannelButtons)
            EXPECT_EQ(button(panel, id)->state, std::string(id) == chosen) << id;
    }
    // On Crunch both gain captions carry text, whereas Clean leaves the second one empty and the
    // loop below skips empty texts. The paint comes before the fitted heights are read.
    click(panel, "IDC_SELECT_CRUNCH");
    kwxPaintNow(editor);
    int fontHeight = 0;
    for (wxWindow* w : panel->GetChildren())
        if (auto* text = dynamic_cast<kwxStaticText*>(w); text != nullptr && !text->text.empty()) {
            // Zero means that no label has been met yet. The first non-empty one sets the height
            // the rest must share, and the check after the loop fails if none was found.
            if (fontHeight == 0)
                fontHeight = text->fittedFontHeight;
            EXPECT_EQ(text->fittedFontHeight, fontHeight) << text->text;
        }
    EXPECT_GT(fontHeight, 0);
}

// Follows a gesture through all its effects: the switch or value in the module, the exact messages
// at the host, and the captions and enabling on the face. The host indexes are not the stock ids:
// switch 182 is host index 23, for instance.
TEST_F(AmpPanels, ChannelButtonsSelectorAndKnobsSetTheModuleAndTellTheHost)
{
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    host.clear();

    // Event, the switch it turns on, the host index, then the face.
    struct Step {
        std::function<void()> act;
        int stock, index;
        float selector;
        const char *first, *second;
        bool bSecondEnabled;
    };
    // Each step moves to a channel other than the current one, beginning from Crunch, so each must
    // produce a change. The selector turned to 0.3 falls into step 0, which is Clean, and then
    // comes to rest at 0.5.
    const Step steps[] = {
        {[&] { click(panel, "IDC_SELECT_CLEAN"); }, 182, 23, 0.5f, "VOLUME", "", false},
        {[&] { click(panel, "IDC_SELECT_ULTRA"); }, 180, 21, 2.5f, "GAIN", "VOLUME", true},
        {[&] { turn(panel, "IDS_CHANNEL", 0.3f); }, 182, 23, 0.5f, "VOLUME", "", false},
        {[&] { click(panel, "IDC_SELECT_CRUNCH"); }, 181, 22, 1.5f, "GAIN", "VOLUME", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stock);
        host.clear();
        step.act();
        EXPECT_TRUE(moduleBool(core, step.stock));
        // Exactly one message is expected, for the switch turned on. A further message for the
        // channel that goes off would make the lists differ.
        const std::vector<std::pair<int, bool>> sent = {{step.index, true}};
        EXPECT_EQ(host.bools, sent);
        expectChannelFace(panel, step.selector, step.first, step.second, step.bSecondEnabled);
    }

    host.clear();
    turn(panel, "IDS_MASTER", 6.0f);
    turn(panel, "IDS_BASS", 7.5f);
    // Makes the control see Ctrl as held, which puts the knob on a whole number: 3.7 becomes 3.
    kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
    turn(panel, "IDS_FIRST_GAIN", 3.7f);
    // Cleared right after the turn, or later turns would also be taken with Ctrl held.
    kwxSetKeyStateHook({});
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 23), 6.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 244), 7.5f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 106), 3.0f);
    // Compared in the order of the turns. Stock ids 23, 244 and 106 arrive as host indexes 17, 12
    // and 9.
    const std::vector<std::pair<int, float>> floats = {{17, 6.0f}, {12, 7.5f}, {9, 3.0f}};
    EXPECT_EQ(host.floats, floats);
    EXPECT_TRUE(host.bools.empty());
}

// One set of knobs shows the values of three channels. A turn must change only the current
// channel, and a change of channel must bring that channel's stored values back onto the knobs.
TEST_F(AmpPanels, EachChannelKeepsItsOwnGainsAndTone)
{
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 1);
    // The concrete type is needed to read the gains of all three channels at once; the stock ids
    // are not used for that here.
    auto* module = dynamic_cast<amp_tolvekVarnok<float, 0>*>(engine.chain().back());
    ASSERT_NE(module, nullptr);
    ASSERT_NE(panel, nullptr);
    click(panel, "IDC_SELECT_CLEAN");
    turn(panel, "IDS_FIRST_GAIN", 4.0f);
    turn(panel, "IDS_TREBLE", 8.0f);
    EXPECT_FLOAT_EQ(module->parameters().cleanGain, 4.0f);
    EXPECT_FLOAT_EQ(module->parameters().crunchGain, 5.0f);
    EXPECT_FLOAT_EQ(module->parameters().ultraGain, 10.0f);
    // The disabled second gain keeps what it showed: the module gives Clean none.
    EXPECT_FLOAT_EQ(control(panel, "IDS_SECOND_GAIN")->getValue(), 9.0f);

    // Crunch still shows its reset values 5, 9 and 5, so neither the 4 nor the 8 set on Clean has
    // leaked into it.
    click(panel, "IDC_SELECT_CRUNCH");
    EXPECT_FLOAT_EQ(control(panel, "IDS_FIRST_GAIN")->getValue(), 5.0f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_SECOND_GAIN")->getValue(), 9.0f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_TREBLE")->getValue(), 5.0f);
    click(panel, "IDC_SELECT_ULTRA");
    EXPECT_FLOAT_EQ(control(panel, "IDS_FIRST_GAIN")->getValue(), 10.0f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_SECOND_GAIN")->getValue(), 7.0f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_TREBLE")->getValue(), 7.0f);
    // Going back must show the 4 and the 8 set earlier, which proves that they were stored and not
    // reset by the two changes in between.
    click(panel, "IDC_SELECT_CLEAN");
    EXPECT_FLOAT_EQ(control(panel, "IDS_FIRST_GAIN")->getValue(), 4.0f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_TREBLE")->getValue(), 8.0f);
}

TEST_F(AmpPanels, BypassDisablesEveryControlWhileCaptionsFollowTheChannel)
{
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    kwxPushButton* enable = button(panel, "IDS_ENABLE_MODULE");
    ASSERT_NE(enable, nullptr);
    enable->setState(false, true);
    kwxDeliverPosted();
    ASSERT_FALSE(core->isActive());
    for (const char* id : kVarnokControls)
        EXPECT_FALSE(control(panel, id)->IsEnabled()) << id;
    for (const char* id : kChannelButtons)
        EXPECT_FALSE(button(panel, id)->IsEnabled()) << id;

    // The channel is changed directly in the core while the module is bypassed, so no control on
    // the face takes part in it.
    core->setStockParameterBool(182, true);
    // With false the panel is only marked for refreshing, and the editor's refreshAskedPanels does
    // the work and counts it as one panel. With true, as in the loose skin test, the face is
    // checked right after the call.
    panel->reflectGUI(false);
    EXPECT_EQ(editor->refreshAskedPanels(), 1);
    expectChannelFace(panel, 0.5f, "VOLUME", "", false);
    EXPECT_FALSE(control(panel, "IDS_MASTER")->IsEnabled());

    enable->setState(true, true);
    kwxDeliverPosted();
    ASSERT_TRUE(core->isActive());
    // The channel is still Clean, which has no second gain, so leaving bypass must enable every
    // control except that one.
    for (const char* id : kVarnokControls)
        EXPECT_EQ(control(panel, id)->IsEnabled(), std::string(id) != "IDS_SECOND_GAIN") << id;
    for (const char* id : kChannelButtons)
        EXPECT_TRUE(button(panel, id)->IsEnabled()) << id;
}

TEST_F(AmpPanels, HostAndMidiChangesShowWithoutSendingBack)
{
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 0);
    ASSERT_NE(panel, nullptr);
    // The order matters: what placing the module posted is delivered first, then the records are
    // emptied, and only then does the counter start. Anything found at the end was caused by the
    // changes below.
    kwxDeliverPosted();
    host.clear();
    engine.automationFloats.clear();
    kwxPanelEventCounter events;

    engine.setHostAutomationFloat_0_1_Now(23, 1.0f);
    // The qualified name calls the engine's own function and passes by any override in the test
    // engine. It ties controller 7 of status 176, a control change on the first MIDI channel, to
    // the master. The value 127 is the top of the MIDI range and so gives 10 on a knob of 0 to 10.
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 23, 176, 7);
    engine.receiveMidiMessage(176, 7, 127);
    EXPECT_GE(editor->refreshAskedPanels(), 1); // the editor's refresh step, as its timer runs it
    // Past the refresh timer's next tick and what the refresh queued: nothing of it is sent back.
    ASSERT_TRUE(kwxRunPastTimer(kwxGenericGUI::kPanelRefreshMs));
    ASSERT_TRUE(kwxRunPastQueued(panel));

    expectChannelFace(panel, 0.5f, "VOLUME", "", false);
    EXPECT_FLOAT_EQ(control(panel, "IDS_MASTER")->getValue(), 10.0f);
    EXPECT_EQ(events.controlEvents, 0);
    EXPECT_TRUE(host.empty());
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(AmpPanels, LearnMapsEachControlsOwnIdWithoutChangingTheChannel)
{
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 0);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    host.clear();
    // One selector stands for three switches; with Crunch on, it is expected to ask for 181. The
    // Clean button asks for its own switch 182, although Clean is not the current channel.
    const std::pair<const char*, int> rows[] = {
        {"IDS_FIRST_GAIN", 106}, {"IDS_SECOND_GAIN", 107}, {"IDS_MASTER", 23},          {"IDS_BASS", 244},
        {"IDS_MID", 245},        {"IDS_TREBLE", 246},      {"IDS_OUTPUT_ADJUST", 248}, {"IDS_CHANNEL", 181},
        {"IDC_SELECT_CLEAN", 182}};
    for (const auto& [id, stock] : rows) {
        const std::vector<std::pair<int, int>> expected = {{0, stock}};
        EXPECT_EQ(learn(panel, id), expected) << id;
    }
    // The right click on IDC_SELECT_CLEAN must open the menu without selecting, so Crunch is still
    // on and the host has heard nothing.
    EXPECT_TRUE(moduleBool(core, 181));
    EXPECT_TRUE(host.empty());
}

// A skin whose selector is not integer-locked and which lacks or miswrites controls: the rest works, the
// first gain as a plain knob without caption.
TEST_F(AmpPanels, UnlockedSelectorSitsJustPastItsStepAndRoundsDown)
{
    const wxString full = wxString::FromUTF8(data.file("skins/KestruneOrtus.xrc"));
    const wxString loose = wxString::FromUTF8(data.file("skins/loose.xrc"));
    kwxWriteText(data.file("skins/loose.xrc"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
                 "  <object class=\"wxPanel\" name=\"IDS_AMP_TOLVEKVARNOK_GUI\">\n"
                 "    <size>750,128</size>\n"
                 "    <object class=\"kwxKnob\" name=\"IDS_CHANNEL\">\n"
                 "      <pos>150,54</pos><size>32,32</size><fMin>0</fMin><fMax>2</fMax>\n"
                 "      <BITMAP_PATH>skins</BITMAP_PATH><Type>2</Type>\n"
                 "    </object>\n"
                 "    <object class=\"kwxKnob\" name=\"IDS_FIRST_GAIN\">\n"
                 "      <pos>232,46</pos><size>48,48</size><fMin>0</fMin><fMax>10</fMax>\n"
                 "      <BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>\n"
                 "    </object>\n"
                 "    <object class=\"wxPanel\" name=\"IDS_MASTER\">\n"
                 "      <pos>364,46</pos><size>48,48</size>\n"
                 "    </object>\n"
                 "  </object>\n"
                 "</resource>\n");
    // The full skin goes first, so that the loose file alone can supply the layout of this name.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(full));
    ASSERT_TRUE(wxXmlResource::Get()->Load(loose));
    kwxModulePanel* panel = placeModule("amp_tolvekVarnok", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    kwxControl* selector = control(panel, "IDS_CHANNEL");
    ASSERT_NE(selector, nullptr);
    // The small excess over 1 makes rounding down give 1 reliably. It is some 84 float steps wide,
    // far more than the 4 that EXPECT_FLOAT_EQ forgives, so a plain 1 would fail here.
    EXPECT_FLOAT_EQ(selector->fValue, 1.00001f);

    // Ultra's 2.00001 is past the range: the selector holds its maximum.
    const std::tuple<int, float, int> placed[] = {{180, 2.0f, 2}, {182, 0.00001f, 0}, {181, 1.00001f, 1}};
    for (const auto& [stock, value, position] : placed) {
        core->setStockParameterBool(stock, true);
        panel->reflectGUI(true);
        EXPECT_FLOAT_EQ(selector->fValue, value) << stock;
        EXPECT_EQ(selector->getIntValue(), position) << stock;
    }
    // 1.7 rounds down to step 1, so Crunch stays on and the pointer goes back to 1.00001. Rounding
    // to the nearest step would have chosen Ultra.
    turn(panel, "IDS_CHANNEL", 1.7f);
    EXPECT_TRUE(moduleBool(core, 181));
    EXPECT_FALSE(moduleBool(core, 180));
    EXPECT_FLOAT_EQ(selector->fValue, 1.00001f);

    turn(panel, "IDS_FIRST_GAIN", 6.5f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 106), 6.5f);
    // The window exists but is no kwxControl, so the panel has to do without it and the module's
    // master keeps its reset value of 5.
    EXPECT_FALSE(panel->FindWindow(XRCID("IDS_MASTER"))->IsKindOf(wxCLASSINFO(kwxControl)));
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 23), 5.0f);

    // No layout at all: a plain window with the background and the standard buttons.
    ASSERT_TRUE(wxXmlResource::Get()->Unload(loose));
    kwxModulePanel* plain = placeModule("amp_tolvekVarnok", 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetRect(), wxRect(0, 256, 750, 128));
    expectButtonGroup(plain, 674, 58);
    EXPECT_EQ(plain->GetParent(), editor);
    // Reflecting must also get through when there is not one knob to write to.
    plain->reflectGUI(true);
    ASSERT_TRUE(wxXmlResource::Get()->Load(full)); // the tear-down unloads it
}

// ---------------- the power amp ----------------

TEST_F(AmpPanels, PowerAmpFaceHoldsItsTwoKnobsAtTheModulesReset)
{
    kwxModulePanel* panel = placeModule("power_01", 1);
    ASSERT_NE(dynamic_cast<power_01_gui*>(panel), nullptr);
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    expectButtonGroup(panel, 674, 5);
    expectRows(panel, {{"IDS_DRIVE", "kwxKnob", 3, 0, 10, 3}, {"IDS_OUTPUT_ADJUST", "kwxKnob", 3, -32, 32, 0}});
    expectLaidOutApart(panel);
    EXPECT_FLOAT_EQ(control(panel, "IDS_DRIVE")->getValue(), 3.0f);
    kwxControl::hideValueTip();
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-power_01.png", panel));
}

TEST_F(AmpPanels, PowerAmpKnobsSetDriveAndOutputAndTellTheHost)
{
    kwxModulePanel* panel = placeModule("power_01", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    host.clear();

    turn(panel, "IDS_DRIVE", 6.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 23), 6.0f);
    // Turning one knob reflects the whole panel, so the other one is checked to have stayed at its
    // reset value.
    EXPECT_FLOAT_EQ(control(panel, "IDS_OUTPUT_ADJUST")->getValue(), 0.0f);
    turn(panel, "IDS_OUTPUT_ADJUST", -6.0f);
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 248), -6.0f);
    kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
    turn(panel, "IDS_DRIVE", 4.6f);
    turn(panel, "IDS_OUTPUT_ADJUST", -2.5f);
    kwxSetKeyStateHook({});
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 23), 4.0f);
    // -2.5 becomes -3 and not -2: with Ctrl held the value goes to the whole number below, also
    // for negative values.
    EXPECT_FLOAT_EQ(kwxModuleFloat(core, 248), -3.0f);
    const std::vector<std::pair<int, float>> sent = {{17, 6.0f}, {30, -6.0f}, {17, 4.0f}, {30, -3.0f}};
    EXPECT_EQ(host.floats, sent); // never index 18, the module's other output id

    // The pair's first number is 0 although placeModule was given 1, so it is not the position
    // passed there.
    EXPECT_EQ(learn(panel, "IDS_DRIVE"), (std::vector<std::pair<int, int>>{{0, 23}}));
    EXPECT_EQ(learn(panel, "IDS_OUTPUT_ADJUST"), (std::vector<std::pair<int, int>>{{0, 248}}));
    EXPECT_EQ(host.floats, sent);
}

TEST_F(AmpPanels, PowerAmpFollowsTheHostWithoutSendingBack)
{
    kwxModulePanel* panel = placeModule("power_01", 0);
    ASSERT_NE(panel, nullptr);
    kwxDeliverPosted();
    host.clear();
    engine.automationFloats.clear();
    kwxPanelEventCounter events;

    // The host sends values from 0 to 1, which are spread over each knob's range: 0.25 of 0 to 10
    // is 2.5, and 0.75 of -32 to 32 is -32 + 0.75 * 64 = 16.
    engine.setHostAutomationFloat_0_1_Now(17, 0.25f);
    engine.setHostAutomationFloat_0_1_Now(30, 0.75f);
    EXPECT_GE(editor->refreshAskedPanels(), 1); // the editor's refresh step, as its timer runs it
    // Past the refresh timer's next tick and what the refresh queued: nothing of it is sent back.
    ASSERT_TRUE(kwxRunPastTimer(kwxGenericGUI::kPanelRefreshMs));
    ASSERT_TRUE(kwxRunPastQueued(panel));

    EXPECT_FLOAT_EQ(control(panel, "IDS_DRIVE")->getValue(), 2.5f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_OUTPUT_ADJUST")->getValue(), 16.0f);
    EXPECT_EQ(events.controlEvents, 0);
    EXPECT_TRUE(host.empty());
    EXPECT_TRUE(engine.automationFloats.empty());
}

} // namespace
