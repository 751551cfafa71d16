#include "kwxGraphPoints.h"

#include <algorithm>
#include <cmath>

namespace {
void addPoint(const kwxGraphView& view, float x, float value, std::vector<float>& points)
{
    const float y = std::min(kwxValueToPixelY(view, value), static_cast<float>(view.height));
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

// The largest finite sample of [first, end) (at least the first); false when none is finite.
bool peakOf(const kwxGraphSamples& c, int first, int end, float* peak)
{
    bool found = false;
    end = std::max(end, first + 1);
    for (int i = first; i < end; ++i) {
        const float v = c.samples[i];
        if (std::isfinite(v) && (!found || v > *peak)) {
            *peak = v;
            found = true;
        }
    }
    return found;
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
        int index = first;
        float value = c.samples[first];
        if (keepPeaks) {
            const float next = kwxPixelToValueX(view, static_cast<float>(std::min(px + 1, view.width - 1)));
            index = kwxSampleIndex(next, c.xMin, c.xMax, c.count);
            if (!peakOf(c, first, index, &value))
                value = NAN;
        }
        if (index == previous)
            continue;
        previous = index;
        if (std::isfinite(value))
            addPoint(view, static_cast<float>(px), value, points);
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
