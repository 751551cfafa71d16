// kwxBitmap: text from glyph strips, the tinted copy, fills and frames, anti-aliased lines, single pixels.
#include "kwxBitmap.h"

#include "kwxGlyphStrip.h"
#include "kwxLog/kwxLog.h"
#include "kwxPixelMath.h"

#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using kwxPixel::A;
using kwxPixel::B;
using kwxPixel::G;
using kwxPixel::R;
using kwxPixel::ready;
using kwxPixel::toByte;

namespace {

// The glyph index of a character: its code up to 255, else '?'.
int glyphIndex(wxUniChar c)
{
    const wxUint32 code = c.GetValue();
    // Codes past 255 have no glyph entry, so the euro sign (8364) is drawn and measured as '?'.
    return code <= 255 ? static_cast<int>(code) : '?';
}

// The splat of one line point onto its four pixels.
void splat(kwxBitmap& b, float px, float py, const float colour[3], float alpha)
{
    // The cast truncates, which equals rounding down because the callers pass coordinates of 0 or
    // more. There is no bounds check here: the caller must make sure that ix + 1 and iy + 1 still
    // lie in the picture. The four weights add up to alpha: px = 10.25, py = 4.5 gives 0.375 to
    // both pixels of column 10 and 0.125 to both of column 11, each times alpha.
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    const float fx = px - ix, fy = py - iy;
    const struct {
        int x, y;
        float w;
    } taps[4] = {{ix, iy, (1.0f - fx) * (1.0f - fy) * alpha},
                 {ix, iy + 1, (1.0f - fx) * fy * alpha},
                 {ix + 1, iy, fx * (1.0f - fy) * alpha},
                 {ix + 1, iy + 1, fx * fy * alpha}};
    // The four taps are different pixels, so their order does not matter. The alpha byte keeps its
    // value.
    for (const auto& t : taps) {
        std::uint8_t* p = b.row(t.y) + 4 * t.x;
        for (int c = 0; c < 3; ++c)
            p[c] = toByte(colour[c] * t.w + p[c] * (1.0f - t.w));
    }
}

// The steps k of a line (k = 0 .. n along the unit vector) whose points may lie inside (0, W-1) x (0, H-1):
// found by clipping the segment first, so a line of a billion pixels costs the steps across the picture.
void stepRange(double x0, double y0, double ux, double uy, double length, double W, double H, long long& first,
               long long& last)
{
    // The direction is a unit vector, so t counts pixels along the line; the range starts as the
    // whole segment and each clip can just narrow it.
    double t0 = 0.0, t1 = length;
    auto clip = [&](double start, double step, double low, double high) {
        // A line parallel to this pair of borders never crosses them, and dividing by its step
        // would divide by zero. If it runs outside, t1 = -1 falls below t0, which is at least 0,
        // and so marks the range as empty.
        if (step == 0.0) {
            if (start <= low || start >= high)
                t1 = -1.0;
            return;
        }
        // The distances at which the line meets both borders; a negative step meets the high one
        // first, hence the swap. Start 10, step -0.5 and borders 0 and 99 give 20 and -178, so the
        // line is inside up to t = 20.
        double a = (low - start) / step, b = (high - start) / step;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    };
    clip(x0, ux, 0.0, W - 1.0);
    clip(y0, uy, 0.0, H - 1.0);
    // first > last makes the caller's loop run zero times.
    if (t1 < t0) {
        first = 1;
        last = 0;
        return;
    }
    // Widened by one step at either end, so rounding cannot lose a point at the border; drawLine
    // tests each point again before it draws.
    first = std::max<long long>(0, static_cast<long long>(std::floor(t0)) - 1);
    last = std::min<long long>(static_cast<long long>(length), static_cast<long long>(std::ceil(t1)) + 1);
}

} // namespace

// ---- text ----

const GlyphStrip& kwxBitmap::getGlyphStrip(int pixelHeight, bool bold)
{
    return kwxGetGlyphStrip(pixelHeight, bold);
}

// The width is the plain sum of the glyph widths, the same advance that drawText uses, so measured
// and drawn text agree. Either pointer may be null. An empty text has width 0 but still the full
// font height.
void kwxBitmap::getTextExtent(const wxString& text, int* w, int* h)
{
    const GlyphStrip& strip = getGlyphStrip(fontPixelHeight, fontBold);
    if (h != nullptr)
        *h = fontPixelHeight;
    int sum = 0;
    for (wxUniChar c : text)
        sum += strip.glyphs[glyphIndex(c)].width;
    if (w != nullptr)
        *w = sum;
}

std::vector<kwxBitmap::CharacterSpan> kwxBitmap::getCharacterSpans(const wxString& text)
{
    const GlyphStrip& strip = getGlyphStrip(fontPixelHeight, fontBold);
    const kwxBitmap& mask = *strip.mask;
    std::vector<CharacterSpan> spans;
    int left = 0;
    for (wxUniChar c : text) {
        const GlyphStrip::Glyph& g = strip.glyphs[glyphIndex(c)];
        CharacterSpan span;
        span.left = left;
        span.width = g.width;
        // Starts as an empty ink range, with inkFirst to the right of inkLast, so that min and max
        // can grow it. With left = 20 and width = 5 it is 25 and 19, and a glyph without ink keeps
        // these values; callers can test inkFirst > inkLast.
        span.inkFirst = left + g.width;
        span.inkLast = left - 1;
        // Without a usable mask the spans still carry their positions and widths, just no ink.
        if (ready(&mask))
            for (int y = g.y; y < std::min(g.y + strip.pixelHeight, mask.height); ++y)
                for (int i = 0; i < g.width && g.x + i < mask.width; ++i)
                    if (mask.row(y)[4 * (g.x + i) + A] != 0) {
                        // Any alpha above 0 counts as ink, even a faint edge. The column is stored
                        // relative to the start of the text, not to the strip.
                        span.inkFirst = std::min(span.inkFirst, left + i);
                        span.inkLast = std::max(span.inkLast, left + i);
                    }
        spans.push_back(span);
        left += g.width;
    }
    return spans;
}

// x and y are the top left corner of the first glyph's cell, not a baseline. The pen moves on even
// when a glyph falls outside the picture, so text that starts left of the border still shows its
// later characters in the right place.
void kwxBitmap::drawText(const wxString& text, int x, int y, float alpha)
{
    const GlyphStrip& strip = getGlyphStrip(fontPixelHeight, fontBold);
    for (wxUniChar c : text) {
        const GlyphStrip::Glyph& g = strip.glyphs[glyphIndex(c)];
        drawBitmapTinted(strip.mask, textColour, x, y, g.width, strip.pixelHeight, g.x, g.y, alpha);
        x += g.width;
    }
}

bool kwxBitmap::drawBitmapTinted(const kwxBitmap* source, wxColour tint, int x, int y, int w, int h, int sourceX,
                                 int sourceY, float alpha)
{
    // False means that one of the bitmaps is not usable; a copy that is clipped away completely
    // still returns true below.
    if (!ready(source) || !isReady())
        return false;
    // What hangs over the left border is cut from the width and skipped in the source as well: x =
    // -3, w = 10, sourceX = 20 become 0, 7 and 23. The rows follow the same rule.
    if (x < 0) {
        sourceX -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sourceY -= y;
        h += y;
        y = 0;
    }
    // A start past the far border makes the size negative here, which the test for w < 1 or h < 1
    // catches before a row is touched.
    if (y + h >= height)
        h = height - y;
    if (x + w >= width)
        w = width - x;
    sourceX = std::max(sourceX, 0);
    sourceY = std::max(sourceY, 0);
    // Limited to what the source holds past its offset, so a glyph past the mask's end reads nothing.
    w = std::min({w, source->width, source->width - sourceX});
    h = std::min({h, source->height, source->height - sourceY});
    if (w < 1 || h < 1)
        return true;
    // In the byte order of a pixel, blue first, so that t[c] matches s[c] and d[c].
    const float t[3] = {static_cast<float>(tint.Blue()), static_cast<float>(tint.Green()),
                        static_cast<float>(tint.Red())};
    for (int i = 0; i < h; ++i) {
        std::uint8_t* d = row(y + i) + 4 * x;
        const std::uint8_t* s = source->row(sourceY + i) + 4 * sourceX;
        for (int j = 0; j < w; ++j, d += 4, s += 4) {
            const float sa = s[A] / 255.0f;
            // The tint is added to the source's own colour, so a black mask, as greyToAlphaMask
            // makes it, yields the pure tint with the mask's alpha as its coverage.
            const float a = sa * alpha;
            for (int c = 0; c < 3; ++c)
                d[c] = toByte((s[c] + t[c]) * a + d[c] * (1.0f - a));
            // The destination's alpha is worked out from the source's coverage sa; the alpha
            // argument scales just the colour mix.
            d[A] = kwxPixel::overAlpha(sa, d[A]);
        }
    }
    return true;
}

void kwxBitmap::greyToAlphaMask()
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Dark becomes opaque and white transparent: (100, 150, 200) averages 150 and gets
            // alpha 105. This must come before the colours are cleared, since it reads them.
            p[A] = static_cast<std::uint8_t>(255 - (p[R] + p[G] + p[B]) / 3);
            p[R] = p[G] = p[B] = 0;
        }
    }
}

// ---- fills and frames ----

void kwxBitmap::fillRect(wxColour colour, int x0, int y0, int x1, int y1, int clipX0, int clipY0, int clipX1,
                         int clipY1)
{
    if (!isReady())
        return;
    // x1 and y1 are exclusive: x0 = 2, x1 = 5 fills columns 2, 3 and 4. Swapped corners give a
    // negative size and draw nothing.
    int w = x1 - x0, h = y1 - y0;
    if (x0 < 0) {
        w += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        h += y0;
        y0 = 0;
    }
    if (y0 + h >= height)
        h = height - y0;
    if (x0 + w >= width)
        w = width - x0;
    w = std::min(w, width);
    h = std::min(h, height);
    if (w < 1 || h < 1)
        return;
    // The ends are fixed before the clip moves x0 and y0; worked out afterwards from w and h they
    // would shift along with the start.
    int endX = x0 + w, endY = y0 + h;
    // A clip value of -1 means no limit on that side. The clip's far sides are exclusive too.
    if (clipX0 != -1 && clipX0 > x0)
        x0 = clipX0;
    if (clipY0 != -1 && clipY0 > y0)
        y0 = clipY0;
    if (clipX1 != -1 && clipX1 < endX)
        endX = clipX1;
    if (clipY1 != -1 && clipY1 < endY)
        endY = clipY1;
    for (int y = std::max(y0, 0); y < std::min(endY, height); ++y) {
        std::uint8_t* p = row(y) + 4 * std::max(x0, 0);
        for (int x = std::max(x0, 0); x < std::min(endX, width); ++x, p += 4) {
            // The colour replaces the old one outright, but the alpha byte stays as it was, unlike
            // in fillRectBlended.
            p[R] = colour.Red();
            p[G] = colour.Green();
            p[B] = colour.Blue();
        }
    }
}

void kwxBitmap::fillRectBlended(wxColour colour, int x0, int y0, int x1, int y1, float alpha)
{
    if (!isReady())
        return;
    const float c[3] = {static_cast<float>(colour.Blue()), static_cast<float>(colour.Green()),
                        static_cast<float>(colour.Red())};
    // The loop limits do the clipping, so a rectangle that is empty, reversed or outside runs no
    // step.
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        std::uint8_t* p = row(y) + 4 * std::max(x0, 0);
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x, p += 4) {
            for (int k = 0; k < 3; ++k)
                p[k] = toByte(c[k] * alpha + p[k] * (1.0f - alpha));
            // The pixel becomes opaque whatever the blend factor; alpha steers the colour mix
            // alone.
            p[A] = 255;
        }
    }
}

void kwxBitmap::drawFrame(wxColour colour)
{
    if (!isReady() || width <= 0 || height <= 0)
        return;
    // The corners are set twice, which is harmless because setPixel overwrites rather than blends.
    for (int x = 0; x < width; ++x) {
        setPixel(x, 0, colour);
        setPixel(x, height - 1, colour);
    }
    for (int y = 0; y < height; ++y) {
        setPixel(0, y, colour);
        setPixel(width - 1, y, colour);
    }
}

void kwxBitmap::drawRectOutline(const wxRect& r, wxColour colour)
{
    if (!hasRawData())
        return;
    // The horizontal lines end one pixel before the right column, and the lower one lies at height
    // - 2, the same layout as in drawBevel and drawInnerShadow. For x = 10, y = 10, width 20 and
    // height 10 the rows are 10 and 18, the columns 10 and 29. setPixel drops whatever falls
    // outside the picture.
    const int right = r.x + r.width - 2, bottom = r.y + r.height - 2;
    for (int x = r.x; x <= right; ++x) {
        setPixel(x, r.y, colour);
        setPixel(x, r.y + r.height - 2, colour);
    }
    for (int y = r.y; y <= bottom; ++y) {
        setPixel(r.x, y, colour);
        setPixel(r.x + r.width - 1, y, colour);
    }
}

// ---- lines ----

void kwxBitmap::drawLine(float x0, float y0, float x1, float y1, wxColour colour, float alpha)
{
    // Infinite or NaN coordinates could not be converted to step numbers further down.
    if (!hasRawData() || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length) || length <= 0.0f)
        return; // its only step would have weight 0
    // Whole steps of one pixel; the remainder becomes the weight of the last one. A length of 5.25
    // gives steps 0 to 4 at full alpha and step 5 at a quarter of it, so line ends move smoothly
    // instead of jumping by a pixel.
    const long long n = static_cast<long long>(length);
    const float ux = dx / length, uy = dy / length;
    long long first = 0, last = n;
    stepRange(x0, y0, ux, uy, length, width, height, first, last);
    const float c[3] = {static_cast<float>(colour.Blue()), static_cast<float>(colour.Green()),
                        static_cast<float>(colour.Red())};
    // From the first step inside on, the points are running sums, as a walk from the start would give.
    float px = first == 0 ? x0 : static_cast<float>(x0 + static_cast<double>(first) * ux);
    float py = first == 0 ? y0 : static_cast<float>(y0 + static_cast<double>(first) * uy);
    for (long long k = first; k <= last; ++k) {
        const float a = k == n ? alpha * (length - static_cast<float>(n)) : alpha;
        // Strictly inside, because splat also writes the pixel to the right and the one below.
        // stepRange is a little generous, so this test is what protects the memory.
        if (px > 0.0f && px < width - 1 && py > 0.0f && py < height - 1)
            splat(*this, px, py, c, a);
        px += ux;
        py += uy;
    }
}

// points holds count pairs of x and y, so 2 * count floats must be readable. Neighbouring segments
// share a point; dx and dy move the whole polyline without changing the array.
void kwxBitmap::drawLines(int count, const float* points, wxColour colour, float alpha, int dx, int dy)
{
    if (count < 2 || points == nullptr) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Need more than 1 point to draw a line. Duh.");
        return;
    }
    const float ox = static_cast<float>(dx), oy = static_cast<float>(dy);
    for (int i = 1; i < count; ++i)
        drawLine(points[2 * (i - 1)] + ox, points[2 * (i - 1) + 1] + oy, points[2 * i] + ox, points[2 * i + 1] + oy,
                 colour, alpha);
}

// Draws one column: a and b bound the solid part in either order, c and d the wider range over
// which it fades out.
void kwxBitmap::drawSoftVerticalLine(wxColour colour, int x, float a, float b, float c, float d)
{
    if (!isReady() || x < 0 || x >= width || height <= 0)
        return;
    // The height test above guarantees top1 >= 0, which std::clamp needs for a valid range.
    const float top1 = static_cast<float>(height - 1);
    a = std::clamp(a, 0.0f, top1);
    b = std::clamp(b, 0.0f, top1);
    c = std::clamp(c, 0.0f, top1);
    d = std::clamp(d, 0.0f, top1);
    const float lo = std::min(a, b), hi = std::max(a, b), lo2 = std::min(c, d), hi2 = std::max(c, d);
    // The rows lying fully within the solid part: 2.3 to 6.7 gives rows 3 to 6. A part that holds
    // no whole row, such as 2.3 to 2.7, draws nothing at all.
    const int top = static_cast<int>(std::ceil(lo)), bottom = static_cast<int>(hi);
    if (bottom < top)
        return;
    const float col[3] = {static_cast<float>(colour.Blue()), static_cast<float>(colour.Green()),
                          static_cast<float>(colour.Red())};
    auto mix = [&](int y, float w) {
        std::uint8_t* p = row(y) + 4 * x;
        for (int k = 0; k < 3; ++k)
            p[k] = toByte(col[k] * w + p[k] * (1.0f - w));
    };
    for (int y = top; y <= bottom; ++y)
        mix(y, 1.0f);
    // Fades downward from full weight: hi = 6 and hi2 = 10 give a step of 0.25, so rows 6 to 9 get
    // 1, 0.75, 0.5 and 0.25. Row 6 is already solid, so mixing it again at weight 1 changes
    // nothing.
    if (hi < hi2) {
        float w = 1.0f;
        const float step = 1.0f / (hi2 - hi);
        for (int y = bottom; y < static_cast<int>(hi2) && y < height && w > 0.0f; ++y, w -= step)
            mix(y, w);
    } else if (bottom + 1 < height && hi - bottom > 0.0f) {
        // Without a fade the fraction of the next row is the anti-aliasing: hi = 6.7 covers row 7
        // at 0.7.
        mix(bottom + 1, hi - bottom);
    }
    // The mirror image towards the top: lo = 6 and lo2 = 2 give rows 6 to 3 the weights 1 to 0.25.
    if (lo2 < lo) {
        float w = 1.0f;
        const float step = 1.0f / (lo - lo2);
        for (int y = top; y > static_cast<int>(lo2) && y >= 0 && w > 0.0f; --y, w -= step)
            mix(y, w);
    } else if (top - 1 >= 0 && top - lo > 0.0f) {
        mix(top - 1, top - lo);
    }
}

// ---- single pixels ----

void kwxBitmap::plotSplat(float x, float y, float red, float green, float blue, float alpha)
{
    // Written as a negated "inside" test so that NaN is refused too. The limit of size - 2 leaves
    // room for splat's second column and row.
    if (!hasRawData() || !(x >= 0.0f && y >= 0.0f && x <= width - 2 && y <= height - 2))
        return;
    const float c[3] = {blue, green, red};
    splat(*this, x, y, c, alpha);
}

void kwxBitmap::getPixel(int x, int y, unsigned char* red, unsigned char* green, unsigned char* blue,
                         unsigned char* alpha) const
{
    // Outside the picture all four results are 0. The result pointers are written in either case,
    // so none may be null.
    const bool inside = hasRawData() && x >= 0 && y >= 0 && x < width && y < height;
    const std::uint8_t* p = inside ? row(y) + 4 * x : nullptr;
    *red = p ? p[R] : 0;
    *green = p ? p[G] : 0;
    *blue = p ? p[B] : 0;
    *alpha = p ? p[A] : 0;
}

void kwxBitmap::setPixel(int x, int y, unsigned char red, unsigned char green, unsigned char blue,
                         unsigned char alpha)
{
    // Pixels outside are silently dropped, so callers may pass unclipped positions.
    if (!hasRawData() || x < 0 || y < 0 || x >= width || y >= height)
        return;
    std::uint8_t* p = row(y) + 4 * x;
    p[R] = red;
    p[G] = green;
    p[B] = blue;
    p[A] = alpha;
}

void kwxBitmap::setPixel(int x, int y, wxColour colour)
{
    if (!hasRawData() || x < 0 || y < 0 || x >= width || y >= height)
        return;
    // This form leaves the alpha byte alone, while the one with four channel values sets it.
    std::uint8_t* p = row(y) + 4 * x;
    p[R] = colour.Red();
    p[G] = colour.Green();
    p[B] = colour.Blue();
}

void kwxBitmap::addPixelColour(int x, int y, wxColour colour, float amount)
{
    if (!hasRawData() || x < 0 || y < 0 || x >= width || y >= height)
        return;
    std::uint8_t* p = row(y) + 4 * x;
    // The share is cut to a whole number before it is added: red 100 at 0.333 adds 33. A negative
    // amount darkens.
    p[R] = kwxPixel::clampInt(p[R] + static_cast<int>(colour.Red() * amount));
    p[G] = kwxPixel::clampInt(p[G] + static_cast<int>(colour.Green() * amount));
    p[B] = kwxPixel::clampInt(p[B] + static_cast<int>(colour.Blue() * amount));
}
