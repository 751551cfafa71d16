// kwxGraph: the curves and labels it holds, its scales, its skin pictures, and composing the face from the
// background grid, the curves and the legend; the XRC handler.
#include "kwxGraph.h"

#include "kwxControl/kwxSkinFiles.h"
#include "kwxGraphGrid.h"
#include "kwxGraphPoints.h"
#include "kwxGraphText.h"
#include "kwxLog/kwxLog.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>

// Setters store ranges, samples and labels and mark what they make stale; most of them draw
// nothing until a redraw is asked for. Composition then works in layers: the grid, axes and skin
// highlight go into a cached background, which is copied onto the face before the curves and the
// legend are drawn over it. view() supplies the value-to-pixel mapping that grid, curves and
// markers share, so they stay aligned under zoom and warp. Curve points are cached per slot and
// rebuilt while drawing if their flag was cleared. A size change drops every picture that depends
// on the size.
wxIMPLEMENT_DYNAMIC_CLASS(kwxGraph, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxGraphXmlHandler, wxXmlResourceHandler);

namespace {
// Height of one legend row in pixels; the leader lines and the legend texts both use it, so a line
// ends at its own text.
constexpr int kLegendLine = 14;
constexpr int kLabelFontHeight = 11;
constexpr int kGridFontHeight = 12;

// The closest the grid lines come, in pixels: a label's height on y, a label's width on x.
constexpr int kYGridSpacing = 20;
constexpr int kXGridSpacing = 40;

// A marker position in face pixels, or false for one that lies nowhere.
bool toPixel(float v, int* out)
{
    // Converting NaN or an infinity to int is undefined, and clamp would let NaN through, so both
    // are refused before the cast. The clamp below then keeps large finite values within int, with
    // room for the margin and marker arithmetic.
    if (!std::isfinite(v))
        return false;
    *out = static_cast<int>(std::clamp(v, -1e6f, 1e6f));
    return true;
}

wxColour mixed(wxColour a, wxColour b, float x)
{
    wxColour out;
    kwxBitmap::mixColours(&out, a, b, x);
    return out;
}
} // namespace

kwxGraph::kwxGraph()
{
    bindEvents();
}

// OnLoadBitmaps takes the face size from GetSize and OnSize from GetClientSize; without a border
// the two agree.
kwxGraph::kwxGraph(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxValidator& validator, const wxString& name)
    : kwxControl(parent, id, pos, size, style | wxBORDER_NONE, validator, name)
{
    bindEvents();
}

kwxGraph::~kwxGraph() = default;

void kwxGraph::bindEvents()
{
    Bind(wxEVT_SIZE, &kwxGraph::OnSize, this);
    Bind(wxEVT_MENU, &kwxGraph::OnZoomOutFull, this, XRCID("IDS_ZOOM_OUT_FULL"));
}

// ---- settings ----

bool kwxGraph::isScale(int scale, const char* what)
{
    if (scale >= 0 && scale < kScales)
        return true;
    // The caller's name goes into the message because all the scale setters share this check.
    kwxLog(__FILE__, __LINE__, KWX_LOG_BUG, "kwxGraph::%s: there is no scale %d", what, scale);
    return false;
}

// Gate for the scale setters: null for a bad index, so the setter changes nothing. The caches are
// marked stale before the caller writes its values, which works because the setter writes them at
// once, with no composition in between.
kwxGraphScale* kwxGraph::scaleFor(int scale, const char* what)
{
    if (!isScale(scale, what))
        return nullptr;
    // Ranges and unit texts are painted into the background, so it must be drawn again as well.
    backgroundDirty = true;
    invalidatePoints(); // curves follow a new range at once
    return &scales[scale];
}

void kwxGraph::invalidatePoints()
{
    for (kwxGraphCurve& c : curves)
        c.pointsValid = false;
}

// The range also tells where the samples lie, since buildPoints spreads a curve over xMin to xMax;
// changing it moves the curve along the axis. An active zoom stays in force and still decides what
// is shown.
void kwxGraph::setXRange(int scale, float min, float max)
{
    if (kwxGraphScale* s = scaleFor(scale, "setXRange")) {
        s->xMin = min;
        s->xMax = max;
    }
}

void kwxGraph::setYRange(int scale, float min, float max)
{
    if (kwxGraphScale* s = scaleFor(scale, "setYRange")) {
        s->yMin = min;
        s->yMax = max;
    }
}

void kwxGraph::setAlinearityX(int scale, float warp)
{
    if (kwxGraphScale* s = scaleFor(scale, "setAlinearityX"))
        s->xWarp = warp;
}

void kwxGraph::setAlinearityY(int scale, float warp)
{
    if (kwxGraphScale* s = scaleFor(scale, "setAlinearityY"))
        s->yWarp = warp;
}

// An empty yUnit switches off that scale's y grid and vertical axis in drawBackground and
// drawAxes. The x unit on the plot is the one of scale 0.
void kwxGraph::setUnits(int scale, const wxString& xUnit, const wxString& yUnit)
{
    if (kwxGraphScale* s = scaleFor(scale, "setUnits")) {
        s->xUnit = xUnit;
        s->yUnit = yUnit;
    }
}

void kwxGraph::setXAxisLabel(const wxString& text, int scale)
{
    // The index is checked here although setUnits checks it too, because the other unit is read
    // from scales[scale] before that call.
    if (isScale(scale, "setXAxisLabel"))
        setUnits(scale, text, scales[scale].yUnit);
}

void kwxGraph::setYAxisLabel(const wxString& text, int scale)
{
    if (isScale(scale, "setYAxisLabel"))
        setUnits(scale, scales[scale].xUnit, text);
}

void kwxGraph::setXLimits(float low, float high)
{
    xLimitLow = low;
    xLimitHigh = high;
    backgroundDirty = true;
    invalidatePoints();
}

// The index is not checked here: scale must be 0 or 1.
kwxGraphView kwxGraph::view(int scale) const
{
    const kwxGraphScale& s = scales[scale];
    kwxGraphView v;
    // The margin is taken off both sides: a face 400 wide with margins of 45 leaves 310. A very
    // small face gives zero or less, which kwxIsDrawableView rejects.
    v.width = faceWidth - 2 * s.xMargin;
    v.height = faceHeight - 2 * s.yMargin;
    // Each direction is tested by itself, so a scale can be zoomed in x while y keeps its set
    // range.
    const bool zoomedX = s.zoom.xLow != s.zoom.xHigh;
    v.xLow = zoomedX ? s.zoom.xLow : s.xMin;
    v.xHigh = zoomedX ? s.zoom.xHigh : s.xMax;
    const bool zoomedY = s.zoom.yLow != s.zoom.yHigh;
    v.yLow = zoomedY ? s.zoom.yLow : s.yMin;
    v.yHigh = zoomedY ? s.zoom.yHigh : s.yMax;
    float k = 1.0f;
    // A zoomed part of a warped axis is less bent than the whole, so the warp shrinks with the
    // share of the range shown. With a range of 0 to 20000, a zoom to 0 to 5000 gives k = 0.25,
    // and a warp of 8 becomes 2. Equal range ends would divide by zero, so k then stays 1.
    if (zoomedX && s.xMax != s.xMin) {
        k = (s.zoom.xHigh - s.zoom.xLow) / (s.xMax - s.xMin);
        if (!std::isfinite(k))
            k = 1.0f;
    }
    v.warp = s.xWarp * k;
    return v;
}

// ---- curves and labels ----

template <class T>
void kwxGraph::storeCurve(const T* data, int count, int redrawMode, int slot, wxColour colour, int scale)
{
    if (slot < 0 || slot >= kCurves) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_BUG, "kwxGraph::setCurve: there is no curve slot %d", slot);
        return;
    }
    if (!isScale(scale, "setCurve"))
        return;
    // Switching a slot off keeps its sample buffer for a later curve of the same length.
    kwxGraphCurve& c = curves[slot];
    if (data == nullptr || count <= 0) {
        c.active = false;
    } else {
        // Updates of unchanged length reuse the buffer. For a new length the old one is freed
        // before the copy, so data must not point into this slot's own samples then.
        if (!c.samples || c.count != count)
            c.samples.reset(new float[count]);
        c.count = count;
        c.colour = colour;
        c.scale = scale;
        c.active = true;
        c.points.clear();
        c.pointsValid = false;
        for (int i = 0; i < count; ++i)
            c.samples[i] = static_cast<float>(data[i]);
    }
    // Reached after switching off too, so that the old curve can disappear from the face.
    redrawByMode(redrawMode);
}

void kwxGraph::setCurve(const float* data, int count, int redrawMode, int slot, wxColour colour, int scale)
{
    // Both overloads instantiate the template here, which lets its definition stay in this source
    // file.
    storeCurve(data, count, redrawMode, slot, colour, scale);
}

void kwxGraph::setCurve(const double* data, int count, int redrawMode, int slot, wxColour colour, int scale)
{
    storeCurve(data, count, redrawMode, slot, colour, scale);
}

void kwxGraph::redrawByMode(int mode)
{
    if (mode == 1)
        redraw(true);
    else if (mode != 0)
        redraw(false);
}

// An empty text is what marks a slot as free, so the old position and scale may stay behind. The
// face is not redrawn here.
void kwxGraph::clearLabels()
{
    for (kwxGraphLabel& l : labels)
        l.text.clear();
}

void kwxGraph::addLabel(float x, float y, const wxString& text, bool bRedraw, int scale)
{
    // kLegendOnly is -1 and would fail the scale check, so it is let through first.
    if (scale != kLegendOnly && !isScale(scale, "addLabel"))
        return;
    for (kwxGraphLabel& l : labels)
        if (l.text.empty()) {
            // The slot number is also the legend row, so labels appear from the top in the order
            // they were added.
            l = {x, y, text, scale};
            break;
        }
    if (bRedraw)
        redraw(true);
}

// ---- skin pictures ----

bool kwxGraph::OnLoadBitmaps()
{
    // A loaded highlight stands for a finished load. OnSize clears it to get a new one; without a
    // highlight, each call looks for the files again.
    if (highlight)
        return false;
    const wxSize size = GetSize();
    const wxString highlightPath = kwxSkinPath(wxString::Format("%s/graph_highlight_%d.jpg", bitmapPath, skinType));
    // The picture is optional, so a missing file is not reported. The size test keeps Rescale from
    // being asked for an empty image.
    if (kwxSkinFileExists(highlightPath) && size.x > 0 && size.y > 0) {
        wxImage image;
        bool loaded = false;
        {
            // Silences the wxWidgets messages for this block only; a failed read is reported once
            // through kwxLog below.
            wxLogNull quiet;
            loaded = image.LoadFile(highlightPath, wxBITMAP_TYPE_ANY);
        }
        if (loaded && image.IsOk()) {
            image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
            highlight = std::make_unique<kwxBitmap>(image);
            highlight->setAlpha(1.0f);
        } else {
            kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not read the graph highlight %s",
                   static_cast<const char*>(highlightPath.utf8_str()));
        }
    }
    const wxString circlePath = kwxSkinPath(wxString::Format("%s/graph_circle_%d.jpg", bitmapPath, skinType));
    // The old marker goes first, so a skin without a circle leaves none behind; labels then have
    // just a leader line.
    circleMarker.reset();
    if (kwxSkinFileExists(circlePath)) {
        auto marker = std::make_unique<kwxBitmap>(circlePath, wxBITMAP_TYPE_ANY);
        if (marker->isReady() && marker->width > 0 && marker->height > 0)
            circleMarker = std::move(marker);
    }
    faceWidth = size.x;
    faceHeight = size.y;
    return true;
}

// ---- composition ----

std::vector<wxString> kwxGraph::yGridLabels(int scale) const
{
    // Uses the same view and spacing as drawYGrid, so these texts match the ones drawn.
    std::vector<wxString> texts;
    for (const kwxGridLine& l : kwxYGridLines(view(scale), kYGridSpacing))
        texts.push_back(kwxYAxisLabel(static_cast<float>(l.value)));
    return texts;
}

std::vector<wxString> kwxGraph::xGridLabels() const
{
    // Both scales share one x grid, which follows scale 0.
    std::vector<wxString> texts;
    for (const kwxGridLine& l : kwxXGridLines(view(0), kXGridSpacing))
        texts.push_back(kwxXAxisLabel(static_cast<float>(l.value)));
    return texts;
}

// Scale 0 is labelled in the left margin and scale 1 in the right one. Positions depend on
// measured text, so the background's font must be set before the call.
void kwxGraph::drawYGrid(int s, wxColour grid, wxColour grey)
{
    kwxBitmap& b = *background;
    const kwxGraphScale& sc = scales[s];
    int tw = 0, th = 0;
    b.textColour = grey;
    b.getTextExtent(sc.yUnit, &tw, &th);
    b.drawText(sc.yUnit, s == 0 ? sc.xMargin - tw - 2 : faceWidth - tw - 2, 2, 1.0f);
    const float left = static_cast<float>(sc.xMargin), right = static_cast<float>(faceWidth - sc.xMargin);
    // Ticks are three pixels long and point away from the plot: with a left margin of 45 they run
    // from 42 to 45.
    const float tick = s == 0 ? left - 3.0f : right;
    // The two scales' round values fall at different heights: the right one gets ticks only, unless it is alone.
    const bool lines = s == 0 || scales[0].yUnit.empty();
    for (const kwxGridLine& l : kwxYGridLines(view(s), kYGridSpacing)) {
        const float y = sc.yMargin + l.pixel;
        const wxString text = kwxYAxisLabel(static_cast<float>(l.value));
        if (lines)
            b.drawLine(left, y, right, y, grid, 1.0f);
        b.drawLine(tick, y, tick + 3.0f, y, grey, 1.0f);
        b.getTextExtent(text, &tw, &th);
        const int x = s == 0 ? sc.xMargin - tw - 2 : faceWidth - sc.xMargin + 4;
        // Subtracting the text height puts the label above its line instead of across it.
        b.drawText(text, x, static_cast<int>(y) - th, 1.0f);
    }
}

void kwxGraph::drawXGrid(wxColour grid, wxColour grey)
{
    kwxBitmap& b = *background;
    const kwxGraphScale& sc = scales[0];
    const float top = static_cast<float>(sc.yMargin), bottom = static_cast<float>(faceHeight - sc.yMargin);
    b.textColour = grey;
    int tw = 0, th = 0;
    for (const kwxGridLine& l : kwxXGridLines(view(0), kXGridSpacing)) {
        const float x = sc.xMargin + l.pixel;
        const wxString text = kwxXAxisLabel(static_cast<float>(l.value));
        // The grid line runs five pixels below the plot, and the grey tick is then drawn over that
        // end; in the other order the grid colour would cover the tick.
        b.drawLine(x, top, x, bottom + 5.0f, grid, 1.0f);
        b.drawLine(x, bottom, x, bottom + 5.0f, grey, 1.0f);
        b.getTextExtent(text, &tw, &th);
        b.drawText(text, static_cast<int>(x) + 3 - tw / 2, faceHeight - sc.yMargin + 5, 1.0f);
    }
    b.getTextExtent(sc.xUnit, &tw, &th);
    b.drawText(sc.xUnit, faceWidth - tw - 2, faceHeight - sc.yMargin + 5, 1.0f);
}

void kwxGraph::drawAxes(wxColour grey)
{
    // The bottom line is drawn for both scales, each with its own margins; the vertical one needs
    // a y unit.
    for (int s = 0; s < kScales; ++s) {
        const kwxGraphScale& sc = scales[s];
        const float left = static_cast<float>(sc.xMargin), right = static_cast<float>(faceWidth - sc.xMargin);
        const float top = static_cast<float>(sc.yMargin), bottom = static_cast<float>(faceHeight - sc.yMargin);
        background->drawLine(left, bottom, right, bottom, grey, 1.0f);
        if (!sc.yUnit.empty()) {
            const float x = s == 0 ? left : right;
            background->drawLine(x, bottom, x, top, grey, 1.0f);
        }
    }
}

void kwxGraph::drawBackground()
{
    // Must come first: loading sets the face size and the highlight, which the steps below use.
    loadBitmaps();
    kwxBitmap& b = *background;
    b.fillRectBlended(faceColour, 0, 0, 10000, 10000, 1.0f);
    // The font is set before the grid is drawn, because the labels are placed by their measured
    // size.
    b.fontPixelHeight = kGridFontHeight;
    b.fontBold = false;
    const wxColour grid = mixed(wxColour(0, 0, 0), faceColour, 0.15f);
    const wxColour grey = mixed(faceColour, wxColour(0, 0, 0), 0.5f);
    for (int s = 0; s < kScales; ++s)
        if (!scales[s].yUnit.empty())
            drawYGrid(s, grid, grey);
    drawXGrid(grid, grey);
    drawAxes(grey);
    b.drawBevel(wxRect(0, 0, faceWidth, faceHeight), faceColour, true);
    // Added last, so that it lies over the grid, the texts and the bevel.
    if (highlight)
        b.drawBitmapAdditive(highlight.get(), 0, 0, 0.125f);
}

// The samples get the set range and the view may show a zoomed one, so zooming changes the visible
// part without moving samples to other x values.
void kwxGraph::buildPoints(kwxGraphCurve& c)
{
    const kwxGraphScale& sc = scales[c.scale];
    kwxGraphSamples samples{c.samples.get(), c.count, sc.xMin, sc.xMax};
    kwxBuildPointCache(view(c.scale), samples, xLimitLow, xLimitHigh, !labels[0].text.empty(), c.points);
    c.pointsValid = true;
}

void kwxGraph::drawCurves()
{
    // Scale 1 is drawn over scale 0, and within a scale the slots run downwards, so the lowest
    // slot ends on top.
    for (int s = 0; s < kScales; ++s)
        for (int slot = kCurves - 1; slot >= 0; --slot) {
            kwxGraphCurve& c = curves[slot];
            // A slot starts out active but without samples, so the flag alone is not enough.
            if (!c.active || !c.samples || c.count <= 0 || c.scale != s)
                continue;
            if (!c.pointsValid)
                buildPoints(c);
            // The cache holds x and y in turn, so 10 floats are 5 points. They count from the
            // plot's corner; the margins passed below move them onto the face.
            const int n = static_cast<int>(c.points.size() / 2);
            if (n >= 2)
                face->drawLines(n, c.points.data(), c.colour, 0.5f, scales[s].xMargin, scales[s].yMargin);
        }
}

void kwxGraph::drawLabels()
{
    // addLabel fills from slot 0 and clearLabels empties all slots together, so an empty first
    // slot means there are no labels.
    if (labels[0].text.empty())
        return;
    kwxBitmap& f = *face;
    f.fontPixelHeight = kLabelFontHeight;
    f.fontBold = false;
    f.textColour = wxColour(0, 0, 0);
    for (int s = 0; s < kScales; ++s) {
        const kwxGraphScale& sc = scales[s];
        const kwxGraphView v = view(s);
        const wxColour leader = mixed(faceColour, sc.axisColour, 0.5f);
        int tw = 0, th = 0;
        for (int i = 0; i < kLabels; ++i) {
            const kwxGraphLabel& l = labels[i];
            int px = 0, py = 0;
            // A legend-only label has scale -1 and never equals s, so it gets no marker or leader
            // here but still has its row below.
            if (l.text.empty() || l.scale != s || !toPixel(sc.xMargin + kwxValueToPixelX(v, l.x), &px) ||
                !toPixel(sc.yMargin + kwxValueToPixelY(v, l.y), &py))
                continue;
            // A point beyond the range (a harmonic below the plot's floor) is marked on the plot's edge, and a
            // marker at the floor stands on it, not over the frequency labels; the legend still gives the value.
            const int half = circleMarker ? circleMarker->height / 2 : 0;
            // With a face 300 high, a margin of 45 and a circle 10 high, the marker's centre stays
            // within 45 to 250.
            const int low = sc.yMargin, high = faceHeight - sc.yMargin - half;
            // On a very low face the limits can cross, and std::clamp is undefined for crossed
            // limits.
            if (low <= high)
                py = std::clamp(py, low, high);
            if (circleMarker)
                f.drawBitmap(circleMarker.get(), px - circleMarker->width / 2, py - circleMarker->height / 2, 1.0f);
            f.getTextExtent(l.text, &tw, &th);
            // The leader stops five pixels short of the text, at mid-height of its row: for row 2
            // and a text 12 high, y is 6 + 5 + 28 = 39.
            f.drawLine(static_cast<float>(px), static_cast<float>(py), static_cast<float>(faceWidth - tw - 10),
                       static_cast<float>(th / 2 + 5 + kLegendLine * i), leader, 0.5f);
        }
        for (int i = 0; i < kLabels; ++i) {
            if (labels[i].text.empty())
                continue;
            f.getTextExtent(labels[i].text, &tw, &th);
            f.drawText(labels[i].text, faceWidth - tw - 5, kLegendLine * i + 5, 1.0f);
        }
    }
}

bool kwxGraph::OnDoComposeBitmap()
{
    // Nothing has been touched yet, so a dirty background stays marked for the next attempt.
    if (!face || !face->isReady())
        return false;
    // The copy below needs both pictures to be the same size, so a face of another size gets a new
    // background.
    if (!background || background->width != face->width || background->height != face->height) {
        background = std::make_unique<kwxBitmap>(face->width, face->height);
        drawBackground();
    } else if (backgroundDirty) {
        drawBackground();
    }
    backgroundDirty = false;
    // The copy also wipes the curves and labels of the previous composition.
    face->copyPixelsFrom(background.get());
    drawCurves();
    drawLabels();
    return true;
}

void kwxGraph::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    faceWidth = size.x;
    faceHeight = size.y;
    background.reset();
    face.reset(); // the base keeps its first face; a new size needs a new one
    highlight.reset(); // scaled to the face when loaded: the next background loads it at the new size
    invalidatePoints();
    // Comes after the resets, so the redraw cannot reuse pictures or points of the old size.
    redraw(true);
    // Lets further size handlers see the event as well.
    event.Skip();
}

// ---- XRC ----

wxObject* kwxGraphXmlHandler::DoCreateResource()
{
    kwxGraph* c = createControl<kwxGraph>();
    applyProperties(c, {"BITMAP_PATH"});
    if (HasParam("TYPE"))
        c->setType(static_cast<int>(GetLong("TYPE", 0)));
    // An absent parameter leaves the default of -1, a linear axis. The resource reaches scale 0
    // only; scale 1 is set from code.
    if (HasParam("ALINEARITY_X"))
        c->setAlinearityX(0, getFloat("ALINEARITY_X"));
    if (HasParam("ALINEARITY_Y"))
        c->setAlinearityY(0, getFloat("ALINEARITY_Y"));
    finishControl(c, false);
    return c;
}
