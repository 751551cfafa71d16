// The GUI tests' shared screenshot: a dialog's picture shows the window as the user sees it, the theme's ground
// behind its controls (a child widget drawn alone leaves it black) and the controls on it, even when the picture
// is taken right after Show, before the toolkit has laid the window out.
#include "kwxScreenshot.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdlib>

namespace {

bool near(const wxImage& image, int x, int y, const wxColour& c, int tolerance)
{
    return std::abs(image.GetRed(x, y) - c.Red()) <= tolerance && std::abs(image.GetGreen(x, y) - c.Green()) <= tolerance &&
           std::abs(image.GetBlue(x, y) - c.Blue()) <= tolerance;
}

TEST(Screenshot, DialogPictureShowsTheThemesGroundBehindItsControls)
{
    wxDialog dialog(nullptr, wxID_ANY, "Screenshot");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(&dialog, wxID_ANY, "Ground and text");
    sizer->Add(text, 0, wxALL, 40);
    sizer->Add(new wxButton(&dialog, wxID_OK, "Done"), 0, wxALL, 20);
    dialog.SetSizerAndFit(sizer);
    dialog.Show();
    ASSERT_TRUE(kwxSaveWindowScreenshot("screenshot-ground.png", &dialog));
    wxImage shot(wxString::FromUTF8(kwxScreenshotPath("screenshot-ground.png")), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(shot.GetSize(), dialog.GetClientSize());
    const wxColour ground = dialog.GetBackgroundColour();
    for (const wxPoint& p : {wxPoint(3, 3), wxPoint(shot.GetWidth() - 4, 3), wxPoint(3, shot.GetHeight() - 4)})
        EXPECT_TRUE(near(shot, p.x, p.y, ground, 6))
            << p.x << "," << p.y << " " << int(shot.GetRed(p.x, p.y)) << " vs " << ground.GetAsString().ToStdString();
    // The text is drawn on that ground: its box holds pixels of another colour.
    const wxRect box = text->GetRect();
    int ink = 0;
    for (int y = box.y; y < box.GetBottom() && y < shot.GetHeight(); ++y)
        for (int x = box.x; x < box.GetRight() && x < shot.GetWidth(); ++x)
            ink += near(shot, x, y, ground, 40) ? 0 : 1;
    EXPECT_GT(ink, 20);
    dialog.Hide();
}

} // namespace
