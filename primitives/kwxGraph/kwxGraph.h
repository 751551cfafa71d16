// The plot of the tweak and analysis dialogs: up to eight curves of equally spaced samples on two scales, a grid
// at round values with engineering labels, a warped frequency axis, marked points with a legend, a cursor
// readout and a rectangle zoom. A skinned control; GUI thread only.
#pragma once

#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlXmlHandler.h"
#include "kwxGraphAxis.h"

#include <array>
#include <memory>
#include <vector>

struct kwxGraphCurve {
    std::unique_ptr<float[]> samples;
    int count = 0;
    wxColour colour;
    int scale = 0;
    bool active = true;
    std::vector<float> points; // (x, y) in plot pixels
    bool pointsValid = false;  // false: the point cache is rebuilt at the next composition
};

struct kwxGraphLabel {
    float x = 0.0f, y = 0.0f;
    wxString text; // empty: a free slot
    int scale = 0;
};

struct kwxGraphScale {
    float xWarp = -1.0f, yWarp = -1.0f;
    int xMargin = 45, yMargin = 45;
    float yMin = 0.0f, yMax = 1.0f;
    float xMin = 0.0f, xMax = 1.0f;
    wxString xUnit, yUnit;
    wxColour axisColour = wxColour(0, 0, 0);
    kwxGraphZoom zoom;
};

class kwxGraph : public kwxControl {
public:
    static constexpr int kCurves = 8;
    static constexpr int kLabels = 12;
    static constexpr int kScales = 2;
    static constexpr int kLegendOnly = -1;

    kwxGraph();
    kwxGraph(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
             const wxString& name = "control");
    ~kwxGraph() override;

    // Copies count samples into the slot (no data or count 0 switches the slot off), then redraws by mode.
    void setCurve(const float* data, int count, int redrawMode, int slot, wxColour colour, int scale);
    void setCurve(const double* data, int count, int redrawMode, int slot, wxColour colour, int scale);
    // 0: nothing; 1: at once; other: at the next paint.
    void redrawByMode(int mode);
    void clearLabels();
    // The first free slot takes the label; a full table drops it. Scale kLegendOnly: a legend line, no marker.
    void addLabel(float x, float y, const wxString& text, bool redraw, int scale);
    void setXRange(int scale, float min, float max);
    void setYRange(int scale, float min, float max);
    void setAlinearityX(int scale, float warp);
    void setAlinearityY(int scale, float warp);
    void setUnits(int scale, const wxString& xUnit, const wxString& yUnit);
    // One unit text of a scale (0 or 1; other scales are refused), drawn at the next paint, not at once.
    void setXAxisLabel(const wxString& text, int scale);
    void setYAxisLabel(const wxString& text, int scale);
    void setXLimits(float low, float high);
    void zoomOutFull();

    // The view of a scale as drawn now: plot area, zoomed or set ranges, the warp scaled by the zoom.
    kwxGraphView view(int scale) const;
    // The grid's label texts, from the top (y) or the left (x).
    std::vector<wxString> yGridLabels(int scale) const;
    std::vector<wxString> xGridLabels() const;
    bool findBandwidth(int index, float* low, float* high, float drop, int slot) const;
    // The zoom rectangle's dotted outline, inverted in the picture (the overlay draws it on a copy of the face).
    void drawZoomRectangle(kwxBitmap& picture) const;

    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;
    void OnDrawOverlay(wxDC& dc) override;
    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void OnContextMenuControl(wxMouseEvent& event) override;
    bool hasOwnContextMenu() override { return true; }

    wxColour faceColour = wxColour(215, 215, 210);
    std::array<kwxGraphScale, kScales> scales;
    std::array<kwxGraphCurve, kCurves> curves;
    std::array<kwxGraphLabel, kLabels> labels;
    float xLimitLow = -1e6f, xLimitHigh = 1e6f;
    int zoomX0 = 0, zoomX1 = 0, zoomY0 = 0, zoomY1 = 0;
    std::unique_ptr<kwxBitmap> background;
    bool backgroundDirty = true;
    std::unique_ptr<kwxBitmap> highlight;
    std::unique_ptr<kwxBitmap> circleMarker;

private:
    void bindEvents();
    template <class T>
    void storeCurve(const T* data, int count, int redrawMode, int slot, wxColour colour, int scale);
    static bool isScale(int scale, const char* what);
    void invalidatePoints();
    kwxGraphScale* scaleFor(int scale, const char* what);
    bool hasZoomRectangle() const;

    // Composition steps.
    void drawBackground();
    void drawYGrid(int scale, wxColour grid, wxColour grey);
    void drawXGrid(wxColour grid, wxColour grey);
    void drawAxes(wxColour grey);
    void drawCurves();
    void drawLabels();
    void buildPoints(kwxGraphCurve& curve);

    // Input steps.
    void applyZoomRectangle();
    void showReadout(int x, int y);

    void OnSize(wxSizeEvent& event);
    void OnZoomOutFull(wxCommandEvent& event);

    wxDECLARE_DYNAMIC_CLASS(kwxGraph);
};

class kwxGraphXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxGraph"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxGraphXmlHandler);
};
