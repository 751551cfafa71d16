// Picture operations by their bytes: blits and their clipping, cross-fades, blur, fills, the hexcone colours,
// doubling and halving, the rotation, copies, shading and relief, radial fade and colour sampling.
#include "kwxBitmap/kwxBitmap.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Px = std::array<int, 4>; // blue, green, red, alpha

// A pixel takes four bytes, and nothing checks x or y, so callers stay inside the picture.
// Returning ints lets tests add up channels without wrapping at 255.
Px px(const kwxBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The cast keeps only the low eight bits, so 300 would be stored as 44. Callers keep their values
// within 0 to 255 or mask them first.
void set(kwxBitmap& b, int x, int y, Px v)
{
    std::uint8_t* p = b.row(y) + 4 * x;
    for (int c = 0; c < 4; ++c)
        p[c] = static_cast<std::uint8_t>(v[c]);
}

void fillAll(kwxBitmap& b, Px v)
{
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            set(b, x, y, v);
}

// Column x of every row holds (x, y, x + y, 255) so positions can be read back from colours.
void coordinates(kwxBitmap& b)
{
    // Only the sum is masked; x and y identify a position uniquely as long as the picture is no
    // more than 256 pixels wide and high.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            set(b, x, y, {x, y, (x + y) & 255, 255});
}

bool same(const kwxBitmap& a, const kwxBitmap& b)
{
    // Sizes first: the rows of a smaller b would be read past their end.
    if (a.width != b.width || a.height != b.height)
        return false;
    // Comparing width * 4 bytes row by row looks at the pixels alone and assumes nothing about how
    // rows follow each other in memory.
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width) * 4) != 0)
            return false;
    return true;
}

TEST(BitmapBlits, ClippingMovesTheSourceOffset)
{
    kwxBitmap src(20, 1), dst(10, 1);
    coordinates(src);
    // Five columns fall off the left edge, so the source has to start at column 5: destination 0
    // shows 5 and destination 9 shows 14. A blit that only shortened the width would show 0 to 4
    // instead.
    EXPECT_TRUE(dst.drawBitmap(&src, -5, 0, 1.0f));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(px(dst, x, 0)[0], x + 5);

    kwxBitmap strip(10, 1), target(10, 1);
    coordinates(strip);
    EXPECT_TRUE(target.drawBitmap(&strip, 0, 0, 10, 1, 7, 0, 1.0f)); // offset width - 3: three columns
    // Source columns 7, 8 and 9 land on 0, 1 and 2. The requested width of 10 is cut to what the
    // strip holds, and column 3 keeps the zeros a new picture starts with.
    EXPECT_EQ(px(target, 2, 0)[0], 9);
    EXPECT_EQ(px(target, 3, 0), (Px{0, 0, 0, 0}));

    // Being clipped away completely still counts as success; false is kept for a source that
    // cannot be used, such as a null or zero-sized one.
    EXPECT_TRUE(target.drawBitmap(&strip, 20, 0, 1.0f)); // clipped to nothing
    kwxBitmap refused(0, 0);
    EXPECT_FALSE(target.drawBitmap(&refused, 0, 0, 1.0f));
    EXPECT_FALSE(target.drawBitmap(static_cast<const kwxBitmap*>(nullptr), 0, 0, 1.0f));
}

TEST(BitmapBlits, OverAndAdditiveArithmetic)
{
    struct Row {
        const char* name;
        Px source, destination;
        float alpha;
        bool bAdditive;
        Px expected;
    };
    // The expected bytes pin the truncation. White at half gives 127.5, stored as 127. Alpha 128
    // over 128 is 1 - (1 - 128/255)² = 0.752, times 255 = 191.75, stored as 191. Destination alpha
    // 40 comes back as 39 under a transparent source, while 128 and 255 survive. The additive row
    // reaches 300 and stops at 255.
    const Row rows[] = {
        {"white at half over black", {255, 255, 255, 255}, {0, 0, 0, 255}, 0.5f, false, {127, 127, 127, 255}},
        {"transparent over alpha 40", {9, 9, 9, 0}, {50, 60, 70, 40}, 1.0f, false, {50, 60, 70, 39}},
        {"transparent over alpha 128", {9, 9, 9, 0}, {50, 60, 70, 128}, 1.0f, false, {50, 60, 70, 128}},
        {"transparent over opaque", {9, 9, 9, 0}, {50, 60, 70, 255}, 1.0f, false, {50, 60, 70, 255}},
        {"alpha 128 over alpha 128", {0, 0, 0, 128}, {0, 0, 0, 128}, 1.0f, false, {0, 0, 0, 191}},
        {"additive clamps", {200, 200, 200, 255}, {100, 100, 100, 255}, 1.0f, true, {255, 255, 255, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxBitmap s(1, 1), d(1, 1);
        set(s, 0, 0, row.source);
        set(d, 0, 0, row.destination);
        EXPECT_TRUE(row.bAdditive ? d.drawBitmapAdditive(&s, 0, 0, row.alpha) : d.drawBitmap(&s, 0, 0, row.alpha));
        EXPECT_EQ(px(d, 0, 0), row.expected);
    }
}

TEST(BitmapBlits, CrossfadeEndsEqualPlainBlits)
{
    kwxBitmap strip(8, 16), base(8, 8);
    coordinates(strip);
    // The strip is two 8 by 8 frames, one above the other. Alpha varies per pixel and is masked,
    // so the last pixel gets 7 * 30 + 15 * 7 = 315, stored as 59.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            set(strip, x, y, {x * 20, y * 10, 90, (x * 30 + y * 7) & 255});
    fillAll(base, {40, 80, 120, 200});
    for (float mix : {1.0f, 0.0f}) {
        SCOPED_TRACE(mix);
        // Both pictures start as copies of the same base, so any difference afterwards comes from
        // the two drawing routes.
        kwxBitmap a(&base), b(&base);
        EXPECT_TRUE(a.drawCrossfade(&strip, &strip, mix, 0, 0, 8, 8, 0, 0, 0, 8, 0.8f));
        // Mix 1 shows the first source alone, the frame at row 0, and mix 0 the second alone, the
        // frame at row 8. The plain blit picks the same frame by its offset.
        EXPECT_TRUE(b.drawBitmap(&strip, 0, 0, 8, 8, 0, mix == 1.0f ? 0 : 8, 0.8f));
        EXPECT_TRUE(same(a, b));
    }
    kwxBitmap cover(8, 8), frame(8, 8);
    fillAll(frame, {1, 2, 3, 255});
    // A width and height of -1 take the whole source. Both sources are the same opaque picture, so
    // a half mix has to give its colour back exactly, down to the last pixel.
    EXPECT_TRUE(cover.drawCrossfade(&frame, &frame, 0.5f, 0, 0, -1, -1, 0, 0, 1.0f));
    EXPECT_EQ(px(cover, 7, 7), (Px{1, 2, 3, 255}));
    kwxBitmap small(4, 4);
    // The strip is 8 by 16 and the target 4 by 4; the call is refused before anything is written,
    // as the pixel check below shows.
    EXPECT_FALSE(small.drawCrossfade(&strip, &strip, 0.5f, 0, 0, -1, -1, 0, 0, 1.0f)); // source larger
    EXPECT_EQ(px(small, 0, 0), (Px{0, 0, 0, 0}));
    // A frame offset near the strip's end reads no further than the strip.
    kwxBitmap edge(8, 8);
    // From row 12 the first source has four rows left, and from row 14 the second has two. The
    // shorter one decides, so rows 0 and 1 are drawn and row 2 stays empty.
    EXPECT_TRUE(edge.drawCrossfade(&strip, &strip, 0.5f, 0, 0, 8, 8, 0, 12, 0, 14, 1.0f));
    EXPECT_NE(px(edge, 0, 1), (Px{0, 0, 0, 0}));
    EXPECT_EQ(px(edge, 0, 2), (Px{0, 0, 0, 0})); // the second source ends two rows after its offset
}

TEST(BitmapWhole, BlurFillsAndAlpha)
{
    kwxBitmap src(5, 4), dst(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            set(src, x, y, {x * 40 + y, y * 50, 7 * x * y, 100 + x});
    // A size of 1 averages each pixel with itself alone, so the result must be an exact copy.
    EXPECT_TRUE(dst.blurFrom(&src, 1));
    EXPECT_TRUE(same(dst, src));
    EXPECT_TRUE(dst.blurFrom(&src, 3));
    // The bounds are inclusive and the division truncates. Near a border only pixels inside the
    // picture count: blue at the corner is (0 + 40 + 1 + 41) / 4 = 20.5, so 20 is expected.
    auto mean = [&](int x0, int x1, int y0, int y1, int c) {
        int sum = 0, n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++n)
                sum += px(src, x, y)[c];
        return sum / n;
    };
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(px(dst, 0, 0)[c], mean(0, 1, 0, 1, c)); // a corner: 4 pixels
        EXPECT_EQ(px(dst, 2, 0)[c], mean(1, 3, 0, 1, c)); // an edge: 6
    }
    kwxBitmap untouched(&dst);
    // Size 0 reports success but leaves the destination as it was, which is why a copy of the
    // earlier result is kept for comparison.
    EXPECT_TRUE(dst.blurFrom(&src, 0));
    EXPECT_TRUE(same(dst, untouched));

    kwxBitmap a(2, 1);
    set(a, 0, 0, {1, 1, 1, 200});
    // 200 * 2 would be 400; the product is held at 255 and does not wrap.
    a.multiplyAlpha(2.0f);
    EXPECT_EQ(px(a, 0, 0)[3], 255);
    a.setAlpha(-1.0f);
    EXPECT_EQ(px(a, 1, 0)[3], 0);
    a.fill(wxColour(10, 20, 30), true);
    // The bytes come back in the reverse order of the wxColour arguments because a pixel stores
    // blue first.
    EXPECT_EQ(px(a, 0, 0), (Px{30, 20, 10, 255}));
    a.clear();
    EXPECT_EQ(px(a, 0, 0), (Px{0, 0, 0, 0}));
}

TEST(BitmapColour, HexconeConversions)
{
    float h, s, v;
    // Pure red has hue 1 here, not 0. The third value is 0.5 for pure red and 128/255 for the grey
    // below, which fits the midpoint of the largest and smallest channel, (255 + 0) / 2 / 255, and
    // not the largest channel alone.
    kwxBitmap::rgbToHsv(wxColour(255, 0, 0), &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 1.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(kwxBitmap::hsvToColour(h, s, v, 1.0f), wxColour(255, 0, 0));
    // Black has no hue or saturation of its own, so the values given for it are a convention: hue
    // 0, but saturation 1, whereas grey gets saturation 0.
    kwxBitmap::rgbToHsv(wxColour(0, 0, 0), &h, &s, &v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(v, 0.0f);
    kwxBitmap::rgbToHsv(wxColour(128, 128, 128), &h, &s, &v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(v, 128.0f / 255.0f);

    // Hue repeats with every whole turn, so 1 equals 0 and -0.25 equals 0.75. A float of 1e30 has
    // no fractional part, so it has to land on the same colour as a whole turn.
    EXPECT_EQ(kwxBitmap::hsvToColour(1.0f, 0.7f, 0.4f, 1.0f), kwxBitmap::hsvToColour(0.0f, 0.7f, 0.4f, 1.0f));
    EXPECT_EQ(kwxBitmap::hsvToColour(-0.25f, 0.7f, 0.4f, 1.0f), kwxBitmap::hsvToColour(0.75f, 0.7f, 0.4f, 1.0f));
    EXPECT_EQ(kwxBitmap::hsvToColour(1e30f, 0.7f, 0.4f, 1.0f), kwxBitmap::hsvToColour(1.0f, 0.7f, 0.4f, 1.0f));

    const wxColour table[] = {{255, 0, 0},   {0, 255, 0},    {0, 0, 255},   {255, 255, 0},
                              {0, 255, 255}, {255, 0, 255},  {12, 200, 99}, {250, 128, 3},
                              {77, 77, 200}, {255, 255, 255}, {1, 2, 3},    {140, 60, 220}};
    for (const wxColour& c : table) {
        SCOPED_TRACE(std::to_string(c.Red()) + " " + std::to_string(c.Green()) + " " + std::to_string(c.Blue()));
        kwxBitmap::rgbToHsv(c, &h, &s, &v);
        const wxColour back = kwxBitmap::hsvToColour(h, s, v, 1.0f);
        // Going to floats and back may lose one step per channel to rounding, hence the tolerance
        // of 1.
        EXPECT_NEAR(back.Red(), c.Red(), 1);
        EXPECT_NEAR(back.Green(), c.Green(), 1);
        EXPECT_NEAR(back.Blue(), c.Blue(), 1);
        wxColour same;
        kwxBitmap::shiftSaturation(&same, c, 0.0f);
        EXPECT_NEAR(same.Red(), c.Red(), 1);
        EXPECT_NEAR(same.Blue(), c.Blue(), 1);
    }
    wxColour mixed;
    // The weight belongs to the first colour: red is 200 * 0.25 = 50 and green is 200 * 0.75 =
    // 150.
    kwxBitmap::mixColours(&mixed, wxColour(200, 0, 100), wxColour(0, 200, 100), 0.25f);
    EXPECT_EQ(mixed, wxColour(50, 150, 100));
}

TEST(BitmapGeometry, DoublingAndHalving)
{
    // Halving 7 by 5 gives 3 by 2, leaving the odd last column and row unused. Doubling needs
    // exactly 14 by 10, so a width of 15 is refused.
    kwxBitmap src(7, 5), half(3, 2), wrong(15, 10), twice(14, 10);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            set(src, x, y, {x * 30, y * 40, x * y * 5, 200 + x});
    EXPECT_FALSE(wrong.upscale2x(&src));
    EXPECT_TRUE(twice.upscale2x(&src));
    // Each source pixel fills a block of two by two, so the last pixel (13, 9) comes from (6, 4).
    EXPECT_EQ(px(twice, 13, 9), px(src, 6, 4));
    EXPECT_TRUE(half.downscale2x(&src));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) {
                const int sum = px(src, 2 * x, 2 * y)[c] + px(src, 2 * x + 1, 2 * y)[c] +
                                px(src, 2 * x, 2 * y + 1)[c] + px(src, 2 * x + 1, 2 * y + 1)[c];
                // The mean of the four pixels is truncated: for the first pixel, blue is (0 + 30 +
                // 0 + 30) >> 2 = 15 and alpha is 802 >> 2 = 200.
                EXPECT_EQ(px(half, x, y)[c], sum >> 2);
            }
}

TEST(BitmapRotation, AngleZeroSamplesTheEvenPixels)
{
    // The rotated source is twice as wide and high as the overlay and the face. The overlay and
    // shadow stay fully transparent here, so only the source shows.
    kwxBitmap source(32, 32), overlay(16, 16), shadow(16, 16);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            set(source, x, y, {x * 7, y * 7, (x * y) & 255, 255});
    kwxBitmap withShadow(16, 16);
    fillAll(withShadow, {10, 10, 10, 255});
    EXPECT_TRUE(withShadow.drawRotated(&source, &overlay, &shadow, 0.0f, 1.0f));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // One destination pixel stands for two source pixels, so x and y from 1 to 14 are
            // drawn and the outermost ring keeps the background. Pixel (5, 6) reads source (10,
            // 12), which is blue 70, green 84, red 120.
            const bool inside = 2 * x >= 2 && 2 * y >= 2 && 2 * x < 30 && 2 * y < 30;
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const Px expected = inside ? Px{px(source, 2 * x, 2 * y)[0], px(source, 2 * x, 2 * y)[1],
                                            px(source, 2 * x, 2 * y)[2], 255}
                                       : Px{10, 10, 10, 255};
            EXPECT_EQ(px(withShadow, x, y), expected);
        }
    // Without a shadow: the alpha-weighted mean of the four pixels around (2x - 0.5, 2y - 0.5).
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            set(source, x, y, {x * 7, y * 7, 50, (x % 2) ? 255 : 85});
    kwxBitmap plain(16, 16);
    EXPECT_TRUE(plain.drawRotated(&source, &overlay, nullptr, 0.0f, 1.0f));
    const int x = 5, y = 6;
    double wsum = 0, csum = 0;
    // For pixel (5, 6) these are columns 9 and 10 of rows 11 and 12, with blue 63 at alpha 255 and
    // blue 70 at alpha 85. Their weighted mean is 64.75, the mean alpha is 170, and over an empty
    // face 64.75 * 170 / 255 leaves about 43.
    for (int j : {2 * y - 1, 2 * y})
        for (int i : {2 * x - 1, 2 * x}) {
            wsum += 0.25 * px(source, i, j)[3];
            csum += 0.25 * px(source, i, j)[3] * px(source, i, j)[0];
        }
    EXPECT_NEAR(px(plain, x, y)[0], csum / wsum * (wsum / 255.0), 1.0);
}

TEST(BitmapRotation, TransparentAreasKeepTheirColourUnderTheShadow)
{
    kwxBitmap source(32, 32), overlay(16, 16), shadow(16, 16), face(16, 16);
    fillAll(shadow, {0, 0, 0, 128});
    fillAll(face, {200, 200, 200, 255});
    EXPECT_TRUE(face.drawRotated(&source, &overlay, &shadow, 0.0f, 1.0f));
    // The source is fully transparent, so only the black shadow acts: 200 * (1 - 128/255) is 99.6,
    // truncated to 99.
    EXPECT_EQ(px(face, 8, 8)[0], static_cast<int>(200 * (1 - 128 / 255.0f))); // darkened, not replaced
    EXPECT_EQ(px(face, 0, 0)[0], 200); // border margin: untouched
    kwxBitmap wrongOverlay(8, 8);
    EXPECT_TRUE(face.drawRotated(&source, &wrongOverlay, &shadow, 0.3f, 1.0f)); // drawn without that layer
}

TEST(BitmapRotation, PositiveAnglesTurnClockwise)
{
    kwxBitmap rotor(96, 96), overlay(48, 48), face(48, 48);
    for (int y = 8; y < 48; ++y)
        for (int x = 44; x < 52; ++x)
            set(rotor, x, y, {255, 255, 255, 255}); // a bar pointing up from the middle
    // At angle 0 the bar would cover about columns 22 to 25 and rows 4 to 23 of the face. A
    // clockwise quarter turn lays it to the right of the middle, so the mean x of the lit pixels
    // exceeds 24 and the mean y sits at the centre line, 23.5. Turning the other way would put the
    // mean x below 24.
    ASSERT_TRUE(face.drawRotated(&rotor, &overlay, nullptr, static_cast<float>(M_PI / 2), 1.0f));
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (px(face, x, y)[0] > 0) {
                sx += x;
                sy += y;
                ++n;
            }
    ASSERT_GT(n, 0);
    EXPECT_GT(sx / n, 24.0);
    EXPECT_NEAR(sy / n, 23.5, 1.0);
}

TEST(BitmapCopies, RectanglesAndTheirEdges)
{
    kwxBitmap src(6, 4), dst(10, 10);
    coordinates(src);
    // From offset (3, 2) a 3 by 2 rectangle ends at source (5, 3), the last pixel, and is still
    // copied whole.
    EXPECT_TRUE(dst.copyRect(&src, 0, 0, 3, 2, 3, 2)); // ends on the last row and column
    EXPECT_EQ(px(dst, 2, 1), px(src, 5, 3));
    kwxBitmap untouched(10, 10);
    // Four columns from offset 3 would need column 6, which does not exist. The copy is dropped
    // entirely, not shortened, and the call still returns true.
    EXPECT_TRUE(untouched.copyRect(&src, 0, 0, 4, 2, 3, 2)); // one column past the edge: nothing
    EXPECT_EQ(px(untouched, 0, 0), (Px{0, 0, 0, 0}));
    kwxBitmap shifted(10, 10);
    // Here the destination is clipped: three of the five columns lie left of the picture, so
    // source columns 3 and 4 arrive at 0 and 1.
    EXPECT_TRUE(shifted.copyRect(&src, -3, 0, 5, 1, 0, 0));
    EXPECT_EQ(px(shifted, 0, 0), px(src, 3, 0));
    EXPECT_EQ(px(shifted, 1, 0), px(src, 4, 0));
    EXPECT_EQ(px(shifted, 2, 0), (Px{0, 0, 0, 0}));
    kwxBitmap smaller(4, 4);
    // The size of the whole source decides, 6 by 4 against 4 by 4, even though only 2 by 2 pixels
    // are asked for.
    EXPECT_FALSE(smaller.copyBitmap(&src, 0, 0, 2, 2, 0, 0)); // source larger than the destination
    kwxBitmap big(10, 10);
    // Unlike copyRect, this shortens an oversized request: from offset (4, 2) two columns and two
    // rows remain.
    EXPECT_TRUE(big.copyBitmap(&src, 0, 0, 6, 4, 4, 2)); // limited to what the source holds past its offset
    EXPECT_EQ(px(big, 1, 1), px(src, 5, 3));
    EXPECT_EQ(px(big, 2, 0), (Px{0, 0, 0, 0}));
}

TEST(BitmapRelief, ShadingBevelsAndShadows)
{
    kwxBitmap face(6, 6), grey(6, 6), other(5, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            set(face, x, y, {x * 40, y * 40, 100, 255});
    kwxBitmap before(&face);
    fillAll(grey, {127, 127, 127, 77});
    // A shading level of 127 is neutral and must leave each byte alone, whatever the alpha of the
    // shading picture.
    face.applyShading(&grey);
    EXPECT_TRUE(same(face, before));
    fillAll(other, {255, 255, 255, 255});
    // A shading picture of another size, 5 columns against 6, is ignored, even though its white
    // would otherwise be far from neutral.
    face.applyShading(&other);
    EXPECT_TRUE(same(face, before));

    kwxBitmap flat(4, 4);
    fillAll(flat, {90, 90, 90, 255});
    // The second argument is a target level, not a factor or an offset: 0.5 * 255 gives 127
    // whatever the 90 was before.
    flat.adjustSaturation(0.0f, 0.5f);
    EXPECT_EQ(px(flat, 1, 1), (Px{127, 127, 127, 255}));

    kwxBitmap shadow(8, 8);
    fillAll(shadow, {100, 100, 100, 255});
    // On a strip one row high the row itself darkens, the row above it lightens, and the row below
    // stays as it was.
    shadow.drawInnerShadow(wxRect(0, 4, 8, 1), 64);
    EXPECT_LT(px(shadow, 0, 4)[0], 100);
    EXPECT_GT(px(shadow, 0, 3)[0], 100);
    EXPECT_EQ(px(shadow, 0, 5)[0], 100);

    kwxBitmap bevel(10, 10);
    fillAll(bevel, {5, 5, 5, 255});
    // The rectangle spans 1 to 6, but the bevel stops one short of it: the bottom edge falls on
    // row 1 + 6 - 2 = 5, and row 6 stays clear.
    bevel.drawBevel(wxRect(1, 1, 6, 6), wxColour(100, 100, 100), false);
    EXPECT_EQ(px(bevel, 6, 6), (Px{5, 5, 5, 255})); // (right, bottom) untouched
    EXPECT_NE(px(bevel, 3, 5), (Px{5, 5, 5, 255})); // the bottom edge on row y + height - 2
    EXPECT_EQ(px(bevel, 3, 6), (Px{5, 5, 5, 255}));
    // At the starting corner a light colour of 100 ends up 64 higher.
    EXPECT_EQ(px(bevel, 1, 1)[2], 164); // top-left starts at the full light colour
}

TEST(BitmapRelief, RadialFadeAndAverageColour)
{
    kwxBitmap fade(20, 10);
    fade.fillRadialFade(wxColour(1, 2, 3));
    EXPECT_EQ(px(fade, 0, 0), (Px{3, 2, 1, 255}));
    // Both transparent points lie 5 pixels, half the height, from the middle (10, 5): one straight
    // up, the other 4 across and 3 down. The opaque corner is more than 11 pixels away.
    EXPECT_EQ(px(fade, 10, 0)[3], 0);
    EXPECT_EQ(px(fade, 6, 8)[3], 0);

    kwxBitmap b(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            set(b, x, y, {0, 0, x * 50 + y, 255});
    double sum = 0, weights = 0;
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x) {
            // The centre counts fully and each neighbour an eighth. Around (0, 0) only nine of the
            // pixels within two steps exist: the neighbours add 459 / 8 = 57.375, the weights add
            // up to 2, and 28.69 truncates to 28.
            const double w = (x == 0 && y == 0) ? 1.0 : 0.125;
            sum += w * (x * 50 + y);
            weights += w;
        }
    EXPECT_EQ(b.getAverageColour(0, 0, 2).Red(), static_cast<int>(sum / weights));
    // A point outside the picture returns this fixed magenta and is not moved to the nearest edge.
    EXPECT_EQ(b.getAverageColour(9, 0, 2), wxColour(255, 0, 255));
    // The pixels around (1, 1) are symmetric, so their mean equals the centre, 50 + 1 = 51,
    // whatever the neighbours weigh.
    EXPECT_EQ(b.getAverageColour(1, 1, 1).Red(), 51);
}

TEST(BitmapGeometry, ScalingIntoNothingIsRefused)
{
    kwxBitmap src(4, 4), empty;
    // A default-made picture has no size, so neither way of scaling has anywhere to write and both
    // return false.
    EXPECT_FALSE(empty.scaleFrom(&src, 1.0f));
    EXPECT_FALSE(empty.resampleFrom(&src));
    kwxBitmap half(2, 2);
    fillAll(src, {10, 20, 30, 40});
    EXPECT_TRUE(half.resampleFrom(&src));
    // Resampling a uniform picture keeps its colour but makes it opaque, 255 where the source has
    // alpha 40; scaleFrom below keeps the 40.
    EXPECT_EQ(px(half, 1, 1), (Px{10, 20, 30, 255}));
    EXPECT_TRUE(half.scaleFrom(&src, 0.0f));
    EXPECT_EQ(px(half, 0, 0), (Px{10, 20, 30, 40}));
}

} // namespace
