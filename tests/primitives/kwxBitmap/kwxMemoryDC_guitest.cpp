// Drawing into pictures with the toolkit's calls, and the loading samples as a screenshot.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxKgeEncoder.h"
#include "kwxScreenshot.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/brush.h>
#include <wx/pen.h>

#include <memory>
#include <vector>

namespace {

// Pictures here are raw bytes, reached as row(y) + 4 * x in the order blue, green, red, alpha. The
// first test draws through a kwxMemoryDC and reads each pixel back. The two others build gradients
// in memory, send them through file loading or through the compositing calls, and save the results
// as one picture sheet. They pass when the sheet is saved, so what the tiles look like is left to
// the eye.
TEST(MemoryDC, ToolkitDrawingLandsInThePixelsAlphaIncluded)
{
    kwxBitmap b(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // The old alpha runs from 0 to 19 * 12 = 228, so it fits a byte and differs in each
            // column.
            std::uint8_t* p = b.row(y) + 4 * x;
            p[0] = 10;
            p[1] = 20;
            p[2] = 30;
            p[3] = static_cast<std::uint8_t>(x * 12); // partly transparent old pixels must keep their bytes
        }
    {
        // The block ends the DC's life before the pixels are read back.
        kwxMemoryDC dc(b);
        // Without an outline the brush alone decides the covered area: 6 by 4 pixels, columns 5 to
        // 10 and rows 2 to 5.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(255, 0, 0)));
        dc.DrawRectangle(5, 2, 6, 4);
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const std::uint8_t* p = b.row(y) + 4 * x;
            const bool inside = x >= 5 && x < 11 && y >= 2 && y < 6;
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            if (inside) {
                EXPECT_EQ(p[0], 0);
                EXPECT_EQ(p[1], 0);
                // Red is the third byte; the drawn pixels must also come out opaque, whatever
                // alpha was there before.
                EXPECT_EQ(p[2], 255);
                EXPECT_EQ(p[3], 255);
            } else {
                EXPECT_EQ(p[0], 10);
                EXPECT_EQ(p[1], 20);
                EXPECT_EQ(p[2], 30);
                EXPECT_EQ(p[3], x * 12);
            }
        }
    // Finding the class by name shows that it is registered with the toolkit's run-time type
    // information.
    EXPECT_NE(wxClassInfo::FindClass("kwxMemoryDC"), nullptr);
}

TEST(MemoryDC, LoadingSamplesScreenshot)
{
    kwxTempDir dir;
    kwxBitmap gradient(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            std::uint8_t* p = gradient.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = 200;
            // Alpha grows with x from 0 to 235, so the formats that keep it show a fade from left
            // to right.
            p[3] = static_cast<std::uint8_t>(x * 5);
        }
    kwxWriteBytes(dir.file("g.png"), kwxPngBytes(gradient));
    kwxWriteKge(dir.file("g.kge"), gradient);
    wxImage jpeg = gradient.toImage();
    // JPEG stores no alpha. Dropping it here also leaves the masked copy below with its mask as
    // its one source of transparency.
    jpeg.ClearAlpha();
    // wxImage keeps handlers in a global list and owns them, so one is added just when no earlier
    // code has done so.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    jpeg.SaveFile(wxString::FromUTF8(dir.file("g.jpg")), wxBITMAP_TYPE_JPEG);
    wxImage masked = jpeg.Copy();
    // The square covers 12 to 35 both ways, the middle of the 48 pixels, and takes the mask colour
    // set next.
    masked.SetRGB(wxRect(12, 12, 24, 24), 255, 0, 255);
    masked.SetMaskColour(255, 0, 255);

    kwxBitmap png(wxString::FromUTF8(dir.file("g.png")), wxBITMAP_TYPE_ANY);
    kwxBitmap fromJpeg(wxString::FromUTF8(dir.file("g.jpg")), wxBITMAP_TYPE_ANY);
    kwxBitmap fromMask(masked);
    kwxBitmap kge(wxString::FromUTF8(dir.file("g.kge")), wxBITMAP_TYPE_ANY);
    ASSERT_EQ(kge.width, 48);
    EXPECT_TRUE(kwxSavePictureSheet("bitmap-loading.png", {&png, &fromJpeg, &fromMask, &kge}));
}

} // namespace

namespace {

// One tile per picture operation, for a look at what they do.
TEST(BitmapOperations, CompositingScreenshot)
{
    // The caller owns the new picture; each use below hands it to add() at once.
    auto tile = [] { return new kwxBitmap(48, 48); };
    kwxBitmap gradient(48, 48), rotor(96, 96), overlay(48, 48), shadow(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            std::uint8_t* p = gradient.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = 180;
            p[3] = 255;
            shadow.row(y)[4 * x + 3] = 90;
        }
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // Offsets from the centre of the 96 pixel square, which is twice as wide as a tile.
            const int dx = x - 48, dy = y - 48;
            std::uint8_t* p = rotor.row(y) + 4 * x;
            if (dx * dx + dy * dy < 40 * 40) {
                p[0] = p[1] = p[2] = 160;
                p[3] = 255;
            }
            // The mark spans dx -3 to 3 and dy -39 to -11. Its farthest corner gives 9 + 1521 =
            // 1530, under 1600, so it lies inside the disc and already has alpha 255.
            if (dx > -4 && dx < 4 && dy < -10 && dy > -40)
                p[0] = p[1] = p[2] = 250;
        }
    std::vector<std::unique_ptr<kwxBitmap>> tiles;
    // Takes ownership and returns the same pointer, so a call can be chained. When the vector
    // grows the unique_ptrs move but the pictures don't, which keeps knob valid until the blur
    // uses it.
    auto add = [&](kwxBitmap* b) { tiles.emplace_back(b); return b; };
    add(tile())->drawBitmap(&gradient, 0, 0, 0.5f);
    add(tile())->drawBitmapAdditive(&gradient, 0, 0, 1.0f);
    add(tile())->drawCrossfade(&gradient, &shadow, 0.5f, 0, 0, -1, -1, 0, 0, 1.0f);
    kwxBitmap* knob = add(tile());
    knob->fill(wxColour(40, 40, 40), true);
    knob->drawRotated(&rotor, &overlay, &shadow, 0.7f, 1.0f);
    kwxBitmap* hsv = add(new kwxBitmap(&gradient));
    hsv->shiftHsv(0.3f, 0.0f, 0.0f, 1.0f);
    kwxBitmap* bevel = add(tile());
    bevel->fill(wxColour(90, 90, 100), true);
    bevel->drawBevel(wxRect(4, 4, 40, 40), wxColour(90, 90, 100), false);
    kwxBitmap* sunken = add(tile());
    sunken->fill(wxColour(90, 90, 100), true);
    sunken->drawInnerShadow(wxRect(4, 4, 40, 40), 64);
    add(tile())->fillRadialFade(wxColour(255, 200, 0));
    kwxBitmap* blur = add(tile());
    // The source is the finished knob tile, so this has to follow drawRotated().
    blur->blurFrom(knob, 5);
    // The sheet borrows its pointers; tiles must stay alive until the picture is saved.
    std::vector<kwxBitmap*> sheet;
    for (auto& t : tiles)
        sheet.push_back(t.get());
    EXPECT_TRUE(kwxSavePictureSheet("compositing.png", sheet));
}

} // namespace
