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
