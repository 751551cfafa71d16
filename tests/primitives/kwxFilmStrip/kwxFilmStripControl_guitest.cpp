// The film strip: frame geometry, the cross-fade by value and by snapped value, plate search, label placement and
// fitting, depth dimming that never adds up, XRC properties, the shared strip and the knob's movement.
#include "kwxFilmStrip/kwxFilmStripControl.h"
#include "kwxFilmStripTestSupport.h"

#include "kwxBitmap/kwxFontBunch.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxControl/kwxInputState.h"

#include <gtest/gtest.h>

#include <wx/font.h>

#include <cmath>
#include <memory>

namespace {

// Tests write their files before calling strip(), because the control loads its pictures there.
class FilmStripTest : public ::testing::Test {
protected:
    // The x position matters only to the depth test, where it decides the dimming. The path ends
    // in a slash here and has none in other tests, so both spellings must work.
    std::unique_ptr<kwxFilmStripControl> strip(int type, float min = 0.0f, float max = 1.0f, int x = 10)
    {
        auto c = std::make_unique<kwxFilmStripControl>(s.panel, 71, wxPoint(x, 10), wxSize(48, 48));
        c->SetBackgroundColour(*wxBLACK);
        c->setMin(min);
        c->setMax(max);
        c->setBitmapPath("fs/");
        c->setType(type);
        return c;
    }
    // Marking the face for composing forces a redraw even if the value did not change, for example
    // after a new label.
    static void show(kwxFilmStripControl& c, float value)
    {
        c.setValue(value);
        c.needsCompose = true;
        kwxPaintNow(&c);
    }
    // The face pixel in the middle of the frame area.
    static kwxPx centre(const kwxFilmStripControl& c) { return kwxPixelAt(*c.face, c.faceWidth / 2, c.faceHeight / 2); }

    kwxSkinFixture s;
};

TEST_F(FilmStripTest, FrameGeometry)
{
    // 1536 rows are exactly 32 frames of 48, 1550 rows are 32 frames with 14 left over, and 48
    // rows are a single frame.
    struct Row {
        int type, height, frames;
    };
    for (const Row& r : {Row{1, 1536, 32}, Row{2, 1550, 32}, Row{3, 48, 1}}) {
        SCOPED_TRACE(r.height);
        s.write("fs/filmstrip_" + std::to_string(r.type) + ".png", kwxMakeStrip(48, r.height, 48));
        auto c = strip(r.type);
        EXPECT_EQ(c->faceWidth, 48);
        EXPECT_EQ(c->faceHeight, 48);
        EXPECT_EQ(c->GetBestSize(), wxSize(48, 48));
        EXPECT_EQ(c->frameCount, r.frames);
        show(*c, 0.0f);
        EXPECT_EQ(centre(*c), kwxFrameColour(0));
        show(*c, 1.0f);
        EXPECT_EQ(centre(*c), kwxFrameColour(r.frames - 1)); // the rows past the last frame never show
        // Each row is checked because leftover rows could slip in at any edge of the frame area.
        for (int y = 0; y < 48; ++y)
            ASSERT_NE(kwxPixelAt(*c->face, 0, y), (kwxPx{255, 0, 255, 255})) << y;
    }

    // A strip shorter than wide: no whole frame, the whole strip at the internal offset for every value.
    s.write("fs/filmstrip_4.png", kwxMakePicture(48, 40, [](int, int y) { return kwxPx{y, 200, 0, 255}; }));
    auto c = strip(4);
    // 40 / 48 is 0 frames. At offset 5 the 40 rows of the strip cover face rows 5 to 44, so rows 4
    // and 45 must still be background. Each strip row carries its own number as its blue value,
    // which exposes a shift by a single row.
    c->internalYOffset = 5;
    EXPECT_EQ(c->frameCount, 0);
    for (float v : {0.0f, 0.5f, 1.0f}) {
        show(*c, v);
        EXPECT_EQ(kwxPixelAt(*c->face, 3, 4), (kwxPx{0, 0, 0, 255}));
        for (int y = 0; y < 40; y += 13)
            EXPECT_EQ(kwxPixelAt(*c->face, 3, 5 + y), (kwxPx{y, 200, 0, 255}));
        EXPECT_EQ(kwxPixelAt(*c->face, 3, 44), (kwxPx{39, 200, 0, 255}));
        EXPECT_EQ(kwxPixelAt(*c->face, 3, 45), (kwxPx{0, 0, 0, 255}));
    }
}

TEST_F(FilmStripTest, CrossFadeByValue)
{
    s.write("fs/filmstrip_1.png", kwxMakeStrip(48, 64 * 48, 48));
    auto c = strip(1);
    ASSERT_EQ(c->frameCount, 64);
    struct Row {
        float value;
        int first, second;
        float firstWeight;
    };
    // The position is scaled by 63, the last frame's index. 0.3 gives 18.9, so frame 18 weighs 0.1
    // and frame 19 the rest; 0.5 gives 31.5, an even mix. At 1.0 there is no frame 64, so the
    // second index stays at 63.
    for (const Row& r : {Row{0.3f, 18, 19, 0.1f}, Row{0.5f, 31, 32, 0.5f}, Row{0.0f, 0, 1, 1.0f},
                         Row{1.0f, 63, 63, 1.0f}}) {
        SCOPED_TRACE(r.value);
        c->setValue(r.value);
        // The frame choice is checked on its own first, then the painted pixel, so a failure shows
        // whether the arithmetic or the drawing is off.
        const kwxFilmStripBlend b = kwxFilmStripFrames(c->frameCount, kwxFilmStripPosition(*c));
        EXPECT_EQ(b.first, r.first);
        EXPECT_EQ(b.second, r.second);
        EXPECT_NEAR(b.firstWeight, r.firstWeight, 1e-4);
        show(*c, r.value);
        EXPECT_TRUE(kwxPxNear(centre(*c), kwxFrameBlend(r.first, r.second, r.firstWeight), 1));
    }
    // Below the minimum (the range not yet complete): frames 0 and 1 at half each for x = -0.5.
    const kwxFilmStripBlend below = kwxFilmStripFrames(64, -0.5f / 63.0f);
    EXPECT_EQ(below.first, 0);
    EXPECT_EQ(below.second, 1);
    EXPECT_NEAR(below.firstWeight, 0.5f, 1e-4);
}

TEST_F(FilmStripTest, SnappedPositionAndCurve)
{
    s.write("fs/filmstrip_1.png", kwxMakeStrip(48, 64 * 48, 48));
    auto c = strip(1, 0.0f, 10.0f);
    c->setIntegerLocked(true);
    c->setValue(3.0f);
    // Snapping scales the plain position by 32 / 33, so 0.3 becomes 0.290909. Times 63 that is
    // 18.327, which leaves frame 18 a weight of 19 - 18.327 = 0.673.
    EXPECT_NEAR(kwxFilmStripPosition(*c), 0.290909f, 1e-5);
    const kwxFilmStripBlend b = kwxFilmStripFrames(64, kwxFilmStripPosition(*c));
    EXPECT_EQ(b.first, 18);
    EXPECT_NEAR(b.firstWeight, 0.673f, 1e-3);
    show(*c, 3.0f);
    EXPECT_TRUE(kwxPxNear(centre(*c), kwxFrameBlend(18, 19, 0.673f), 1));
    c->setValue(10.0f);
    // At the maximum the snapped position is 32 / 33. Times 63 that is 61.09, between frames 61
    // and 62.
    EXPECT_NEAR(kwxFilmStripPosition(*c), 0.969697f, 1e-5);

    auto curved = strip(1);
    curved->setLog(2.0f);
    curved->setValue(0.5f);
    // The expected number equals ln(1 + 0.5 * (e^2 - 1)) / 2.
    EXPECT_NEAR(kwxFilmStripPosition(*curved), 0.7169f, 1e-4);
    // With a curve of 0 that formula becomes 0 / 0, so this case has to be handled as a straight
    // line.
    curved->setLog(0.0f); // the curve's limit: linear
    EXPECT_NEAR(kwxFilmStripPosition(*curved), 0.5f, 1e-6);

    // An empty range while snapping draws a frame instead of dividing by zero.
    auto empty = strip(1, 4.0f, 4.0f);
    empty->setIntegerLocked(true);
    empty->setValue(4.0f);
    // A NaN position must not get as far as the frame index, because converting it to an integer
    // is undefined.
    EXPECT_TRUE(std::isfinite(kwxFilmStripPosition(*empty)));
    show(*empty, 4.0f);
    EXPECT_EQ(centre(*empty)[3], 255);
}

TEST_F(FilmStripTest, PlateSearchOrder)
{
    // The first channel, blue, tells which file was loaded. The caller owns the returned picture,
    // hence the temporary unique_ptr around those handed to kwxWriteKge().
    auto plate = [](int blue) { return kwxMakePicture(48, 48, [blue](int, int) { return kwxPx{blue, 0, 0, 255}; }); };
    s.write("fs/filmstrip_23_b.png", plate(10));
    kwxWriteKge(s.path("fs/filmstrip_23_b.kge"), *std::unique_ptr<kwxBitmap>(plate(20)));
    s.write("fs/filmstrip_2x_b.png", plate(30));
    kwxWriteKge(s.path("fs/filmstrip_2x_b.kge"), *std::unique_ptr<kwxBitmap>(plate(40)));
    s.write("fs/filmstrip_3x_b.png", plate(50));
    s.write("fs/filmstrip_x_b.png", plate(60));
    // The presence check comes first so that a null or unreadable plate gives -1 instead of being
    // read.
    auto blueOf = [](const boost::shared_ptr<kwxBitmap>& p) { return kwxIsPlatePresent(p) ? kwxPixelAt(*p, 1, 1)[0] : -1; };

    EXPECT_EQ(blueOf(kwxLoadFilmStripPlate("fs", 23, -1)), 10);
    // Type 5 has neither a plate of its own nor a tens digit, so it takes the plate with the bare
    // x.
    EXPECT_EQ(blueOf(kwxLoadFilmStripPlate("fs", 5, -1)), 60);
    // A file that exists but does not load: the next name.
    kwxWriteFileText(s.path("fs/filmstrip_23_b.png"), "no picture");
    // From here on files are broken or removed one at a time, and each step uncovers the next
    // name: own PNG, own KGE, family PNG, family KGE. The steps depend on this order.
    EXPECT_EQ(blueOf(kwxLoadFilmStripPlate("fs", 23, -1)), 20);
    std::filesystem::remove(s.path("fs/filmstrip_23_b.kge"));
    EXPECT_EQ(blueOf(kwxLoadFilmStripPlate("fs", 23, -1)), 30);
    // The alternative type 37 picks the 3x family, and its plate wins although the 2x plate still
    // exists.
    EXPECT_EQ(blueOf(kwxLoadFilmStripPlate("fs", 23, 37)), 50);
    std::filesystem::remove(s.path("fs/filmstrip_2x_b.png"));
    EXPECT_EQ(blueOf(kwxLoadFilmStripPlate("fs", 23, -1)), 40);
    std::filesystem::remove(s.path("fs/filmstrip_2x_b.kge"));
    // Only the unreadable PNG of type 23 is left for this type. The bare x plate still exists but
    // is not used for a two-digit type, which is also why type 91 finds nothing.
    const boost::shared_ptr<kwxBitmap> broken = kwxLoadFilmStripPlate("fs", 23, -1);
    EXPECT_TRUE(broken && !kwxIsPlatePresent(broken)); // the unreadable one stays, neither drawn nor dimmed
    EXPECT_FALSE(kwxLoadFilmStripPlate("fs", 91, -1));

    // The encoded strip when no PNG exists.
    kwxWriteKge(s.path("fs/filmstrip_7.kge"), *std::unique_ptr<kwxBitmap>(kwxMakeStrip(48, 96, 48)));
    auto c = strip(7);
    EXPECT_EQ(c->frameCount, 2);
    show(*c, 1.0f);
    EXPECT_EQ(centre(*c), kwxFrameColour(1));
    // No strip at all: nothing loads, nothing composes; the type can be given again.
    auto none = strip(8);
    EXPECT_FALSE(none->bitmapsLoaded);
    EXPECT_EQ(none->strip, nullptr);
    // A failed load leaves bitmapsLoaded false, so another type is accepted. After a successful
    // load a later type is ignored, as the XRC test shows.
    none->setType(7);
    EXPECT_TRUE(none->bitmapsLoaded);
}

// The strip is 48 x 96, two frames of 48, and no plate is written. On the black background only
// the label can be bright.
class FilmStripLabelTest : public FilmStripTest {
protected:
    void SetUp() override
    {
        // Transparent frames: the label shows through.
        s.write("fs/filmstrip_1.png", kwxMakePicture(48, 96, [](int, int) { return kwxPx{0, 0, 0, 0}; }));
    }
};

TEST_F(FilmStripLabelTest, PlacedAtTheBottomOrTheTop)
{
    for (bool top : {false, true}) {
        SCOPED_TRACE(top);
        auto c = strip(1);
        c->SetForegroundColour(*wxWHITE);
        c->labelAtBottom = !top;
        c->setLabel("VOLUME");
        show(*c, 0.5f);
        ASSERT_TRUE(c->labelImage);
        EXPECT_EQ(c->labelImage->height, 10);
        const std::vector<int> rows = kwxBrightRows(*c->face, 60);
        // front() and back() below are undefined on an empty vector, so the test must stop here if
        // no text was drawn.
        ASSERT_FALSE(rows.empty());
        // The label is 10 rows high in a 48-row face: rows 0 to 9 at the top, or 48 - 10 = 38 to
        // 47 at the bottom.
        EXPECT_GE(rows.front(), top ? 0 : 38);
        EXPECT_LE(rows.back(), top ? 9 : 47);
        // Fitted from 20 down to 12, centred in the doubled picture.
        EXPECT_LE(c->labelFit.fontHeight, 20);
        EXPECT_GE(c->labelFit.fontHeight, 12);
        // The text is laid out at twice the label's size, 96 x 20, so its middle is at 48. A text
        // 70 wide would start at 48 - 35 = 13.
        EXPECT_EQ(c->labelFit.textX, 48 - c->labelFit.textWidth / 2);
    }
}

TEST_F(FilmStripLabelTest, FittingAndEmptyLabels)
{
    auto c = strip(1);
    // The fitted size is the first whose measured text fits twice the label.
    c->setLabel("Drive");
    show(*c, 0.0f);
    // This has the doubled size of the label, 2 * 48 by 2 * 10, so the text is measured against
    // the same limits.
    kwxBitmap probe(96, 20);
    {
        kwxMemoryDC dc(probe);
        int expected = 12;
        for (int size = 20; size >= 12; --size) {
            wxCoord w = 0, h = 0;
            // The control's own fonts are used, so the measured widths match those it fitted with.
            dc.SetFont(*c->fontBunch->getFont(size, false));
            dc.GetTextExtent("Drive", &w, &h);
            // Storing the size before testing it leaves 12 as the result when no size fits.
            expected = size;
            if (h <= 20 && w <= 96)
                break;
        }
        EXPECT_EQ(c->labelFit.fontHeight, expected);
    }
    // Too wide even at the smallest size: drawn at it and cut off.
    c->setLabel("A CAPTION FAR TOO LONG FOR ANY FILM STRIP");
    show(*c, 0.0f);
    EXPECT_EQ(c->labelFit.fontHeight, 12);
    // Centring still holds for a text wider than the picture. The start is then negative: a width
    // of 200 would begin at -52 and lose both ends equally.
    EXPECT_EQ(c->labelFit.textX, 48 - c->labelFit.textWidth / 2);
    // An empty label draws none.
    c->setLabel("");
    show(*c, 0.0f);
    EXPECT_FALSE(c->labelImage);
    EXPECT_TRUE(kwxBrightRows(*c->face, 0).empty());
}

TEST_F(FilmStripTest, DepthDimsPlateAndTextOnceFromTheLoadedPlate)
{
    EXPECT_FLOAT_EQ(kwxFilmStripDepthFactor(25.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(kwxFilmStripDepthFactor(50.0f, 0.7f), 1.0f);
    // Channels are cut, not rounded: 51 * 0.5 = 25.5 gives 25.
    EXPECT_EQ(kwxDimmedColour(wxColour(200, 100, 51), 0.5f), wxColour(100, 50, 25));

    s.panel->SetSize(800, 250); // centres at 200 and 600 are 25 % and 75 %
    s.write("fs/filmstrip_1.png", kwxMakePicture(48, 96, [](int, int) { return kwxPx{0, 0, 0, 0}; }));
    // The upper half is transparent so that the label can be measured there without the plate. The
    // lower half has a gradient in x, so the comparison covers many blue values.
    s.write("fs/filmstrip_1_b.png", kwxMakePicture(48, 48, [](int x, int y) {
                return y < 24 ? kwxPx{0, 0, 0, 0} : kwxPx{x * 5, 201, 99, 255};
            }));
    auto c = strip(1, 0.0f, 1.0f, 176);
    c->colorDepthEffect = 1.0f;
    c->SetForegroundColour(wxColour(200, 100, 51));
    c->labelAtBottom = false;
    // At the top with 24 rows, the label fills just the transparent half of the plate.
    c->labelSize = 24;
    c->setLabel("IIII");
    // The control jumps between 25 % and 75 %, where the factor is 0.5 each time. If each move
    // dimmed the plate already dimmed, ten rounds would leave almost black.
    for (int i = 0; i < 10; ++i) {
        const int x = i % 2 ? 576 : 176;
        c->Move(x, 10);
        kwxSendMove(c.get(), x);
        show(*c, 0.1f * i);
    }
    EXPECT_FLOAT_EQ(c->depthFactor(), 0.5f);
    // The expected picture is made from a copy of the loaded plate, with alpha left alone. Pixel
    // (30, 30) goes from 150, 201, 99 to 75, 100, 49.
    kwxBitmap expected(c->loadedPlate.get());
    expected.multiplyChannels(0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(kwxPixelBytes(*c->plate), kwxPixelBytes(expected));
    EXPECT_EQ(kwxPixelAt(*c->face, 30, 30), (kwxPx{75, 100, 49, 255}));
    // The label's text in the foreground colour halved: half the strongest red and green of the middle's.
    auto strongest = [&](int channel) {
        int v = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 48; ++x)
                v = std::max(v, kwxPixelAt(*c->face, x, y)[channel]);
        return v;
    };
    const int red = strongest(2), green = strongest(1);
    // Without this a missing label would pass the comparison below, as half of nothing is nothing.
    EXPECT_GT(red, 20);

    // In the middle the factor is 1 for any effect.
    c->Move(376, 10);
    kwxSendMove(c.get(), 376);
    show(*c, 0.0f);
    EXPECT_EQ(kwxPixelBytes(*c->plate), kwxPixelBytes(*c->loadedPlate));
    EXPECT_NEAR(red, strongest(2) / 2, 1);
    EXPECT_NEAR(green, strongest(1) / 2, 1);
}

TEST_F(FilmStripTest, XrcProperties)
{
    s.write("fs/filmstrip_1.png", kwxMakeStrip(48, 480, 48));
    // This strip is narrower than the first, so a reload by the later setType(2) would change the
    // face width from 48.
    s.write("fs/filmstrip_2.png", kwxMakeStrip(32, 320, 32));
    s.write("fs/filmstrip_3x_b.png", kwxMakePicture(48, 48, [](int, int) { return kwxPx{77, 0, 0, 255}; }));
    const std::string xrc = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="kwxFilmStripControl" name="A"><fMin>0</fMin><fMax>10</fMax><fValue>4</fValue>
    <BITMAP_PATH>fs/</BITMAP_PATH><AlternativeDecorationType>37</AlternativeDecorationType>
    <ColorDepthEffect>2</ColorDepthEffect><Type>1</Type><INTEGER_LOCKED>1</INTEGER_LOCKED>
    <Label>GAIN</Label><LabelSize>100</LabelSize><LabelAtTop>1</LabelAtTop>
    <MOVEMENT_WEIGHT>0.5</MOVEMENT_WEIGHT><INTERNAL_Y_OFFSET>3</INTERNAL_Y_OFFSET></object>
  <object class="kwxFilmStripControl" name="B"><BITMAP_PATH>fs</BITMAP_PATH><ColorDepthEffect>-0.5</ColorDepthEffect>
    <Type>1</Type><LabelSize>14</LabelSize><LabelAtTop>1</LabelAtTop><MOVEMENT_WEIGHT>1</MOVEMENT_WEIGHT>
    <INTERNAL_Y_OFFSET>16</INTERNAL_Y_OFFSET></object>
  <object class="kwxFilmStripControl" name="C"><LabelSize>2</LabelSize></object>
</resource>)";
    kwxWriteFileText(s.path("f.xrc"), xrc);
    wxXmlResource resource;
    resource.AddHandler(new kwxFilmStripControlXmlHandler);
    ASSERT_TRUE(resource.Load(wxString::FromUTF8(s.path("f.xrc"))));
    auto* a = dynamic_cast<kwxFilmStripControl*>(resource.LoadObject(s.panel, "A", "kwxFilmStripControl"));
    auto* b = dynamic_cast<kwxFilmStripControl*>(resource.LoadObject(s.panel, "B", "kwxFilmStripControl"));
    ASSERT_NE(a, nullptr);
    auto* small = dynamic_cast<kwxFilmStripControl*>(resource.LoadObject(s.panel, "C", "kwxFilmStripControl"));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(small, nullptr);
    // Label sizes are limited at both ends: 2 becomes 4 here, and the 100 given for A becomes 63.
    EXPECT_EQ(small->labelSize, 4);
    EXPECT_EQ(a->colorDepthEffect, 1.0f);
    EXPECT_EQ(b->colorDepthEffect, 0.0f);
    EXPECT_FLOAT_EQ(a->movementWeight, 0.6f);
    EXPECT_FLOAT_EQ(b->movementWeight, 1.05f);
    EXPECT_EQ(a->labelSize, 63);
    EXPECT_FALSE(a->labelAtBottom);
    EXPECT_TRUE(small->labelAtBottom);
    EXPECT_EQ(a->labelText, "GAIN");
    EXPECT_EQ(a->internalYOffset, 3);
    EXPECT_TRUE(a->integerLocked);
    EXPECT_EQ(a->fValue, 4.0f);
    // The XML gives no default value, so the default is the loaded value.
    EXPECT_EQ(a->fDefault, 4.0f);
    ASSERT_TRUE(kwxIsPlatePresent(a->loadedPlate));
    // The plate comes from the 3x family of the alternative type 37, although the strip is of type
    // 1. B names no alternative and gets no plate.
    EXPECT_EQ(kwxPixelAt(*a->loadedPlate, 0, 0)[0], 77);
    EXPECT_FALSE(b->loadedPlate);

    // A later type changes nothing on screen.
    b->needsCompose = true;
    kwxPaintNow(b);
    const std::vector<std::uint8_t> before = kwxPixelBytes(*b->face);
    kwxBitmap* kept = b->strip;
    b->setType(2);
    kwxPaintNow(b);
    EXPECT_EQ(b->strip, kept);
    EXPECT_EQ(b->faceWidth, 48);
    EXPECT_EQ(kwxPixelBytes(*b->face), before);
    // A caption set in code shows at the next paint.
    b->setLabel("VOLUME");
    // setLabel() stores the text and requests composing; the image itself is made in the paint
    // that follows.
    EXPECT_FALSE(b->labelImage);
    kwxPaintNow(b);
    EXPECT_TRUE(b->labelImage);
    EXPECT_NE(kwxPixelBytes(*b->face), before);
}

TEST_F(FilmStripTest, ControlsOfOneTypeShareOneStrip)
{
    s.write("fs/filmstrip_1.png", kwxMakeStrip(48, 96, 48));
    auto first = strip(1);
    auto second = strip(1);
    ASSERT_NE(first->strip, nullptr);
    // Equal pointers prove that one picture is shared, not that two equal ones were loaded.
    EXPECT_EQ(first->strip, second->strip);
    // While one holds it, the cache keeps the picture loaded (a rewritten file is not read again).
    s.write("fs/filmstrip_1.png", kwxMakeStrip(24, 96, 24));
    first.reset();
    auto third = strip(1);
    EXPECT_EQ(third->strip, second->strip);
    EXPECT_EQ(third->faceWidth, 48);
    // Once the last holder is gone, the next control loads the file anew.
    second.reset();
    third.reset();
    auto fresh = strip(1);
    ASSERT_NE(fresh->strip, nullptr);
    EXPECT_EQ(fresh->strip->width, 24);
}

TEST_F(FilmStripTest, MovesLikeTheKnob)
{
    s.write("fs/filmstrip_1.png", kwxMakeStrip(48, 96, 48));
    auto c = strip(1);
    // The hook replaces the real pointer position, so the press always starts the drag at y = 500.
    kwxSetPointerHook([] { return wxPoint(0, 500); });
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_leftDown = true;
    c->GetEventHandler()->ProcessEvent(down);
    c->motionTimer.Stop(); // ticks come from the test
    kwxSetPointerHook({});
    // Screen y grows downwards, so going from 500 to 490 is a move up by 10 pixels, and the value
    // rises from 0 to 0.11.
    c->trackMouse(wxPoint(0, 490), false);
    EXPECT_NEAR(c->fValue, 0.11f, 1e-5);
    // The button is released to end the drag, so that it cannot mix with the glide tested next.
    wxMouseEvent up(wxEVT_LEFT_UP);
    c->GetEventHandler()->ProcessEvent(up);

    c->setValueAndDefault(0.0f, 0.75f);
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    c->GetEventHandler()->ProcessEvent(dbl);
    c->motionTimer.Stop();
    // A double click does not jump to the default value; it starts a glide that advances with each
    // tick.
    EXPECT_TRUE(c->gliding);
    // The limit of 60 ticks makes a glide that never ends fail the test instead of hanging it.
    for (int i = 0; i < 60 && c->gliding; ++i)
        c->trackMouse(wxPoint(0, 0), false);
    EXPECT_FALSE(c->gliding);
    EXPECT_FLOAT_EQ(c->fValue, 0.75f);
}

} // namespace
