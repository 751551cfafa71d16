// Test aid of the GUI tests: how well text reads in a picture, measured from its pixels as the WCAG contrast
// ratio of the typical ink pixel against the ground around it. GUI thread; tests only.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

// WCAG relative luminance of an sRGB pixel.
inline double kwxLuminanceOf(int r, int g, int b)
{
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

inline double kwxContrastOf(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The ground is the median luminance of the box (text covers the lesser part of it); the ink is the glyphs'
// core: of the pixels that stand apart from the ground, the one a quarter of the way in from the most distant
// (the rest are the glyphs' blended edges). 1 when the box holds no ink at all. rgb(x, y) gives red, green, blue.
inline double kwxInkContrast(int x0, int y0, int x1, int y1, const std::function<std::array<int, 3>(int, int)>& rgb)
{
    std::vector<double> all;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::array<int, 3> p = rgb(x, y);
            all.push_back(kwxLuminanceOf(p[0], p[1], p[2]));
        }
    if (all.empty())
        return 1.0;
    std::vector<double> sorted = all;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double ground = sorted[sorted.size() / 2];
    std::vector<double> ink;
    for (double l : all)
        if (std::fabs(l - ground) > 0.04 && kwxContrastOf(l, ground) > 1.2)
            ink.push_back(l);
    if (ink.size() < 8)
        return 1.0;
    std::sort(ink.begin(), ink.end(),
              [ground](double a, double b) { return kwxContrastOf(a, ground) > kwxContrastOf(b, ground); });
    return kwxContrastOf(ink[ink.size() / 4], ground);
}

// The contrast of glyphs whose coverage is known (from a drawing of the same text alone, 0..1) against the
// ground they stand on, within the box [x0, x1) x [y0, y1): the median of the glyphs' core (the pixels covered at
// least coreCoverage: the ink as drawn, not its blended edges) against the median of the pixels beyond the
// glyphs' outline (no coverage within one pixel), or, where the box holds none so far out, of those the glyphs
// leave untouched. 0 when the box holds no core pixel.
inline double kwxGlyphContrast(int x0, int y0, int x1, int y1, double coreCoverage,
                               const std::function<double(int, int)>& coverage,
                               const std::function<std::array<int, 3>(int, int)>& rgb)
{
    auto luminance = [&](int x, int y) {
        const std::array<int, 3> p = rgb(x, y);
        return kwxLuminanceOf(p[0], p[1], p[2]);
    };
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    auto farFromGlyphs = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (coverage(x + dx, y + dy) > 0.0)
                    return false;
        return true;
    };
    std::vector<double> core, ground, untouched;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double c = coverage(x, y);
            if (c >= coreCoverage)
                core.push_back(luminance(x, y));
            else if (c <= 0.0)
                (farFromGlyphs(x, y) ? ground : untouched).push_back(luminance(x, y));
        }
    if (core.empty())
        return 0.0;
    if (ground.empty())
        ground = untouched;
    if (ground.empty())
        return 1.0;
    return kwxContrastOf(median(core), median(ground));
}
