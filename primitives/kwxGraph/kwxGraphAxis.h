// The graph's mapping between data values and plot pixels: a shown range per axis, an optionally warped
// (log-like) x axis, the sample index of an x value, and the view a dragged rectangle zooms to. Plain data only.
#pragma once

struct kwxGraphView {
    float xLow = 0.0f, xHigh = 1.0f; // the shown x range (zoomed or set)
    float yLow = 0.0f, yHigh = 1.0f; // the shown y range
    float warp = -1.0f;              // the shown x warp; 0 or negative is linear
    int width = 0, height = 0;       // the plot area in pixels
};

// A zoomed view of one scale; a pair whose ends are equal means not zoomed in that direction.
struct kwxGraphZoom {
    float xLow = 0.0f, xHigh = 0.0f;
    float yLow = 0.0f, yHigh = 0.0f;
};

// t in 0..1 along the axis to 0..1 of the plot width, and back (clamped to 0..1).
float kwxWarpPosition(float t, float a);
float kwxUnwarpPosition(float u, float a);

// Pixels from the plot's left and top edges. A range whose ends are equal maps every value to its start.
float kwxValueToPixelX(const kwxGraphView& view, float x);
float kwxPixelToValueX(const kwxGraphView& view, float px);
float kwxValueToPixelY(const kwxGraphView& view, float y);
float kwxPixelToValueY(const kwxGraphView& view, float py);

// Curves are drawn only on a view with a plot area and finite ranges of distinct ends.
bool kwxIsDrawableView(const kwxGraphView& view);

// The sample of a curve of count samples over the set x range [xMin, xMax) that lies at x, within 0..count-1.
int kwxSampleIndex(float x, float xMin, float xMax, int count);

// The rectangle's edges in pixels from the plot's left and top edges, against the view shown now.
kwxGraphZoom kwxZoomToRectangle(const kwxGraphView& view, int left, int right, int top, int bottom);
