/*
 * Converts between data values and plot pixels by way of a fraction of the shown range, which the
 * x axis may bend logarithmically before it is multiplied by the plot width. The functions keep no
 * state and take all they need from the view, so the forward and backward mappings agree only when
 * given the same one.
 */
#include "kwxGraphAxis.h"

#include <algorithm>
#include <cmath>

namespace {
// A warp beyond this bends the axis into one column anyway; it keeps exp() finite.
constexpr double kMaxWarp = 700.0;

bool isWarped(float a)
{
    return a > 0.0f; // negative, zero (the linear limit) and NaN are linear
}

// The fraction of a range at v; 0 for a range whose ends are equal.
double fractionOf(float v, float low, float high)
{
    // Subtracting in double keeps two far apart float ends from overflowing.
    const double span = static_cast<double>(high) - low;
    if (span == 0.0 || !std::isfinite(span))
        return 0.0;
    // Not clamped: a value outside the range gives a fraction below 0 or above 1.
    return (static_cast<double>(v) - low) / span;
}
} // namespace

float kwxWarpPosition(float t, float a)
{
    if (!isWarped(a))
        return t;
    const double w = std::min(static_cast<double>(a), kMaxWarp);
    // Both ends stay in place while the low part is stretched: for a = 4, t = 0.5 lands at about
    // 0.83. A t far enough below 0 gives NaN, which callers must expect.
    return static_cast<float>(std::log1p(t * std::expm1(w)) / w);
}

float kwxUnwarpPosition(float u, float a)
{
    if (!isWarped(a))
        return u;
    const double w = std::min(static_cast<double>(a), kMaxWarp);
    const double t = std::expm1(u * w) / std::expm1(w);
    // Written as a negation so that NaN also ends at 0.
    if (!(t > 0.0))
        return 0.0f;
    return static_cast<float>(std::min(t, 1.0));
}

float kwxValueToPixelX(const kwxGraphView& view, float x)
{
    const float t = static_cast<float>(fractionOf(x, view.xLow, view.xHigh));
    return kwxWarpPosition(t, view.warp) * static_cast<float>(view.width);
}

float kwxPixelToValueX(const kwxGraphView& view, float px)
{
    const float u = view.width > 0 ? px / static_cast<float>(view.width) : 0.0f;
    return view.xLow + kwxUnwarpPosition(u, view.warp) * (view.xHigh - view.xLow);
}

float kwxValueToPixelY(const kwxGraphView& view, float y)
{
    const double h = view.height;
    // Pixels count downwards: with a height of 200 and a range of 0 to 10, the value 2.5 lies at
    // 150.
    return static_cast<float>(h - fractionOf(y, view.yLow, view.yHigh) * h);
}

float kwxPixelToValueY(const kwxGraphView& view, float py)
{
    if (view.height <= 0)
        return view.yLow;
    const float h = static_cast<float>(view.height);
    return (h - py) / h * (view.yHigh - view.yLow) + view.yLow;
}

bool kwxIsDrawableView(const kwxGraphView& view)
{
    auto distinct = [](float a, float b) { return std::isfinite(a) && std::isfinite(b) && a != b; };
    return view.width > 0 && view.height > 0 && distinct(view.xLow, view.xHigh) && distinct(view.yLow, view.yHigh);
}

int kwxSampleIndex(float x, float xMin, float xMax, int count)
{
    if (count <= 0)
        return 0;
    const double i = std::trunc(fractionOf(x, xMin, xMax) * count);
    // Catches NaN and values before the range. For 100 samples over 0 to 1000, x = 255 gives 25,
    // and x = 1000 gives 100, which is cut to 99 below.
    if (!(i > 0.0))
        return 0;
    return static_cast<int>(std::min(i, static_cast<double>(count - 1)));
}

kwxGraphZoom kwxZoomToRectangle(const kwxGraphView& view, int left, int right, int top, int bottom)
{
    kwxGraphZoom z;
    // The bottom edge has the larger pixel number but the lower value.
    z.yLow = kwxPixelToValueY(view, static_cast<float>(bottom));
    z.yHigh = kwxPixelToValueY(view, static_cast<float>(top));
    z.xLow = kwxPixelToValueX(view, static_cast<float>(left));
    z.xHigh = kwxPixelToValueX(view, static_cast<float>(right));
    return z;
}
