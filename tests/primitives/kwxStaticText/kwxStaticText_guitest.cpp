// Static texts (font fitting, clicks through the additional id, disabled look) and static pictures.
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxStaticText/kwxStaticText.h"

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <vector>

namespace {

// Composes and paints at once, so that the fitted font height and the face can be read on return.
// Callers declare the fixture first: the text is then deleted before its panel, which would
// otherwise delete its child as well.
std::unique_ptr<kwxStaticText> label(kwxSkinFixture& s, const wxString& text, wxSize size, int offsetY = 0)
{
    auto t = std::make_unique<kwxStaticText>(s.panel, wxID_ANY, wxPoint(10, 10), size);
    t->setTextOffset(0, offsetY);
    t->setLabel(text);
    t->needsCompose = true;
    kwxPaintNow(t.get());
    return t;
}

TEST(StaticText, FontFittingWithinTheDoubledFace)
{
    kwxSkinFixture s;
    auto shortText = label(s, "Gain", wxSize(60, 20));
    // The face is composed at twice the window's size, so a height of 20 gives 40 pixels and the
    // font may take 30 to 38 of them.
    EXPECT_GE(shortText->fittedFontHeight, 30);
    EXPECT_LE(shortText->fittedFontHeight, 38);
    auto offset = label(s, "Gain", wxSize(60, 20), 4);
    EXPECT_LE(offset->fittedFontHeight, 30);
    auto wide = label(s, "A much longer text than fits", wxSize(60, 20));
    // 30 is the floor: a text too wide for the face keeps that height instead of shrinking until
    // it fits.
    EXPECT_EQ(wide->fittedFontHeight, 30);
}

TEST(StaticText, AdditionalIds)
{
    kwxSkinFixture s;
    std::vector<int> clicks;
    s.panel->Bind(wxEVT_COMMAND_BUTTON_CLICKED, [&](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
    auto t = label(s, "Load", wxSize(60, 20));
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    down.m_leftDown = true;
    t->GetEventHandler()->ProcessEvent(down);
    t->GetEventHandler()->ProcessEvent(up);
    // The click is posted rather than sent directly, so the queue must be emptied before the list
    // is checked. Without this, the empty list would prove nothing.
    kwxDeliverPosted();
    EXPECT_TRUE(clicks.empty());
    t->setAdditionalID("IDS_X");
    // The id given by name stays in force; the later number 7 does not replace it.
    t->setAdditionalIDInt(7);
    EXPECT_EQ(t->additionalId, XRCID("IDS_X"));
    t->GetEventHandler()->ProcessEvent(down);
    t->GetEventHandler()->ProcessEvent(up);
    kwxDeliverPosted();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], XRCID("IDS_X"));
    kwxStaticText fresh(s.panel, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    // Zero is not taken as an id, and the field keeps its unset value of -1.
    fresh.setAdditionalIDInt(0);
    EXPECT_EQ(fresh.additionalId, -1);
}

TEST(StaticText, DisabledTextFadesAndPictures)
{
    kwxSkinFixture s;
    auto on = label(s, "MMMM", wxSize(60, 20));
    auto off = label(s, "MMMM", wxSize(60, 20));
    off->Enable(false);
    // The text was already painted in its enabled look, so the face is marked for composing again.
    off->needsCompose = true;
    kwxPaintNow(off.get());
    auto darkest = [](const kwxBitmap& b) {
        int best = 255;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                best = std::min(best, static_cast<int>(b.row(y)[4 * x]));
        return best;
    };
    const int background = kwxPixelAt(*on->face, 0, 0)[0];
    const int full = darkest(*on->face), faded = darkest(*off->face);
    // The disabled text keeps about a third of its contrast. With a background of 240 and full ink
    // at 0 the difference would have to be near 79, a faded ink of about 161.
    EXPECT_NEAR(background - faded, (background - full) * 0.33, 3);

    kwxStaticBitmap missing(s.panel, wxID_ANY, wxPoint(0, 40), wxSize(10, 10));
    EXPECT_FALSE(missing.setBitmapFile("logos/none.jpg"));
    // A failed load leaves a face one pixel wide instead of none.
    EXPECT_EQ(missing.faceWidth, 1);
    s.write("logos/a.png", kwxMakePicture(30, 20, [](int, int) { return kwxPx{1, 2, 3, 255}; }));
    s.write("logos/b.png", kwxMakePicture(40, 20, [](int, int) { return kwxPx{1, 2, 3, 255}; }));
    kwxStaticBitmap logo(s.panel, wxID_ANY, wxPoint(0, 60), wxSize(10, 10));
    EXPECT_TRUE(logo.setBitmapFile("logos/a.png"));
    // The face takes the picture's width of 30, not the 10 of the window.
    EXPECT_EQ(logo.faceWidth, 30);
    logo.setBitmapFile("logos/b.png"); // already showing one: nothing changes
    EXPECT_EQ(logo.faceWidth, 30);

    std::vector<kwxBitmap*> faces = {on->face.get(), off->face.get()};
    EXPECT_TRUE(kwxSavePictureSheet("static-text.png", faces));
}

} // namespace
