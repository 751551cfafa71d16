// Push buttons (pictures, toggles and momentary presses, radio groups, program-side state, XRC) and perspective
// buttons (body frames by place, parallax cap, shared strips).
#include "kwxPushButton/kwxPerspectiveButton.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <vector>

namespace {

// Every pixel gets the same colour. The channels of a kwxPx are in the order blue, green, red,
// alpha, so {0, 0, 255, 255} is an opaque red.
kwxBitmap* opaque(int w, int h, kwxPx c)
{
    return kwxMakePicture(w, h, [c](int, int) { return c; });
}

// Sends only one half of a click, a press or a release, depending on the type; a full click takes
// two calls. The event goes straight to the window's handler and is dealt with before this
// returns, with no real mouse involved.
void click(wxWindow* w, wxEventType type)
{
    wxMouseEvent e(type);
    e.m_leftDown = type == wxEVT_LEFT_DOWN;
    w->GetEventHandler()->ProcessEvent(e);
}

// Button clicks are command events and travel up to the parent, so one binding there hears all the
// buttons on it. The handler writes through this, so a copy of the counter would hear no further
// clicks.
struct ClickCounter {
    explicit ClickCounter(wxWindow* parent)
    {
        parent->Bind(wxEVT_COMMAND_BUTTON_CLICKED, [this](wxCommandEvent& e) { ids.push_back(e.GetId()); });
    }
    std::vector<int> ids;
};

TEST(PushButton, PicturesFromTheFolderOrTheDataFolder)
{
    kwxSkinFixture s;
    s.write("pushbutton_on_0.png", opaque(20, 10, {0, 255, 0, 255}));
    s.write("pushbutton_off_0.png", opaque(20, 10, {0, 0, 255, 255}));
    kwxPushButton b(s.panel, 1, wxPoint(0, 0), wxSize(5, 5));
    // With "@" the pictures are taken from the data folder itself, where the two files above lie,
    // and not from a folder below it as with "b" further down.
    b.setBitmapPath("@");
    b.setType(0);
    ASSERT_NE(b.onBitmap, nullptr);
    // The picture sets the width of the face, not the 5 by 5 size passed to the constructor.
    EXPECT_EQ(b.faceWidth, 20);
    EXPECT_EQ(kwxPixelAt(*b.onBitmap, 3, 3), (kwxPx{0, 255, 0, 255}));

    // Only the off file: both faces from it over a blurred quarter-strength shadow at (2, 2).
    s.write("b/pushbutton_off_1.png", kwxMakePicture(12, 12, [](int x, int y) {
                return (x < 8 && y < 8) ? kwxPx{0, 0, 200, 255} : kwxPx{0, 0, 0, 0};
            }));
    kwxPushButton off(s.panel, 2, wxPoint(0, 0), wxSize(5, 5));
    off.setBitmapPath("b");
    off.setType(1);
    ASSERT_NE(off.offBitmap, nullptr);
    EXPECT_EQ(kwxPixelAt(*off.offBitmap, 0, 0), (kwxPx{0, 0, 200, 255}));
    EXPECT_EQ(kwxPixelAt(*off.onBitmap, 0, 0)[3], 0); // moved one pixel right and down
    EXPECT_EQ(kwxPixelAt(*off.onBitmap, 1, 1), (kwxPx{0, 0, 200, 255}));
    // The picture's square covers 0 to 7 and its shadow, moved by 2, covers 2 to 9. At (9, 9)
    // there is thus shadow alone: black, with an alpha of at most a quarter of 255, about 64,
    // which the blur lowers further.
    const kwxPx shadow = kwxPixelAt(*off.offBitmap, 9, 9);
    EXPECT_EQ(shadow[0] + shadow[1] + shadow[2], 0);
    EXPECT_GT(shadow[3], 0);
    EXPECT_LE(shadow[3], 64);

    s.write("c/pushbutton_on_1.png", opaque(12, 12, {1, 2, 3, 255}));
    kwxPushButton onOnly(s.panel, 3, wxPoint(0, 0), wxSize(5, 5));
    onOnly.setBitmapPath("c");
    onOnly.setType(1);
    // An on file without an off file is not enough: the face falls back to a single transparent
    // pixel, although the on picture is 12 wide.
    EXPECT_EQ(onOnly.faceWidth, 1);
    EXPECT_EQ(kwxPixelAt(*onOnly.onBitmap, 0, 0), (kwxPx{0, 0, 0, 0}));
}

TEST(PushButton, RadioGroupsWithinOneParent)
{
    kwxSkinFixture s;
    ClickCounter clicks(s.panel);
    // These flags belong to the program side. Binding one makes the button take over its value, so
    // the first button starts on, and later changes of the button are written back to it.
    bool bound[3] = {true, false, false};
    std::vector<kwxPushButton*> group;
    for (int i = 0; i < 3; ++i) {
        auto* b = new kwxPushButton(s.panel, 100 + i, wxPoint(30 * i, 0), wxSize(20, 20));
        b->group = 1;
        b->setStatePointer(&bound[i]);
        group.push_back(b);
    }
    auto* loner = new kwxPushButton(s.panel, 200, wxPoint(0, 40), wxSize(20, 20));
    // The second argument says whether a click is reported. With false the state changes silently,
    // which is why the loner does not appear among the counted clicks.
    loner->setState(true, false);
    EXPECT_TRUE(group[0]->state);
    // Pressing the third button switches the first one off and clears its flag too. Only the
    // pressed button reports, so one click with the id 102 arrives.
    click(group[2], wxEVT_LEFT_DOWN);
    click(group[2], wxEVT_LEFT_UP);
    // Clicks are posted rather than sent at once, so the queue has to be emptied before they are
    // counted.
    kwxDeliverPosted();
    EXPECT_FALSE(group[0]->state);
    EXPECT_FALSE(bound[0]);
    EXPECT_TRUE(group[2]->state);
    EXPECT_TRUE(bound[2]);
    ASSERT_EQ(clicks.ids.size(), 1u);
    EXPECT_EQ(clicks.ids[0], 102);
    EXPECT_TRUE(loner->state); // group 0 is no group
}

TEST(PushButton, MomentaryPressesAndProgramState)
{
    kwxSkinFixture s;
    ClickCounter clicks(s.panel);
    auto* m = new kwxPushButton(s.panel, 7, wxPoint(0, 0), wxSize(20, 20));
    // A button that is not sticky is on only for the duration of a press. With a delay of 30 a
    // timer ends it, even while the mouse button is still held.
    m->sticky = false;
    m->mouseUpDelay = 30;
    click(m, wxEVT_LEFT_DOWN);
    EXPECT_TRUE(m->state);
    EXPECT_TRUE(kwxRunUntil([m] { return !m->state; }, 2000)); // held past the delay: off at the timer
    click(m, wxEVT_LEFT_UP); // the later release changes nothing
    EXPECT_FALSE(m->state);
    // A negative delay starts no timer, so the state lasts until the release.
    m->mouseUpDelay = -1;
    click(m, wxEVT_LEFT_DOWN);
    // No delay, no timer: one twice the first press's delay, started after this press, ticks with it still on.
    ASSERT_TRUE(kwxRunPastTimer(60));
    EXPECT_TRUE(m->state);
    click(m, wxEVT_LEFT_UP);
    EXPECT_FALSE(m->state);

    // Forgets what the momentary presses reported, so that the counts below start from zero.
    clicks.ids.clear();
    // A momentary button cannot be switched on by the program. A bound flag that is true is not
    // taken over either, and it is not overwritten with the button's own state.
    m->setState(true, false);
    EXPECT_FALSE(m->state);
    bool held = true;
    m->setStatePointer(&held);
    EXPECT_FALSE(m->state);
    EXPECT_TRUE(held);

    auto* t = new kwxPushButton(s.panel, 8, wxPoint(30, 0), wxSize(20, 20));
    // On a sticky button the same call works, and with true as second argument it reports a click
    // as if the user had pressed. The repeated call below finds no change and reports nothing.
    t->setState(true, true);
    kwxDeliverPosted();
    EXPECT_TRUE(t->state);
    ASSERT_EQ(clicks.ids.size(), 1u);
    EXPECT_EQ(clicks.ids[0], 8);
    t->setState(true, true); // the same state: nothing
    kwxDeliverPosted();
    EXPECT_EQ(clicks.ids.size(), 1u);
}

TEST(PushButton, XrcStickyAndHoverSquare)
{
    kwxSkinFixture s;
    // A leaves out STICKY and so shows the default, while B switches it off explicitly.
    const std::string xrc = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="kwxPushButton" name="A"><size>20,20</size><Group>2</Group></object>
  <object class="kwxPushButton" name="B"><size>20,20</size><STICKY>0</STICKY><HOVERING_SQUARE>1</HOVERING_SQUARE></object>
</resource>)";
    kwxWriteFileText(s.path("b.xrc"), xrc);
    wxXmlResource resource;
    // The handler must be registered before the objects are loaded, as it is what creates this
    // class. The resource takes ownership of it.
    resource.AddHandler(new kwxPushButtonXmlHandler);
    ASSERT_TRUE(resource.Load(wxString::FromUTF8(s.path("b.xrc"))));
    // LoadObject returns a plain wxObject, or null on failure, so the cast and the two assertions
    // below cover both a missing object and one of another class. The panel owns the loaded
    // buttons as their parent.
    auto* a = dynamic_cast<kwxPushButton*>(resource.LoadObject(s.panel, "A", "kwxPushButton"));
    auto* b = dynamic_cast<kwxPushButton*>(resource.LoadObject(s.panel, "B", "kwxPushButton"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->sticky);
    EXPECT_EQ(a->group, 2);
    EXPECT_FALSE(b->sticky);
    EXPECT_TRUE(b->hoveringSquare);
}

TEST(PushButton, Screenshot)
{
    kwxSkinFixture s;
    // The buttons own the faces collected below, so they must live until the sheet is saved. Being
    // declared after the fixture, they are destroyed before its panel.
    std::vector<std::unique_ptr<kwxPushButton>> buttons;
    std::vector<kwxBitmap*> faces;
    for (int type = 0; type < 3; ++type) {
        s.write("p/pushbutton_off_" + std::to_string(type) + ".png",
                kwxMakePicture(24, 24, [type](int x, int y) {
                    // The squared distance from (11, 11) gives a disc of radius 10 on a
                    // transparent ground. Its colour changes with the type: blue rises from 60 to
                    // 180 while red falls from 200 to 100.
                    const int d = (x - 11) * (x - 11) + (y - 11) * (y - 11);
                    return d < 100 ? kwxPx{60 + 60 * type, 60, 200 - 50 * type, 255} : kwxPx{0, 0, 0, 0};
                }));
        for (bool on : {false, true}) {
            auto b = std::make_unique<kwxPushButton>(s.panel, wxID_ANY, wxPoint(30 * type, on ? 30 : 0),
                                                     wxSize(24, 24));
            b->setBitmapPath("p");
            b->setType(type);
            b->setState(on, false);
            // Asks for the face to be composed anew in the paint call that follows, so that it
            // shows the state just set.
            b->needsCompose = true;
            kwxPaintNow(b.get());
            ASSERT_TRUE(b->face);
            // Moving the unique_ptr into the vector does not move the button, so this pointer
            // stays valid.
            faces.push_back(b->face.get());
            buttons.push_back(std::move(b));
        }
    }
    EXPECT_TRUE(kwxSavePictureSheet("push-buttons.png", faces));
}

// ---- perspective buttons ----

void writeStrip(kwxSkinFixture& s, int frames)
{
    // Frame k is a square of side 8 whose blue channel is 10 k.
    s.write("q/filmstrip_3.png", kwxMakePicture(8, 8 * frames, [](int, int y) { return kwxPx{10 * (y / 8), 0, 0, 255}; }));
}

TEST(PerspectiveButton, BodyFramesFollowThePlace)
{
    kwxSkinFixture s;
    writeStrip(s, 8);
    const int P = s.panel->GetSize().x;
    struct Row {
        int x;
        bool on;
        int a, b;
        float mix;
    };
    // The rows fit a position of 3x / P within four frames, plus 4 when the button is on. At P / 2
    // this is 1.5: frames 1 and 2, or 5 and 6, half each. At 0 the first frame has the full
    // weight, so mix is the share of a. From P onwards the position stays at the last frame, 3 or
    // 7.
    const Row rows[] = {{P / 2, false, 1, 2, 0.5f}, {P / 2, true, 5, 6, 0.5f}, {0, false, 0, 1, 1.0f},
                        {0, true, 4, 5, 1.0f},      {P, false, 3, 3, 1.0f},    {P + 40, true, 7, 7, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + (row.on ? " on" : " off"));
        kwxPerspectiveButton b(s.panel, wxID_ANY, wxPoint(row.x, 0), wxSize(8, 8));
        b.shapeId = 3;
        b.setBitmapPath("q");
        b.setType(0);
        b.state = row.on;
        b.face.reset(new kwxBitmap(8, 8)); // composed directly: a button past the parent's edge is never painted
        b.OnDoComposeBitmap();
        const kwxPerspectiveButton::BodyFrames f = b.bodyFrames();
        ASSERT_TRUE(f.valid);
        EXPECT_EQ(f.a, row.a);
        EXPECT_EQ(f.b, row.b);
        if (row.a != row.b) { // one frame alone: its weight does not matter
            EXPECT_FLOAT_EQ(f.mix, row.mix);
        }
    }
}

TEST(PerspectiveButton, CapShiftAndSharedStrips)
{
    kwxSkinFixture s;
    writeStrip(s, 8);
    // A 200-pixel cap picture with one opaque column at x = 100.
    s.write("q/perspectivebutton_on_0.png", kwxMakePicture(200, 200, [](int x, int) {
                return x >= 100 && x < 104 ? kwxPx{255, 255, 255, 255} : kwxPx{0, 0, 0, 0};
            }));
    auto* b = new kwxPerspectiveButton(s.panel, wxID_ANY, wxPoint(0, 0), wxSize(50, 50));
    // The shape id picks the strip, here filmstrip_3.png, while the type picks the cap picture.
    b->shapeId = 3;
    b->setBitmapPath("q");
    b->setType(0);
    EXPECT_EQ(b->faceWidth, 50); // only the on file: both large pictures from it, a quarter of its size
    ASSERT_NE(b->offBitmap, nullptr);
    b->needsCompose = true;
    kwxPaintNow(b);
    ASSERT_TRUE(b->reducedOnBitmap);
    ASSERT_TRUE(b->reducedOffBitmap);
    // Finds the first column that is not fully transparent in row 25, the middle of a picture 50
    // high. The alpha is the last of the four bytes per pixel; -1 means that the row is empty.
    auto firstLit = [](const kwxBitmap& r) {
        for (int x = 0; x < r.width; ++x)
            if (r.row(25)[4 * x + 3] > 0)
                return x;
        return -1;
    };
    // The large picture is reduced to a quarter, so column 100 comes out at 100 / 4 = 25.
    EXPECT_EQ(firstLit(*b->reducedOffBitmap), 25);
    // The shifted block starts at 115, the last of the four columns 112 to 115 that make pixel 28.
    // That pixel is only partly covered, which is why firstLit accepts any alpha above zero.
    EXPECT_EQ(firstLit(*b->reducedOnBitmap), (100 + 15) / 4); // 15 pixels of the large picture to the right

    auto* twin = new kwxPerspectiveButton(s.panel, wxID_ANY, wxPoint(100, 0), wxSize(50, 50));
    twin->shapeId = 3;
    twin->setBitmapPath("q");
    twin->setType(0);
    twin->needsCompose = true;
    kwxPaintNow(twin);
    // The same pointer in both buttons shows that the strip was loaded once and is shared, though
    // they stand at different places.
    EXPECT_EQ(twin->shapeStrip, b->shapeStrip);
    kwxBitmap* strip = b->shapeStrip;
    // Deleting a child window also takes it out of its parent, so the panel does not delete it a
    // second time.
    delete b;
    delete twin;
    // Both released: the cache loads the strip anew.
    kwxBitmap* again = kwxBitmap::getSharedBitmap(wxString::FromUTF8(s.path("q/filmstrip_3.png")));
    EXPECT_NE(again, nullptr);
    (void)strip;
    // The test fetched this strip itself, so no button's destructor gives it back.
    kwxBitmap::releaseSharedBitmap(again);
}

TEST(PerspectiveButton, NoStripAndTinyStrips)
{
    kwxSkinFixture s;
    s.write("q/filmstrip_4.png", kwxMakePicture(8, 8, [](int, int) { return kwxPx{1, 1, 1, 255}; })); // one frame
    kwxPerspectiveButton plain(s.panel, wxID_ANY, wxPoint(0, 0), wxSize(8, 8));
    plain.setBitmapPath("q");
    plain.setType(0);
    plain.needsCompose = true;
    kwxPaintNow(&plain);
    EXPECT_EQ(plain.shapeStrip, nullptr); // "ShapeID" absent: none looked for
    kwxPerspectiveButton tiny(s.panel, wxID_ANY, wxPoint(0, 0), wxSize(8, 8));
    // This strip holds one frame, too few for the four places in two states. Painting has to get
    // through this, and bodyFrames then reports that it has nothing valid to draw.
    tiny.shapeId = 4;
    tiny.setBitmapPath("q");
    tiny.setType(0);
    tiny.needsCompose = true;
    kwxPaintNow(&tiny);
    EXPECT_FALSE(tiny.bodyFrames().valid);
}

TEST(PerspectiveButton, Screenshot)
{
    kwxSkinFixture s;
    s.write("q/filmstrip_1.png", kwxMakePicture(72, 72 * 8, [](int x, int y) {
                const int frame = y / 72, yy = y % 72;
                // The body leans by -6, -2, 2 and 6 pixels over the four places. The first four
                // frames are the off state, the last four the on state with a brighter blue of 90
                // instead of 70.
                const int lean = (frame % 4) * 4 - 6;
                const bool body = x > 12 + lean && x < 60 + lean && yy > 12 && yy < 64;
                return body ? kwxPx{70 + 20 * (frame / 4), 70, 80, 255} : kwxPx{0, 0, 0, 0};
            }));
    // The cap picture is four times the button size, 4 * 72 = 288, as it is reduced to a quarter
    // when drawn.
    s.write("q/perspectivebutton_off_1.png", kwxMakePicture(288, 288, [](int x, int y) {
                const int d = (x - 144) * (x - 144) + (y - 130) * (y - 130);
                return d < 60 * 60 ? kwxPx{200, 200, 210, 255} : kwxPx{0, 0, 0, 0};
            }));
    std::vector<std::unique_ptr<kwxPerspectiveButton>> buttons;
    std::vector<kwxBitmap*> faces;
    for (bool on : {false, true})
        for (int x : {0, 170, 340, 510, 678}) {
            auto b = std::make_unique<kwxPerspectiveButton>(s.panel, wxID_ANY, wxPoint(x, on ? 90 : 0), wxSize(72, 72));
            b->shapeId = 1;
            b->setBitmapPath("q");
            b->setType(1);
            b->setState(on, false);
            b->needsCompose = true;
            kwxPaintNow(b.get());
            faces.push_back(b->face.get());
            buttons.push_back(std::move(b));
        }
    EXPECT_TRUE(kwxSavePictureSheet("perspective-buttons.png", faces));
}

} // namespace
