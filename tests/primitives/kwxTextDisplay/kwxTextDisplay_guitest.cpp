// The text display: where its pictures come from, its lines, and what it draws without them.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxTextDisplay/kwxTextDisplay.h"

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

namespace {

// Builds a display from XRC, the way a dialog would, with the given properties added to a fixed
// size of 120 by 60. The result is null if the loading fails; the window belongs to the fixture's
// panel, not to the caller.
kwxTextDisplay* load(kwxSkinFixture& s, const std::string& properties)
{
    const std::string xrc = "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" "
                            "version=\"2.5.3.0\"><object class=\"kwxTextDisplay\" name=\"T\"><size>120,60</size>" +
                            properties + "</object></resource>";
    kwxWriteFileText(s.path("t.xrc"), xrc);
    static wxXmlResource* resource = nullptr;
    // Each call drops the resource of the call before. Displays loaded earlier stay valid, since
    // they are children of the panel and not of the resource.
    delete resource;
    resource = new wxXmlResource;
    resource->AddHandler(new kwxTextDisplayXmlHandler);
    resource->Load(wxString::FromUTF8(s.path("t.xrc")));
    return dynamic_cast<kwxTextDisplay*>(resource->LoadObject(s.panel, "T", "kwxTextDisplay"));
}

// Counts dark pixels, not rows, from y0 up to but not including y1. A result of zero means that no
// text was drawn there.
int darkRows(const kwxBitmap& face, int y0, int y1)
{
    int dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 4; x < face.width; ++x) // right of the highlight's stripe
            dark += face.row(y)[4 * x] < 180; // against the background of 230
    return dark;
}

TEST(TextDisplay, PicturesLinesAndLimits)
{
    kwxSkinFixture s;
    // The type number is part of the file name, and without a BITMAP_PATH the pictures come from
    // resources/images.
    s.write("resources/images/textdisplay_background_2.png",
            kwxMakePicture(120, 60, [](int, int) { return kwxPx{230, 230, 230, 255}; }));
    s.write("resources/images/textdisplay_highlight_2.png",
            kwxMakePicture(120, 60, [](int x, int) { return x < 4 ? kwxPx{0, 200, 0, 255} : kwxPx{0, 0, 0, 0}; }));
    kwxTextDisplay* d = load(s, "<TYPE>2</TYPE><ROWS>3</ROWS>");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->background, nullptr);
    ASSERT_NE(d->highlight, nullptr);
    d->setText("second", 1);
    d->setText("ninth", 9); // outside the store: ignored
    d->composeFace();
    ASSERT_NE(d->face, nullptr);
    EXPECT_GT(darkRows(*d->face, 5, 16), 0);  // "Welcome..."
    EXPECT_GT(darkRows(*d->face, 16, 27), 0); // "second"
    EXPECT_EQ(darkRows(*d->face, 27, 60), 0); // the third line is empty
    // The highlight lies over the background; its transparent part lets the 230 show through,
    // which the counts above rely on.
    EXPECT_EQ(kwxPixelAt(*d->face, 1, 30), (kwxPx{0, 200, 0, 255}));
    EXPECT_TRUE(kwxSaveScreenshot("text-display.png", d->face->toImage()));

    kwxTextDisplay* none = load(s, "<TYPE>2</TYPE><ROWS>0</ROWS>");
    none->composeFace();
    // With no rows even the welcome text is left out.
    EXPECT_EQ(darkRows(*none->face, 0, 60), 0);
    kwxTextDisplay* many = load(s, "<TYPE>2</TYPE><ROWS>12</ROWS>");
    // A row count above the limit is cut to 8.
    EXPECT_EQ(many->rowCount, 8);

    s.write("skin/textdisplay_background_1.png", kwxMakePicture(50, 20, [](int, int) { return kwxPx{9, 9, 9, 255}; }));
    kwxTextDisplay* folder = load(s, "<BITMAP_PATH>skin/</BITMAP_PATH><TYPE>1</TYPE>");
    EXPECT_EQ(folder->bitmapPath, "skin/");
    ASSERT_NE(folder->background, nullptr);
    // The picture keeps its own width of 50 although the display is 120 wide, and a missing
    // highlight does not keep the background from loading.
    EXPECT_EQ(folder->background->width, 50);
    EXPECT_EQ(folder->highlight, nullptr);

    kwxTextDisplay* bare = load(s, "<ROWS>2</ROWS>");
    kwxPaintNow(bare); // no background: paints its window colour, no face
    EXPECT_EQ(bare->face, nullptr);
}

} // namespace
