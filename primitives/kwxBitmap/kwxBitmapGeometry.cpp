// kwxBitmap: doubling and halving, the knob's rotation with shadow and overlay, rectangle copies, the HSV shift,
// channel products, inversion, the control base's shade, bevels, inner shadows, radial fade and colour sampling.
#include "kwxBitmap.h"

#include "kwxPixelMath.h"

#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>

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

// recip(s) = 1 / trunc(s) for 1..255, 1 for 0: the rotation's normalisation without a division per pixel.
float recip(float s)
{
    // Built once, on the first call; the language makes the initialisation of a local static
    // thread-safe.
    static const struct Table {
        float entry[256];
        Table()
        {
            // Stands in for 1 / 0, so a fully transparent sample gives colour 0 instead of a
            // division by zero.
            entry[0] = 1.0f;
            for (int j = 1; j < 256; ++j)
                entry[j] = 1.0f / static_cast<float>(j);
        }
    } table;
    // The fraction is dropped and the index held within the table: 200.7 uses 1 / 200.
    const int i = s <= 0.0f ? 0 : std::min(static_cast<int>(s), 255);
    return table.entry[i];
}

// A copy in progress: the corner in the destination, the size, and the corner in the source.
// clipCopy must run first, then limitToSource or a check of the far edge, and then copyRows or
// blendRows, which trust the numbers and test nothing.
struct CopyArea {
    int x, y, width, height, sourceX, sourceY;
};

// Clips a copy to the destination and the source; true when something is left.
bool clipCopy(CopyArea& a, int W, int H, const kwxBitmap& source)
{
    // Cutting the left overhang also moves the source's start, so the visible part keeps its
    // place: x = -10, width = 50, sourceX = 0 become 0, 40 and 10.
    if (a.x < 0) {
        a.sourceX -= a.x;
        a.width += a.x;
        a.x = 0;
    }
    if (a.y < 0) {
        a.sourceY -= a.y;
        a.height += a.y;
        a.y = 0;
    }
    // A corner beyond the far border gives a size of 0 or less, which the return value reports as
    // nothing left.
    if (a.y + a.height >= H)
        a.height = H - a.y;
    if (a.x + a.width >= W)
        a.width = W - a.x;
    a.sourceX = std::max(a.sourceX, 0);
    a.sourceY = std::max(a.sourceY, 0);
    // Limits the size to the whole source, not to what remains after the offset. That second step
    // is left to the caller, because copyRect treats it differently from the others.
    a.width = std::min(a.width, source.width);
    a.height = std::min(a.height, source.height);
    return a.width >= 1 && a.height >= 1;
}

// The copies without the far-edge rule copy only what the source holds from its offset on.
void limitToSource(CopyArea& a, const kwxBitmap& source)
{
    // The result can be 0 or negative when the offset lies past the source; copyRows and blendRows
    // then copy nothing.
    a.width = std::min(a.width, source.width - a.sourceX);
    a.height = std::min(a.height, source.height - a.sourceY);
}

// Copies the clipped area's rows from the source as they stand.
void copyRows(kwxBitmap& dest, const kwxBitmap& source, const CopyArea& a)
{
    // A negative width must not reach the conversion to an unsigned size, where it would become an
    // enormous byte count.
    const std::size_t bytes = static_cast<std::size_t>(std::max(a.width, 0)) * 4;
    // memcpy needs ranges that do not overlap, so a bitmap must not be copied onto an overlapping
    // part of itself this way.
    for (int r = 0; r < a.height; ++r)
        std::memcpy(dest.row(a.y + r) + 4 * a.x, source.row(a.sourceY + r) + 4 * a.sourceX, bytes);
}

// Calls blend(d, s) for each pixel of the clipped area: d in the destination, s the source pixel over it.
template <class Blend>
void blendRows(kwxBitmap& dest, const kwxBitmap& source, const CopyArea& a, Blend blend)
{
    // Steps both pointers together, four bytes a pixel; the callback decides which channels
    // change, alpha included.
    for (int r = 0; r < a.height; ++r) {
        std::uint8_t* d = dest.row(a.y + r) + 4 * a.x;
        const std::uint8_t* s = source.row(a.sourceY + r) + 4 * a.sourceX;
        for (int j = 0; j < a.width; ++j, d += 4, s += 4)
            blend(d, s);
    }
}

// One bilinear, alpha-weighted sample of the rotation: colour C (per channel) and the summed weight S.
struct RotatedSample {
    // The colour is already divided by the weight; the weight is the interpolated alpha on a scale
    // of 0 to 255.
    float colour[3];
    float weight;
};

RotatedSample sampleRotated(const kwxBitmap& s, float px, float py)
{
    // The cast rounds down for positive values. drawRotated passes points at least 2 from the near
    // edges and more than 2 from the far ones, so all four neighbours exist.
    const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
    const int x1 = static_cast<int>(px + 1.0f), y1 = static_cast<int>(py + 1.0f);
    const float fx = px - x0, fy = py - y0;
    const std::uint8_t* p00 = s.row(y0) + 4 * x0;
    const std::uint8_t* p01 = s.row(y1) + 4 * x0;
    const std::uint8_t* p10 = s.row(y0) + 4 * x1;
    const std::uint8_t* p11 = s.row(y1) + 4 * x1;
    // Each neighbour counts by its distance and by its alpha, so the hidden colour of transparent
    // pixels does not bleed into the knob's edge. Halfway between an opaque pixel of 200 and a
    // transparent one, the weights are 127.5 and 0, and the colour stays about 200.
    const float a00 = p00[A] * (1.0f - fx) * (1.0f - fy), a01 = p01[A] * (1.0f - fx) * fy;
    const float a10 = p10[A] * fx * (1.0f - fy), a11 = p11[A] * fx * fy;
    RotatedSample out;
    out.weight = a00 + a01 + a10 + a11;
    // The table drops the weight's fraction, so the result may come out slightly high: 127.5 / 127
    // * 200 is 200.8.
    const float r = recip(out.weight);
    for (int c = 0; c < 3; ++c)
        out.colour[c] = r * (a00 * p00[c] + a01 * p01[c] + a10 * p10[c] + a11 * p11[c]);
    return out;
}

} // namespace

// ---- doubling and halving ----

bool kwxBitmap::upscale2x(const kwxBitmap* source)
{
    // The target must already have exactly twice the source's size; nothing is resized here.
    if (!ready(source) || !isReady() || width != 2 * source->width || height != 2 * source->height)
        return false;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = row(y);
        // Integer division repeats rows and columns: target rows 0 and 1 both read source row 0.
        // All four bytes are copied, so alpha is doubled along with the colours.
        const std::uint8_t* s = source->row(y / 2);
        for (int x = 0; x < width; ++x, d += 4)
            std::memcpy(d, s + 4 * (x / 2), 4);
    }
    return true;
}

bool kwxBitmap::upscale2x(boost::shared_ptr<kwxBitmap> source)
{
    // The pointer is taken by value, so the source stays alive until the call returns.
    return upscale2x(source.get());
}

bool kwxBitmap::downscale2x(const kwxBitmap* source)
{
    // The halves are rounded down, so an odd last row or column of the source goes unused: width 7
    // fits a target of width 3, which reads columns 0 to 5.
    if (!ready(source) || !isReady() || width != source->width / 2 || height != source->height / 2)
        return false;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = row(y);
        const std::uint8_t* s0 = source->row(2 * y);
        const std::uint8_t* s1 = source->row(2 * y + 1);
        // One step in the target is two pixels, or 8 bytes, in the source. The average of the four
        // rounds down: 10, 11, 11 and 11 give 10. Alpha is averaged like a colour and does not
        // weight the others; downscale2xWeighted differs in that.
        for (int x = 0; x < width; ++x, d += 4, s0 += 8, s1 += 8)
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<std::uint8_t>((s0[c] + s0[4 + c] + s1[c] + s1[4 + c]) >> 2);
    }
    return true;
}

bool kwxBitmap::downscale2x(boost::shared_ptr<kwxBitmap> source)
{
    return downscale2x(source.get());
}

bool kwxBitmap::downscale2xWeighted(const kwxBitmap* source)
{
    if (!ready(source) || !isReady() || width != source->width / 2 || height != source->height / 2)
        return false;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = row(y);
        for (int x = 0; x < width; ++x, d += 4) {
            const std::uint8_t* p[4] = {source->row(2 * y) + 8 * x, source->row(2 * y) + 8 * x + 4,
                                        source->row(2 * y + 1) + 8 * x, source->row(2 * y + 1) + 8 * x + 4};
            float a[4], largest = 0.0f;
            // The colour comes just from those of the four pixels that share the highest alpha, so
            // faint edge pixels do not tint the result. Alphas of 255, 255, 128 and 0 average the
            // first two colours.
            for (int k = 0; k < 4; ++k)
                largest = std::max(largest, a[k] = p[k][A] / 255.0f);
            int alphaSum = 0;
            for (int k = 0; k < 4; ++k) {
                // An exact comparison of floats works here, because largest is a copy of one of
                // these very values.
                if (a[k] != largest)
                    a[k] = 0.0f;
                // Alpha is the average of all four, including those dropped from the colour: 255,
                // 255, 128 and 0 give 159.
                alphaSum += p[k][A];
            }
            const float weight = a[0] + a[1] + a[2] + a[3];
            for (int c = 0; c < 3; ++c) {
                const float sum = a[0] * p[0][c] + a[1] * p[1][c] + a[2] * p[2][c] + a[3] * p[3][c];
                // The weight is 0 when all four are transparent; the colour is then black rather
                // than a division by zero.
                d[c] = weight > 0.0f ? toByte(sum / weight) : 0;
            }
            d[A] = static_cast<std::uint8_t>(alphaSum / 4);
        }
    }
    return true;
}

// ---- rotation ----

bool kwxBitmap::drawRotated(const kwxBitmap* source, const kwxBitmap* overlay, const kwxBitmap* shadow, float angle,
                            float alpha)
{
    // The source has twice the size of this picture, so the turned image is sampled from finer
    // detail.
    if (!ready(source) || overlay == nullptr || !ready(overlay) || !isReady() || source->width / 2 != width ||
        source->height / 2 != height)
        return false;
    // No shadow at all is allowed; a shadow without pixel data makes the call fail before anything
    // is drawn.
    if (shadow != nullptr && !shadow->hasRawData())
        return false;
    // A layer of another size than this picture would be read at this picture's coordinates: left out.
    const bool bOverlay = overlay->width == width && overlay->height == height;
    const bool bShadow = shadow != nullptr && shadow->width == width && shadow->height == height;
    // c * c + s * s is 1 apart from rounding, and k evens out that rest.
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f / (c * c + s * s);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const int Ws = source->width, Hs = source->height;
    const float centreOffset = shadow != nullptr ? 0.5f : 0.0f; // the shadowless form samples between pixels
    const float w16 = W / 16.0f;
    // Runs over the target and looks up where each pixel comes from, so the turned image has no
    // holes.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = row(y);
        for (int x = 0; x < width; ++x, d += 4) {
            const float u = 2.0f * x + centreOffset, v = 2.0f * y + centreOffset;
            // The target position, doubled to the source's scale, is turned back around the
            // centre. At angle 0 with a shadow, x = 10 reads column 20 exactly; without one it
            // reads 19.5, halfway between two. With row 0 at the top, a positive angle turns the
            // image clockwise.
            const float px = k * (c * (u + W * (c - 1.0f)) + s * (v + H * (s - 1.0f))) - 0.5f;
            const float py = s * (W - u) + (H - 0.5f) + c * (v - H - s * (H - W));
            // Points within two pixels of the source's edge are skipped, which keeps the four
            // neighbours inside; the negated form also refuses NaN. The target pixel then stays as
            // it is, without shadow or overlay.
            if (!(px >= 2.0f && py >= 2.0f && px < Ws - 2 && py < Hs - 2))
                continue;
            const RotatedSample sample = sampleRotated(*source, px, py);
            // The knob's coverage of this pixel, from 0 to 1.
            const float q = alpha * sample.weight / 255.0f;
            // A working copy of the background: the shadow darkens it first, then the knob is laid
            // over the result.
            float D[3] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
            if (bShadow) {
                // The shadow turns by the same angle, but its offset of a sixteenth of the width
                // is taken off in target coordinates, so it falls to the right and down at every
                // angle. At angle 0 and width 64, pixel (20, 20) reads the shadow at (16, 16).
                const int tx = static_cast<int>(
                    k * ((x + W * (c - 1.0f) / 2.0f - w16) * c + s * (H * (s - 1.0f) / 2.0f - w16 + y)));
                const int ty = static_cast<int>((W / 2.0f + w16 - x) * s +
                                                c * (y - (H / 2.0f + s * (H / 2.0f - W / 2.0f)) - w16) + H / 2.0f);
                if (tx >= 0 && tx < width && ty >= 0 && ty < height) {
                    const std::uint8_t* sh = shadow->row(ty) + 4 * tx;
                    const float g = alpha * sh[A] / 255.0f;
                    for (int ch = 0; ch < 3; ++ch)
                        D[ch] = D[ch] * (1.0f - g) + sh[ch] * g;
                }
            }
            const std::uint8_t* o = bOverlay ? overlay->row(y) + 4 * x : nullptr;
            // The overlay is read at the target's own position and so does not turn with the knob.
            // Multiplying by q confines it to where the knob is.
            const float F = o ? q * o[A] / 255.0f : 0.0f;
            // With q = 1 and F = 0.5 the pixel is half knob, half overlay; with q = 0 the
            // background D remains. The target's alpha byte is not changed.
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = toByte((1.0f - F) * q * sample.colour[ch] + F * (o ? o[ch] : 0) + (1.0f - q) * D[ch]);
        }
    }
    return true;
}

bool kwxBitmap::drawRotated(boost::shared_ptr<kwxBitmap> source, boost::shared_ptr<kwxBitmap> overlay,
                            boost::shared_ptr<kwxBitmap> shadow, float angle, float alpha)
{
    return drawRotated(source.get(), overlay.get(), shadow.get(), angle, alpha);
}

bool kwxBitmap::drawRotatedSimple(const kwxBitmap* source, float angle)
{
    // Needs a source of twice this picture's size, like drawRotated, but takes no layers and no
    // overall alpha.
    if (!ready(source) || !isReady() || source->width / 2 != width || source->height / 2 != height)
        return false;
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f / (c * c + s * s);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = row(y);
        for (int x = 0; x < width; ++x, d += 4) {
            const float u = x + 0.5f, v = y + 0.5f;
            // Turns the pixel's centre back around the middle and doubles it: at angle 0, x = 10
            // gives 10.5 and reads source column 21.
            const float px = 2.0f * k * ((W / 2.0f * (c - 1.0f) + u) * c + (H / 2.0f * (s - 1.0f) + v) * s);
            const float py = 2.0f * ((W / 2.0f - u) * s + H / 2.0f + (v - ((H / 2.0f - W / 2.0f) * s + H / 2.0f)) * c);
            // The margin of two pixels lets the code below step to the next pixel and row without
            // another check.
            if (!(px >= 2.0f && py >= 2.0f && px < source->width - 2 && py < source->height - 2))
                continue;
            const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
            const float fx = px - x0, fy = py - y0;
            const std::uint8_t* p00 = source->row(y0) + 4 * x0;
            const std::uint8_t* p10 = p00 + 4;
            const std::uint8_t* p01 = source->row(y0 + 1) + 4 * x0;
            const std::uint8_t* p11 = p01 + 4;
            float mixed[4];
            // Plain interpolation of all four channels; unlike sampleRotated, the colours are not
            // weighted by alpha.
            for (int ch = 0; ch < 4; ++ch)
                mixed[ch] = p00[ch] * (1.0f - fx) * (1.0f - fy) + p10[ch] * fx * (1.0f - fy) +
                            p01[ch] * (1.0f - fx) * fy + p11[ch] * fx * fy;
            // The interpolated alpha then serves as the coverage for the blend over the old pixel.
            const float S = mixed[A] / 255.0f;
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = toByte(mixed[ch] * S + d[ch] * (1.0f - S));
        }
    }
    return true;
}

// ---- copies ----

bool kwxBitmap::copyBitmap(const kwxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY)
{
    // A source larger than this picture in either direction is refused, even if the requested part
    // would fit; copyRect and copyBitmapAt have no such limit.
    if (!ready(source) || !isReady() || source->width > width || source->height > height)
        return false;
    CopyArea a{x, y, w, h, sourceX, sourceY};
    // Nothing left to copy is a success, not an error.
    if (!clipCopy(a, width, height, *source))
        return true;
    limitToSource(a, *source);
    copyRows(*this, *source, a);
    return true;
}

bool kwxBitmap::copyRect(const kwxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY)
{
    if (!ready(source) || !isReady())
        return false;
    CopyArea a{x, y, w, h, sourceX, sourceY};
    if (!clipCopy(a, width, height, *source))
        return true;
    // With a source 100 wide, sourceX = 90 and width 20, this copies nothing, where copyBitmap
    // would copy the remaining 10 columns.
    if (a.sourceY + a.height > source->height || a.sourceX + a.width > source->width)
        return true; // a rectangle past the source's far edge copies nothing
    copyRows(*this, *source, a);
    return true;
}

bool kwxBitmap::copyBitmapAt(const kwxBitmap* source, int x, int y, int w, int h)
{
    if (!ready(source) || !isReady())
        return false;
    CopyArea a{x, y, w, h, 0, 0};
    if (!clipCopy(a, width, height, *source))
        return true;
    // Needed although the offsets start at 0, because clipping on the left moves them: a source 50
    // wide at x = -10 with w = 100 leaves width 50 at sourceX 10, which this cuts to 40.
    limitToSource(a, *source);
    copyRows(*this, *source, a);
    return true;
}

bool kwxBitmap::copyBitmapMixed(const kwxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                                float mix)
{
    if (!ready(source) || !isReady() || source->width > width || source->height > height)
        return false;
    CopyArea a{x, y, w, h, sourceX, sourceY};
    if (!clipCopy(a, width, height, *source))
        return true;
    limitToSource(a, *source);
    // mix = 0 keeps the old colours and 1 takes the source's. The alpha byte is taken over in full
    // whatever the mix.
    blendRows(*this, *source, a, [mix](std::uint8_t* d, const std::uint8_t* s) {
        for (int c = 0; c < 3; ++c)
            d[c] = toByte(d[c] * (1.0f - mix) + s[c] * mix);
        d[A] = s[A];
    });
    return true;
}

bool kwxBitmap::overlayBitmap(const kwxBitmap* source, int x, int y)
{
    if (!ready(source) || !isReady() || source->width > width || source->height > height)
        return false;
    CopyArea a{x, y, source->width, source->height, 0, 0};
    if (!clipCopy(a, width, height, *source))
        return true;
    limitToSource(a, *source);
    // The source acts as a relief in which 127 is neutral: 137 adds 20 and 117 subtracts 20. Its
    // alpha does not weight the effect but replaces the target's.
    blendRows(*this, *source, a, [](std::uint8_t* d, const std::uint8_t* s) {
        for (int c = 0; c < 3; ++c)
            d[c] = kwxPixel::clampInt(d[c] + (s[c] - 127) * 2);
        d[A] = s[A];
    });
    return true;
}

// ---- colour ----

void kwxBitmap::shiftHsv(float hueShift, float saturationShift, float valueShift, float brightness)
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            float h, s, v;
            // All three channels are read before hsvToRgb writes back into the same pixel. The
            // shifted values are handed over without clamping here, whereas adjustSaturation
            // clamps its saturation first.
            kwxPixel::rgbToHsv(p[R], p[G], p[B], &h, &s, &v);
            kwxPixel::hsvToRgb(h + hueShift, s + saturationShift, v + valueShift, brightness, &p[R], &p[G], &p[B]);
        }
    }
}

void kwxBitmap::multiplyChannels(float red, float green, float blue, float alpha)
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Each channel has its own factor; scaling alpha does not scale the colours with it.
            p[R] = toByte(p[R] * red);
            p[G] = toByte(p[G] * green);
            p[B] = toByte(p[B] * blue);
            p[A] = toByte(p[A] * alpha);
        }
    }
}

bool kwxBitmap::invertColours()
{
    if (!hasRawData())
        return false;
    // Alpha is left out, so the shape stays the same, and a second call restores the first picture
    // exactly.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(255 - p[c]);
    }
    return true;
}

void kwxBitmap::unpremultiplyAlpha()
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Undoes a multiplication by alpha: colour 64 at alpha 128 goes back to about 127.
            // Alpha 0 keeps its colour, as there is nothing to divide by. The alpha byte stays, so
            // a second run would brighten translucent pixels again.
            const float f = p[A] == 0 ? 1.0f : 255.0f / p[A];
            for (int c = 0; c < 3; ++c)
                p[c] = toByte(p[c] * f);
        }
    }
}

void kwxBitmap::adjustSaturation(float saturationFactor, float contrast)
{
    if (!hasRawData() || width <= 0 || height <= 0)
        return;
    // The first pass must finish before the second starts writing, or the means would mix old and
    // new pixels.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
    }
    // The size test at the top keeps this from being 0.
    const float count = static_cast<float>(width) * static_cast<float>(height);
    const float mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            float h, s, v;
            kwxPixel::rgbToHsv(p[R], p[G], p[B], &h, &s, &v);
            std::uint8_t rgb[3];
            // The outputs are passed in reverse so that rgb lies in the pixel's own order, blue
            // first, and lines up with mean and p.
            kwxPixel::hsvToRgb(h, std::clamp(s * saturationFactor, 0.0f, 1.0f), v, 1.0f, &rgb[2], &rgb[1], &rgb[0]);
            const float channel[3] = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                                      static_cast<float>(rgb[2])};
            // Moves each channel's average to 127 and scales the distance from it: value 150 with
            // mean 100 and contrast 1 becomes 177. Contrast 0 gives an even grey. The means are
            // those from before the saturation change.
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = toByte((channel[ch] - mean[ch]) * contrast + 127.0f);
        }
    }
}

void kwxBitmap::applyShading(const kwxBitmap* shade)
{
    // A shade of another size is ignored without any report to the caller.
    if (!ready(shade) || !isReady() || shade->width != width || shade->height != height)
        return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        const std::uint8_t* s = shade->row(y);
        for (int x = 0; x < width; ++x, p += 4, s += 4) {
            // The shade's alpha sets the strength and 127 is neutral: a shade value of 177 adds 50
            // where it is opaque and nothing where it is transparent.
            const float a = s[A] / 255.0f;
            for (int c = 0; c < 3; ++c)
                p[c] = toByte(p[c] + static_cast<float>(s[c] - 127) * a);
        }
    }
}

// ---- relief ----

void kwxBitmap::drawBevel(const wxRect& r, wxColour base, bool inverted)
{
    if (!hasRawData() || width <= 0 || height <= 0)
        return;
    wxColour light(kwxPixel::clampInt(base.Red() + 64), kwxPixel::clampInt(base.Green() + 64),
                   kwxPixel::clampInt(base.Blue() + 64));
    wxColour dark(kwxPixel::clampInt(base.Red() - 64), kwxPixel::clampInt(base.Green() - 64),
                  kwxPixel::clampInt(base.Blue() - 64));
    // Swapping the two colours turns a raised edge into a sunken one; all the drawing below stays
    // the same.
    if (inverted)
        std::swap(light, dark);
    const int left = r.x, top = r.y, right = r.x + r.width - 1, bottom = r.y + r.height - 1;
    // The vertical edges start at the picture's border when the rectangle begins above it, and
    // their gradient is spread over what remains.
    const int topClamped = std::clamp(top, 0, height - 1);
    // Mixes base and edge colour without reading the old pixel, so painting twice does not add up.
    // It checks no bounds; its callers do that.
    auto paint = [&](int x, int y, const wxColour& edge, float w) {
        std::uint8_t* p = row(y) + 4 * x;
        p[R] = toByte(base.Red() * (1.0f - w) + edge.Red() * w);
        p[G] = toByte(base.Green() * (1.0f - w) + edge.Green() * w);
        p[B] = toByte(base.Blue() * (1.0f - w) + edge.Blue() * w);
    };
    // Half the range spread over the edge: at width 100 the step is 0.005, so the top fades from 1
    // to about 0.5 while the bottom grows from 0.5 to about 1.
    const float hStep = 0.5f / static_cast<float>(right - left + 1);
    const float vStep = 0.5f / static_cast<float>(bottom - topClamped + 1);
    auto horizontal = [&](int y, const wxColour& edge, float w, float step) {
        for (int x = left; x <= right - 1; ++x) {
            // Skipped pixels do not advance the weight, so on a clipped rectangle the gradient
            // begins at the first visible pixel.
            if (x < 0 || x >= width)
                continue;
            paint(x, y, edge, w);
            w += step;
        }
    };
    auto vertical = [&](int x, const wxColour& edge, float w, float step) {
        for (int y = topClamped; y <= bottom - 1; ++y) {
            if (y < 0 || y >= height)
                continue;
            paint(x, y, edge, w);
            w += step;
        }
    };
    // The verticals come last, so the left edge has the final say in the corner it shares with the
    // bottom row. The right column is not touched by the horizontals, which stop one pixel
    // earlier.
    if (top >= 0 && top < height)
        horizontal(top, light, 1.0f, -hStep);
    if (bottom >= 1 && bottom < height)
        horizontal(bottom - 1, dark, 0.5f, hStep);
    if (left >= 0 && left < width)
        vertical(left, light, 1.0f, -vStep);
    if (right >= 0 && right < width)
        vertical(right, dark, 0.5f, vStep);
}

void kwxBitmap::drawBevelOnDC(wxDC& dc, const wxRect& r, bool inverted, wxColour base)
{
    // An invalid colour has no channels to lighten or darken, so nothing is drawn.
    if (!base.IsOk())
        return;
    wxColour light(kwxPixel::clampInt(base.Red() + 64), kwxPixel::clampInt(base.Green() + 64),
                   kwxPixel::clampInt(base.Blue() + 64));
    wxColour dark(kwxPixel::clampInt(base.Red() - 64), kwxPixel::clampInt(base.Green() - 64),
                  kwxPixel::clampInt(base.Blue() - 64));
    if (inverted)
        std::swap(light, dark);
    // Kept so that the caller gets the DC back with the pen it had.
    const wxPen previous = dc.GetPen();
    dc.SetPen(wxPen(light, 1, wxPENSTYLE_SOLID));
    // wxDC::DrawLine leaves out its end point, so each line stops one pixel before its second
    // corner. The edges have one flat colour here, without the gradient of drawBevel.
    dc.DrawLine(r.x, r.y, r.x + r.width - 1, r.y);
    dc.SetPen(wxPen(dark, 1, wxPENSTYLE_SOLID));
    dc.DrawLine(r.x, r.y + r.height - 1, r.x + r.width - 1, r.y + r.height - 1);
    dc.DrawLine(r.x + r.width - 1, r.y, r.x + r.width - 1, r.y + r.height - 1);
    dc.SetPen(wxPen(light, 1, wxPENSTYLE_SOLID));
    dc.DrawLine(r.x, r.y, r.x, r.y + r.height - 1);
    dc.SetPen(previous);
}

void kwxBitmap::drawInnerShadow(const wxRect& r, int amount)
{
    if (!hasRawData())
        return;
    // Adds to the pixel that is there, so the effect builds up on the existing picture. The result
    // tells edge whether the pixel was inside.
    auto shift = [&](int x, int y, int delta) {
        if (x < 0 || x >= width || y < 0 || y >= height)
            return false;
        std::uint8_t* p = row(y) + 4 * x;
        for (int c = 0; c < 3; ++c)
            p[c] = kwxPixel::clampInt(p[c] + delta);
        return true;
    };
    auto edge = [&](bool bHorizontal, int fixed, int from, int to, float w, float step, int sign) {
        for (int i = from; i <= to; ++i) {
            // Cut to a whole number: amount 40 at weight 0.75 shifts by 30.
            const int delta = sign * static_cast<int>(amount * w);
            // As in drawBevel, the gradient moves on just for pixels that were really changed.
            if (bHorizontal ? shift(i, fixed, delta) : shift(fixed, i, delta))
                w += step;
        }
    };
    // The + 1 keeps the division valid for a rectangle of size 0.
    const float hStep = 0.5f / static_cast<float>(r.width + 1), vStep = 0.5f / static_cast<float>(r.height + 1);
    // With a positive amount the top and left are darkened and the bottom and right lightened.
    // Shifts add up where edges meet: the top left pixel lies on two of them and, at amount 40, is
    // lowered by 40 twice.
    edge(true, r.y, r.x, r.x + r.width - 2, 1.0f, -hStep, -1);
    edge(true, r.y + r.height - 2, r.x, r.x + r.width - 2, 0.5f, hStep, 1);
    edge(false, r.x, r.y, r.y + r.height - 2, 1.0f, -vStep, -1);
    edge(false, r.x + r.width - 1, r.y, r.y + r.height - 2, 0.5f, vStep, 1);
}

void kwxBitmap::fillRadialFade(wxColour colour)
{
    if (!isReady() || width <= 0 || height <= 0)
        return;
    // The shorter side is the radius at which the fade reaches full transparency; the size test
    // above keeps it from being 0.
    const float reach = static_cast<float>(std::min(width, height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // The distance is measured from pixel (0, 0), not from the middle, so the picture
            // holds a quarter of a disc. In a 100 by 200 picture, pixel (30, 40) is 50 away, d is
            // 0.5 and its alpha is about half; from distance 100 on it is 0.
            const float d = std::clamp(std::sqrt(static_cast<float>(x * x + y * y)) / reach, 0.0f, 1.0f);
            p[R] = colour.Red();
            p[G] = colour.Green();
            p[B] = colour.Blue();
            p[A] = toByte((1.0f - d) * 255.0f);
        }
    }
}

wxColour kwxBitmap::getAverageColour(int x, int y, int radius)
{
    // Magenta marks a position outside the picture or a bitmap without data.
    if (!hasRawData() || x < 0 || y < 0 || x >= width || y >= height)
        return wxColour(255, 0, 255);
    // A radius of 1 or less, negative ones included, returns the exact pixel.
    if (radius < 2) {
        const std::uint8_t* p = row(y) + 4 * x;
        return wxColour(p[R], p[G], p[B]);
    }
    float sum[3] = {0.0f, 0.0f, 0.0f}, weights = 0.0f;
    // The window is a square of side 2 * radius + 1, cut off at the picture's borders.
    for (int j = std::max(y - radius, 0); j <= std::min(y + radius, height - 1); ++j)
        for (int i = std::max(x - radius, 0); i <= std::min(x + radius, width - 1); ++i) {
            // The centre counts as much as eight neighbours. At radius 2 the 24 neighbours weigh 3
            // together, so the centre makes up a quarter of the result.
            const float w = (i == x && j == y) ? 1.0f : 0.125f;
            const std::uint8_t* p = row(j) + 4 * i;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c] * w;
            // Counts the pixels really read, so a window cut at the border does not come out
            // darker. The centre is among them, so the sum is at least 1 and the division is
            // valid.
            weights += w;
        }
    return wxColour(toByte(sum[R] / weights), toByte(sum[G] / weights), toByte(sum[B] / weights));
}
