// The point cache of one graph curve: its samples turned into plot pixels, one point per sample while they are
// fewer than the plot's columns, else one per column (two, each column's lowest and highest, where the graph marks
// points).
#pragma once

#include "kwxGraphAxis.h"

#include <vector>

// Equally spaced samples; the first lies at xMin, the position one past the last at xMax (the set x range).
struct kwxGraphSamples {
    const float* samples = nullptr;
    int count = 0;
    float xMin = 0.0f, xMax = 1.0f;
};

// Replaces points with (x, y) pairs in plot pixels, y within the plot (a value above or below the shown range on
// its top or bottom edge). Samples that are not finite, and points that would not be, are left out; dense columns
// outside [limitLow, limitHigh] too. Nothing for a view that cannot be drawn.
void kwxBuildPointCache(const kwxGraphView& view, const kwxGraphSamples& curve, float limitLow, float limitHigh,
                        bool keepPeaks, std::vector<float>& points);
