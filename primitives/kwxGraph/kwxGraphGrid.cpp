#include "kwxGraphGrid.h"

#include <algorithm>
#include <cmath>

namespace {
// More lines than any plot can show; bounds the loops for absurd ranges.
constexpr int kMaxLines = 1000;
// Decades a warped axis looks at, the highest one included. Lower ones crowd against the axis's start, where a
// label such as 100m on a plot of audio frequencies (0.1 Hz, five decades below 10k) tells the reader nothing.
constexpr int kMaxDecades = 5;

bool usableRange(double low, double high)
{
    return std::isfinite(low) && std::isfinite(high) && low != high && std::isfinite(high - low);
}

// Multiples of step come out of floating arithmetic with noise; 1e-13 of a step is far below a pixel.
double snapped(double v, double step)
{
    return std::fabs(v) < step * 1e-9 ? 0.0 : v;
}

bool isWarped(float a)
{
    return a > 0.0f;
}

bool farFromAll(float pixel, const std::vector<kwxGridLine>& kept, int spacing)
{
    for (const kwxGridLine& l : kept)
        if (std::fabs(l.pixel - pixel) < static_cast<float>(spacing))
            return false;
    return true;
}

// Adds v where it lies on the axis and clear of the lines already kept.
void placeIfClear(const kwxGraphView& view, double v, int spacing, std::vector<kwxGridLine>& kept)
{
    const double low = std::min(view.xLow, view.xHigh), high = std::max(view.xLow, view.xHigh);
    const double slack = (high - low) * 1e-6;
    if (v < low - slack || v > high + slack)
        return;
    const float pixel = std::round(kwxValueToPixelX(view, static_cast<float>(v)));
    if (farFromAll(pixel, kept, spacing))
        kept.push_back({v, pixel});
}

// Decades from the highest down (the low end of a warped axis is crowded, so the high ones win), then the 5s,
// then the 2s, then zero.
std::vector<kwxGridLine> warpedLines(const kwxGraphView& view, int spacing)
{
    std::vector<kwxGridLine> kept;
    const double high = std::max(view.xLow, view.xHigh);
    if (!(high > 0.0))
        return kept;
    const int top = static_cast<int>(std::floor(std::log10(high)));
    for (double mantissa : {1.0, 5.0, 2.0})
        for (int k = top; k > top - kMaxDecades; --k)
            placeIfClear(view, mantissa * std::pow(10.0, k), spacing, kept);
    placeIfClear(view, 0.0, spacing, kept);
    return kept;
}

// The round steps of a linear axis; on a warped one they are thinned where the axis squeezes them.
std::vector<kwxGridLine> linearLines(const kwxGraphView& view, int spacing)
{
    std::vector<kwxGridLine> kept;
    for (double v : kwxLinearGridValues(view.xLow, view.xHigh, view.width, spacing))
        placeIfClear(view, v, isWarped(view.warp) ? spacing : 0, kept);
    return kept;
}

void sortByPixel(std::vector<kwxGridLine>& lines)
{
    std::sort(lines.begin(), lines.end(),
              [](const kwxGridLine& a, const kwxGridLine& b) { return a.pixel < b.pixel; });
}
} // namespace

double kwxRoundStep(double span, int maxIntervals)
{
    span = std::fabs(span);
    if (maxIntervals <= 0 || !(span > 0.0) || !std::isfinite(span))
        return 0.0;
    const double raw = span / maxIntervals;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * decade >= raw * (1.0 - 1e-9))
            return m * decade;
    return 10.0 * decade;
}

std::vector<double> kwxLinearGridValues(double low, double high, int size, int spacing)
{
    std::vector<double> values;
    if (size <= 0 || spacing <= 0 || !usableRange(low, high))
        return values;
    if (low > high)
        std::swap(low, high);
    // As dense as lines spacing pixels apart would be, never denser.
    const double step = kwxRoundStep(high - low, size / spacing + 1);
    if (!(step > 0.0))
        return values;
    const double first = std::ceil(low / step - 1e-9);
    for (int i = 0; i < kMaxLines; ++i) {
        const double v = snapped((first + i) * step, step);
        if (v > high + step * 1e-9)
            break;
        values.push_back(v);
    }
    return values;
}

std::vector<kwxGridLine> kwxYGridLines(const kwxGraphView& view, int spacing)
{
    std::vector<kwxGridLine> lines;
    for (double v : kwxLinearGridValues(view.yLow, view.yHigh, view.height, spacing))
        lines.push_back({v, std::round(kwxValueToPixelY(view, static_cast<float>(v)))});
    sortByPixel(lines);
    return lines;
}

std::vector<kwxGridLine> kwxXGridLines(const kwxGraphView& view, int spacing)
{
    if (view.width <= 0 || spacing <= 0 || !usableRange(view.xLow, view.xHigh))
        return {};
    std::vector<kwxGridLine> lines;
    if (isWarped(view.warp))
        lines = warpedLines(view, spacing);
    // A zoomed warped view can hold fewer than three round decade values; its own round steps read better.
    if (lines.size() < 3)
        lines = linearLines(view, spacing);
    sortByPixel(lines);
    return lines;
}
