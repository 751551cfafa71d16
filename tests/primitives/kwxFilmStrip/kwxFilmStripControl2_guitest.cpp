// The plate-sized film strip: frame size and count from the plate, the top and bottom labels with their offsets,
// the disabled look, XRC properties; and a sheet of both film strips across a panel showing the depth shading.
#include "kwxFilmStrip/kwxFilmStripControl.h"
#include "kwxFilmStrip/kwxFilmStripControl2.h"
#include "kwxFilmStripTestSupport.h"
#include "kwxScreenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// All four channels are zero, so every pixel is fully transparent and whatever lies beneath shows
// through.
kwxBitmap* clearPicture(int w, int h)
{
    return kwxMakePicture(w, h, [](int, int) { return kwxPx{0, 0, 0, 0}; });
}

// Tests write their picture files first, then build a control with strip() and paint it with
// show(). The controls are children of the fixture's panel and live in the test body, so they are
// destroyed before the panel.
class FilmStrip2Test : public ::testing::Test {
protected:
    // The path is set before the type because setType() is what loads the pictures. White text on
    // black lets the tests find label pixels by their brightness alone.
    std::unique_ptr<kwxFilmStripControl2> strip(int type)
    {
        auto c = std::make_unique<kwxFilmStripControl2>(s.panel, 72, wxPoint(10, 10), wxSize(64, 64));
        c->SetBackgroundColour(*wxBLACK);
        c->SetForegroundColour(*wxWHITE);
        c->setMin(0.0f);
        c->setMax(1.0f);
        c->setBitmapPath("fs");
        c->setType(type);
        return c;
    }
    // Setting needsCompose by hand makes the paint rebuild the face even when the value is the
    // same as before.
    static void show(kwxFilmStripControl2& c, float value)
    {
        c.setValue(value);
        c.needsCompose = true;
        kwxPaintNow(&c);
    }
    // Transparent frames under a transparent 64 x 80 plate: only the labels show.
    std::unique_ptr<kwxFilmStripControl2> labelled()
    {
        // The plate's 80 rows set the frame height, so the 160 rows of the strip make two frames.
        s.write("fs/filmstrip_9.png", clearPicture(64, 160));
        s.write("fs/filmstrip_9_b.png", clearPicture(64, 80));
        auto c = strip(9);
        // These fields can be set after the pictures are loaded because the label images are only
        // made when the control paints.
        c->labelSize = 10;
        c->topLabelOffset = 2;
        c->bottomLabelOffset = -3;
        return c;
    }

    kwxSkinFixture s;
};

TEST_F(FilmStrip2Test, FramesTakeThePlateSize)
{
    // A plateHeight of 0 means that no plate file is written for that type.
    struct Row {
        int type, plateHeight, faceHeight, frames;
    };
    // The frame height is the plate's, and without a plate it is the strip's width. 640 / 80 gives
    // 8 frames, 640 / 100 gives 6 with 40 rows left over, and 640 / 64 gives 10.
    for (const Row& r : {Row{1, 80, 80, 8}, Row{2, 100, 100, 6}, Row{3, 0, 64, 10}}) {
        SCOPED_TRACE(r.type);
        const std::string t = std::to_string(r.type);
        s.write("fs/filmstrip_" + t + ".png", kwxMakeStrip(64, 640, r.faceHeight));
        if (r.plateHeight > 0)
            s.write("fs/filmstrip_" + t + "_b.png", clearPicture(64, r.plateHeight));
        auto c = strip(r.type);
        EXPECT_EQ(c->faceWidth, 64);
        EXPECT_EQ(c->faceHeight, r.faceHeight);
        EXPECT_EQ(c->GetBestSize(), wxSize(64, r.faceHeight));
        EXPECT_EQ(c->frameCount, r.frames);
        // Value 1 lands exactly on the last frame, so nothing is blended in and the colour can be
        // compared exactly.
        show(*c, 1.0f);
        // The last frame fills the face from its first to its last row; the rest of the strip never shows.
        EXPECT_EQ(kwxPixelAt(*c->face, 5, 0), kwxFrameColour(r.frames - 1));
        EXPECT_EQ(kwxPixelAt(*c->face, 5, r.faceHeight - 1), kwxFrameColour(r.frames - 1));
        // The last row is the telling one: a frame height that is too large would show the colour
        // of frame 1 there.
        show(*c, 0.0f);
        EXPECT_EQ(kwxPixelAt(*c->face, 5, r.faceHeight - 1), kwxFrameColour(0));
    }

    // A plate taller than the strip leaves no frame: the plate alone.
    s.write("fs/filmstrip_4.png", kwxMakeStrip(64, 640, 64));
    // 640 / 700 is 0 in whole numbers. The plate is opaque, so its colour must arrive on the face
    // unchanged.
    s.write("fs/filmstrip_4_b.png", kwxMakePicture(64, 700, [](int, int) { return kwxPx{0, 0, 90, 255}; }));
    auto tall = strip(4);
    EXPECT_EQ(tall->frameCount, 0);
    show(*tall, 0.5f);
    EXPECT_EQ(kwxPixelAt(*tall->face, 5, 5), (kwxPx{0, 0, 90, 255}));
}

TEST_F(FilmStrip2Test, TopAndBottomLabelsAtTheirOffsets)
{
    auto c = labelled();
    c->setTopLabel("DRIVE");
    c->setBottomLabel("TONE");
    show(*c, 0.5f);
    ASSERT_TRUE(c->topLabelImage);
    ASSERT_TRUE(c->bottomLabelImage);
    // The plate and both frames are transparent over black, so bright rows can only come from
    // label text.
    const std::vector<int> rows = kwxBrightRows(*c->face, 60);
    ASSERT_FALSE(rows.empty());
    // The range check below accepts either band, so it would still pass with one label missing.
    // These flags demand that both were drawn.
    bool top = false, bottom = false;
    for (int y : rows) {
        // The top label is 10 rows high at offset 2 and covers rows 2 to 11. The bottom one starts
        // at 80 - 10 - 3 = 67 and ends at 76.
        EXPECT_TRUE((y >= 2 && y <= 11) || (y >= 67 && y <= 76)) << y;
        top = top || y <= 11;
        bottom = bottom || y >= 67;
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(bottom);

    // Both texts empty: neither label, only plate and frame.
    c->setTopLabel("");
    c->setBottomLabel("");
    show(*c, 0.5f);
    // The images from the earlier paint must be dropped as well, or the old captions would be
    // drawn again.
    EXPECT_FALSE(c->topLabelImage);
    EXPECT_FALSE(c->bottomLabelImage);
    EXPECT_TRUE(kwxBrightRows(*c->face, 0).empty());
}

TEST_F(FilmStrip2Test, DisabledDrawsEverythingAtAThird)
{
    // Each 80-row frame is green in its right half on rows 20 to 59, and the plate below is red on
    // the same rows. Column 5 therefore shows the plate alone, column 40 the frame over the plate,
    // and the rows outside that band only label text.
    s.write("fs/filmstrip_5.png", kwxMakePicture(64, 160, [](int x, int y) {
                return x >= 32 && y % 80 >= 20 && y % 80 < 60 ? kwxPx{0, 210, 0, 255} : kwxPx{0, 0, 0, 0};
            }));
    s.write("fs/filmstrip_5_b.png", kwxMakePicture(64, 80, [](int, int y) {
                return y >= 20 && y < 60 ? kwxPx{0, 0, 200, 255} : kwxPx{0, 0, 0, 0};
            }));
    auto c = strip(5);
    c->setTopLabel("MID");
    c->setBottomLabel("HIGH");
    show(*c, 0.0f);
    // A copy is needed because the next show() composes the face again.
    const std::vector<std::uint8_t> enabled = kwxPixelBytes(*c->face);
    EXPECT_EQ(kwxPixelAt(*c->face, 5, 30), (kwxPx{0, 0, 200, 255}));
    EXPECT_EQ(kwxPixelAt(*c->face, 40, 30), (kwxPx{0, 210, 0, 255}));
    c->Enable(false);
    show(*c, 0.0f);
    const float o = kwxControl::kDisabledOpacity;
    // The plate is dimmed first and its result cut to a whole number, since the frame is then
    // blended over that already dimmed plate.
    const int plate = static_cast<int>(200 * o);
    EXPECT_EQ(kwxPixelAt(*c->face, 5, 30), (kwxPx{0, 0, plate, 255}));
    // The frame goes on at opacity o, so the plate beneath keeps 1 - o of its red. With o at
    // exactly one third, green would be 70 and red 66 * 2 / 3 = 44. The tolerance of 1 absorbs
    // rounding.
    EXPECT_TRUE(kwxPxNear(kwxPixelAt(*c->face, 40, 30),
                          kwxPx{0, static_cast<int>(210 * o), static_cast<int>(plate * (1 - o)), 255}, 1));
    // Label pixels at a third of their enabled brightness over the black background.
    for (int y : {0, 5, 10, 70, 75, 79})
        for (int x = 0; x < 64; ++x) {
            // Pixels are 4 bytes in rows of 64, and byte 2 is red. For x = 10, y = 5 the index is
            // 4 * 330 + 2 = 1322. One channel is enough because the text is white on black.
            const std::uint8_t was = enabled[4 * (y * 64 + x) + 2];
            ASSERT_NEAR(kwxPixelAt(*c->face, x, y)[2], static_cast<int>(was * o), 1) << x << "," << y;
        }
}

TEST_F(FilmStrip2Test, XrcProperties)
{
    // The two strips differ in frame height, so a reload through the later setType(2) would be
    // visible. The 1x plate serves type 12, the alternative type of control A.
    s.write("fs/filmstrip_1.png", kwxMakeStrip(64, 640, 80));
    s.write("fs/filmstrip_2.png", kwxMakeStrip(64, 640, 64));
    s.write("fs/filmstrip_1x_b.png", clearPicture(64, 80));
    // A sets every property this test checks, B has a negative depth effect and no top label, and
    // H has offsets at or near the limits of a 32-bit integer.
    const std::string xrc = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="kwxFilmStripControl2" name="A"><BITMAP_PATH>fs</BITMAP_PATH>
    <AlternativeDecorationType>12</AlternativeDecorationType><ColorDepthEffect>2</ColorDepthEffect><Type>1</Type>
    <TopLabel>BASS</TopLabel><BottomLabel>TREBLE</BottomLabel><LabelSize>11</LabelSize>
    <MOVEMENT_WEIGHT>0.5</MOVEMENT_WEIGHT><INTERNAL_Y_OFFSET>2</INTERNAL_Y_OFFSET>
    <toplabeloffsety>3</toplabeloffsety><bottomlabeloffsety>-4</bottomlabeloffsety></object>
  <object class="kwxFilmStripControl2" name="B"><BITMAP_PATH>fs</BITMAP_PATH><ColorDepthEffect>-0.5</ColorDepthEffect>
    <Type>1</Type><BottomLabel>LEVEL</BottomLabel><MOVEMENT_WEIGHT>1</MOVEMENT_WEIGHT></object>
  <object class="kwxFilmStripControl2" name="H"><BITMAP_PATH>fs</BITMAP_PATH><Type>1</Type><TopLabel>A</TopLabel>
    <BottomLabel>B</BottomLabel><INTERNAL_Y_OFFSET>2147483647</INTERNAL_Y_OFFSET>
    <toplabeloffsety>-2147483648</toplabeloffsety><bottomlabeloffsety>2147483600</bottomlabeloffsety></object>
</resource>)";
    kwxWriteFileText(s.path("f2.xrc"), xrc);
    wxXmlResource resource;
    // The resource takes ownership of the handler. It must be registered before LoadObject() can
    // create this class.
    resource.AddHandler(new kwxFilmStripControl2XmlHandler);
    ASSERT_TRUE(resource.Load(wxString::FromUTF8(s.path("f2.xrc"))));
    // The loaded controls belong to the panel, which deletes them, so plain pointers are enough
    // here.
    auto* a = dynamic_cast<kwxFilmStripControl2*>(resource.LoadObject(s.panel, "A", "kwxFilmStripControl2"));
    auto* b = dynamic_cast<kwxFilmStripControl2*>(resource.LoadObject(s.panel, "B", "kwxFilmStripControl2"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The effect is held between 0 and 1: 2 becomes 1 and -0.5 becomes 0.
    EXPECT_EQ(a->colorDepthEffect, 1.0f);
    EXPECT_EQ(b->colorDepthEffect, 0.0f);
    // Every ordered comparison with NaN is false, so a simple range check could let it through and
    // spoil each colour computed from it.
    a->setColorDepthEffect(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(a->colorDepthEffect, 1.0f);
    // The stored weight is not the number in the XML: 0.5 becomes 0.6 and 1 becomes 1.05. Both
    // pairs fit 0.15 + 0.9 * weight.
    EXPECT_FLOAT_EQ(a->movementWeight, 0.6f);
    EXPECT_FLOAT_EQ(b->movementWeight, 1.05f);
    EXPECT_EQ(a->topLabelText, "BASS");
    EXPECT_EQ(a->bottomLabelText, "TREBLE");
    EXPECT_EQ(a->labelSize, 11);
    EXPECT_EQ(a->internalYOffset, 2);
    EXPECT_EQ(a->topLabelOffset, 3);
    EXPECT_EQ(a->bottomLabelOffset, -4);
    EXPECT_EQ(a->faceHeight, 80); // the family plate of the alternative type
    EXPECT_EQ(a->frameCount, 8);

    // Only a bottom label: no top label until one is set, then at the next paint.
    b->SetForegroundColour(*wxWHITE);
    b->needsCompose = true;
    kwxPaintNow(b);
    EXPECT_FALSE(b->topLabelImage);
    EXPECT_TRUE(b->bottomLabelImage);
    const std::vector<std::uint8_t> before = kwxPixelBytes(*b->face);
    kwxBitmap* kept = b->strip;
    b->setType(2); // a later type changes nothing on screen
    kwxPaintNow(b);
    EXPECT_EQ(b->strip, kept);
    EXPECT_EQ(kwxPixelBytes(*b->face), before);
    // The setter only stores the text and asks for a new composition. The test does not set
    // needsCompose here, so the image appears only if the setter did.
    b->setTopLabel("GAIN");
    EXPECT_FALSE(b->topLabelImage);
    kwxPaintNow(b);
    EXPECT_TRUE(b->topLabelImage);

    // Offsets far outside any picture are kept within bounds: the face composes, the labels land nowhere.
    auto* h = dynamic_cast<kwxFilmStripControl2*>(resource.LoadObject(s.panel, "H", "kwxFilmStripControl2"));
    ASSERT_NE(h, nullptr);
    // Adding a row number to 2147483647 would overflow a signed int, so offsets are limited to
    // kMaxSide in both directions.
    EXPECT_EQ(h->internalYOffset, kwxBitmap::kMaxSide);
    EXPECT_EQ(h->topLabelOffset, -kwxBitmap::kMaxSide);
    h->needsCompose = true;
    kwxPaintNow(h);
    EXPECT_TRUE(h->face);
}

// A strip of 64 frames of a dark disc with a light pointer turning through 270 degrees.
kwxBitmap* pointerStrip(int side, int frames, int frameHeight, kwxPx disc)
{
    // y runs through the whole strip: y / frameHeight is the frame and y % frameHeight the row
    // inside it. At least two frames are needed, as the angle divides by frames - 1.
    return kwxMakePicture(side, frames * frameHeight, [=](int x, int y) {
        const int k = y / frameHeight;
        // Frame 0 points to 225 degrees, lower left, and the last frame to -45 degrees, lower
        // right, passing straight up halfway.
        const float angle = static_cast<float>(M_PI) * (1.25f - 1.5f * k / (frames - 1));
        const float cx = side / 2.0f, cy = frameHeight / 2.0f, r = side * 0.36f;
        // Adding 0.5 measures from pixel centres. dy is flipped so that up is positive, as the
        // angles expect.
        const float dx = x + 0.5f - cx, dy = cy - (y % frameHeight + 0.5f);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d >= r)
            return kwxPx{0, 0, 0, 0};
        // These are the pixel's distance along the pointer's direction and its distance sideways
        // from the pointer's axis. The pointer is about 4 pixels wide and runs from 0.3 of the
        // radius to the rim.
        const float along = dx * std::cos(angle) + dy * std::sin(angle);
        const float across = std::fabs(-dx * std::sin(angle) + dy * std::cos(angle));
        if (along > r * 0.3f && across < 2.0f)
            return kwxPx{235, 235, 235, 255};
        return kwxPx{disc[0], disc[1], disc[2], 255};
    });
}

TEST_F(FilmStrip2Test, Screenshot)
{
    s.frame->SetSize(760, 330);
    s.panel->SetSize(750, 320);
    s.panel->SetBackgroundColour(wxColour(70, 66, 60));
    s.write("fs/filmstrip_11.png", pointerStrip(48, 64, 48, kwxPx{40, 40, 44, 255}));
    s.write("fs/filmstrip_1x_b.png", kwxMakePicture(48, 48, [](int x, int y) {
                const int dx = x - 24, dy = y - 24;
                return dx * dx + dy * dy < 20 * 20 ? kwxPx{150, 160, 170, 255} : kwxPx{0, 0, 0, 0};
            }));
    // Type 21 gets no plate, so the middle row shows the strip alone. The 90-row plate of type 31
    // gives the plate-sized control its frame height.
    s.write("fs/filmstrip_21.png", pointerStrip(56, 64, 56, kwxPx{30, 60, 120, 255}));
    s.write("fs/filmstrip_31.png", pointerStrip(64, 64, 90, kwxPx{20, 20, 20, 255}));
    s.write("fs/filmstrip_31_b.png", kwxMakePicture(64, 90, [](int x, int y) {
                return y >= 14 && y < 76 && x >= 2 && x < 62 ? kwxPx{90, 100, 110, 255} : kwxPx{0, 0, 0, 0};
            }));
    // Holding the controls here keeps them on the panel until the screenshot is taken.
    std::vector<std::unique_ptr<kwxControl>> controls;
    const float values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        // The columns start at 20, 170, 320, 470 and 620, which spreads them across the panel so
        // that the depth shading differs from column to column.
        const int x = 20 + i * 150;
        auto one = std::make_unique<kwxFilmStripControl>(s.panel, wxID_ANY, wxPoint(x, 10), wxSize(48, 48));
        auto top = std::make_unique<kwxFilmStripControl>(s.panel, wxID_ANY, wxPoint(x, 80), wxSize(56, 56));
        auto two = std::make_unique<kwxFilmStripControl2>(s.panel, wxID_ANY, wxPoint(x, 160), wxSize(64, 90));
        for (kwxControl* c : {static_cast<kwxControl*>(one.get()), static_cast<kwxControl*>(top.get()),
                              static_cast<kwxControl*>(two.get())}) {
            c->SetForegroundColour(wxColour(240, 230, 200));
            c->SetBackgroundColour(s.panel->GetBackgroundColour());
            c->setMin(0.0f);
            c->setMax(1.0f);
            c->setBitmapPath("fs");
        }
        one->colorDepthEffect = top->colorDepthEffect = 0.8f;
        two->setColorDepthEffect(0.8f);
        one->labelSize = 12;
        one->internalYOffset = -7; // picture up, caption clear below it
        one->setLabel("GAIN");
        top->labelAtBottom = false;
        top->setLabel("TONE");
        two->labelSize = 12;
        two->setTopLabel("DRIVE");
        two->setBottomLabel("LEVEL");
        // The types come last because they load the pictures, with the path already in place.
        one->setType(11);
        top->setType(21);
        two->setType(31);
        for (kwxControl* c : {static_cast<kwxControl*>(one.get()), static_cast<kwxControl*>(top.get()),
                              static_cast<kwxControl*>(two.get())}) {
            // The best size is known only once the pictures are loaded. The move is then sent by
            // hand because the shading depends on the horizontal position.
            c->SetSize(c->GetBestSize());
            kwxSendMove(c, c->GetPosition().x);
            c->setValue(values[i]);
            c->needsCompose = true;
        }
        controls.push_back(std::move(one));
        controls.push_back(std::move(top));
        controls.push_back(std::move(two));
    }
    kwxPaintNow(s.panel);
    for (auto& c : controls)
        kwxPaintNow(c.get());
    // This stops the test before it saves a sheet with a blank control in it.
    for (auto& c : controls)
        ASSERT_TRUE(c->face) << "every control composed";
    EXPECT_TRUE(kwxSaveWindowScreenshot("filmstrips.png", s.panel));
}

} // namespace
