// The fader: handle pictures along the track, the track with and without a label, label and value beside a whole
// handle, every character whole where the handle's edge meets it, the grab offset, clamped drags, the alpha repair
// of its pictures and the XRC range rules.
#include "kwxBitmap/kwxGlyphStrip.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxSliderInk.h"

#include "kwxLog/kwxZDlog.h"

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const kwxPx kTop{0, 0, 250, 255}, kBottom{250, 0, 0, 255};

void writeHandles(kwxSkinFixture& s, bool horizontal, int w, int h, int alpha = 255)
{
    const std::string o = horizontal ? "h_" : "";
    s.write("sl/slider_1_" + o + "top.png", kwxMakePicture(w, h, [alpha](int, int) { return kwxPx{0, 0, 250, alpha}; }));
    s.write("sl/slider_1_" + o + "bottom.png",
            kwxMakePicture(w, h, [alpha](int, int) { return kwxPx{250, 0, 0, alpha}; }));
}

std::unique_ptr<kwxSlider> slider(kwxSkinFixture& s, bool horizontal, wxSize size, const wxString& label = "")
{
    auto c = std::make_unique<kwxSlider>(s.panel, 55, wxPoint(10, 10), size);
    c->setVertical(!horizontal);
    c->setMin(0.0f);
    c->setMax(1.0f);
    c->setLabel(label);
    c->setBitmapPath("sl");
    c->setType(1);
    c->needsCompose = true;
    kwxPaintNow(c.get());
    return c;
}

void compose(kwxSlider& c, float value)
{
    c.setValue(value);
    c.needsCompose = true;
    kwxPaintNow(&c);
}

TEST(Slider, HandlePicturesAlongAHorizontalTrack)
{
    kwxSkinFixture s;
    writeHandles(s, true, 12, 16);
    auto c = slider(s, true, wxSize(100, 16));
    ASSERT_TRUE(c->face);
    compose(*c, 0.0f);
    EXPECT_EQ(kwxPixelAt(*c->face, 0, 8), kBottom);
    compose(*c, 1.0f);
    EXPECT_EQ(kwxPixelAt(*c->face, 88, 8), kTop);
    EXPECT_EQ(kwxPixelAt(*c->face, 99, 8), kTop);
    compose(*c, 0.5f);
    const kwxPx mid = kwxPixelAt(*c->face, 50, 8);
    EXPECT_NEAR(mid[0], 125, 1);
    EXPECT_NEAR(mid[2], 125, 1);
    EXPECT_EQ(kwxPixelAt(*c->face, 44, 8)[3], 255);
}

TEST(Slider, VerticalTrackWithAndWithoutLabel)
{
    kwxSkinFixture s;
    writeHandles(s, false, 20, 10);
    auto plain = slider(s, false, wxSize(20, 120));
    EXPECT_EQ(plain->trackHeight, 120);
    auto labelled = slider(s, false, wxSize(20, 120), "Gain");
    EXPECT_EQ(labelled->trackHeight, 96);
    EXPECT_EQ(labelled->trackY, 12);
}

// A labelled horizontal slider: its texts above the handle where the face has room for a text row, else in the
// handle's row; the handle whole either way, the label shortened before it would reach the value and ending the
// row's gap (6 px) before it, at face widths that end the shortened label at different places in its glyphs.
TEST(Slider, LabelAndValueBesideAWholeHandle)
{
    kwxSkinFixture s;
    writeHandles(s, true, 12, 16);
    const char* const kLong = "A label far too long to stand beside its value";
    const struct {
        int width, height;
        const char* label;
        int trackY;
        bool shortened;
    } cases[] = {
        {150, 16, "Gain", 0, false},          {150, 30, "Gain", 12, false},
        {150, 16, kLong, 0, true},            {150, 30, kLong, 12, true},
        {151, 16, kLong, 0, true},            {152, 16, kLong, 0, true},
        {153, 30, kLong, 12, true},           {154, 30, kLong, 12, true},
        {155, 16, kLong, 0, true},            {157, 30, kLong, 12, true},
        {159, 16, kLong, 0, true},            {162, 30, kLong, 12, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " " + row.label);
        auto c = slider(s, true, wxSize(row.width, row.height), row.label);
        c->setValuePrintf("%.03f Volt");
        c->setToolTip("The level", false);
        compose(*c, 0.5f);
        EXPECT_EQ(c->handleRect, wxRect(c->handleRect.x, row.trackY, 12, 16));
        EXPECT_FALSE(c->labelRect.Intersects(c->valueRect));
        EXPECT_LE(c->valueRect.GetRight(), row.width - 1);
        EXPECT_EQ(c->shownLabel != c->sliderLabel, row.shortened);
        ASSERT_FALSE(c->labelRect.IsEmpty());
        EXPECT_EQ(c->labelRect.y, c->valueRect.y);
        EXPECT_GE(c->valueRect.x - (c->labelRect.GetRight() + 1), 6)
            << "label " << c->labelRect.x << "+" << c->labelRect.width << ", value " << c->valueRect.x;
        if (row.shortened) {
            EXPECT_TRUE(c->shownLabel.EndsWith("..."));
            EXPECT_EQ(c->valueTipText(), wxString(row.label) + "\nThe level");
        } else {
            EXPECT_EQ(c->valueTipText(), "The level");
        }
    }
}

// The columns holding ink of character index of text drawn at x in the slider's row type.
std::pair<int, int> inkColumns(const wxString& text, std::size_t index, int x)
{
    const GlyphStrip& strip = kwxBitmap::getGlyphStrip(12, true);
    auto glyphOf = [&](wxUniChar c) { return strip.glyphs[c.GetValue() <= 255 ? c.GetValue() : '?']; };
    for (std::size_t i = 0; i < index; ++i)
        x += glyphOf(text[i]).width;
    const GlyphStrip::Glyph g = glyphOf(text[index]);
    int first = g.width, last = -1;
    for (int y = 0; y < strip.pixelHeight; ++y)
        for (int i = 0; i < g.width; ++i)
            if (strip.mask->row(g.y + y)[4 * (g.x + i) + 3] > 0) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
    return {x + first, x + last};
}

// Faces stacked and enlarged six times, each pixel a square, over the window's ground.
bool saveZoomedFaces(const std::string& name, const std::vector<kwxBitmap*>& faces, wxColour ground)
{
    constexpr int kZoom = 6, kGap = 4;
    int width = 0, height = 0;
    for (const kwxBitmap* f : faces) {
        width = std::max(width, f->width * kZoom);
        height += f->height * kZoom + kGap;
    }
    wxImage sheet(std::max(width, 1), std::max(height, 1));
    sheet.SetRGB(wxRect(0, 0, sheet.GetWidth(), sheet.GetHeight()), 128, 128, 128);
    int top = 0;
    for (const kwxBitmap* f : faces) {
        for (int y = 0; y < f->height * kZoom; ++y)
            for (int x = 0; x < f->width * kZoom; ++x) {
                const std::uint8_t* p = f->row(y / kZoom) + 4 * (x / kZoom);
                const float a = p[3] / 255.0f;
                auto over = [a](int v, int g) { return static_cast<unsigned char>(v * a + g * (1.0f - a)); };
                sheet.SetRGB(x, top + y, over(p[2], ground.Red()), over(p[1], ground.Green()),
                             over(p[0], ground.Blue()));
            }
        top += f->height * kZoom + kGap;
    }
    return kwxSaveScreenshot(name, sheet);
}

// A text in the handle's row reads whole where the handle's left or right edge meets one of its characters, on
// the skin's own handle and enabled or disabled: the handle placed so that the edge column runs over each ink
// column of the character and the one beside it on either side, every character of the row, measured whole
// against the ground around it, reads at 4.5 : 1 (a decimal point split between the handle's ink and the row's
// merges into one of the grounds). Sizes and formats as the tube and transformer editors use them.
TEST(Slider, EveryCharacterReadsWholeWhereTheHandlesEdgeMeetsIt)
{
    kwxSkinFixture s;
    for (const char* picture : {"slider_1_h_top.png", "slider_1_h_bottom.png"}) {
        kwxBitmap art(wxString::FromUTF8(std::string(KWX_TEST_DATA_DIR) + "/skins/" + picture), wxBITMAP_TYPE_ANY);
        ASSERT_TRUE(art.isReady()) << picture;
        s.write(std::string("sl/") + picture, kwxBitmap::createCopy(&art));
    }
    const struct {
        const char* label;
        const char* format;
        float value;
        int width;
        bool inValue; // the character is the value's, else the label's
        std::size_t index;
    } texts[] = {
        {"Grid resistor (Rg)", "%.2f kOhm", 500.0f, 310, true, 3}, // the '.' of "500.00 kOhm"
        {"Matching", "%.2f", 0.5f, 175, false, 7},                  // the 'g'
    };
    std::vector<std::unique_ptr<kwxBitmap>> faces;
    for (const auto& row : texts)
        for (bool rightEdge : {false, true})
            for (bool enabled : {true, false}) {
                const std::string name = std::string(row.label) + (rightEdge ? ", right edge" : ", left edge") +
                                         (enabled ? ", enabled" : ", disabled");
                SCOPED_TRACE(name);
                auto c = slider(s, true, wxSize(row.width, 16), row.label);
                c->setValuePrintf(row.format);
                c->Enable(enabled);
                compose(*c, 0.0f);
                const float span = 100.0f;
                c->setMax(row.value + span);
                c->setMin(row.value);
                compose(*c, row.value);
                ASSERT_EQ(c->shownLabel, c->sliderLabel);
                const wxString text = row.inValue ? c->shownValue : c->shownLabel;
                const wxRect at = row.inValue ? c->valueRect : c->labelRect;
                const auto [first, last] = inkColumns(text, row.index, at.x);
                const int travel = c->trackWidth - c->handleWidth;
                ASSERT_GT(travel, 0);
                for (int edge = first - 1; edge <= last + 1; ++edge) {
                    const int x = rightEdge ? edge - c->handleWidth + 1 : edge;
                    if (x < c->trackX || x > c->trackX + travel)
                        continue;
                    // The value stays (and with it the value's text); the range moves under it.
                    const float t = (x - c->trackX + 0.5f) / travel;
                    c->setMin(row.value - t * span);
                    c->setMax(row.value + (1.0f - t) * span);
                    compose(*c, row.value);
                    ASSERT_EQ(c->handleRect.x, x);
                    for (const kwxSliderInk& ink : kwxSliderInkOf(*c))
                        EXPECT_GE(ink.contrast, kwxSlider::kLegibleContrast)
                            << "handle edge at " << edge << " (ink " << first << ".." << last << "): character " << ink.index << " of \"" << ink.text
                            << "\"" << (ink.onHandle ? " on the handle" : " beside the handle");
                    if (edge == (first + last) / 2)
                        faces.emplace_back(kwxBitmap::createCopy(c->face.get()));
                }
            }
    std::vector<kwxBitmap*> pictures;
    for (const auto& f : faces)
        pictures.push_back(f.get());
    EXPECT_TRUE(saveZoomedFaces("slider-glyphs-at-the-handle.png", pictures, s.panel->GetBackgroundColour()));
}

TEST(Slider, TheGrabOffsetAndClampedDrags)
{
    kwxSkinFixture s;
    writeHandles(s, true, 12, 16);
    auto c = slider(s, true, wxSize(100, 16));
    std::vector<int> positions;
    s.panel->Bind(wxEVT_SCROLL_THUMBTRACK, [&](wxScrollEvent& e) { positions.push_back(e.GetPosition()); });
    compose(*c, 0.5f);
    const int centre = c->handleCentre(0.5f);
    auto event = [&](wxEventType type, int x, bool down) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, 8));
        e.m_leftDown = down;
        c->GetEventHandler()->ProcessEvent(e);
    };
    event(wxEVT_LEFT_DOWN, centre + 5, true);
    EXPECT_EQ(c->grabOffset, 5);
    event(wxEVT_MOTION, 70, true);
    EXPECT_EQ(c->handleCentre(c->getNormalizedValue()), 65);
    event(wxEVT_LEFT_UP, 70, false);

    // Beyond the end: the value clamps, the event carries the unclamped value truncated.
    c->setMin(0.0f);
    c->setMax(10.0f);
    event(wxEVT_LEFT_DOWN, 3, true);
    positions.clear();
    event(wxEVT_MOTION, 400, true);
    EXPECT_EQ(c->fValue, 10.0f);
    ASSERT_FALSE(positions.empty());
    EXPECT_GT(positions.back(), 10);
    event(wxEVT_LEFT_UP, 400, false);

    // A first press beside the handle: the centre then follows the pointer.
    auto fresh = slider(s, true, wxSize(100, 16));
    fresh->setValue(0.0f);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(80, 8));
    down.m_leftDown = true;
    fresh->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(fresh->grabOffset, 0);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(40, 8));
    move.m_leftDown = true;
    fresh->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(fresh->handleCentre(fresh->getNormalizedValue()), 40);
}

TEST(Slider, PicturesWithoutAlphaBecomeOpaque)
{
    kwxSkinFixture s;
    kwxTempDir logs;
    kwxLogStartSession("slider", logs.file("Session.htm"));
    writeHandles(s, true, 12, 16, 0);
    auto c = slider(s, true, wxSize(100, 16));
    kwxLogStopSession();
    EXPECT_EQ(kwxPixelAt(*c->topImage, 0, 0)[3], 255);
    EXPECT_NE(kwxReadFileText(logs.file("Session.htm")).find("Bitmap has no alpha, solidifying alpha channel"),
              std::string::npos);
    s.write("sl/slider_1_h_top.png", kwxMakePicture(12, 16, [](int x, int) { return kwxPx{0, 0, 250, x == 0 ? 9 : 0}; }));
    auto kept = slider(s, true, wxSize(100, 16));
    EXPECT_EQ(kwxPixelAt(*kept->topImage, 3, 3)[3], 0);

    // A label too wide at 12 pixels is drawn smaller; and the fallback format for values.
    kept->setValuePrintf("%d %s");
    EXPECT_EQ(kept->valuePrintf, "%.02f %s");
}

TEST(Slider, XrcRangeRules)
{
    kwxSkinFixture s;
    const std::string xrc = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="kwxSlider" name="R"><size>20,100</size><fMin>10</fMin><fMax>0</fMax><fValue>3</fValue></object>
  <object class="kwxSlider" name="F"><size>20,100</size><fValue>5</fValue></object>
</resource>)";
    kwxWriteFileText(s.path("s.xrc"), xrc);
    wxXmlResource resource;
    resource.AddHandler(new kwxSliderXmlHandler);
    ASSERT_TRUE(resource.Load(wxString::FromUTF8(s.path("s.xrc"))));
    auto* r = dynamic_cast<kwxSlider*>(resource.LoadObject(s.panel, "R", "kwxSlider"));
    auto* f = dynamic_cast<kwxSlider*>(resource.LoadObject(s.panel, "F", "kwxSlider"));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(r->reversed);
    EXPECT_FLOAT_EQ(r->fValue, 7.0f);
    EXPECT_EQ(f->fValue, 5.0f);
}

TEST(Slider, Screenshot)
{
    kwxSkinFixture s;
    s.write("sl/slider_1_h_top.png", kwxMakePicture(14, 18, [](int x, int y) {
                return (x - 7) * (x - 7) + (y - 9) * (y - 9) < 40 ? kwxPx{80, 200, 240, 255} : kwxPx{0, 0, 0, 0};
            }));
    s.write("sl/slider_1_h_bottom.png", kwxMakePicture(14, 18, [](int x, int y) {
                return (x - 7) * (x - 7) + (y - 9) * (y - 9) < 40 ? kwxPx{200, 200, 200, 255} : kwxPx{0, 0, 0, 0};
            }));
    std::vector<std::unique_ptr<kwxSlider>> sliders;
    std::vector<kwxBitmap*> faces;
    for (float v : {0.0f, 0.5f, 1.0f}) {
        auto c = slider(s, true, wxSize(160, 30), "Input");
        compose(*c, v);
        faces.push_back(c->face.get());
        sliders.push_back(std::move(c));
    }
    EXPECT_TRUE(kwxSavePictureSheet("sliders.png", faces));
}

} // namespace
