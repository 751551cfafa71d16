// Test aids of the film-strip tests: strips whose frames each carry their own colour, and face readers.
// GUI tests only.
#pragma once

#include "kwxSkinTestSupport.h"

#include <algorithm>
#include <functional>

// Frame k of a strip: blue 4k, green 255 - 4k, red 100, opaque.
inline kwxPx kwxFrameColour(int k)
{
    return {(4 * k) % 256, std::max(0, 255 - 4 * k), 100, 255};
}

// A strip of frames of frameHeight rows, frame k in its colour; rows past the last whole frame in magenta.
inline kwxBitmap* kwxMakeStrip(int width, int height, int frameHeight)
{
    const int whole = height / frameHeight;
    return kwxMakePicture(width, height, [=](int, int y) {
        return y / frameHeight < whole ? kwxFrameColour(y / frameHeight) : kwxPx{255, 0, 255, 255};
    });
}

// The blend of two frames the cross-fade must give (weight of the first), channel by channel.
inline kwxPx kwxFrameBlend(int first, int second, float firstWeight)
{
    const kwxPx a = kwxFrameColour(first), b = kwxFrameColour(second);
    kwxPx out{};
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<int>(a[c] * firstWeight + b[c] * (1.0f - firstWeight));
    out[3] = 255;
    return out;
}

inline bool kwxPxNear(const kwxPx& a, const kwxPx& b, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    return true;
}

// Rows of a face that hold a pixel brighter than the threshold in any channel.
inline std::vector<int> kwxBrightRows(const kwxBitmap& face, int threshold)
{
    std::vector<int> rows;
    for (int y = 0; y < face.height; ++y)
        for (int x = 0; x < face.width; ++x) {
            const kwxPx p = kwxPixelAt(face, x, y);
            if (std::max({p[0], p[1], p[2]}) > threshold) {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

inline std::vector<std::uint8_t> kwxPixelBytes(const kwxBitmap& b)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < b.height; ++y)
        bytes.insert(bytes.end(), b.row(y), b.row(y) + 4 * b.width);
    return bytes;
}

// Sends the move the toolkit would send for a control placed at x (its centre sets the depth).
inline void kwxSendMove(wxWindow* w, int x)
{
    wxMoveEvent e(wxPoint(x, 0), w->GetId());
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}
