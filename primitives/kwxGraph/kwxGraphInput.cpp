// kwxGraph: the rectangle zoom dragged with the left button, "Zoom out full" from the right-click menu, and the
// cursor readout in the value tip.
#include "kwxGraph.h"

#include "kwxGraphText.h"
#include "kwxPopupMenu/kwxPopupMenu.h"

#include <wx/dc.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

// All four values must describe a real area: a plain click, or a drag along just one axis, leaves
// one pair equal and counts as no rectangle, so releasing the button then zooms nothing.
bool kwxGraph::hasZoomRectangle() const
{
    return zoomX0 != zoomX1 && zoomY0 != zoomY1;
}

void kwxGraph::drawZoomRectangle(kwxBitmap& picture) const
{
    if (!hasZoomRectangle() || !picture.isReady())
        return;
    // The corners may come in either order. The far side is exclusive, hence the - 1: a drag from
    // 10 to 20 outlines pixels 10 to 19.
    const int left = std::min(zoomX0, zoomX1), right = std::max(zoomX0, zoomX1) - 1;
    const int top = std::min(zoomY0, zoomY1), bottom = std::max(zoomY0, zoomY1) - 1;
    auto invert = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || (x + y) % 2 != 0)
            return; // outside, or a gap of the dotted line
        std::uint8_t* p = picture.row(y) + 4 * x;
        // Only the three colour bytes are inverted; the fourth byte of the pixel keeps its value.
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<std::uint8_t>(255 - p[k]);
    };
    for (int x = std::max(left, 0); x <= std::min(right, picture.width - 1); ++x) {
        invert(x, top);
        // In a rectangle one pixel high both edges are the same row, and inverting it twice would
        // make it vanish.
        if (bottom != top)
            invert(x, bottom);
    }
    // The corners already belong to the horizontal edges, so the sides start one pixel inside
    // them; a second inversion would undo the first.
    for (int y = std::max(top + 1, 0); y <= std::min(bottom - 1, picture.height - 1); ++y) {
        invert(left, y);
        if (right != left)
            invert(right, y);
    }
}

// The toolkit's inverting pen is unreliable on GTK's DCs, so the outline is inverted in a copy of the face.
void kwxGraph::OnDrawOverlay(wxDC& dc)
{
    if (!hasZoomRectangle() || !face || !face->isReady())
        return;
    kwxBitmap framed(face.get());
    drawZoomRectangle(framed);
    dc.DrawBitmap(framed.toWxBitmap(), 0, 0, false);
}

void kwxGraph::OnLDownControl(wxMouseEvent& event)
{
    // Both corners start at the press, so nothing is drawn until the pointer has moved along both
    // axes.
    zoomX0 = zoomX1 = event.GetX();
    zoomY0 = zoomY1 = event.GetY();
    Refresh(true, nullptr);
}

void kwxGraph::OnDragControl(wxMouseEvent& event)
{
    if (pressed) {
        zoomX1 = event.GetX();
        zoomY1 = event.GetY();
        Refresh(true, nullptr);
    }
    // Outside the button test, so the readout follows the pointer whether or not a rectangle is
    // being dragged.
    showReadout(event.GetX(), event.GetY());
}

void kwxGraph::OnLUpControl(wxMouseEvent&)
{
    if (pressed && hasZoomRectangle())
        applyZoomRectangle();
    zoomX0 = zoomX1 = zoomY0 = zoomY1 = 0;
}

void kwxGraph::applyZoomRectangle()
{
    const int left = std::min(zoomX0, zoomX1), right = std::max(zoomX0, zoomX1);
    const int top = std::min(zoomY0, zoomY1), bottom = std::max(zoomY0, zoomY1);
    for (int s = 0; s < kScales; ++s) {
        kwxGraphScale& sc = scales[s];
        // The mouse gives positions in the control, the view wants them in the plot: with an
        // xMargin of 40, column 60 becomes 20. Each scale has its own margins and view, so one
        // rectangle yields a separate zoom for each.
        sc.zoom = kwxZoomToRectangle(view(s), left - sc.xMargin, right - sc.xMargin, top - sc.yMargin,
                                     bottom - sc.yMargin);
    }
    zoomX0 = zoomX1 = zoomY0 = zoomY1 = 0;
    // Grid lines and cached curve points are both stored as plot pixels, so a new zoom outdates
    // both; they are marked before the redraw that needs them.
    backgroundDirty = true;
    invalidatePoints();
    redraw(false);
}

void kwxGraph::zoomOutFull()
{
    for (kwxGraphScale& sc : scales)
        sc.zoom = kwxGraphZoom();
    zoomX0 = zoomX1 = zoomY0 = zoomY1 = 0;
    backgroundDirty = true;
    invalidatePoints();
    redraw(false);
}

void kwxGraph::OnZoomOutFull(wxCommandEvent&)
{
    zoomOutFull();
}

void kwxGraph::OnContextMenuControl(wxMouseEvent&)
{
    auto* menu = new wxMenu;
    menu->Append(XRCID("IDS_ZOOM_OUT_FULL"), _("Zoom out full"), wxString());
    kwxPopupMenu::showMenu(this, menu);
}

bool kwxGraph::findBandwidth(int index, float* low, float* high, float drop, int slot) const
{
    *low = *high = -1.0f;
    // The edges are set to -1 before this test, so a caller with a bad slot still gets defined
    // values.
    if (slot < 0 || slot >= kCurves)
        return false;
    const kwxGraphCurve& c = curves[slot];
    const kwxGraphSamples samples{c.samples.get(), c.count, scales[0].xMin, scales[0].xMax};
    return kwxFindBandwidth(samples, index, drop, low, high);
}

// The base refreshes the tip right after the drag hook, so the text is only stored here.
void kwxGraph::showReadout(int x, int y)
{
    const kwxGraphScale& sc = scales[0];
    const kwxGraphView v = view(0);
    const int px = x - sc.xMargin, py = y - sc.yMargin;
    const kwxGraphCurve& c = curves[0];
    // Beyond the plot, or without an active curve that has samples, the stored text is cleared and
    // a tip already showing is hidden too.
    if (px < 0 || px >= v.width || py < 0 || py >= v.height || !c.samples || c.count <= 0 || !c.active) {
        setToolTip(wxString(), false);
        hideValueTip();
        return;
    }
    kwxGraphReadout r;
    r.x = kwxPixelToValueX(v, static_cast<float>(px));
    // This is the height under the pointer, not the curve's value; kwxCursorReadoutText looks up
    // the sample itself from x.
    r.y = kwxPixelToValueY(v, static_cast<float>(py));
    r.xUnit = sc.xUnit;
    r.yUnit = sc.yUnit;
    // The samples span the full set range whatever the zoom, so xMin and xMax come from the scale
    // and not from the view.
    r.curve = {c.samples.get(), c.count, sc.xMin, sc.xMax};
    setPlainToolTip(kwxCursorReadoutText(r), false);
}
