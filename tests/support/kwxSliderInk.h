// Test aid of the GUI tests: how each character of a horizontal slider's label and value reads on the face the
// slider last composed, measured from the face's pixels against the glyphs drawn alone. GUI thread; tests only.
#pragma once

#include "kwxInkContrast.h"

#include "kwxSlider/kwxSlider.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One character, whole, with the contrast of its ink to the ground around it; onHandle: the character's box
// meets the handle's columns. A character that holds no ink where the glyphs alone have some has the contrast 0.
struct kwxSliderInk {
    std::string text;
    int index = 0;
    bool onHandle = false;
    double contrast = 0.0;
};

// The contrast of one whole character: its core (the pixels the glyph alone covers at least 90 % as much as its
// most covered one) against the median of the ground in its cell (its advance by the row's height) that lies
// beyond every glyph's outline (no coverage within one pixel). Read from the core's weakest quarter, with a core pixel on the other
// side of the ground than the core's median counted as the inverse of its ratio: a character drawn in two inks
// (one part matching its ground) scores under 1, however well its other part reads.
inline double kwxWholeGlyphContrast(const wxRect& box,
                                    const std::function<double(int, int)>& ownCoverage,
                                    const std::function<double(int, int)>& anyCoverage,
                                    const std::function<double(int, int)>& luminance)
{
    double most = 0.0;
    for (int y = box.y; y <= box.GetBottom(); ++y)
        for (int x = box.x; x <= box.GetRight(); ++x)
            most = std::max(most, ownCoverage(x, y));
    std::vector<double> core, ground;
    for (int y = box.y; y <= box.GetBottom(); ++y)
        for (int x = box.x; x <= box.GetRight(); ++x)
            if (ownCoverage(x, y) >= 0.9 * most && most > 0.0)
                core.push_back(luminance(x, y));
    auto farFromGlyphs = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (anyCoverage(x + dx, y + dy) > 0.0)
                    return false;
        return true;
    };
    for (int y = box.y; y <= box.GetBottom(); ++y)
        for (int x = box.x; x <= box.GetRight(); ++x)
            if (farFromGlyphs(x, y))
                ground.push_back(luminance(x, y));
    if (core.empty())
        return 0.0;
    if (ground.empty())
        return 1.0;
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double g = median(ground);
    const bool brighter = median(core) >= g;
    std::vector<double> score;
    for (double l : core)
        score.push_back(brighter ? (l + 0.05) / (g + 0.05) : (g + 0.05) / (l + 0.05));
    std::nth_element(score.begin(), score.begin() + score.size() / 4, score.end());
    return score[score.size() / 4];
}

// Every character of the shown label and value that has ink, each measured whole.
inline std::vector<kwxSliderInk> kwxSliderInkOf(kwxSlider& slider)
{
    std::vector<kwxSliderInk> out;
    kwxBitmap& face = *slider.face;
    const wxRect faceRect(0, 0, face.width, face.height);
    auto luminance = [&](int x, int y) {
        const std::uint8_t* p = face.row(y) + 4 * x;
        return kwxLuminanceOf(p[2], p[1], p[0]);
    };
    // Both texts alone, so that a neighbour's ink, whichever text it belongs to, is never taken for ground.
    kwxBitmap glyphs(face.width, face.height);
    glyphs.fontPixelHeight = face.fontPixelHeight;
    glyphs.fontBold = face.fontBold;
    glyphs.textColour = wxColour(255, 255, 255);
    const std::array<std::pair<const wxString*, wxRect>, 2> texts = {
        {{&slider.shownLabel, slider.labelRect}, {&slider.shownValue, slider.valueRect}}};
    for (const auto& [text, at] : texts)
        if (!at.IsEmpty())
            glyphs.drawText(*text, at.x, at.y, 1.0f);
    auto anyCoverage = [&](int x, int y) {
        return faceRect.Contains(x, y) ? glyphs.row(y)[4 * x + 2] / 255.0 : 0.0;
    };
    for (const auto& [text, at] : texts) {
        if (at.IsEmpty())
            continue;
        int left = at.x;
        for (std::size_t i = 0; i < text->length(); ++i) {
            int w = 0;
            glyphs.getTextExtent(text->Mid(i, 1), &w, nullptr);
            // A glyph's ink lies within its advance (the strip draws each glyph into a cell of that width).
            const wxRect cell = wxRect(left, at.y, w, at.height).Intersect(faceRect);
            left += w;
            auto ownCoverage = [&](int x, int y) { return cell.Contains(x, y) ? anyCoverage(x, y) : 0.0; };
            double most = 0.0;
            for (int y = cell.y; y <= cell.GetBottom(); ++y)
                for (int x = cell.x; x <= cell.GetRight(); ++x)
                    most = std::max(most, ownCoverage(x, y));
            if (most < 0.3)
                continue; // a space
            const bool onHandle = cell.x <= slider.handleRect.GetRight() && cell.GetRight() >= slider.handleRect.x;
            out.push_back({text->utf8_string(), static_cast<int>(i), onHandle,
                           kwxWholeGlyphContrast(cell, ownCoverage, anyCoverage, luminance)});
        }
    }
    return out;
}
