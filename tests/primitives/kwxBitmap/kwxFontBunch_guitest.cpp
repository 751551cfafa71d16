// Fonts per height and weight, glyph strips, text measuring and drawing from them, and a sheet of text and lines.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxFontBunch.h"
#include "kwxBitmap/kwxGlyphStrip.h"
#include "kwxScreenshot.h"

#include <gtest/gtest.h>
#include <wx/font.h>
#include <wx/settings.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(FontBunch, FontsAreCachedPerBunchHeightAndWeight)
{
    kwxFontBunch one(""), two("");
    // The bunch keeps ownership of the fonts it returns, so nothing is deleted here. Comparing
    // pointers shows whether a font was reused or built again.
    wxFont* a = one.getFont(14, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(one.getFont(14, false), a);
    EXPECT_NE(one.getFont(14, true), a);
    EXPECT_NE(two.getFont(14, false), a);
    EXPECT_NE(one.getFont(200, false), nullptr); // beyond the table: kept apart
    EXPECT_EQ(one.getFont(200, false), one.getFont(200, false));
    // A height below 1 is raised to 1, so both calls give the same font.
    EXPECT_EQ(one.getFont(-3, false), one.getFont(1, false));

    const wxString gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
    EXPECT_EQ(one.faceName, gui);
    // An unknown face name is replaced by the face of the system's GUI font, and faceName then
    // holds the face really in use.
    kwxFontBunch missing("NoSuchFace Kx");
    EXPECT_EQ(missing.faceName, gui);
}

TEST(GlyphStrips, MeasuringFollowsTheGlyphs)
{
    kwxBitmap b(64, 16);
    b.fontPixelHeight = 12;
    // Starting at -1 shows that the call wrote both results.
    int w = -1, h = -1;
    b.getTextExtent("", &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 12);
    // The same height and weight as b uses, so its glyph widths are the ones getTextExtent should
    // add up.
    const GlyphStrip& strip = kwxBitmap::getGlyphStrip(12, false);
    b.getTextExtent(wxString(wxUniChar(200)), &w, nullptr);
    EXPECT_EQ(w, strip.glyphs[200].width);
    EXPECT_GT(w, 0);
    int cjk = 0, ascii = 0;
    // A character beyond the strip is measured as a question mark, so this text is as wide as
    // "A?".
    b.getTextExtent(wxString("A") + wxUniChar(0x4E00), &cjk, nullptr);
    b.getTextExtent("A?", &ascii, nullptr);
    EXPECT_EQ(cjk, ascii);
    b.getTextExtent("Gain", &w, nullptr);
    // The width is the plain sum of the glyph widths, with no kerning between the letters.
    EXPECT_EQ(w, strip.glyphs['G'].width + strip.glyphs['a'].width + strip.glyphs['i'].width +
                     strip.glyphs['n'].width);
}

TEST(GlyphStrips, EachHeightAndWeightIsBuiltOnce)
{
    // The strips are shared by the whole program and other tests may have built some, so the test
    // looks at the growth of the count and not at its value.
    const int before = kwxGlyphStripCount();
    kwxBitmap::getGlyphStrip(19, true); // a height no other test asks for
    kwxBitmap::getGlyphStrip(19, false);
    EXPECT_EQ(kwxGlyphStripCount(), before + 2);
    kwxBitmap::getGlyphStrip(19, true);
    kwxBitmap::getGlyphStrip(19, false);
    EXPECT_EQ(kwxGlyphStripCount(), before + 2);
    const GlyphStrip& big = kwxBitmap::getGlyphStrip(60, false);
    ASSERT_NE(big.mask, nullptr);
    EXPECT_GT(big.mask->width, 0);
    kwxBitmap target(200, 70);
    target.fontPixelHeight = 60;
    target.fill(wxColour(255, 255, 255), true);
    target.drawText("Ag", 2, 2, 1.0f);
    int dark = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 200; ++x)
            dark += target.row(y)[4 * x] < 128;
    EXPECT_GT(dark, 100);
}

TEST(GlyphStrips, DrawnTextTakesTheTextColour)
{
    kwxBitmap b(80, 30);
    b.fill(wxColour(255, 255, 255), true);
    kwxBitmap before(&b);
    b.fontPixelHeight = 24;
    b.fontBold = true; // stems wider than a pixel: some pixel is fully covered
    b.textColour = wxColour(200, 30, 40);
    // At zero opacity drawing must leave the whole buffer as it was, compared here over 30 rows of
    // stride() bytes.
    b.drawText("M8", 2, 2, 0.0f);
    EXPECT_EQ(std::memcmp(b.data(), before.data(), static_cast<std::size_t>(b.stride()) * 30), 0);
    b.drawText("M8", 2, 2, 1.0f);
    // The pixel furthest from white is the one under the glyph's darkest part: it is the text colour.
    int best = -1, bx = 0, by = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const std::uint8_t* p = b.row(y) + 4 * x;
            // The distance from white is largest at full cover: 215 for blue 40, 225 for green 30
            // and 55 for red 200, 495 together. A partly covered pixel is a mix with white and
            // scores less.
            const int d = (255 - p[0]) + (255 - p[1]) + (255 - p[2]);
            if (d > best) {
                best = d;
                bx = x;
                by = y;
            }
        }
    const std::uint8_t* p = b.row(by) + 4 * bx;
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[1], 30);
    EXPECT_EQ(p[0], 40);
}

TEST(GlyphStrips, TextAndLinesScreenshot)
{
    // The layout is fitted by hand. Ten text lines take 2 * (12 + 16 + 20 + 24 + 28) = 200 pixels
    // and end at y = 204, inside the dark panel that ends at 300; the shapes below start after it.
    kwxBitmap sheet(520, 420);
    sheet.fill(wxColour(235, 235, 230), true);
    sheet.fillRect(wxColour(40, 42, 48), 260, 0, 520, 300, -1, -1, -1, -1);
    int y = 4;
    for (int h = 8; h <= 24; h += 4) {
        for (int bold = 0; bold < 2; ++bold) {
            // Height, weight and colour are fields of the target picture, so they must be set
            // before the drawText they are meant for.
            sheet.fontPixelHeight = h;
            sheet.fontBold = bold != 0;
            sheet.textColour = wxColour(0, 0, 0);
            sheet.drawText(wxString::Format("Gain %d px %s -12.5 dB", h, bold ? "bold" : "normal"), 6, y, 1.0f);
            sheet.textColour = wxColour(255, 255, 255);
            sheet.drawText(wxString::Format("Gain %d px %s", h, bold ? "bold" : "normal"), 266, y, 1.0f);
            y += h + 4;
        }
    }
    for (int a = 0; a < 360; a += 15) {
        const float r = static_cast<float>(a * M_PI / 180.0);
        // Twenty-four spokes of length 55 round (130, 360) stay between y = 305 and 415, within
        // the sheet, and show the smoothing at many slopes.
        sheet.drawLine(130, 360, 130 + 55 * std::cos(r), 360 + 55 * std::sin(r), wxColour(200, 20, 20), 1.0f);
    }
    sheet.fillRectBlended(wxColour(0, 120, 255), 260, 320, 360, 400, 0.5f);
    kwxBitmap frame(100, 80);
    frame.fill(wxColour(250, 200, 0), true);
    frame.drawFrame(wxColour(0, 0, 0));
    sheet.drawBitmap(&frame, 400, 320, 1.0f);
    // The test itself compares no pixels; it asserts that the sheet was saved.
    EXPECT_TRUE(kwxSavePictureSheet("text-lines.png", {&sheet}));
}

} // namespace
