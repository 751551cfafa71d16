// The skinned control base on a real window: value model, painting over the panel background, the press
// protocol with balanced gestures, the right-click menu, the value tip and the common XRC handling.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlCallback.h"
#include "kwxControl/kwxControlXmlHandler.h"
#include "kwxControl/kwxInputState.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxScreenshot.h"
#include "kwxTestSupport.h"
#include "kwxControl/kwxTipWindow.h"

#include "kwxLog/kwxZDlog.h"

#include "kwxCommaLocale.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include <clocale>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A live control sits in a panel that records what is forwarded to it, and the tests feed it
// made-up events and compare counters, fields, pixels and log text. This callback counts the
// starts and ends of gestures, which have to match once no button is held. The fixture builds
// window, background and log session anew for each test. Key state and pointer position can be
// replaced through global hooks, which the fixture clears afterwards. Painting and posted commands
// need the event loop to run before their results can be checked.
class Gestures : public kwxControlCallback {
public:
    void beginEdit() override { ++begins; }
    void endEdit() override { ++ends; }
    void onMotion() override { ++motions; }
    int begins = 0, ends = 0, motions = 0;
};

// A control that records its hooks and paints a square when it has "bitmaps".
class TestControl : public kwxControl {
public:
    // The dynamic class macro creates objects through the default constructor.
    TestControl() = default;
    TestControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
        : kwxControl(parent, id, pos, size)
    {
    }
    // Counts the request and passes it on, so a test can prove that a setter asked for no repaint.
    void Refresh(bool erase = true, const wxRect* rect = nullptr) override
    {
        ++refreshes;
        kwxControl::Refresh(erase, rect);
    }
    // A test clears loadSucceeds to see what the control does when its skin can't be loaded.
    bool OnLoadBitmaps() override
    {
        ++loads;
        return loadSucceeds;
    }
    bool OnReleaseBitmaps() override
    {
        ++releases;
        return true;
    }
    // Notes the opacity in force during composing and draws nothing, so the face keeps the
    // background it started with.
    bool OnDoComposeBitmap() override
    {
        opacitySeen = faceOpacity;
        ++composes;
        return true;
    }
    void OnLUpControl(wxMouseEvent&) override { ++ups; }
    void OnLDownControl(wxMouseEvent&) override { ++downs; }
    void OnDragControl(wxMouseEvent&) override { ++drags; }
    void OnContextMenuControl(wxMouseEvent&) override { ++contextMenus; }
    bool hasOwnContextMenu() override { return ownMenu; }

    int refreshes = 0, loads = 0, releases = 0, composes = 0, ups = 0, downs = 0, drags = 0, contextMenus = 0;
    bool loadSucceeds = true;
    bool ownMenu = false;
    // No opacity is negative, so -1 means that nothing has been composed yet.
    float opacitySeen = -1.0f;
    wxDECLARE_DYNAMIC_CLASS(TestControl);
};
wxIMPLEMENT_DYNAMIC_CLASS(TestControl, kwxControl);

// Creates the control, applies the listed properties to it and then finishes it. A property that
// isn't in the list passed to applyProperties() isn't asked for here.
class TestControlXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override
    {
        TestControl* c = createControl<TestControl>();
        applyProperties(c, {"midiAware", "fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type", "INTEGER_LOCKED",
                            "HSL_MODIFIERS", "kwxToolTip"});
        finishControl(c);
        return c;
    }
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "TestControl"); }
};

// A panel that receives what controls forward.
class RecordingPanel : public wxPanel {
public:
    // The size equals that of the background picture made in SetUp(), so both share one coordinate
    // system.
    explicit RecordingPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(300, 200))
    {
        Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { rightDowns.push_back(e.GetPosition()); });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent&) { ++wheels; });
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); });
    }
    std::vector<wxPoint> rightDowns;
    std::vector<int> commands;
    int wheels = 0;
};

// Runs the event loop until the condition holds or the time is up (timers run late on a loaded machine).
bool runUntil(const std::function<bool()>& condition, int maxMs)
{
    // The time is counted in slices of 10 ms and not measured: 3000 means at most 300 slices,
    // however long each really takes.
    for (int waited = 0; waited < maxMs && !condition(); waited += 10) {
        // Each slice has its own loop and one-shot timer. The timer ends the loop even when no
        // other event arrives, so the condition is looked at again.
        wxEventLoop loop;
        wxTimer stop;
        stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
        stop.StartOnce(10);
        loop.Run();
    }
    // Asked once more, because the last slice may have made it true.
    return condition();
}

// Gives each test a shown frame with one control at (20, 30), 40 by 24 pixels, wired to a
// background and to the gesture counter.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        // The session starts before the windows exist, so what they log while being created is
        // covered too.
        kwxLogStartSession("control", m_log);
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(50, 50), wxSize(320, 240));
        panel = new RecordingPanel(frame);
        frame->Show();
        background = new kwxBitmap(300, 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                // Colour and alpha depend on the position, so a face copied from the wrong place
                // would differ. Values above 255 wrap: x = 299 gives 43.
                std::uint8_t* p = background->row(y) + 4 * x;
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = 99;
                p[3] = static_cast<std::uint8_t>((x + y) % 256);
            }
        control = new TestControl(panel, 1234, wxPoint(20, 30), wxSize(40, 24));
        // The module panel's set-up of its controls.
        control->setPanelBackground(&background);
        control->setControlCallback(&gestures);
        wxYield();
    }
    void TearDown() override
    {
        // The tip goes first, while the control it may belong to still exists.
        kwxControl::hideValueTip();
        // Destroy() puts off the deletion of a frame, so the yield lets it happen before the
        // background is freed.
        frame->Destroy();
        wxYield();
        delete background;
        // The hooks are global; one left set would change the answers in the next test.
        kwxSetKeyStateHook({});
        kwxSetPointerHook({});
        kwxLogStopSession();
    }
    // Ends the session so that the file is complete when read, then starts one again so later rows
    // have somewhere to go.
    std::string log()
    {
        kwxLogStopSession();
        const std::string text = kwxReadFileText(m_log);
        kwxLogStartSession("control", m_log);
        return text;
    }
    // Positions are in the control's own coordinates. leftDown is the button state the event
    // reports, apart from its type: a motion with false looks like a release that never arrived.
    // The event is handled before this returns.
    void send(wxEventType type, int x, int y, bool leftDown = false)
    {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.m_leftDown = leftDown;
        e.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(e);
    }
    // redraw() is followed by a yield so that the pending paint event is handled before the test
    // looks at the face.
    void paint()
    {
        control->redraw(true);
        wxYield();
    }

    kwxTempDir m_dir;
    std::string m_log;
    wxFrame* frame = nullptr;
    RecordingPanel* panel = nullptr;
    TestControl* control = nullptr;
    kwxBitmap* background = nullptr;
    // The control calls this back even while being destroyed, so it must live longer. TearDown()
    // removes the frame before the members go.
    Gestures gestures;
};

// No key is held on the test display: what the toolkit answers is "up".
TEST_F(ControlTest, CtrlOfTheHandledMouseEventCountsAtOnce)
{
    const auto process = [this](wxEvent& event) { control->GetEventHandler()->ProcessEvent(event); };
    // Sends a motion that has a time stamp and the given Ctrl state.
    const auto move = [&](bool bCtrl) {
        wxMouseEvent moved(wxEVT_MOTION);
        moved.SetTimestamp(1000); // the toolkit's own events carry the server's time
        moved.SetControlDown(bCtrl);
        process(moved);
    };
    control->setMin(0.0f);
    control->setMax(10.0f);
    control->setValue(7.8f);
    EXPECT_FLOAT_EQ(control->getValue(), 7.8f);
    move(true);
    // With Ctrl down getValue() drops the fraction. The stored number is untouched, as the full
    // 7.8 returns with the next motion.
    EXPECT_EQ(control->getValue(), 7.0f);
    move(false);
    EXPECT_FLOAT_EQ(control->getValue(), 7.8f);

    // What a mouse event said is asked for again after these.
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"a key event",
         [&] {
             wxKeyEvent key(wxEVT_KEY_UP);
             key.m_keyCode = WXK_CONTROL;
             process(key);
         }},
        {"a mouse event the program made (no keys in it)",
         [&] {
             // No time stamp is set here, so the Ctrl flag it carries must not be believed.
             wxMouseEvent made(wxEVT_MOTION);
             made.SetControlDown(true);
             process(made);
         }},
        {"a drag's tick", [] { kwxForgetKeySamples(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step starts with Ctrl seen as held. If that sample survived the step, the value
        // would read 7.0.
        move(true);
        step.run();
        EXPECT_FLOAT_EQ(control->getValue(), 7.8f);
    }
}

// The session log marks in yellow the rows written while Shift is held, as the GUI thread last sampled it.
TEST_F(ControlTest, ShiftOfTheHandledMouseEventMarksTheLogRows)
{
    // The motion updates the Shift sample first; the row written next is coloured by it.
    const auto moveAndLog = [this](bool bShift, const char* text) {
        wxMouseEvent moved(wxEVT_MOTION);
        moved.SetTimestamp(1000);
        moved.SetShiftDown(bShift);
        control->GetEventHandler()->ProcessEvent(moved);
        kwxLog(__FILE__, __LINE__, KWX_LOG_INFO, "%s", text);
    };
    moveAndLog(true, "marked row");
    moveAndLog(false, "plain row");
    const std::string text = log();
    // Finds the row's text, goes back to the nearest cell start and skips its 14 characters to
    // reach the six hex digits of the colour.
    const auto cellBefore = [&text](const char* row) {
        const size_t at = text.find(row);
        return at == std::string::npos ? std::string() : text.substr(text.rfind("<td bgcolor=\"#", at) + 14, 6);
    };
    // The last two digits are the blue part, and just that part is compared.
    EXPECT_EQ(cellBefore("marked row").substr(4), "88");
    EXPECT_NE(cellBefore("plain row").substr(4), "88");
    EXPECT_FALSE(cellBefore("plain row").empty());
}

// Covers how a number is stored, clamped, mirrored and read back; fValue is the stored number and
// getValue() the one shown to callers.
TEST_F(ControlTest, ValueModel)
{
    TestControl* c = control;
    c->refreshes = 0;
    float bound = -1.0f;
    c->setValue(5.0f); // no limits given: stored, not clamped, nothing written, no refresh
    EXPECT_EQ(c->fValue, 5.0f);
    c->bindVariable(&bound);
    // Binding alone doesn't write to the variable; a later setValue() does.
    EXPECT_EQ(bound, -1.0f);
    EXPECT_EQ(c->refreshes, 0);

    c->setMin(0.0f);
    c->setMax(10.0f);
    c->setIntegerLocked(true);
    c->setValue(11.0f);
    // With the integer lock on, the stored number may go one above the upper limit: 11 is kept for
    // a maximum of 10, and 12 ends at 11 as well. getValue() still answers 10, while the bound
    // variable receives the stored 11.
    EXPECT_EQ(c->fValue, 11.0f);
    c->setValue(12.0f);
    EXPECT_EQ(c->fValue, 11.0f);
    EXPECT_EQ(c->getValue(), 10.0f);
    EXPECT_EQ(bound, 11.0f);
    c->setIntegerLocked(false);
    c->setValue(11.0f);
    // Without the lock the clamp is at the limit itself.
    EXPECT_EQ(c->fValue, 10.0f);
    c->setValue(7.8f);
    EXPECT_EQ(c->getIntValue(), 7);
    EXPECT_FLOAT_EQ(c->getValue(), 7.8f);
    // The hook stands in for the keyboard, so Ctrl counts as held without a mouse event.
    kwxSetKeyStateHook([](wxKeyCode k) { return k == WXK_CONTROL; });
    EXPECT_EQ(c->getValue(), 7.0f);
    kwxSetKeyStateHook({});

    // A child on the stack leaves its parent when the scope ends, before TearDown() destroys the
    // frame.
    TestControl r(panel, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    r.setMin(10.0f);
    // A maximum below the minimum swaps the two and marks the control as reversed. Numbers are
    // then stored mirrored: 3 becomes 0 + 10 - 3 = 7, and getValue() mirrors it back to 3.
    r.setMax(0.0f);
    r.setValue(3.0f);
    EXPECT_EQ(r.fMin, 0.0f);
    EXPECT_EQ(r.fMax, 10.0f);
    EXPECT_TRUE(r.reversed);
    EXPECT_FLOAT_EQ(r.fValue, 7.0f);
    EXPECT_FLOAT_EQ(r.getValue(), 3.0f);
    r.setMax(20.0f);
    // Once set, the mark stays when a larger maximum follows.
    EXPECT_TRUE(r.reversed);

    TestControl d(panel, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    // There is nothing to restore until a default has been given.
    EXPECT_FALSE(d.restoreDefaultValue());
    d.setMin(0.0f);
    d.setMax(0.5f);
    // The value is clamped to 0.5, but the default itself keeps the 0.7 it was given.
    d.setDefaultValue(0.7f);
    EXPECT_EQ(d.fValue, 0.5f);
    EXPECT_EQ(d.fDefault, 0.7f);
    EXPECT_FLOAT_EQ(d.positionToAngle(0.5f), 1.5707502f);
    d.setLog(2.0f);
    // A positive setting lifts the middle of the travel from 0.5 to about 0.717. uncurve() must
    // undo that at both ends and between, or a position would drift on its way there and back.
    EXPECT_NEAR(d.curve(0.5f), 0.7169f, 1e-4);
    for (float p : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f})
        EXPECT_NEAR(d.uncurve(d.curve(p)), p, 1e-5);
    d.setLog(0.0f);
    // With the setting at 0 the curve is a straight line and returns its input exactly.
    EXPECT_EQ(d.curve(0.37f), 0.37f);

    TestControl empty(panel, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    empty.setMin(2.0f);
    empty.setMax(2.0f);
    EXPECT_EQ(empty.valueToNormalized(2.0f), 0.0f); // an empty range sits at position 0
}

TEST_F(ControlTest, SetValueSanitisesEachBadNumberOnce)
{
    control->setMin(0.0f);
    control->setMax(1.0f);
    // 1e-40 is below the smallest normal float, about 1.18e-38, and is stored as zero.
    control->setValue(1e-40f);
    EXPECT_EQ(control->fValue, 0.0f);
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        // Both infinities and NaN must leave a finite number behind, as a NaN would spread through
        // later sums and fail each comparison.
        control->setValue(bad);
        EXPECT_EQ(control->fValue, 0.5f);
    }
    const std::string text = log();
    // One log row for each bad number: one denormal and three that weren't finite.
    EXPECT_EQ(kwxCountOccurrences(text, "Number was denormal"), 1);
    EXPECT_EQ(kwxCountOccurrences(text, "Number was not finite"), 3);
}

TEST_F(ControlTest, AFaceThatDrawsNothingIsThePanelBackground)
{
    control->setBitmapPath("skins");
    control->setType(1);
    paint();
    ASSERT_TRUE(control->face);
    // Row y of the face must equal background row 30 + y from column 20 on, over 40 * 4 = 160
    // bytes, alpha included.
    for (int y = 0; y < 24; ++y)
        EXPECT_EQ(std::memcmp(control->face->row(y), background->row(30 + y) + 4 * 20, 40 * 4), 0) << y;
    EXPECT_EQ(control->opacitySeen, 1.0f);
    control->Enable(false);
    paint();
    // A disabled control composes its face at a third of the opacity.
    EXPECT_FLOAT_EQ(control->opacitySeen, 0.33f);

    // The same value again, or any value while disabled: no refresh.
    control->Enable(true);
    control->setMin(0);
    control->setMax(1);
    control->setValue(0.3f);
    control->refreshes = 0;
    control->setValue(0.3f);
    EXPECT_EQ(control->refreshes, 0);
    control->Enable(false);
    control->refreshes = 0;
    control->setValue(0.6f);
    EXPECT_EQ(control->refreshes, 0);

    // When loading fails, neither the compose hook runs nor a face is made, even though path and
    // type are set.
    TestControl failing(panel, wxID_ANY, wxPoint(100, 100), wxSize(20, 20));
    failing.loadSucceeds = false;
    failing.setBitmapPath("skins");
    failing.setType(1);
    failing.redraw(true);
    wxYield();
    EXPECT_EQ(failing.composes, 0);
    EXPECT_FALSE(failing.face);
}

TEST_F(ControlTest, SkinSettings)
{
    struct Row {
        const char* given;
        const char* stored;
    };
    // One trailing separator of either kind is dropped, no more: "a//" keeps its first slash.
    for (const Row& row : {Row{"a//", "a/"}, Row{"a\\", "a"}, Row{"", ""}, Row{"skins/knobs", "skins/knobs"}}) {
        control->setBitmapPath(row.given);
        EXPECT_EQ(control->bitmapPath, row.stored);
    }
    control->loads = 0;
    // A negative type loads nothing. Releases weren't reset, so the 1 also shows that the path
    // changes above released nothing.
    control->setType(-1);
    EXPECT_EQ(control->loads, 0);
    EXPECT_EQ(control->releases, 1);

    // A single number sets the hue, and the two shifts not given are zero.
    control->setHslModifiers("0.25");
    EXPECT_EQ(control->hueShift, 0.25f);
    EXPECT_EQ(control->saturationShift, 0.0f);
    EXPECT_EQ(control->lightnessShift, 0.0f);
    // Under a locale with a decimal comma, the text must still be read with points.
    KWX_SWITCH_TO_COMMA_LOCALE(locale);
    control->setHslModifiers("0.5 0.25 0.1");
    locale.restore();
    EXPECT_FLOAT_EQ(control->hueShift, 0.5f);
    EXPECT_FLOAT_EQ(control->saturationShift, 0.25f);
    EXPECT_FLOAT_EQ(control->lightnessShift, 0.1f);
}

TEST_F(ControlTest, GesturesStayBalanced)
{
    send(wxEVT_LEFT_DOWN, 5, 5, true);
    EXPECT_EQ(gestures.begins, 1);
    // The control learns from the motion's button state that the release was missed. It ends the
    // gesture and calls the release hook itself, and the motion still reaches the drag hook.
    send(wxEVT_MOTION, 6, 6, false); // the release was lost
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_EQ(control->ups, 1);
    EXPECT_EQ(control->drags, 1);
    EXPECT_NE(log().find("Missing a mouse up event. Forcing..."), std::string::npos);

    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"release", [&] { send(wxEVT_LEFT_UP, 5, 5); }},
        {"focus loss",
         [&] {
             wxFocusEvent f(wxEVT_KILL_FOCUS);
             control->GetEventHandler()->ProcessEvent(f);
         }},
        {"timer 436",
         [&] {
             // The timer needs a running event loop, so the test waits until the control no longer
             // counts as pressed.
             control->startMouseUpTimer(10);
             runUntil([&] { return !control->pressed; }, 3000);
         }},
        {"a second press", [&] { send(wxEVT_LEFT_DOWN, 5, 5, true); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        // Taken before the press, so each way of ending is judged by its own change.
        const int begins = gestures.begins, ends = gestures.ends;
        send(wxEVT_LEFT_DOWN, 5, 5, true);
        e.end();
        // A normal ending adds one start and one end, so the difference stays. A second press ends
        // the first gesture and starts another: two starts, one end, a difference of 1.
        EXPECT_EQ(gestures.begins - gestures.ends, begins - ends + (std::string(e.name) == "a second press" ? 1 : 0));
    }
    // Closes the gesture that the second press, last in the table, left open.
    send(wxEVT_LEFT_UP, 5, 5);
    EXPECT_EQ(gestures.begins, gestures.ends);
    EXPECT_FALSE(control->HasCapture());
    // A release with no press before it is reported in the log.
    send(wxEVT_LEFT_UP, 5, 5);
    EXPECT_NE(log().find("Mouse was not clicked"), std::string::npos);
}

TEST_F(ControlTest, AControlDestroyedWhilePressedEndsItsGesture)
{
    auto* c = new TestControl(panel, wxID_ANY, wxPoint(100, 100), wxSize(20, 20));
    c->setControlCallback(&gestures);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_leftDown = true;
    c->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(gestures.begins, 1);
    // Destruction has to end the gesture and give up the mouse capture, or the listener would wait
    // for an end that never comes.
    delete c;
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
}

TEST_F(ControlTest, RightPressesAndTheWheel)
{
    control->midiAware = true;
    send(wxEVT_RIGHT_DOWN, 4, 7); // learning off: to the parent, in its coordinates
    ASSERT_EQ(panel->rightDowns.size(), 1u);
    // The control stands at (20, 30), so its point (4, 7) is (24, 37) in the panel.
    EXPECT_EQ(panel->rightDowns[0], wxPoint(24, 37));
    EXPECT_EQ(control->contextMenus, 1);

    control->ownMenu = true;
    send(wxEVT_RIGHT_DOWN, 4, 7);
    // A control with its own menu keeps the press: the hook runs again, but the panel's count
    // stays at 1.
    EXPECT_EQ(panel->rightDowns.size(), 1u);
    EXPECT_EQ(control->contextMenus, 2);
    control->ownMenu = false;

    send(wxEVT_MOUSEWHEEL, 4, 7);
    EXPECT_EQ(panel->wheels, 1);
}

TEST_F(ControlTest, TheMidiLearnMenuPostsItsChoice)
{
    control->midiAware = true;
    control->setMidiLearnEnabled(true);
    const wxPoint at = control->ClientToScreen(wxPoint(10, 10));
    // A fixed screen point makes the test independent of where the real pointer is.
    kwxSetPointerHook([at] { return at; });
    std::vector<int> commands;
    control->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands.push_back(e.GetId()); });
    send(wxEVT_RIGHT_DOWN, 10, 10);
    EXPECT_EQ(control->contextMenus, 1);
    wxPopupWindow* shown = nullptr;
    // The menu is a child of the control, so it is found by type among the children.
    for (wxWindow* w : control->GetChildren())
        if (auto* m = dynamic_cast<kwxPopupMenu*>(w))
            shown = m;
    ASSERT_NE(shown, nullptr);
    auto* menu = static_cast<kwxPopupMenu*>(shown);
    ASSERT_EQ(menu->getItemRects().size(), 2u);
    const wxRect first = menu->getItemRects()[0];
    wxMouseEvent move(wxEVT_MOTION);
    // Five pixels into the first entry, clear of its edge.
    move.SetPosition(first.GetPosition() + wxPoint(5, 5));
    menu->GetEventHandler()->ProcessEvent(move);
    // Neither event is given a position, so the choice rests on the entry the motion pointed at.
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    menu->GetEventHandler()->ProcessEvent(down);
    menu->GetEventHandler()->ProcessEvent(up);
    // The command arrives through the event loop, not within the click.
    runUntil([&] { return !commands.empty(); }, 3000);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], XRCID("IDS_KWX_CONTROL_MIDI_LEARN"));
    // Taking the control also clears it, so a second call finds none.
    EXPECT_EQ(kwxControl::takeMidiLearnControl(), control);
    EXPECT_EQ(kwxControl::takeMidiLearnControl(), nullptr);
}

TEST_F(ControlTest, ValueTips)
{
    control->setMin(0.0f);
    control->setMax(10.0f);
    control->setIntegerLocked(true);
    control->setValue(3.7f);
    struct Row {
        const char* format;
        const char* shown;
    };
    // The value goes in only where the text has exactly one float field. Other texts appear as
    // written, since printf-style formatting with a wrong or missing argument is undefined. The
    // integer lock turns 3.7 into 3.0.
    for (const Row& row : {Row{"%.1f", "3.0"}, Row{"100% crunch", "100% crunch"}, Row{"%s", "%s"},
                           Row{"%.1f %% wet", "3.0 % wet"}, Row{"%d", "%d"}, Row{"%.1f %.1f", "%.1f %.1f"}}) {
        // False sets the text without showing a tip window; the calls with true below open one.
        control->setToolTip(row.format, false);
        EXPECT_EQ(control->valueTipText(), row.shown) << row.format;
    }
    control->setPlainToolTip("%.1f", false);
    // A plain tip is never treated as a format, even if it looks like one.
    EXPECT_EQ(control->valueTipText(), "%.1f");

    // The tip is placed from these fields, 25 pixels to the right of that point.
    control->mouseX = 5;
    control->mouseY = 6;
    control->setToolTip("%.1f", true);
    kwxTipWindow* tip = nullptr;
    for (wxWindow* w : control->GetChildren())
        if (auto* t = dynamic_cast<kwxTipWindow*>(w))
            tip = t;
    ASSERT_NE(tip, nullptr);
    const wxPoint expected = control->ClientToScreen(wxPoint(5, 6)) + wxPoint(25, 0);
    EXPECT_EQ(tip->GetPosition(), expected);
    const int oneLine = tip->getBitmap()->height;
    control->setToolTip("%.1f\nsecond line", true);
    // The open tip grows by 12 pixels for the second line.
    EXPECT_EQ(tip->getBitmap()->height, oneLine + 12);
    EXPECT_TRUE(kwxSaveWindowScreenshot("value-tip.png", tip));

    // Outside clicks leave it; a release outside the control hides it.
    control->mouseX = -10;
    send(wxEVT_LEFT_DOWN, 5, 5, true);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(-10, 5));
    control->mouseX = -10;
    control->OnLUpControl(up);
    control->GetEventHandler()->ProcessEvent(up);
    // Holds whether the tip was destroyed or merely hidden.
    bool stillShown = false;
    for (wxWindow* w : control->GetChildren())
        stillShown = stillShown || (dynamic_cast<kwxTipWindow*>(w) != nullptr && w->IsShown());
    EXPECT_FALSE(stillShown);
}

TEST_F(ControlTest, XrcPropertiesApplyInOrder)
{
    const std::string xrc = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="TestControl" name="IDS_TEST_CONTROL">
    <pos>5,6</pos><size>30,20</size><style>wxTAB_TRAVERSAL</style>
    <fMin>10</fMin><fMax>0</fMax><fValue>3</fValue>
    <midiAware>1</midiAware><BITMAP_PATH>skins/</BITMAP_PATH><Type>2</Type>
    <HSL_MODIFIERS>0.5 0.25 0.1</HSL_MODIFIERS><kwxToolTip>%.1f dB</kwxToolTip>
  </object>
</resource>)";
    const std::string path = m_dir.file("test.xrc");
    kwxWriteFileText(path, xrc);
    wxXmlResource resource;
    // The resource takes ownership of the handler.
    resource.AddHandler(new TestControlXmlHandler);
    ASSERT_TRUE(resource.Load(wxString::FromUTF8(path)));
    wxObject* made = resource.LoadObject(panel, "IDS_TEST_CONTROL", "TestControl");
    auto* c = dynamic_cast<TestControl*>(made);
    ASSERT_NE(c, nullptr);
    // The window keeps the name "control" and doesn't take the one in the XRC node.
    EXPECT_EQ(c->GetName(), "control");
    EXPECT_EQ(c->GetWindowStyleFlag() & wxBORDER_NONE, 0); // the node's style: no border flag added
    EXPECT_NE(c->GetWindowStyleFlag() & wxTAB_TRAVERSAL, 0);
    EXPECT_TRUE(c->reversed);
    EXPECT_FLOAT_EQ(c->fValue, 7.0f); // limits before the value
    EXPECT_EQ(c->bitmapPath, "skins");
    EXPECT_EQ(c->skinType, 2);
    EXPECT_TRUE(c->midiAware);
    EXPECT_FLOAT_EQ(c->saturationShift, 0.25f);
    EXPECT_EQ(c->toolTipFormat, "%.1f dB");
    EXPECT_EQ(c->GetPosition(), wxPoint(5, 6));
}

TEST_F(ControlTest, WidthlessParentKeepsTheMiddle)
{
    // Sends the move event without moving the window, so the position comes from the event alone.
    auto moveTo = [](kwxControl* c, int x) {
        wxMoveEvent e(wxPoint(x, 0), c->GetId());
        e.SetEventObject(c);
        c->GetEventHandler()->ProcessEvent(e);
    };
    auto* zero = new wxPanel(panel, wxID_ANY, wxPoint(0, 0), wxSize(0, 0));
    auto* c = new TestControl(zero, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    moveTo(c, 40);
    // A parent of width 0 gives nothing to divide by, and the position stays at the middle, 50.
    EXPECT_EQ(c->positionInParent, 50.0f);
    moveTo(control, -100);
    // The centre would be at -100 + 20 = -80, so the percentage stops at 0; 400 + 20 lies past the
    // right edge and stops at 100.
    EXPECT_EQ(control->positionInParent, 0.0f);
    moveTo(control, 400);
    EXPECT_EQ(control->positionInParent, 100.0f);
    moveTo(control, 130); // centre 150
    // The width is asked for because a frame may resize its single child. At 300 pixels the result
    // would be 50.
    EXPECT_FLOAT_EQ(control->positionInParent, 150.0f * 100.0f / panel->GetSize().x);
    EXPECT_TRUE(control->movedSinceCompose);
}

} // namespace
