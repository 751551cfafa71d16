// Drawing into pictures with the toolkit's calls, and the loading samples as a screenshot.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxKgeEncoder.h"
#include "kwxScreenshot.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/brush.h>
#include <wx/pen.h>

namespace {

TEST(MemoryDC, ToolkitDrawingLandsInThePixelsAlphaIncluded)
{
    kwxBitmap b(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* p = b.row(y) + 4 * x;
            p[0] = 10;
            p[1] = 20;
            p[2] = 30;
            p[3] = static_cast<std::uint8_t>(x * 12); // partly transparent old pixels must keep their bytes
        }
    {
        kwxMemoryDC dc(b);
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
                EXPECT_EQ(p[2], 255);
                EXPECT_EQ(p[3], 255);
            } else {
                EXPECT_EQ(p[0], 10);
                EXPECT_EQ(p[1], 20);
                EXPECT_EQ(p[2], 30);
                EXPECT_EQ(p[3], x * 12);
            }
        }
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
            p[3] = static_cast<std::uint8_t>(x * 5);
        }
    kwxWriteBytes(dir.file("g.png"), kwxPngBytes(gradient));
    kwxWriteKge(dir.file("g.kge"), gradient);
    wxImage jpeg = gradient.toImage();
    jpeg.ClearAlpha();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    jpeg.SaveFile(wxString::FromUTF8(dir.file("g.jpg")), wxBITMAP_TYPE_JPEG);
    wxImage masked = jpeg.Copy();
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
