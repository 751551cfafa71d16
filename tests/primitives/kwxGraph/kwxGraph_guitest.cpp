// The graph on a real window: its grid with and without y units, curves and the legend, a resize, skin pictures,
// the cursor readout in the value tip, the rectangle zoom and "Zoom out full", the XRC handler and a screenshot.
#include "kwxControl/kwxInputState.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxControl/kwxTipWindow.h"

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

const wxColour kRed(255, 0, 0);

std::unique_ptr<kwxGraph> makeGraph(kwxSkinFixture& s, wxSize size = wxSize(400, 250))
{
    auto g = std::make_unique<kwxGraph>(s.panel, wxID_ANY, wxPoint(0, 0), size);
    g->setBitmapPath("graph");
    g->setType(0);
    kwxPaintNow(g.get());
    return g;
}

void recompose(kwxGraph* g)
{
    g->redraw(false);
    kwxPaintNow(g);
}

bool darker(const kwxBitmap& b, int x, int y, int below = 210)
{
    return kwxPixelAt(b, x, y)[2] < below;
}

// Runs of pixels darker than the face along a row or a column.
int runsAlongRow(const kwxBitmap& b, int y, int x0, int x1)
{
    int runs = 0;
    for (int x = x0; x <= x1; ++x)
        runs += darker(b, x, y) && !darker(b, x - 1, y) ? 1 : 0;
    return runs;
}

int runsAlongColumn(const kwxBitmap& b, int x, int y0, int y1)
{
    int runs = 0;
    for (int y = y0; y <= y1; ++y)
        runs += darker(b, x, y) && !darker(b, x, y - 1) ? 1 : 0;
    return runs;
}

void send(kwxGraph* g, wxEventType type, int x, int y, bool leftDown = false)
{
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(x, y));
    e.m_leftDown = leftDown;
    e.SetEventObject(g);
    g->GetEventHandler()->ProcessEvent(e);
}

void drag(kwxGraph* g, wxPoint from, wxPoint to)
{
    send(g, wxEVT_LEFT_DOWN, from.x, from.y, true);
    send(g, wxEVT_MOTION, to.x, to.y, true);
    send(g, wxEVT_LEFT_UP, to.x, to.y);
}

template <class T>
T* childOf(wxWindow* w)
{
    for (wxWindow* c : w->GetChildren())
        if (auto* t = dynamic_cast<T*>(c))
            return t;
    return nullptr;
}

TEST(Graph, GridWithAYUnit)
{
    kwxSkinFixture s;
    auto g = makeGraph(s);
    g->setUnits(0, "Hz", "dB");
    g->setYRange(0, -32.0f, 32.0f);
    recompose(g.get());
    ASSERT_TRUE(g->face);
    const kwxBitmap& f = *g->face;
    ASSERT_EQ(f.width, 400);
    EXPECT_EQ(g->view(0).width, 310);
    EXPECT_EQ(g->view(0).height, 160);
    // At round values: x 0, 0.2 .. 1 (62 pixels apart), y -30 .. 30 dB in tens (25 pixels apart, 5 below the
    // top) and the axis at the bottom.
    EXPECT_EQ(runsAlongRow(f, 53, 44, 360), 6);
    EXPECT_EQ(runsAlongColumn(f, 60, 40, 215), 8);
    EXPECT_TRUE(darker(f, 107, 53));
    EXPECT_TRUE(darker(f, 60, 75));
    const std::vector<wxString> y = g->yGridLabels(0);
    ASSERT_EQ(y.size(), 7u);
    EXPECT_EQ(y.front(), "30");
    EXPECT_EQ(y.back(), "-30");
    EXPECT_EQ(g->xGridLabels().size(), 6u);
    EXPECT_EQ(g->xGridLabels().front(), "0");
    EXPECT_LT(kwxPixelAt(f, 45, 100)[2], 120); // the vertical axis, grey over the grid
    bool labelInk = false;
    for (int yy = 30; yy < 210; ++yy)
        for (int x = 3; x < 40; ++x)
            labelInk = labelInk || darker(f, x, yy, 180);
    EXPECT_TRUE(labelInk);
}

TEST(Graph, RightScaleGetsTicksNotLines)
{
    kwxSkinFixture s;
    auto g = makeGraph(s);
    g->setUnits(0, "Hz", "dB");
    g->setUnits(1, "Hz", "deg");
    g->setYRange(0, -32.0f, 32.0f);
    g->setYRange(1, -90.0f, 90.0f); // steps of 20 degrees, 80 at 9 pixels below the top: between the dB lines
    recompose(g.get());
    const kwxBitmap& f = *g->face;
    EXPECT_EQ(runsAlongColumn(f, 60, 40, 215), 8); // the dB lines and the axis only
    EXPECT_FALSE(darker(f, 200, 54));
    EXPECT_TRUE(darker(f, 357, 54)); // the 80 degree tick right of the plot
    const std::vector<wxString> right = g->yGridLabels(1);
    ASSERT_EQ(right.size(), 9u);
    EXPECT_EQ(right.front(), "80");
    EXPECT_EQ(right.back(), "-80");
}

TEST(Graph, GridWithoutYUnits)
{
    kwxSkinFixture s;
    auto g = makeGraph(s);
    g->setUnits(0, "Hz", "");
    recompose(g.get());
    const kwxBitmap& f = *g->face;
    EXPECT_EQ(runsAlongRow(f, 53, 44, 360), 6);     // the x grid
    EXPECT_EQ(runsAlongColumn(f, 60, 40, 215), 1);  // only the bottom axis
    EXPECT_LT(kwxPixelAt(f, 200, 205)[2], 120);     // the bottom axis is grey
    EXPECT_GT(kwxPixelAt(f, 45, 100)[2], 150);      // grid colour: no vertical axis over it
    EXPECT_GT(kwxPixelAt(f, 355, 100)[2], 150);
    for (int y = 3; y < 200; ++y)
        for (int x = 3; x < 40; ++x)
            ASSERT_FALSE(darker(f, x, y)) << x << "," << y; // no y labels, no ticks
}

TEST(Graph, CurvesAndLegend)
{
    kwxSkinFixture s;
    auto g = makeGraph(s);
    const std::vector<float> half(100, 0.5f);
    kwxPaintNow(g.get());
    ASSERT_FALSE(g->needsCompose);
    const kwxPx before = kwxPixelAt(*g->face, 200, 125);
    g->setCurve(half.data(), 100, 0, 0, kRed, 0); // mode 0: stored, drawn at the next composition
    EXPECT_FALSE(g->needsCompose);
    EXPECT_EQ(kwxPixelAt(*g->face, 200, 125), before);
    EXPECT_EQ(g->curves[0].count, 100);
    recompose(g.get());
    EXPECT_GT(kwxPixelAt(*g->face, 200, 125)[2], before[2]);
    EXPECT_LT(kwxPixelAt(*g->face, 200, 125)[1], before[1] - 50);

    const std::vector<double> low(4096, 0.25);
    g->setCurve(low.data(), 4096, 1, 3, wxColour(0, 0, 255), 0);
    kwxPaintNow(g.get());
    EXPECT_GT(kwxPixelAt(*g->face, 200, 165)[0], before[0] + 10);
    g->setCurve(static_cast<const double*>(nullptr), 4096, 1, 3, kRed, 0); // switched off
    g->setCurve(half.data(), 0, 1, 0, kRed, 0);
    kwxPaintNow(g.get());
    EXPECT_FALSE(g->curves[0].active);
    EXPECT_EQ(kwxPixelAt(*g->face, 200, 125), before);
    EXPECT_EQ(kwxPixelAt(*g->face, 200, 165)[0], before[0]);

    for (int i = 0; i < 13; ++i)
        g->addLabel(100.0f * i, 0.5f, wxString::Format("point %d", i), false, 0);
    EXPECT_EQ(g->labels[11].text, "point 11");
    for (const kwxGraphLabel& l : g->labels)
        EXPECT_NE(l.text, "point 12");
    recompose(g.get());
    bool legend = false;
    for (int y = 5; y < 20; ++y)
        for (int x = 330; x < 395; ++x)
            legend = legend || darker(*g->face, x, y, 150);
    EXPECT_TRUE(legend);
    g->clearLabels();
    EXPECT_TRUE(g->labels[0].text.empty());

    // Equal range ends: the scale's curves are not drawn.
    g->setCurve(half.data(), 100, 0, 0, kRed, 0);
    g->setYRange(0, 0.5f, 0.5f);
    recompose(g.get());
    for (int x = 50; x < 350; ++x)
        EXPECT_LT(kwxPixelAt(*g->face, x, 205)[2], 120) << x; // the axis, no red over it
}

TEST(Graph, ResizeRedrawsTheGrid)
{
    kwxSkinFixture s;
    auto g = makeGraph(s);
    g->setUnits(0, "Hz", "dB");
    recompose(g.get());
    g->SetSize(500, 300);
    kwxPaintNow(g.get());
    ASSERT_EQ(g->face->width, 500);
    ASSERT_EQ(g->face->height, 300);
    // W' = 410 and H' = 210: steps of 0.1, 41 and 21 pixels apart (the bottom line is the axis).
    EXPECT_EQ(runsAlongRow(*g->face, 53, 44, 460), 11);
    EXPECT_EQ(runsAlongColumn(*g->face, 60, 40, 265), 11);
    EXPECT_TRUE(darker(*g->face, 200, 255)); // the new bottom axis
}

TEST(Graph, SkinPictures)
{
    kwxSkinFixture s;
    s.write("graph/graph_highlight_0.jpg", kwxMakePicture(40, 40, [](int, int) { return kwxPx{255, 255, 255, 255}; }));
    s.write("graph/graph_circle_0.jpg", kwxMakePicture(9, 9, [](int, int) { return kwxPx{0, 0, 255, 255}; }));
    auto g = makeGraph(s);
    ASSERT_TRUE(g->highlight);
    ASSERT_TRUE(g->circleMarker);
    EXPECT_EQ(g->highlight->width, 400);
    g->setXRange(0, 0.0f, 310.0f);
    g->addLabel(100.0f, 0.5f, "peak", false, 0);
    recompose(g.get());
    // The marker centred on (145, 125), the legend's leader leaving it upwards.
    EXPECT_EQ(kwxPixelAt(*g->face, 145, 128)[2], 255);
    EXPECT_EQ(kwxPixelAt(*g->face, 145, 128)[0], 0);
    // The highlight adds an eighth of white to the face colour.
    EXPECT_NEAR(kwxPixelAt(*g->face, 20, 120)[2], 215 + 31, 2);

    // A graph that grows (a dialog's Fit) keeps the highlight over its whole face, right edge included.
    g->SetSize(640, 300);
    kwxPaintNow(g.get());
    ASSERT_EQ(g->face->width, 640);
    ASSERT_TRUE(g->highlight);
    EXPECT_EQ(g->highlight->width, 640);
    EXPECT_EQ(g->highlight->height, 300);
    for (int x : {20, 390, 560, 620})
        EXPECT_NEAR(kwxPixelAt(*g->face, x, 120)[2], 215 + 31, 2) << x;
}

// A point below the range (a harmonic under the plot's floor) is marked inside the plot, on its bottom edge,
// and not over the frequency labels under the axis.
TEST(Graph, MarkersOfPointsBelowTheRangeStayInsideThePlot)
{
    kwxSkinFixture s;
    s.write("graph/graph_circle_0.jpg", kwxMakePicture(9, 9, [](int, int) { return kwxPx{0, 0, 255, 255}; }));
    auto g = makeGraph(s);
    ASSERT_TRUE(g->circleMarker);
    g->setXRange(0, 0.0f, 310.0f);
    g->setYRange(0, -120.0f, 0.0f);
    g->addLabel(100.0f, -131.0f, "5th", false, 0);
    g->addLabel(200.0f, -20.0f, "2nd", false, 0);
    recompose(g.get());
    const int bottom = g->face->height - g->scales[0].yMargin;
    int lowest = -1;
    for (int y = 0; y < g->face->height; ++y)
        for (int x = 135; x < 156; ++x) {
            const kwxPx p = kwxPixelAt(*g->face, x, y);
            if (p[2] > 200 && p[1] < 60 && p[0] < 60) // the marker's red
                lowest = y;
        }
    EXPECT_GE(lowest, bottom - 9);
    EXPECT_LE(lowest, bottom);
}

class GraphInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph = makeGraph(s);
        graph->setXRange(0, 0.0f, 1000.0f);
        graph->setUnits(0, "Hz", "dB");
        std::vector<float> samples(1000, -1.0f);
        graph->setCurve(samples.data(), 1000, 1, 0, kRed, 0);
    }
    void TearDown() override
    {
        kwxSetPointerHook({});
        kwxControl::hideValueTip();
        graph.reset();
    }
    bool tipShown() const
    {
        auto* tip = childOf<kwxTipWindow>(graph.get());
        return tip != nullptr && tip->IsShown();
    }

    kwxSkinFixture s;
    std::unique_ptr<kwxGraph> graph;
};

TEST_F(GraphInput, CursorReadout)
{
    send(graph.get(), wxEVT_MOTION, 200, 100);
    EXPECT_TRUE(graph->valueTipText().StartsWith("Cursor position: "));
    EXPECT_TRUE(graph->valueTipText().Contains("Hz = "));
    EXPECT_TRUE(graph->valueTipText().Contains("\n\nGraph values: "));
    EXPECT_TRUE(graph->valueTipText().Contains(" = -1.00dB"));
    EXPECT_TRUE(tipShown());

    send(graph.get(), wxEVT_MOTION, 20, 100); // the margin
    EXPECT_TRUE(graph->valueTipText().empty());
    EXPECT_FALSE(tipShown());

    send(graph.get(), wxEVT_MOTION, 200, 100);
    EXPECT_TRUE(tipShown());
    graph->setCurve(static_cast<const float*>(nullptr), 0, 1, 0, kRed, 0);
    send(graph.get(), wxEVT_MOTION, 200, 100);
    EXPECT_FALSE(tipShown());
}

TEST_F(GraphInput, RectangleZoom)
{
    graph->setXRange(1, 0.0f, 1000.0f);
    graph->setAlinearityX(1, 4.5f); // a warped scale keeps its warp scaled by the zoom
    drag(graph.get(), {100, 50}, {100, 50}); // a click
    EXPECT_EQ(graph->view(0).xLow, 0.0f);
    EXPECT_EQ(graph->view(0).xHigh, 1000.0f);

    drag(graph.get(), {100, 50}, {200, 150});
    const kwxGraphView first = graph->view(0);
    EXPECT_NEAR(first.xLow, 177.4f, 0.1f);
    EXPECT_NEAR(first.xHigh, 500.0f, 0.1f);
    EXPECT_NEAR(first.yLow, 55.0f / 160.0f, 1e-4f);
    auto unwarp = [](double u) { return (std::exp(u * 4.5) - 1.0) / (std::exp(4.5) - 1.0) * 1000.0; };
    const kwxGraphView warped = graph->view(1);
    EXPECT_NEAR(warped.xLow, unwarp(55.0 / 310.0), 0.01);
    EXPECT_NEAR(warped.xHigh, unwarp(155.0 / 310.0), 0.01);
    EXPECT_NEAR(warped.warp, 4.5 * (unwarp(155.0 / 310.0) - unwarp(55.0 / 310.0)) / 1000.0, 1e-4);
    EXPECT_EQ(graph->zoomX0, graph->zoomX1);

    drag(graph.get(), {200, 150}, {100, 50}); // dragged the other way, inside the first view
    const kwxGraphView second = graph->view(0);
    EXPECT_NEAR(second.xLow, 177.42f + 55.0f / 310.0f * 322.58f, 0.1f);
    EXPECT_NEAR(second.xHigh, 177.42f + 155.0f / 310.0f * 322.58f, 0.1f);

    // The right press offers only "Zoom out full", also where MIDI learning is on; choosing it resets both.
    graph->midiAware = true;
    graph->setMidiLearnEnabled(true);
    const wxPoint at = graph->ClientToScreen(wxPoint(150, 100));
    kwxSetPointerHook([at] { return at; });
    send(graph.get(), wxEVT_RIGHT_DOWN, 150, 100);
    auto* menu = childOf<kwxPopupMenu>(graph.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getItemRects().size(), 1u);
    wxMouseEvent move(wxEVT_MOTION), down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    move.SetPosition(menu->getItemRects()[0].GetPosition() + wxPoint(5, 5));
    menu->GetEventHandler()->ProcessEvent(move);
    menu->GetEventHandler()->ProcessEvent(down);
    menu->GetEventHandler()->ProcessEvent(up);
    // The choice is posted to the graph: waited for until both views are reset (a hang guard of seconds).
    const auto reset = [&] {
        for (int scale : {0, 1})
            if (graph->view(scale).xLow != 0.0f || graph->view(scale).xHigh != 1000.0f ||
                graph->view(scale).yHigh != 1.0f)
                return false;
        return true;
    };
    EXPECT_TRUE(kwxRunUntil(reset, 20000));
    for (int scale : {0, 1}) {
        EXPECT_EQ(graph->view(scale).xLow, 0.0f);
        EXPECT_EQ(graph->view(scale).xHigh, 1000.0f);
        EXPECT_EQ(graph->view(scale).yHigh, 1.0f);
    }
}

TEST(Graph, XrcHandler)
{
    kwxSkinFixture s;
    const std::string xrc = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="kwxGraph" name="IDS_GRAPH">
    <pos>5,6</pos><size>300,200</size>
    <BITMAP_PATH>graph/</BITMAP_PATH><TYPE>3</TYPE><ALINEARITY_X>4.5</ALINEARITY_X><ALINEARITY_Y>2</ALINEARITY_Y>
  </object>
</resource>)";
    const std::string path = s.path("graph.xrc");
    kwxWriteFileText(path, xrc);
    wxXmlResource resource;
    resource.AddHandler(new kwxGraphXmlHandler);
    ASSERT_TRUE(resource.Load(wxString::FromUTF8(path)));
    auto* g = dynamic_cast<kwxGraph*>(resource.LoadObject(s.panel, "IDS_GRAPH", "kwxGraph"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->bitmapPath, "graph");
    EXPECT_EQ(g->skinType, 3);
    EXPECT_FLOAT_EQ(g->scales[0].xWarp, 4.5f);
    EXPECT_FLOAT_EQ(g->scales[0].yWarp, 2.0f);
    EXPECT_FLOAT_EQ(g->scales[1].xWarp, -1.0f);
    EXPECT_EQ(g->GetSize(), wxSize(300, 200));
}

// A band-pass around 1 kHz: magnitude in dB on scale 0, phase in degrees on scale 1.
void bandPass(std::vector<float>& dB, std::vector<float>& degrees)
{
    const int n = 4096;
    dB.resize(n);
    degrees.resize(n);
    for (int i = 0; i < n; ++i) {
        const double f = (i + 0.5) * 22050.0 / n, f0 = 1000.0, q = 0.7;
        const std::complex<double> s(0.0, f / f0);
        const std::complex<double> h = (s / q) / (s * s + s / q + 1.0);
        dB[i] = static_cast<float>(20.0 * std::log10(std::abs(h)));
        degrees[i] = static_cast<float>(std::arg(h) * 180.0 / 3.14159265358979);
    }
}

TEST(Graph, Screenshot)
{
    kwxSkinFixture s;
    s.write("graph/graph_circle_0.jpg", kwxMakePicture(7, 7, [](int x, int y) {
                const int d = (x - 3) * (x - 3) + (y - 3) * (y - 3);
                return d >= 5 && d <= 10 ? kwxPx{0, 0, 200, 255} : kwxPx{0, 0, 0, 0};
            }));
    auto g = makeGraph(s, wxSize(600, 320));
    std::vector<float> dB, degrees;
    bandPass(dB, degrees);
    for (int scale : {0, 1}) {
        g->setXRange(scale, 0.0f, 22050.0f);
        g->setAlinearityX(scale, 4.5f);
    }
    g->setYRange(0, -40.0f, 5.0f);
    g->setYRange(1, -90.0f, 90.0f);
    g->setUnits(0, "Hz", "dB");
    g->setUnits(1, "Hz", "deg");
    g->addLabel(1000.0f, 0.0f, "0.0 dB at 1.0 kHz", false, 0);
    g->addLabel(515.0f, -3.0f, "-3 dB at 515 Hz", false, 0);
    g->addLabel(1943.0f, -3.0f, "-3 dB at 1.94 kHz", false, 0);
    g->setCurve(degrees.data(), 4096, 0, 1, wxColour(40, 90, 200), 1);
    g->setCurve(dB.data(), 4096, 1, 0, wxColour(200, 30, 30), 0);
    send(g.get(), wxEVT_LEFT_DOWN, 180, 90, true);
    send(g.get(), wxEVT_MOTION, 330, 200, true);
    kwxPaintNow(g.get());
    kwxBitmap shot(g->face.get());
    g->drawZoomRectangle(shot);
    EXPECT_TRUE(kwxSavePictureSheet("graph.png", {&shot}));
    // The outline inverts the face: a dotted corner pixel is the inverse of the face's.
    const kwxPx plain = kwxPixelAt(*g->face, 180, 90), inverted = kwxPixelAt(shot, 180, 90);
    EXPECT_EQ(inverted[2], 255 - plain[2]);
    EXPECT_EQ(kwxPixelAt(shot, 250, 150), kwxPixelAt(*g->face, 250, 150)); // the inside stays
    send(g.get(), wxEVT_LEFT_UP, 330, 200);
    kwxControl::hideValueTip();
}

} // namespace
