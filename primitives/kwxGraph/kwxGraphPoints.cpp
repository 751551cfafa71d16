#include "kwxGraphPoints.h"

#include <algorithm>
#include <cmath>

namespace {
// A value beyond the shown range lies on the plot's edge on that side: a curve never runs into the margins.
void addPoint(const kwxGraphView& view, float x, float value, std::vector<float>& points)
{
    const float y = std::clamp(kwxValueToPixelY(view, value), 0.0f, static_cast<float>(view.height));
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    points.push_back(x);
    points.push_back(y);
}

void sparsePoints(const kwxGraphView& view, const kwxGraphSamples& c, std::vector<float>& points)
{
    const double span = static_cast<double>(c.xMax) - c.xMin;
    for (int i = 0; i < c.count; ++i) {
        if (!std::isfinite(c.samples[i]))
            continue;
        const float x = static_cast<float>(static_cast<double>(i) / c.count * span + c.xMin);
        addPoint(view, kwxValueToPixelX(view, x), c.samples[i], points);
    }
}

// The smallest and largest finite samples of [first, end) (at least the first) with their indices; false when
// none is finite.
struct ColumnExtremes {
    float low = 0.0f, high = 0.0f;
    int lowAt = 0, highAt = 0;
};

bool extremesOf(const kwxGraphSamples& c, int first, int end, ColumnExtremes* e)
{
    bool found = false;
    end = std::max(end, first + 1);
    for (int i = first; i < end; ++i) {
        const float v = c.samples[i];
        if (!std::isfinite(v))
            continue;
        if (!found || v < e->low) {
            e->low = v;
            e->lowAt = i;
        }
        if (!found || v > e->high) {
            e->high = v;
            e->highAt = i;
        }
        found = true;
    }
    return found;
}

// A column's lowest and highest sample in the order they occur, so that the line through the columns draws each
// column's whole swing: a waveform denser than the columns keeps both its halves.
void addExtremes(const kwxGraphView& view, float x, const ColumnExtremes& e, std::vector<float>& points)
{
    const bool lowFirst = e.lowAt <= e.highAt;
    addPoint(view, x, lowFirst ? e.low : e.high, points);
    if (e.lowAt != e.highAt)
        addPoint(view, x, lowFirst ? e.high : e.low, points);
}

void densePoints(const kwxGraphView& view, const kwxGraphSamples& c, float limitLow, float limitHigh,
                 bool keepPeaks, std::vector<float>& points)
{
    int previous = -1;
    for (int px = 0; px < view.width; ++px) {
        const float x = kwxPixelToValueX(view, static_cast<float>(px));
        if (!(x >= limitLow && x <= limitHigh))
            continue;
        const int first = kwxSampleIndex(x, c.xMin, c.xMax, c.count);
        if (keepPeaks) {
            const float next = kwxPixelToValueX(view, static_cast<float>(std::min(px + 1, view.width - 1)));
            const int end = kwxSampleIndex(next, c.xMin, c.xMax, c.count);
            if (end == previous)
                continue;
            previous = end;
            ColumnExtremes e;
            if (extremesOf(c, first, end, &e))
                addExtremes(view, static_cast<float>(px), e, points);
            continue;
        }
        if (first == previous)
            continue;
        previous = first;
        if (std::isfinite(c.samples[first]))
            addPoint(view, static_cast<float>(px), c.samples[first], points);
    }
}
} // namespace

void kwxBuildPointCache(const kwxGraphView& view, const kwxGraphSamples& curve, float limitLow, float limitHigh,
                        bool keepPeaks, std::vector<float>& points)
{
    points.clear();
    if (curve.samples == nullptr || curve.count <= 0 || !kwxIsDrawableView(view))
        return;
    if (curve.count < view.width)
        sparsePoints(view, curve, points);
    else
        densePoints(view, curve, limitLow, limitHigh, keepPeaks, points);
}
