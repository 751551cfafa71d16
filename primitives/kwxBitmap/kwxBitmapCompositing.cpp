// kwxBitmap: blits (over, additive, cross-fade, faded), blur, whole-picture fills and alpha, resampling and
// scaling, edge shading, flattening, scrolling, and the colour functions of the system's hexcone model.
#include "kwxBitmap.h"

#include "kwxLog/kwxLog.h"
#include "kwxPixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using kwxPixel::A;
using kwxPixel::B;
using kwxPixel::G;
using kwxPixel::R;
using kwxPixel::ready;
using kwxPixel::toByte;

namespace {

// One blit: the target rectangle in destination pixels and the top-left corner read in each
// source. Blits with a single source leave the B offsets at 0.
struct BlitArea {
    int x, y, width, height;
    int srcAX, srcAY, srcBX, srcBY;
};

// Clips a blit to this picture and to its sources, moving the source offsets with the destination. Besides the
// sizes, the drawn area is limited to each source minus its offset, so no blit reads past a source.
bool clipBlit(BlitArea& a, int W, int H, const kwxBitmap& srcA, const kwxBitmap* srcB)
{
    // What hangs over the left edge is cut and the source start moves by the same amount. With x =
    // -5, width = 20 and srcAX = 0, the result is x = 0, width = 15 and srcAX = 5, so the visible
    // part stays in place.
    if (a.x < 0) {
        a.srcAX -= a.x;
        a.srcBX -= a.x;
        a.width += a.x;
        a.x = 0;
    }
    if (a.y < 0) {
        a.srcAY -= a.y;
        a.srcBY -= a.y;
        a.height += a.y;
        a.y = 0;
    }
    // This relies on x and y being non-negative by now. A start beyond the right or bottom edge
    // makes the size zero or negative, which the final test catches.
    if (a.y + a.height >= H)
        a.height = H - a.y;
    if (a.x + a.width >= W)
        a.width = W - a.x;
    // Negative offsets are raised only after the shift above, because that shift can make them
    // valid: srcAX = -3 with x = -5 becomes 2. One that is still negative reads from column or row
    // 0, and the target does not move.
    a.srcAX = std::max(a.srcAX, 0);
    a.srcAY = std::max(a.srcAY, 0);
    a.srcBX = std::max(a.srcBX, 0);
    a.srcBY = std::max(a.srcBY, 0);
    // A source 100 pixels wide with an offset of 90 supplies at most 10 columns. An offset past
    // its end gives a negative width and so no drawing.
    a.width = std::min({a.width, srcA.width, srcA.width - a.srcAX});
    a.height = std::min({a.height, srcA.height, srcA.height - a.srcAY});
    if (srcB) {
        a.width = std::min(a.width, srcB->width - a.srcBX);
        a.height = std::min(a.height, srcB->height - a.srcBY);
    }
    // False means that nothing is left to draw, not that the arguments were bad; the callers
    // report success in that case.
    return a.width >= 1 && a.height >= 1;
}

// Over blends the source colour with what is there, Additive adds it on top, and Faded blends with
// the alpha factor applied twice to the colour but once to the coverage.
enum class BlitKind { Over, Additive, Faded };

// Expects an area already passed through clipBlit, as nothing is bounds-checked here. The kind is
// a template argument, so the choice is made at compile time and costs nothing per pixel.
template <BlitKind K>
void blitRows(kwxBitmap& d, const kwxBitmap& s, const BlitArea& a, float alpha)
{
    for (int i = 0; i < a.height; ++i) {
        std::uint8_t* dp = d.row(a.y + i) + 4 * a.x;
        const std::uint8_t* sp = s.row(a.srcAY + i) + 4 * a.srcAX;
        for (int j = 0; j < a.width; ++j, dp += 4, sp += 4) {
            const float sa = sp[A] / 255.0f;
            if constexpr (K == BlitKind::Faded) {
                // W goes into the resulting alpha and w weighs the colour. An opaque source pixel
                // at alpha 0.5 has W = 0.5 but w = 0.25, so its colour comes in more slowly than
                // its coverage.
                const float W = sp[A] * alpha / 255.0f;
                const float w = W * alpha;
                for (int c = 0; c < 3; ++c)
                    dp[c] = toByte(sp[c] * w + dp[c] * (1.0f - w));
                dp[A] = kwxPixel::overAlpha(W, dp[A]);
            } else {
                const float w = sa * alpha;
                for (int c = 0; c < 3; ++c) {
                    if constexpr (K == BlitKind::Over)
                        dp[c] = toByte(sp[c] * w + dp[c] * (1.0f - w));
                    else
                        dp[c] = toByte(dp[c] + sp[c] * w);
                }
                // Coverage is built from the source's own alpha; the blit's alpha factor weighs
                // only the colours.
                dp[A] = kwxPixel::overAlpha(sa, dp[A]);
            }
        }
    }
}

// Returns false only if a picture is not ready. A blit clipped away completely still returns true,
// so the result does not tell whether pixels changed.
template <BlitKind K>
bool blit(kwxBitmap& d, const kwxBitmap* src, int x, int y, int width, int height, int srcX, int srcY, float alpha)
{
    if (!ready(src) || !ready(&d))
        return false;
    BlitArea a{x, y, width, height, srcX, srcY, 0, 0};
    if (clipBlit(a, d.width, d.height, *src, nullptr))
        blitRows<K>(d, *src, a, alpha);
    return true;
}

bool crossfade(kwxBitmap& d, const kwxBitmap* srcA, const kwxBitmap* srcB, float mix, BlitArea a, float alpha,
               bool bAdditive)
{
    // Sources of different sizes are refused, since both are read over the same area. Readiness is
    // tested first because it guards the reads of the sizes.
    if (!ready(srcA) || !ready(srcB) || !ready(&d) || srcA->width != srcB->width || srcA->height != srcB->height)
        return false;
    if (!clipBlit(a, d.width, d.height, *srcA, srcB))
        return true;
    // A mix of 1 shows only the first source, 0 only the second.
    const float rest = 1.0f - mix;
    for (int i = 0; i < a.height; ++i) {
        std::uint8_t* dp = d.row(a.y + i) + 4 * a.x;
        const std::uint8_t* ap = srcA->row(a.srcAY + i) + 4 * a.srcAX;
        const std::uint8_t* bp = srcB->row(a.srcBY + i) + 4 * a.srcBX;
        for (int j = 0; j < a.width; ++j, dp += 4, ap += 4, bp += 4) {
            // The two source pixels are mixed first, alpha included, and the result is then drawn
            // like a single pixel. Alphas of 200 and 100 at mix 0.25 give 125, so W is about 0.49.
            float m[4];
            for (int c = 0; c < 4; ++c)
                m[c] = ap[c] * mix + bp[c] * rest;
            const float W = m[A] / 255.0f;
            const float w = W * alpha;
            for (int c = 0; c < 3; ++c)
                dp[c] = bAdditive ? toByte(dp[c] + m[c] * W * alpha) : toByte(m[c] * w + dp[c] * (1.0f - w));
            dp[A] = kwxPixel::overAlpha(W, dp[A]);
        }
    }
    return true;
}

// Channels are on the 0..255 scale, not 0..1.
wxColour fromRgb(float r, float g, float b)
{
    return wxColour(toByte(r), toByte(g), toByte(b));
}

} // namespace

// ---- blits ----

bool kwxBitmap::drawBitmap(const kwxBitmap* src, int x, int y, int w, int h, int srcX, int srcY, float alpha)
{
    return blit<BlitKind::Over>(*this, src, x, y, w, h, srcX, srcY, alpha);
}

bool kwxBitmap::drawBitmap(const kwxBitmap* src, int x, int y, float alpha)
{
    // The null test has to stand before the call, whose arguments already read the source's size.
    return src != nullptr && drawBitmap(src, x, y, src->width, src->height, 0, 0, alpha);
}

// The pointer is taken by value, so the source stays alive for the whole draw.
bool kwxBitmap::drawBitmap(boost::shared_ptr<kwxBitmap> src, int x, int y, float alpha)
{
    return src && drawBitmap(src.get(), x, y, alpha);
}

bool kwxBitmap::drawBitmapAdditive(const kwxBitmap* src, int x, int y, int w, int h, int srcX, int srcY,
                                   float alpha)
{
    return blit<BlitKind::Additive>(*this, src, x, y, w, h, srcX, srcY, alpha);
}

bool kwxBitmap::drawBitmapAdditive(const kwxBitmap* src, int x, int y, float alpha)
{
    return src != nullptr && drawBitmapAdditive(src, x, y, src->width, src->height, 0, 0, alpha);
}

bool kwxBitmap::drawBitmapFaded(const kwxBitmap* src, int x, int y, int w, int h, int srcX, int srcY, float alpha)
{
    return blit<BlitKind::Faded>(*this, src, x, y, w, h, srcX, srcY, alpha);
}

bool kwxBitmap::drawBitmapFaded(const kwxBitmap* src, int x, int y, float alpha)
{
    return src != nullptr && drawBitmapFaded(src, x, y, src->width, src->height, 0, 0, alpha);
}

bool kwxBitmap::drawBitmapAdditiveInside(const kwxBitmap* src, int x, int y, int w, int h, int srcX, int srcY,
                                         float alpha)
{
    // The whole source must be no larger than this picture, even if only a small part of it is
    // asked for. The position is not tested: a source that fits can still hang over an edge and is
    // then clipped.
    if (src == nullptr || src->width > width || src->height > height)
        return false;
    return drawBitmapAdditive(src, x, y, w, h, srcX, srcY, alpha);
}

bool kwxBitmap::drawBitmapAdditiveInside(const kwxBitmap* src, int x, int y, float alpha)
{
    return src != nullptr && drawBitmapAdditiveInside(src, x, y, src->width, src->height, 0, 0, alpha);
}

bool kwxBitmap::drawCrossfade(const kwxBitmap* srcA, const kwxBitmap* srcB, float mix, int x, int y, int w, int h,
                              int srcAX, int srcAY, int srcBX, int srcBY, float alpha)
{
    return crossfade(*this, srcA, srcB, mix, BlitArea{x, y, w, h, srcAX, srcAY, srcBX, srcBY}, alpha, false);
}

bool kwxBitmap::drawCrossfade(const kwxBitmap* srcA, const kwxBitmap* srcB, float mix, int x, int y, int w, int h,
                              int srcX, int srcY, float alpha)
{
    // Only the first source is measured, because crossfade insists that the second has the same
    // size.
    if (!ready(srcA) || srcA->width > width || srcA->height > height)
        return false;
    if (w == -1)
        w = width;
    if (h == -1)
        h = height;
    return crossfade(*this, srcA, srcB, mix, BlitArea{x, y, w, h, srcX, srcY, srcX, srcY}, alpha, false);
}

bool kwxBitmap::drawCrossfadeAdditive(const kwxBitmap* srcA, const kwxBitmap* srcB, float mix, int x, int y, int w,
                                      int h, int srcX, int srcY, float alpha)
{
    // Unlike in drawCrossfade, -1 has no special meaning here: such a width or height clips to
    // nothing and the call returns true.
    if (!ready(srcA) || srcA->width > width || srcA->height > height)
        return false;
    return crossfade(*this, srcA, srcB, mix, BlitArea{x, y, w, h, srcX, srcY, srcX, srcY}, alpha, true);
}

// ---- whole pictures ----

bool kwxBitmap::blurFrom(const kwxBitmap* src, int size)
{
    // src has to be another picture: blurring in place would average pixels that are already
    // blurred.
    if (!ready(src) || !isReady() || src->width != width || src->height != height)
        return false;
    // Success here leaves this picture as it was; the source is not copied into it.
    if (size <= 0)
        return true;
    // The window runs from -h to size - 1 - h around the pixel. Size 3 covers -1..1, while size 4
    // covers -2..1 and so leans up and to the left.
    const int h = size / 2;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dp = row(y);
        for (int x = 0; x < width; ++x, dp += 4) {
            // Only pixels inside the picture are summed and counted, so edges do not darken: at a
            // corner a window of 3 averages 4 pixels instead of 9. The work grows with the square
            // of size.
            int sum[4] = {0, 0, 0, 0}, count = 0;
            for (int l = 0; l < size; ++l) {
                const int sy = y + l - h;
                if (sy < 0 || sy >= height)
                    continue;
                for (int k = 0; k < size; ++k) {
                    const int sx = x + k - h;
                    if (sx < 0 || sx >= width)
                        continue;
                    const std::uint8_t* sp = src->row(sy) + 4 * sx;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += sp[c];
                    ++count;
                }
            }
            if (count > 0)
                for (int c = 0; c < 4; ++c)
                    dp[c] = static_cast<std::uint8_t>(sum[c] / count);
        }
    }
    return true;
}

// Without opaque the alpha bytes stay, which recolours a shape and keeps its outline.
void kwxBitmap::fill(wxColour colour, bool opaque)
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[B] = colour.Blue();
            p[G] = colour.Green();
            p[R] = colour.Red();
            if (opaque)
                p[A] = 255;
        }
    }
}

void kwxBitmap::clear()
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y)
        std::memset(row(y), 0, static_cast<std::size_t>(width) * 4);
}

void kwxBitmap::multiplyAlpha(float factor)
{
    if (!isReady())
        return;
    // Alpha is straight, so the colour bytes need no change when it is scaled.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4)
            p[A] = toByte(p[A] * factor);
    }
}

void kwxBitmap::setAlpha(float value)
{
    if (!isReady())
        return;
    // The value is on a 0..1 scale and replaces the alpha of each pixel, including fully
    // transparent ones.
    const std::uint8_t a = toByte(value * 255.0f);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4)
            p[A] = a;
    }
}

bool kwxBitmap::resampleFrom(const kwxBitmap* src)
{
    // Width and height are divisors below. The source may be empty; its boxes then hold no pixels
    // and the result is black.
    if (!ready(src) || !isReady() || width <= 0 || height <= 0)
        return false;
    const float sx = static_cast<float>(src->width) / width, sy = static_cast<float>(src->height) / height;
    for (int y = 0; y < height; ++y) {
        // Each target pixel averages a box of about sx by sy source pixels. Going from 300 to 100
        // columns, sx is 3 and x = 10 gives cx = 30 and the columns 29 to 31. When enlarging, the
        // box shrinks to one pixel, so the nearest one is repeated.
        const int cy = static_cast<int>(sy * y);
        const int y0 = static_cast<int>(cy + 1 - sy / 2), y1 = cy + static_cast<int>(sy / 2);
        std::uint8_t* dp = row(y);
        for (int x = 0; x < width; ++x, dp += 4) {
            const int cx = static_cast<int>(sx * x);
            const int x0 = static_cast<int>(cx + 1 - sx / 2), x1 = cx + static_cast<int>(sx / 2);
            float sum[3] = {0, 0, 0};
            int count = 0;
            // Boxes reaching over the border are cut, and count then divides by the pixels really
            // read.
            for (int j = std::max(y0, 0); j <= std::min(y1, src->height - 1); ++j)
                for (int i = std::max(x0, 0); i <= std::min(x1, src->width - 1); ++i) {
                    const std::uint8_t* sp = src->row(j) + 4 * i;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += sp[c];
                    ++count;
                }
            for (int c = 0; c < 3; ++c)
                dp[c] = count > 0 ? toByte(sum[c] / count) : 0;
            // The source's alpha is neither averaged nor used as a weight; the result is opaque.
            dp[A] = 255;
        }
    }
    return true;
}

bool kwxBitmap::scaleFrom(const kwxBitmap* src, float zoom)
{
    // The source must not be empty, because std::clamp below needs an upper bound of at least 0.
    if (!ready(src) || !isReady() || width <= 0 || height <= 0 || src->width <= 0 || src->height <= 0)
        return false;
    // The step is the distance in the source per target pixel, so zoom 2 gives 0.5. A zoom of 0 or
    // less fits the whole source by the larger ratio: 200 x 100 into 100 x 100 steps by 2.
    const float step = zoom > 0.0f ? 1.0f / zoom
                                   : std::max(static_cast<float>(src->width) / width,
                                              static_cast<float>(src->height) / height);
    float sy = 0.0f;
    for (int i = 0; i < height; ++i, sy += step) {
        // Past the end of the source its last row is repeated, as is the last column below. In the
        // 200 x 100 example this fills target rows 50 to 99.
        const int ry = std::clamp(static_cast<int>(sy), 0, src->height - 1);
        std::uint8_t* dp = row(i);
        float sx = 0.0f;
        for (int j = 0; j < width; ++j, sx += step, dp += 4)
            std::memcpy(dp, src->row(ry) + 4 * std::clamp(static_cast<int>(sx), 0, src->width - 1), 4);
    }
    return true;
}

bool kwxBitmap::scaleRotatedFrom(const kwxBitmap* src, float zoom)
{
    // Scales as scaleFrom does but with a quarter turn counter-clockwise: target rows walk through
    // source columns from the right, target columns through source rows from the top. The source's
    // top right corner lands at the top left.
    if (!ready(src) || !isReady() || width <= 0 || height <= 0 || src->width <= 0 || src->height <= 0)
        return false;
    const float step = zoom > 0.0f ? 1.0f / zoom
                                   : std::max(static_cast<float>(src->width) / width,
                                              static_cast<float>(src->height) / height);
    float sx = static_cast<float>(src->width - 1);
    for (int i = 0; i < height; ++i, sx -= step) {
        // sx counts down and may fall below 0, where the clamp repeats the first column.
        const int rx = std::clamp(static_cast<int>(sx), 0, src->width - 1);
        std::uint8_t* dp = row(i);
        float sy = 0.0f;
        for (int j = 0; j < width; ++j, sy += step, dp += 4)
            std::memcpy(dp, src->row(std::clamp(static_cast<int>(sy), 0, src->height - 1)) + 4 * rx, 4);
    }
    return true;
}

void kwxBitmap::desaturate(float factor)
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Value stays fixed while saturation falls, and in this model that lowers the
            // brightest channel. Pure red has value 0.5, so a factor of 1 turns it into a grey of
            // half brightness, while white stays white.
            float h, s, v;
            kwxPixel::rgbToHsv(p[R], p[G], p[B], &h, &s, &v);
            kwxPixel::hsvToRgb(h, s * (1.0f - factor), v, 1.0f, &p[R], &p[G], &p[B]);
        }
    }
}

// light is added along the top and left, dark along the bottom and right. Both are amounts on the
// 0..255 scale, so darkening needs a negative one.
void kwxBitmap::shadeEdges(int thickness, float light, float dark)
{
    if (!isReady() || thickness <= 0)
        return;
    auto add = [](std::uint8_t* p, float amount) {
        for (int c = 0; c < 3; ++c)
            p[c] = toByte(p[c] + amount);
    };
    for (int k = 0; k < thickness; ++k) {
        // Each ring inwards is weaker: a thickness of 4 gives the weights 1, 0.75, 0.5 and 0.25.
        const float weight = 1.0f - static_cast<float>(k) / thickness;
        // Rings stop at the middle so that opposite edges never cross in a picture smaller than
        // twice the thickness.
        if (k < height / 2)
            for (int x = k; x <= width - 1 - k; ++x) {
                add(row(k) + 4 * x, light * weight);
                add(row(height - 1 - k) + 4 * x, dark * weight);
            }
        // The columns start on the ring's top row but end above its bottom row, so the top corners
        // receive two additions and the bottom corners one.
        if (k < width / 2)
            for (int y = k; y <= height - 2 - k; ++y) {
                add(row(y) + 4 * k, light * weight);
                add(row(y) + 4 * (width - 1 - k), dark * weight);
            }
    }
}

void kwxBitmap::fillRectOpaque(wxColour colour, int x, int y, int w, int h)
{
    if (!isReady())
        return;
    // Both ends are clamped to the picture, so a rectangle wholly outside gives empty loops and
    // one hanging over an edge never leaves a row.
    const int x0 = std::clamp(x, 0, width), x1 = std::clamp(x + w - 1, 0, width);
    const int y0 = std::clamp(y, 0, height), y1 = std::clamp(y + h - 1, 0, height);
    for (int j = y0; j < y1; ++j) {
        std::uint8_t* p = row(j) + 4 * x0;
        for (int i = x0; i < x1; ++i, p += 4) {
            p[B] = colour.Blue();
            p[G] = colour.Green();
            p[R] = colour.Red();
            p[A] = 255;
        }
    }
}

void kwxBitmap::flattenOnto(wxColour background)
{
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Background color is %d %d %d", background.Red(),
           background.Green(), background.Blue());
    if (!isReady())
        return;
    // Kept in blue, green, red order so that the index matches the pixel's bytes.
    const float bg[3] = {static_cast<float>(background.Blue()), static_cast<float>(background.Green()),
                         static_cast<float>(background.Red())};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Alpha 51 gives t = 0.2, so a channel of 200 on a background of 100 becomes 100 * 0.8
            // + 200 * 0.2 = 120. The alpha is set to 255 only after it has served as the weight.
            const float t = p[A] / 255.0f;
            for (int c = 0; c < 3; ++c)
                p[c] = toByte(bg[c] * (1.0f - t) + p[c] * t);
            p[A] = 255;
        }
    }
}

void kwxBitmap::scrollHorizontal(int dx)
{
    // A shift by the full width or more would keep nothing of the picture, so it is ignored and
    // the pixels stay.
    if (!isReady() || dx == 0 || std::abs(dx) >= width)
        return;
    const std::size_t bytes = static_cast<std::size_t>(width - std::abs(dx)) * 4;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        // A positive dx moves the content left. With width 100 and dx = 10, columns 10..99 go to
        // 0..89, and 90..99 keep their old pixels until something draws there. The ranges overlap
        // within the row, hence memmove.
        if (dx > 0)
            std::memmove(p, p + 4 * dx, bytes);
        else
            std::memmove(p - 4 * dx, p, bytes);
    }
}

// ---- colours ----

void kwxBitmap::mixColours(wxColour* out, wxColour a, wxColour b, float x)
{
    *out = fromRgb(a.Red() * x + b.Red() * (1.0f - x), a.Green() * x + b.Green() * (1.0f - x),
                   a.Blue() * x + b.Blue() * (1.0f - x));
}

// Keeps a in full and adds x times b, whereas mixColours weighs the two against each other.
void kwxBitmap::addColours(wxColour* out, wxColour a, wxColour b, float x)
{
    *out = fromRgb(a.Red() + b.Red() * x, a.Green() + b.Green() * x, a.Blue() + b.Blue() * x);
}

void kwxPixel::rgbToHsv(int red, int green, int blue, float* hue, float* saturation, float* value)
{
    const float r = red / 255.0f, g = green / 255.0f, b = blue / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Black would divide by zero below, so it gets fixed values: hue 0, saturation 1, value 0.
    if (mx == 0.0f) {
        *hue = 0.0f;
        *saturation = 1.0f;
        *value = 0.0f;
        return;
    }
    const float s = (mx - mn) / mx;
    float h = 0.0f;
    if (s != 0.0f) {
        const float delta = mx - mn;
        // Each of these is 0 for the brightest channel and 1 for the darkest. The branches place
        // the hue in one of six sectors: yellow gives 1, green 2, blue 4, and pure red 5 + 1 = 6,
        // so red comes out as hue 1 rather than 0. The equality tests are exact because mx and mn
        // are copies of the channels.
        const float rr = (mx - r) / delta, gg = (mx - g) / delta, bb = (mx - b) / delta;
        if (r == mx)
            h = g == mn ? 5.0f + bb : 1.0f - gg;
        else if (g == mx)
            h = b == mn ? 1.0f + rr : 3.0f - bb;
        else
            h = r == mn ? 3.0f + gg : 5.0f - rr;
        h /= 6.0f;
    }
    *hue = h;
    *saturation = s;
    *value = mx / (1.0f + s);
}

void kwxPixel::hsvToRgb(float hue, float saturation, float value, float brightness, std::uint8_t* red,
                        std::uint8_t* green, std::uint8_t* blue)
{
    // Whole turns come off as by repeated steps of 1 (above 1 down to (0, 1], below 0 up to [0, 1)), without a
    // loop that a huge value would never leave.
    if (!std::isfinite(hue))
        hue = 0.0f;
    if (hue > 1.0f) {
        // A hue of 2.25 becomes 0.25, and a whole number such as 3 becomes 1.
        hue -= std::floor(hue);
        if (hue == 0.0f)
            hue = 1.0f;
    } else if (hue < 0.0f) {
        hue -= std::floor(hue);
        // A tiny negative hue can round up to exactly 1 when the whole turn is added.
        if (hue >= 1.0f)
            hue = 0.0f;
    }
    saturation = std::clamp(saturation, 0.0f, 1.0f);
    value = std::clamp(value, 0.0f, 1.0f);
    // Undoes the division by 1 + saturation in rgbToHsv: saturation 1 and value 0.5 give V = 1. V
    // can reach 2, so channels may arrive at toByte above 255.
    const float V = value * (1.0f + saturation);
    // The sector runs from 0 to 6, with 6 only for a hue of 1, and f is the position inside it. p
    // is the lowest channel, q falls across the sector and t rises.
    const int i = static_cast<int>(hue * 6.0f);
    const float f = hue * 6.0f - i;
    const float p = (1.0f - saturation) * V, q = (1.0f - saturation * f) * V, t = (1.0f - saturation * (1.0f - f)) * V;
    float r, g, b;
    switch (i) {
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    case 5: r = V; g = p; b = q; break;
    default: r = V; g = t; b = p; break; // 0 and 6
    }
    // Brightness scales the finished channels alike, so it changes neither hue nor saturation
    // before the conversion to bytes.
    const float k = 255.0f * brightness;
    *red = toByte(r * k);
    *green = toByte(g * k);
    *blue = toByte(b * k);
}

void kwxBitmap::rgbToHsv(wxColour colour, float* hue, float* saturation, float* value)
{
    kwxPixel::rgbToHsv(colour.Red(), colour.Green(), colour.Blue(), hue, saturation, value);
}

wxColour kwxBitmap::hsvToColour(float hue, float saturation, float value, float brightness)
{
    std::uint8_t r, g, b;
    kwxPixel::hsvToRgb(hue, saturation, value, brightness, &r, &g, &b);
    return wxColour(r, g, b);
}

// delta is added to a saturation of 0..1, and hsvToRgb clamps the sum. At -1 or below each colour
// becomes a grey.
void kwxBitmap::shiftSaturation(wxColour* out, wxColour colour, float delta)
{
    float h, s, v;
    rgbToHsv(colour, &h, &s, &v);
    *out = hsvToColour(h, s + delta, v, 1.0f);
}

// delta counts whole turns, so 1/3 takes red to green; hsvToRgb wraps sums outside 0..1. Greys
// have no saturation and do not change.
void kwxBitmap::shiftHue(wxColour* out, wxColour colour, float delta)
{
    float h, s, v;
    rgbToHsv(colour, &h, &s, &v);
    *out = hsvToColour(h + delta, s, v, 1.0f);
}

// Black carries hue 0 and saturation 1 from rgbToHsv, so raising its value leads towards red, not
// grey.
void kwxBitmap::shiftValue(wxColour* out, wxColour colour, float delta)
{
    float h, s, v;
    rgbToHsv(colour, &h, &s, &v);
    *out = hsvToColour(h, s, v + delta, 1.0f);
}
