// The drop-down list (items, silent selects, its buttons, renaming, file mode, face) and its popup list (layout,
// order, stripes, scrolling, the delayed choice, closing).
#include "kwxControl/kwxInputState.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxDropDown/kwxDropDownEditable.h"
#include "kwxDropDown/kwxDropDownExpanded2.h"
#include "kwxFileSelector.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The press helpers below derive their points from this size: 192,18 for next, 192,6 for previous
// and 176,12 for the list button. They use these constants and not the size of the window, so a
// drop-down made with another size would be hit in the wrong place.
constexpr int kW = 200, kH = 24;

// Records the ids of the selection and rename events that reach the parent. The handlers hold a
// pointer to this object and are not unbound, so it must stay in place, uncopied, as long as the
// parent can still receive such events.
struct Events {
    explicit Events(wxWindow* parent)
    {
        parent->Bind(wxEVT_COMMAND_COMBOBOX_SELECTED, [this](wxCommandEvent& e) { selected.push_back(e.GetId()); });
        parent->Bind(wxEVT_COMMAND_TEXT_UPDATED, [this](wxCommandEvent& e) { renamed.push_back(e.GetId()); });
    }
    std::vector<int> selected, renamed;
};

// The fixture's panel is the parent and deletes the control with itself, so the tests never delete
// it. The id 77 is the one expected later in the recorded selection events.
kwxDropDown* makeDropDown(kwxSkinFixture& s, int w = kW, int h = kH)
{
    auto* d = new kwxDropDown(s.panel, 77, wxPoint(10, 10), wxSize(w, h));
    d->SetForegroundColour(wxColour(0, 0, 0));
    d->SetBackgroundColour(wxColour(255, 255, 255));
    d->setBitmapPath("dd");
    d->setType(0);
    return d;
}

// The event is handled before this returns, so state the handler sets can be checked at once; only
// what is posted or timed needs the event loop. A motion event carries no pressed button, so a
// drag has to be told from the state that the press left behind.
void mouse(wxWindow* w, wxEventType type, int x, int y)
{
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(x, y));
    e.m_leftDown = type == wxEVT_LEFT_DOWN;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

void click(wxWindow* w, int x, int y)
{
    mouse(w, wxEVT_LEFT_DOWN, x, y);
    mouse(w, wxEVT_LEFT_UP, x, y);
}

// Previous and next share the rightmost column, split at half height: y = 18 is in the lower half
// for next, y = 6 in the upper half for previous. The list button is the column to their left.
void pressNext(kwxDropDown* d) { click(d, kW - 8, 3 * kH / 4); }
void pressPrevious(kwxDropDown* d) { click(d, kW - 8, kH / 4); }
void pressList(kwxDropDown* d) { click(d, kW - 24, kH / 2); }

// Runs the event loop until the last press's hold has ended (its mouse-up timer has ticked).
bool holdEnded(kwxDropDown* d)
{
    return kwxRunUntil([d] { return d->mouseUpTimer == nullptr; }, 20000);
}

// Acts on the rename editor once its modal loop runs.
class EditorAnswer {
public:
    // Must exist before the press that opens the editor: that press does not return until the
    // modal loop ends, and only the timer gets to run code inside that loop. The timer has no
    // other owner, so its ticks arrive at the timer object itself.
    explicit EditorAnswer(std::function<void(kwxDropDownEditable&)> act) : m_act(std::move(act))
    {
        m_poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
        m_poll.Start(10);
    }
    ~EditorAnswer() { m_poll.Stop(); }
    int opened = 0;

private:
    void poll()
    {
        // An editor that is not modal yet is left for a later tick, because an action may end the
        // modal loop, which has to be running by then.
        for (wxWindow* w : wxTopLevelWindows) {
            auto* editor = dynamic_cast<kwxDropDownEditable*>(w);
            if (editor == nullptr || !editor->IsModal() || editor == m_last)
                continue;
            // Set before the action runs: if the action lets the event loop turn, a further tick
            // finds this editor already handled and does not act on it twice.
            m_last = editor;
            ++opened;
            m_act(*editor);
            // The action may close the window and so change the list being walked, which is why
            // the walk stops here.
            return;
        }
    }
    std::function<void(kwxDropDownEditable&)> m_act;
    wxTimer m_poll;
    kwxDropDownEditable* m_last = nullptr;
};

void typeAndEnter(kwxDropDownEditable& e, const wxString& text)
{
    e.textField()->SetValue(text);
    // Setting the value alone does not confirm it; the Enter is sent as the command event a text
    // field raises, with the field's id and object so that a handler bound by id finds it.
    wxCommandEvent enter(wxEVT_COMMAND_TEXT_ENTER, e.textField()->GetId());
    enter.SetEventObject(e.textField());
    e.textField()->GetEventHandler()->ProcessEvent(enter);
}

// ---- drop-down ----

TEST(DropDown, ItemsIdsAndTips)
{
    kwxSkinFixture s;
    kwxDropDown* d = makeDropDown(s);
    // The return value is the new item's id, counted from 0, and the last argument says whether
    // the item becomes the selected one. Selecting also sets the tip to the item's name.
    EXPECT_EQ(d->addItem("Clean", 5, true), 0);
    EXPECT_EQ(d->getSelectedText(), "Clean");
    EXPECT_EQ(d->getSelectedValue(), 5);
    EXPECT_EQ(d->toolTipFormat, "Clean");
    EXPECT_TRUE(d->toolTipPlain); // "100% crunch" is a name, not a format
    // Added without selecting: the checks after it show that both the selection and the tip stay
    // with the first item.
    EXPECT_EQ(d->addItemWithExtra("100% crunch", "x.wav", 6, false), 1);
    EXPECT_EQ(d->getSelectedText(), "Clean");
    EXPECT_EQ(d->toolTipFormat, "Clean");
    d->addItem("Lead", 7, false);
    // Clearing drops the selection too, and the getters then give neutral values: index -1, value
    // 0 and empty texts.
    EXPECT_TRUE(d->clearItems());
    EXPECT_EQ(d->getSelectedIndex(), -1);
    EXPECT_EQ(d->toolTipFormat, "No items");
    EXPECT_EQ(d->getSelectedValue(), 0);
    EXPECT_EQ(d->getSelectedText(), "");
    EXPECT_EQ(d->getSelectedExtra(), "");
    // "Lead" had id 2, so the first item after the clear gets 3 although the list is empty. An id
    // kept from before a clear therefore matches no later item.
    EXPECT_EQ(d->addItem("After", 1, false), 3); // ids keep counting
}

TEST(DropDown, SilentSelects)
{
    kwxSkinFixture s;
    Events events(s.panel);
    kwxDropDown* d = makeDropDown(s);
    // The data has deliberate near-duplicates: items 0 and 2 share the value 10 and differ in name
    // only by case, and the first path uses backslashes and the others slashes.
    d->addItemWithExtra("Room", "cabs\\room\\r1.ewav", 10, false);
    d->addItemWithExtra("Hall", "cabs/hall/h1.wav", 20, false);
    d->addItemWithExtra("room", "cabs/room/r2.wav", 10, false);
    // Paths match whatever the case and the slash direction, but only as a whole: "cabs/room"
    // finds nothing. Names match with their case, so "room" is item 2 and "ROOM" is none. A value
    // held twice gives the first item, so 10 is item 0.
    struct Case {
        std::function<bool()> select;
        bool found;
        int index;
    } cases[] = {
        {[d] { return d->selectExtra("CABS/ROOM/R1.EWAV"); }, true, 0},
        {[d] { return d->selectExtra("cabs\\HALL\\h1.wav"); }, true, 1},
        {[d] { return d->selectExtra("cabs/room"); }, false, -1},
        {[d] { return d->selectValue(10); }, true, 0},
        {[d] { return d->selectValue(99); }, false, -1},
        {[d] { return d->selectText("room"); }, true, 2},
        {[d] { return d->selectText("ROOM"); }, false, -1},
        {[d] { return d->selectId(1); }, true, 1},
        {[d] { return d->selectId(3); }, false, -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Each case starts with item 2 selected, so an index of -1 after a failed search proves
        // that the search removed the old selection and did not just leave it alone.
        d->selectId(2);
        EXPECT_EQ(cases[i].select(), cases[i].found);
        EXPECT_EQ(d->getSelectedIndex(), cases[i].index);
    }
    d->selectId(0);
    // A display text stands in for a selection: setting it deselects, and the next successful
    // select empties it again.
    EXPECT_TRUE(d->setDisplayText("Unsaved"));
    EXPECT_EQ(d->getSelectedIndex(), -1);
    EXPECT_EQ(d->displayText, "Unsaved");
    EXPECT_EQ(d->toolTipFormat, "Room"); // the tip stays
    d->selectValue(20);
    EXPECT_EQ(d->displayText, "");
    // Selection events arrive through the queue, so the list of events is only conclusive once the
    // queue has run; checked earlier it would be empty in either case.
    ASSERT_TRUE(kwxRunPastQueued(s.panel));
    EXPECT_TRUE(events.selected.empty());
}

TEST(DropDown, PreviousAndNextButtons)
{
    kwxSkinFixture s;
    // The channels of a pixel run blue, green, red, alpha, so this icon, for previous, is plain
    // red and the next one plain blue. With one flat colour each, a single pixel in the middle of
    // a button tells whether its icon was drawn.
    s.write("dd/graph_icon_0b.png", kwxMakePicture(8, 6, [](int, int) { return kwxPx{0, 0, 255, 255}; }));
    s.write("dd/graph_icon_0c.png", kwxMakePicture(8, 6, [](int, int) { return kwxPx{255, 0, 0, 255}; }));
    Events events(s.panel);
    kwxDropDown* d = makeDropDown(s);
    for (int i = 0; i < 3; ++i)
        d->addItem(wxString::Format("P%d", i), i, false);
    pressPrevious(d); // no selection: only the short timer
    EXPECT_EQ(d->getSelectedIndex(), -1);
    EXPECT_NE(d->mouseUpTimer, nullptr);
    ASSERT_TRUE(holdEnded(d));
    ASSERT_TRUE(kwxRunPastQueued(s.panel));
    EXPECT_TRUE(events.selected.empty());

    // From no selection, next steps from -1 to item 0, while previous had nowhere to go and left
    // it at -1.
    pressNext(d);
    EXPECT_EQ(d->getSelectedIndex(), 0);
    EXPECT_EQ(d->toolTipFormat, ""); // a step clears the tip
    ASSERT_TRUE(kwxRunPastQueued(s.panel));
    ASSERT_EQ(events.selected.size(), 1u);
    EXPECT_EQ(events.selected[0], 77);

    // The results go out through pointers because a fatal gtest assertion can only be used in a
    // function that returns void.
    auto iconsShown = [&](bool* previous, bool* next) {
        // Forces the face to be drawn anew, so the pixels read below show the present selection
        // and not an earlier picture.
        d->needsCompose = true;
        kwxPaintNow(d);
        ASSERT_TRUE(d->face);
        *previous = kwxPixelAt(*d->face, kW - 8, kH / 4) == kwxPx({0, 0, 255, 255});
        *next = kwxPixelAt(*d->face, kW - 8, 3 * kH / 4) == kwxPx({255, 0, 0, 255});
    };
    bool previous = false, next = false;
    iconsShown(&previous, &next);
    EXPECT_FALSE(previous);
    EXPECT_TRUE(next);
    pressPrevious(d); // at the first item: inert
    EXPECT_EQ(d->getSelectedIndex(), 0);

    d->selectId(2);
    iconsShown(&previous, &next);
    EXPECT_TRUE(previous);
    EXPECT_FALSE(next);
    // Only the presses from here on are to be counted: the inert one at the last item and the step
    // back to item 1 must give one event together.
    events.selected.clear();
    pressNext(d); // at the last item: inert
    EXPECT_EQ(d->getSelectedIndex(), 2);
    pressPrevious(d);
    EXPECT_EQ(d->getSelectedIndex(), 1);
    ASSERT_TRUE(kwxRunPastQueued(s.panel));
    EXPECT_EQ(events.selected.size(), 1u);
}

TEST(DropDown, PointerTips)
{
    kwxSkinFixture s;
    kwxDropDown* d = makeDropDown(s);
    d->addItem("50% drive", 1, true);
    // The points cover the zones of a 200 x 24 control: text, list button, and the upper and lower
    // halves of the step column. When editable, the text tip has a smaller area: 12,12 and the top
    // edge at 40,0 give no tip.
    struct Case {
        bool editable;
        int x, y;
        const char* tip;
    } cases[] = {
        {false, 40, 12, "50% drive"}, {false, kW - 24, 12, "All items..."}, {false, kW - 8, 4, "Previous"},
        {false, kW - 8, 20, "Next"},  {true, 40, 12, "50% drive"},      {true, 12, 12, ""},
        {true, 40, 0, ""},            {true, kW - 8, 20, "Next"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.editable ? " editable" : ""));
        // One control serves all cases, so each motion has to replace the tip of the case before
        // it; the empty ones show that an old tip is really cleared.
        d->setEditable(c.editable);
        mouse(d, wxEVT_MOTION, c.x, c.y);
        EXPECT_EQ(d->toolTipFormat, c.tip);
        EXPECT_EQ(d->valueTipText(), c.tip); // a name with "%" shows as it is
    }
    // Called on the class and not on the control, so the tip on show is not tied to this
    // drop-down; it is hidden here so that it does not stay up after the test.
    kwxControl::hideValueTip();
}

TEST(DropDown, LongNamesAreShortened)
{
    kwxSkinFixture s;
    kwxDropDown* d = makeDropDown(s);
    const wxString name = "A very long program name that cannot fit ends here";
    // How many letters fit depends on the font, so the checks compare the remainder with the end
    // of the name and not with a fixed text. Mid(3) skips the three dots.
    const wxString shown = d->fittedText(name, d->textAreaWidth());
    EXPECT_TRUE(shown.StartsWith("..."));
    EXPECT_TRUE(name.EndsWith(shown.Mid(3)));
    EXPECT_LT(shown.length(), name.length());
    EXPECT_EQ(d->fittedText("Short", d->textAreaWidth()), "Short");
    d->setEditable(true);
    // When editable, the start of the name is kept and the dots come last, the reverse of the
    // plain case above.
    const wxString editable = d->fittedText(name, d->textAreaWidth());
    EXPECT_TRUE(editable.EndsWith("..."));
    EXPECT_TRUE(name.StartsWith(editable.Left(editable.length() - 3)));
    // With no room at all the dots remain, so the result is not empty even for width 0.
    EXPECT_EQ(d->fittedText(name, 0), "...");
}

TEST(DropDown, RenameInPlace)
{
    kwxSkinFixture s;
    Events events(s.panel);
    kwxDropDown* d = makeDropDown(s);
    d->addItem("Crunch", 1, true);
    d->addItem("Lead", 2, false);

    { // Not editable: neither a click nor a double click on the text opens the editor. The editor is modal: one
      // that opened would hold the press until the answer has ended it, so nothing is waited for.
        EditorAnswer never([](kwxDropDownEditable& e) { e.EndModal(1); });
        click(d, 40, kH / 2);
        mouse(d, wxEVT_LEFT_DCLICK, 40, kH / 2);
        EXPECT_EQ(never.opened, 0);
    }

    d->setEditable(true);
    // The cases run in order on the same item and build on each other: "enter" stores "Crunch 2",
    // so the same text next is no change and sends no event, and "Crunch 3" from the third case
    // must survive both escapes.
    struct Case {
        const char* what;
        std::function<void(kwxDropDownEditable&)> act;
        const char* name;
        std::size_t events;
    } cases[] = {
        {"enter", [](kwxDropDownEditable& e) { typeAndEnter(e, "Crunch 2"); }, "Crunch 2", 1},
        {"same text", [](kwxDropDownEditable& e) { typeAndEnter(e, "Crunch 2"); }, "Crunch 2", 0},
        {"done",
         [](kwxDropDownEditable& e) {
             e.textField()->SetValue("Crunch 3");
             // The button is found by its resource id, so the command event can be sent to the
             // dialog directly, without a button object.
             wxCommandEvent done(wxEVT_COMMAND_BUTTON_CLICKED, XRCID("IDS_PRESS_OK"));
             e.GetEventHandler()->ProcessEvent(done);
         },
         "Crunch 3", 1},
        {"escape in the field",
         [](kwxDropDownEditable& e) {
             e.textField()->SetValue("Lost");
             // Escape can reach the editor in two ways, as a character typed in the field or
             // through the key hook at the dialog. Both must drop the typed text and end the modal
             // loop.
             wxKeyEvent key(wxEVT_CHAR);
             key.m_keyCode = WXK_ESCAPE;
             e.textField()->GetEventHandler()->ProcessEvent(key);
         },
         "Crunch 3", 0},
        {"escape at the dialog",
         [](kwxDropDownEditable& e) {
             e.textField()->SetValue("Lost");
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_ESCAPE;
             e.GetEventHandler()->ProcessEvent(key);
         },
         "Crunch 3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.renamed.clear();
        // A fresh answer for each case starts its count at 0, and the one before has stopped its
        // timer by then, so two answers never compete for one editor.
        EditorAnswer answer(c.act);
        // Returns only after the editor has closed, so the count and the name can be checked
        // directly; the rename event is still queued and needs the loop to run.
        mouse(d, wxEVT_LEFT_DCLICK, 40, kH / 2);
        EXPECT_EQ(answer.opened, 1);
        EXPECT_EQ(d->getSelectedText(), c.name);
        ASSERT_TRUE(kwxRunPastQueued(s.panel));
        EXPECT_EQ(events.renamed.size(), c.events);
    }
    // A press on the text opens it too; a refill during the edit drops the new name.
    EditorAnswer refill([d](kwxDropDownEditable& e) {
        // The item under edit is gone by the time Enter arrives. The typed name must not land on
        // "Fresh", which is the selected item by then.
        d->clearItems();
        d->addItem("Fresh", 9, true);
        typeAndEnter(e, "Renamed");
    });
    events.renamed.clear();
    click(d, 40, kH / 2);
    EXPECT_EQ(refill.opened, 1);
    EXPECT_EQ(d->getSelectedText(), "Fresh");
    ASSERT_TRUE(kwxRunPastQueued(s.panel));
    EXPECT_TRUE(events.renamed.empty());
}

TEST(DropDown, FileFolderMode)
{
    kwxSkinFixture s;
    Events events(s.panel);
    const wxString root = wxString::FromUTF8(s.path("ir"));
    std::filesystem::create_directories(s.path("ir/cabs"));
    kwxDropDown* d = makeDropDown(s);
    // An empty folder stays empty and does not turn into "/"; a real one gets a closing slash,
    // which the cutting of relative paths further down builds on.
    d->setFileFolder("");
    EXPECT_TRUE(d->fileFolder.empty());
    d->setFileFolder(root);
    EXPECT_EQ(d->fileFolder, root + "/");
    // The extras are relative to the folder. The test creates no such files, so a picked path is
    // matched to an item by its text.
    d->addItemWithExtra("A", "cabs/a.wav", 1, false);
    d->addItemWithExtra("B", "cabs/b.wav", 2, true);

    std::vector<wxString> starts;
    // The answer stands in for the user. This first one moves to another folder but picks no file,
    // as when browsing is cancelled: the folder is remembered, while the selection stays on "B"
    // and no event is sent.
    kwxSetFileSelectorAnswer([&](kwxFileSelector& f) {
        starts.push_back(f.m_lastFolder);
        EXPECT_EQ(f.m_rootFolder, root + "/");
        ASSERT_EQ(f.m_wildcards.size(), 2u);
        EXPECT_EQ(f.m_wildcards[0], "wav");
        EXPECT_EQ(f.m_wildcards[1], "ewav");
        EXPECT_EQ(f.m_title, "Please pick Impulse Response");
        EXPECT_EQ(f.GetId(), 10000);
        f.m_lastFolder = root + "/cabs";
    });
    pressList(d);
    EXPECT_EQ(d->popup, nullptr);
    EXPECT_EQ(d->lastBrowsedFolder, root + "/cabs");
    EXPECT_EQ(d->getSelectedText(), "B");
    EXPECT_EQ(d->getChosenFile(false), "");
    ASSERT_TRUE(kwxRunPastQueued(s.panel));
    EXPECT_TRUE(events.selected.empty());

    kwxSetFileSelectorAnswer([&](kwxFileSelector& f) {
        starts.push_back(f.m_lastFolder);
        // A full path below the root. Without the root it reads "cabs/a.wav", which is the extra
        // of item "A", so that item becomes selected and one event follows.
        f.m_selectedPath = root + "/cabs/a.wav";
    });
    ASSERT_TRUE(holdEnded(d)); // past the last press's hold
    pressList(d);
    // The answers refer to local variables of this test, so none may stay installed after it ends.
    kwxSetFileSelectorAnswer({});
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], root + "/"); // nothing browsed yet: the root
    EXPECT_EQ(starts[1], root + "/cabs");
    EXPECT_EQ(d->getSelectedText(), "A");
    // True asks for the path relative to the folder, false for the full path.
    EXPECT_EQ(d->getChosenFile(true), "cabs/a.wav");
    EXPECT_EQ(d->getChosenFile(false), root + "/cabs/a.wav");
    ASSERT_TRUE(kwxRunPastQueued(s.panel));
    EXPECT_EQ(events.selected.size(), 1u);

    d->lastChosenPath = "/elsewhere/x.wav"; // not below the folder: nothing is cut
    EXPECT_EQ(d->getChosenFile(true), "/elsewhere/x.wav");
}

TEST(DropDown, DisabledFaceOverTheBackground)
{
    kwxSkinFixture s;
    kwxDropDown* d = makeDropDown(s);
    d->addItem("Plexi", 1, true);
    kwxPaintNow(d);
    ASSERT_TRUE(d->face);
    // Taken before the control is disabled, since the next paint puts the faded picture in the
    // face.
    kwxBitmap enabled(d->face.get());
    d->Enable(false);
    kwxPaintNow(d);
    EXPECT_FLOAT_EQ(d->faceOpacity, kwxControl::kDisabledOpacity);
    const wxColour back = d->GetBackgroundColour();
    // Three points in the text area and one on the list button, so that text, empty ground and
    // button are all compared.
    for (int x : {5, 30, 60, kW - 24}) {
        const kwxPx on = kwxPixelAt(enabled, x, kH / 2), off = kwxPixelAt(*d->face, x, kH / 2);
        const int b[3] = {back.Blue(), back.Green(), back.Red()};
        // Disabled means one third of the face over two thirds of the background. On white, a
        // black pixel becomes 0.67 * 255, about 171, and a white one stays 255. The tolerance of 2
        // allows for rounding.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(off[k], 0.33 * on[k] + 0.67 * b[k], 2.0) << "x " << x << " channel " << k;
    }
}

TEST(DropDown, XrcProperties)
{
    kwxSkinFixture s;
    const std::string xrc = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="kwxDropDown" name="D"><size>180,22</size><BITMAP_PATH>dd/</BITMAP_PATH><Type>2</Type>
    <kwxToolTip>Programs</kwxToolTip><Editable>1</Editable><Extra>1</Extra></object>
</resource>)";
    kwxWriteFileText(s.path("d.xrc"), xrc);
    wxXmlResource resource;
    // The resource object takes ownership of the handler and deletes it.
    resource.AddHandler(new kwxDropDownXmlHandler);
    ASSERT_TRUE(resource.Load(wxString::FromUTF8(s.path("d.xrc"))));
    auto* d = dynamic_cast<kwxDropDown*>(resource.LoadObject(s.panel, "D", "kwxDropDown"));
    ASSERT_NE(d, nullptr);
    // The trailing slash in the resource is dropped, so the path equals the one set in code by
    // makeDropDown().
    EXPECT_EQ(d->bitmapPath, "dd");
    EXPECT_EQ(d->skinType, 2);
    EXPECT_EQ(d->toolTipFormat, "Programs");
    EXPECT_TRUE(d->isEditable());
    EXPECT_TRUE(d->isExtra());
    EXPECT_TRUE(d->HasFlag(wxWANTS_CHARS));
    EXPECT_FALSE(d->captureOnPress);
    EXPECT_TRUE(d->shadeWithBackground);
}

// ---- popup ----

kwxDropDownExpanded2* openWith(kwxDropDown* d, int count, int selected)
{
    // Names count from 1 but values and entries from 0: entry 3 is "Item 4". With selected = -1 no
    // item matches, so the list opens without a selection.
    for (int i = 0; i < count; ++i)
        d->addItem(wxString::Format("Item %d", i + 1), i, i == selected);
    pressList(d);
    return d->popup;
}

// Moves the pointer over the row of an entry (painting the list first, as the screen does).
void hoverEntry(kwxDropDownExpanded2* p, int entry)
{
    // Needed for more than the look: rows get their places while the image is built, so before it
    // the rectangle below would not be the current one.
    p->listImage();
    // The entry counts through the whole list, not from the top visible row, so it has to be
    // scrolled into view: a hidden entry has an empty row.
    const wxRect r = p->getEntries()[entry].row;
    mouse(p, wxEVT_MOTION, r.x + 50, r.y + 8);
}

TEST(DropDownPopup, RowsAndScrollBar)
{
    // At most 15 rows of 16 pixels show, with 4 pixels above and below: 15 * 16 + 8 = 248 and 3 *
    // 16 + 8 = 56. The 16th entry adds no height but brings the scroll bar, which takes 12 pixels
    // from the rows: 300 - 12 = 288.
    struct Case {
        int count;
        int rowWidth, scrollBar, height;
    } cases[] = {{15, 300, 0, 248}, {16, 288, 12, 248}, {3, 300, 0, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        kwxSkinFixture s;
        kwxDropDown* d = makeDropDown(s);
        kwxDropDownExpanded2* p = openWith(d, c.count, -1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetSize(), wxSize(300, c.height));
        EXPECT_EQ(p->scrollBarWidth, c.scrollBar);
        EXPECT_EQ(p->GetScreenPosition(), d->GetScreenPosition());
        p->listImage();
        EXPECT_EQ(p->getEntries()[0].row, wxRect(0, 4, c.rowWidth, 16));
        const int shown = std::min(c.count, 15);
        EXPECT_EQ(p->getEntries()[shown - 1].row.y, 4 + 16 * (shown - 1));
        if (c.count > 15) {
            EXPECT_EQ(p->getEntries()[15].row.width, 0); // not visible, not hit
        }
        EXPECT_EQ(p->thumb.width, c.scrollBar);
    }
}

TEST(DropDownPopup, FirstRowCentresTheSelection)
{
    // The selected entry goes to the middle of the 15 rows, with 7 above it: 19 - 7 = 12. The
    // result is kept between 0 and 40 - 15 = 25, so 39 gives 25 and not 32, and 3 gives 0 and not
    // -4.
    const std::pair<int, int> cases[] = {{19, 12}, {39, 25}, {-1, 0}, {3, 0}};
    for (const auto& [selected, first] : cases) {
        SCOPED_TRACE(selected);
        kwxSkinFixture s;
        kwxDropDown* d = makeDropDown(s);
        kwxDropDownExpanded2* p = openWith(d, 40, selected);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->first, first);
        EXPECT_EQ(p->current, selected);
        if (selected < 0)
            continue;
        // The current row shows inverted.
        const kwxBitmap* image = p->listImage();
        // The inversion is added in the composed picture only; the list image stays plain, which
        // is what makes the two comparable. The caller owns the composed bitmap.
        std::unique_ptr<kwxBitmap> shown(p->composeShown());
        const int y = p->getEntries()[selected].row.y + 8;
        for (int x : {2, 150, 286})
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(kwxPixelAt(*shown, x, y)[k], 255 - kwxPixelAt(*image, x, y)[k]) << x;
        // The row above is the same in both pictures, so the inversion keeps to its own row.
        EXPECT_EQ(kwxPixelAt(*shown, 150, y - 16), kwxPixelAt(*image, 150, y - 16));
    }
}

TEST(DropDownPopup, OrderByValueAndStripes)
{
    // The extra setting does two things at once: it sorts the entries by value and prints the
    // value in a column on the left. Without it the entries keep the order in which they were
    // added.
    for (bool extra : {true, false}) {
        SCOPED_TRACE(extra);
        kwxSkinFixture s;
        kwxDropDown* d = makeDropDown(s);
        d->setExtra(extra);
        for (int v : {3, 1, 2})
            d->addItem("", v, false);
        pressList(d);
        kwxDropDownExpanded2* p = d->popup;
        ASSERT_NE(p, nullptr);
        std::vector<int> values;
        for (const kwxDropDownListItem& e : p->getEntries())
            values.push_back(e.item.value);
        EXPECT_EQ(values, extra ? std::vector<int>({1, 2, 3}) : std::vector<int>({3, 1, 2}));
        // Nameless items: the only ink in a row is its value, in the column before x = 32.
        const kwxBitmap* image = p->listImage();
        const wxRect row = p->getEntries()[1].row;
        // Dark pixels are counted on the two sides of x = 32. The ranges leave out the edges of
        // the row, so that only text can count as ink.
        int ink = 0, inkRight = 0;
        for (int y = row.y + 2; y < row.y + 14; ++y)
            for (int x = 3; x < 280; ++x)
                if (kwxPixelAt(*image, x, y)[0] < 128)
                    ++(x < 32 ? ink : inkRight);
        EXPECT_EQ(ink > 0, extra);
        EXPECT_EQ(inkRight, 0);
    }
    // Stripes by place in the whole list: scrolled by one, the top row shows an odd entry.
    kwxSkinFixture s;
    kwxDropDown* d = makeDropDown(s);
    kwxDropDownExpanded2* p = openWith(d, 20, -1);
    ASSERT_NE(p, nullptr);
    auto shade = [p](int entry) {
        const kwxBitmap* image = p->listImage(); // rows are placed while the image is built
        const wxRect r = p->getEntries()[entry].row;
        // Reads a point near the right end of the row, clear of the text, so the value is the
        // stripe itself.
        return kwxPixelAt(*image, 280, r.y + 8)[0];
    };
    p->listImage();
    // Even entries are the darker ones, by more than 10 levels. After the scroll below, entry 1
    // sits at the top and must still be light; stripes counted from the top row would have
    // swapped.
    EXPECT_LT(shade(0) + 10, shade(1));
    EXPECT_LT(shade(2) + 10, shade(1));
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // One wheel notch is 120 units and moves the list by one row; a negative rotation scrolls
    // down.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    p->OnMouseWheel(wheel);
    EXPECT_EQ(p->first, 1);
    EXPECT_GT(shade(1), shade(2) + 10);
    EXPECT_EQ(p->getEntries()[0].row.width, 0);
}

TEST(DropDownPopup, WheelAndThumbDrag)
{
    kwxSkinFixture s;
    kwxDropDown* d = makeDropDown(s);
    kwxDropDownExpanded2* p = openWith(d, 40, -1);
    ASSERT_NE(p, nullptr);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    p->OnMouseWheel(wheel);
    EXPECT_EQ(p->first, 1);
    // Two notches up from row 1 would give -1, so the position stops at 0. In the same way three
    // notches down from 24 stop at 25, the last position that fills all 15 rows.
    wheel.m_wheelRotation = 240;
    p->OnMouseWheel(wheel);
    EXPECT_EQ(p->first, 0);
    p->first = 24;
    wheel.m_wheelRotation = -360;
    p->OnMouseWheel(wheel);
    EXPECT_EQ(p->first, 25);

    p->first = 0;
    // Leaves a row hovered before the thumb is used. As a press chooses the hovered row, this
    // shows that grabbing the thumb does not.
    hoverEntry(p, 2);
    p->listImage();
    const wxRect thumb = p->thumb;
    ASSERT_GT(thumb.height, 1);
    // The thumb takes the visible share of the 240 pixel track: 240 * 15 / 40 + 1 = 91.
    EXPECT_EQ(thumb.height, 15 * 16 * 15 / 40 + 1);
    const int x = thumb.x + 4, y = thumb.y + 2;
    mouse(p, wxEVT_MOTION, x, y);
    EXPECT_TRUE(p->thumbHover);
    mouse(p, wxEVT_LEFT_DOWN, x, y);
    EXPECT_TRUE(p->dragging);
    // The distance is measured from the point of the press: 60 / 240 * 40 = 10 rows.
    mouse(p, wxEVT_MOTION, x, y + 60); // 60 of 240 pixels: a quarter of the 40 entries
    EXPECT_EQ(p->first, 10);
    mouse(p, wxEVT_MOTION, x, y + 15 * 16); // by rows x 16: by the count, clamped
    EXPECT_EQ(p->first, 25);
    mouse(p, wxEVT_LEFT_UP, x, y + 240);
    EXPECT_FALSE(p->dragging);
    EXPECT_EQ(d->popup, p); // dragging chose nothing
}

TEST(DropDownPopup, ChoiceArrivesAfterTheDelay)
{
    kwxSkinFixture s;
    Events events(s.panel);
    kwxDropDown* d = makeDropDown(s);
    kwxDropDownExpanded2* p = openWith(d, 5, -1);
    ASSERT_NE(p, nullptr);
    // The point lies within the second row, yet nothing is chosen: a press takes the row
    // remembered from the last motion, not the one at its own position.
    mouse(p, wxEVT_LEFT_DOWN, 50, 20); // the pointer was over no row yet: nothing
    EXPECT_EQ(d->popup, p);
    hoverEntry(p, 3);
    EXPECT_EQ(p->hover, 3);
    mouse(p, wxEVT_MOTION, 50, 2); // over no row: the hover stays
    // Above the first row, which starts at y = 4. The press still takes the remembered entry 3,
    // and the list closes at once while the choice is on its way.
    mouse(p, wxEVT_LEFT_DOWN, 50, 2);
    EXPECT_EQ(d->popup, nullptr);
    // Brings the posted choice to the drop-down, which only starts its timer now; selection and
    // event have to wait for the tick.
    kwxDeliverPosted();
    EXPECT_EQ(d->getSelectedIndex(), -1);
    EXPECT_TRUE(events.selected.empty());
    EXPECT_TRUE(d->selectionTimer.IsRunning());
    // The choice lands when the selection timer ticks (waited for as a state: timers run late under load).
    ASSERT_TRUE(kwxRunUntil([&] { return !d->selectionTimer.IsRunning(); }, 20000));
    kwxDeliverPosted();
    EXPECT_EQ(d->getSelectedText(), "Item 4");
    EXPECT_EQ(events.selected.size(), 1u);
}

TEST(DropDownPopup, ListRefilledBeforeTheChoiceLands)
{
    // The choice is of entry 1, "Item 2". It is dropped when that item no longer exists at
    // landing, as after a clear, even with a new item in its place. An item added behind it does
    // no harm.
    struct Case {
        const char* what;
        std::function<void(kwxDropDown*)> refill;
        const char* selected;
        std::size_t events;
    } cases[] = {
        {"cleared and refilled",
         [](kwxDropDown* d) {
             d->clearItems();
             d->addItem("New", 0, false);
         },
         "", 0},
        {"emptied", [](kwxDropDown* d) { d->clearItems(); }, "", 0},
        {"grown", [](kwxDropDown* d) { d->addItem("More", 9, false); }, "Item 2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kwxSkinFixture s;
        Events events(s.panel);
        kwxDropDown* d = makeDropDown(s);
        kwxDropDownExpanded2* p = openWith(d, 2, -1);
        ASSERT_NE(p, nullptr);
        hoverEntry(p, 1);
        mouse(p, wxEVT_LEFT_DOWN, 50, p->getEntries()[1].row.y + 8);
        // Runs after the press but before the event loop, so the list changes while the choice is
        // still queued.
        c.refill(d);
        // Until the choice has reached the owner (which starts its selection timer), and then until that timer
        // has ended and what it sends has arrived: states, not times, as timers run late on a loaded machine.
        ASSERT_TRUE(kwxRunPastQueued(d));
        // Where no event is expected the count is met from the start and only the end of the timer
        // decides; the exact count is checked after the posted events are in.
        ASSERT_TRUE(kwxRunUntil([&] { return !d->selectionTimer.IsRunning() && events.selected.size() >= c.events; },
                                20000));
        kwxDeliverPosted();
        EXPECT_EQ(d->getSelectedText(), c.selected);
        EXPECT_EQ(events.selected.size(), c.events);
    }
}

// Escape closes an open list choosing nothing, wherever the key arrives: at the control that has the keyboard
// (the key hook travels up to the top-level window, where the list listens) or at the list itself; the window
// does not see that Escape. Other keys, and Escape with a modifier, leave the list open and go on to the window.
TEST(DropDownPopup, EscapeClosesTheListWithoutAChoice)
{
    struct Row {
        const char* name;
        bool bAtList; // the key arrives at the list, else at the drop-down
        int key;
        bool bShift;
        bool bCloses;
    };
    const Row rows[] = {{"Escape at the drop-down", false, WXK_ESCAPE, false, true},
                        {"Escape at the list", true, WXK_ESCAPE, false, true},
                        {"Shift+Escape", false, WXK_ESCAPE, true, false},
                        {"a letter", false, 'A', false, false}};
    const auto press = [](wxWindow* target, int code, bool bShift) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.m_shiftDown = bShift;
        key.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(key);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxSkinFixture s;
        int iAtFrame = 0;
        // Bound before the list opens. wxWidgets tries handlers bound later first, so this counter
        // sees just the keys that the list's handler let through.
        s.frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent&) { ++iAtFrame; });
        Events events(s.panel);
        kwxDropDown* d = makeDropDown(s);
        kwxDropDownExpanded2* p = openWith(d, 5, 1);
        ASSERT_NE(p, nullptr);
        // Entry 3 is under the pointer while "Item 2" is selected, so a close that wrongly took
        // the hovered row would show up in the selected text.
        hoverEntry(p, 3); // a row under the pointer, as when the list is looked at before the key
        press(row.bAtList ? static_cast<wxWindow*>(p) : d, row.key, row.bShift);
        EXPECT_EQ(d->popup == nullptr, row.bCloses);
        EXPECT_EQ(iAtFrame, row.bCloses ? 0 : 1);
        kwxDeliverPosted();
        EXPECT_FALSE(d->selectionTimer.IsRunning());
        EXPECT_EQ(d->getSelectedText(), "Item 2");
        EXPECT_TRUE(events.selected.empty());
        if (!row.bCloses) {
            EXPECT_EQ(d->popup, p);
            // The rows that leave the list open close it here, so that the last Escape meets no
            // list in either case.
            p->Destroy();
        }
        kwxDeliverPosted();
        // Once the list is gone, Escape goes on to the window again.
        press(d, WXK_ESCAPE, false);
        // That is one more than before: 0 + 1 where the first key was kept by the list, 1 + 1
        // where it had passed through.
        EXPECT_EQ(iAtFrame, row.bCloses ? 1 : 2);
    }
}

TEST(DropDownPopup, ClosesWhenThePointerStaysOutside)
{
    kwxSkinFixture s;
    kwxDropDown* d = makeDropDown(s);
    kwxDropDownExpanded2* p = openWith(d, 5, 1);
    ASSERT_NE(p, nullptr);
    // Five rows make the list 5 * 16 + 8 = 88 pixels high, so y = 400 is well below it.
    const wxPoint inside = p->ClientToScreen(wxPoint(50, 20)), outside = p->ClientToScreen(wxPoint(50, 400));
    // Leaving starts the half-second close timer; the pointer is back inside when it ticks, so the list stays.
    // The test waits for the tick itself, not for a time (timers run late on a loaded machine).
    kwxSetPointerHook([&] { return outside; });
    mouse(p, wxEVT_LEAVE_WINDOW, 50, 400);
    ASSERT_TRUE(p->closeTimer.IsRunning());
    EXPECT_EQ(p->closeTimer.GetInterval(), kwxDropDownExpanded2::kLeaveMs);
    // Must come before the tick: the position that counts is the one at the tick, not the one at
    // the leave event.
    kwxSetPointerHook([&] { return inside; });
    ASSERT_TRUE(kwxRunUntil([&] { return !p->closeTimer.IsRunning(); }, 20000));
    kwxDeliverPosted();
    EXPECT_EQ(d->popup, p);
    // Outside when it ticks: it closes then, and not before.
    kwxSetPointerHook([&] { return outside; });
    mouse(p, wxEVT_LEAVE_WINDOW, 50, 400);
    EXPECT_TRUE(p->closeTimer.IsRunning());
    EXPECT_EQ(d->popup, p);
    EXPECT_TRUE(kwxRunUntil([&] { return d->popup == nullptr; }, 20000));
    // The hooks refer to local points, so none may be left installed.
    kwxSetPointerHook({});
    // The next list press replaces an open popup; the owner's destruction takes the open one and one still
    // waiting for its deletion with it. Each press comes after the last one's hold.
    ASSERT_TRUE(holdEnded(d));
    pressList(d);
    kwxDropDownExpanded2* second = d->popup;
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(holdEnded(d));
    pressList(d);
    EXPECT_NE(d->popup, nullptr);
    // The replaced popup is still waiting for its deletion, so its address cannot have been given
    // to the new one and the comparison is sound.
    EXPECT_NE(d->popup, second);
    // Deletes the control and its child windows at once, so neither it nor the popup pointers may
    // be used afterwards.
    d->Destroy();
    // Through the idle time that deletes the windows scheduled for deletion, which must not meet the popups gone.
    EXPECT_TRUE(kwxRunPastQueued(s.panel));
}

// ---- pictures ----

TEST(DropDown, Screenshot)
{
    kwxSkinFixture s;
    // A triangle pointing down: nine pixels wide at y = 2 and one at y = 6. The two smaller ones
    // after it point up for previous and down for next.
    s.write("dd/graph_icon_0.png", kwxMakePicture(9, 9, [](int x, int y) {
                return (y >= 2 && y <= 6 && x >= y - 2 && x <= 10 - y) ? kwxPx{40, 40, 40, 255} : kwxPx{0, 0, 0, 0};
            }));
    s.write("dd/graph_icon_0b.png", kwxMakePicture(7, 4, [](int x, int y) {
                return (x >= 3 - y && x <= 3 + y) ? kwxPx{40, 40, 40, 255} : kwxPx{0, 0, 0, 0};
            }));
    s.write("dd/graph_icon_0c.png", kwxMakePicture(7, 4, [](int x, int y) {
                return (x >= y && x <= 6 - y) ? kwxPx{40, 40, 40, 255} : kwxPx{0, 0, 0, 0};
            }));
    std::vector<kwxBitmap*> pictures;
    // Owns the bitmaps that the plain pointers above refer to. When this vector grows only the
    // owning pointers move, so those in the sheet's list stay valid.
    std::vector<std::unique_ptr<kwxBitmap>> kept;
    auto face = [&](kwxDropDown* d) {
        d->SetBackgroundColour(wxColour(200, 204, 210));
        d->needsCompose = true;
        kwxPaintNow(d);
        // Taken straight after painting, so each picture shows the state its control had at that
        // moment.
        kept.emplace_back(new kwxBitmap(d->face.get()));
        pictures.push_back(kept.back().get());
    };
    kwxDropDown* empty = makeDropDown(s);
    face(empty);
    kwxDropDown* selected = makeDropDown(s);
    for (int i = 0; i < 30; ++i)
        selected->addItem(wxString::Format("Program %02d crunch rhythm", i + 1), i + 1, i == 11);
    selected->setExtra(true);
    face(selected);
    kwxDropDown* editable = makeDropDown(s);
    editable->setEditable(true);
    editable->addItem("A lead sound with a name much too long to fit", 42, true);
    face(editable);
    kwxDropDown* disabled = makeDropDown(s);
    disabled->addItem("Disabled", 1, true);
    disabled->Enable(false);
    face(disabled);
    pressList(selected);
    ASSERT_NE(selected->popup, nullptr);
    // Entry 13 is not the selected one, which is entry 11, so the picture shows a hovered row and
    // a selected row apart. The list starts at 11 - 7 = 4, so both are in view.
    hoverEntry(selected->popup, 13);
    // The composed picture is handed over to the caller, so it goes into the owning list.
    kept.emplace_back(selected->popup->composeShown());
    pictures.push_back(kept.back().get());
    EXPECT_TRUE(kwxSavePictureSheet("dropdown.png", pictures));

    EditorAnswer shot([](kwxDropDownEditable& e) {
        kwxPaintNow(&e);
        EXPECT_TRUE(kwxSaveWindowScreenshot("rename-editor.png", &e));
        // Enter with the text unchanged closes the editor without a rename, so that the modal call
        // below can return.
        typeAndEnter(e, e.textField()->GetValue());
    });
    editable->editSelectedItem();
    EXPECT_EQ(shot.opened, 1);
}

} // namespace
