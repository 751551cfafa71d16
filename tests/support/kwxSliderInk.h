// Test aid of the GUI tests: how each character of a horizontal slider's label and value reads on the face the
// slider last composed, measured from the face's pixels against the glyphs drawn alone. GUI thread; tests only.
#pragma once

#include "kwxInkContrast.h"

#include "kwxSlider/kwxSlider.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

// One character, or the part of it that lies on the handle or beside it, with its contrast; a character without
// a measured part holds no ink where the glyphs alone have some.
struct kwxSliderInk {
    std::string text;
    int index = 0;
    bool onHandle = false;
    double contrast = 0.0;
};

// Every character of the shown label and value that has ink, cut where the handle's edges cross it. A part is
// measured where it holds some of the character's core (its pixels covered at least 90 % as much as its most
// covered one): a sliver of a blended edge beside the cut is not. A character whose parts all lack core is given
// with the contrast 0.
inline std::vector<kwxSliderInk> kwxSliderInkOf(kwxSlider& slider)
{
    std::vector<kwxSliderInk> out;
    kwxBitmap& face = *slider.face;
    const wxRect faceRect(0, 0, face.width, face.height);
    auto rgb = [&](int x, int y) {
        const std::uint8_t* p = face.row(y) + 4 * x;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    auto measure = [&](const wxString& text, const wxRect& at) {
        kwxBitmap glyphs(face.width, face.height);
        glyphs.fontPixelHeight = face.fontPixelHeight;
        glyphs.fontBold = face.fontBold;
        glyphs.textColour = wxColour(255, 255, 255);
        glyphs.drawText(text, at.x, at.y, 1.0f);
        auto coverage = [&](int x, int y) {
            return faceRect.Contains(x, y) ? glyphs.row(y)[4 * x + 2] / 255.0 : 0.0;
        };
        int left = at.x;
        for (std::size_t i = 0; i < text.length(); ++i) {
            int w = 0;
            glyphs.getTextExtent(text.Mid(i, 1), &w, nullptr);
            const wxRect character = wxRect(left, at.y, w, at.height).Intersect(faceRect);
            left += w;
            double most = 0.0;
            for (int y = character.y; y <= character.GetBottom(); ++y)
                for (int x = character.x; x <= character.GetRight(); ++x)
                    most = std::max(most, coverage(x, y));
            if (most < 0.3)
                continue; // a space
            const wxRect onHandle = character.Intersect(slider.handleRect);
            std::vector<std::pair<wxRect, bool>> parts;
            if (!onHandle.IsEmpty()) {
                parts.push_back({onHandle, true});
                parts.push_back({wxRect(character.x, character.y, onHandle.x - character.x, character.height), false});
                parts.push_back({wxRect(onHandle.GetRight() + 1, character.y,
                                        character.GetRight() - onHandle.GetRight(), character.height),
                                 false});
            } else {
                parts.push_back({character, false});
            }
            bool bMeasured = false;
            for (const auto& [r, bOnHandle] : parts) {
                if (r.IsEmpty())
                    continue;
                const double c = kwxGlyphContrast(r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1, 0.9 * most,
                                                  coverage, rgb);
                if (c > 0.0) {
                    out.push_back({text.utf8_string(), static_cast<int>(i), bOnHandle, c});
                    bMeasured = true;
                }
            }
            if (!bMeasured)
                out.push_back({text.utf8_string(), static_cast<int>(i), false, 0.0});
        }
    };
    if (!slider.labelRect.IsEmpty())
        measure(slider.shownLabel, slider.labelRect);
    if (!slider.valueRect.IsEmpty())
        measure(slider.shownValue, slider.valueRect);
    return out;
}
