// Fills, frames, the alpha mask, the tinted copy and anti-aliased lines, by their bytes (no display needed).
#include "kwxBitmap/kwxBitmap.h"
#include "kwxTestSupport.h"

#include "kwxLog/kwxZDlog.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Px = std::array<int, 4>;

// Returns the four bytes in memory order: blue, green, red, alpha. They are widened to int so that
// a failed EXPECT_EQ prints numbers and not characters. Nothing checks x and y, so they must lie
// inside the picture.
Px px(const kwxBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

void fillAll(kwxBitmap& b, Px v)
{
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            std::uint8_t* p = b.row(y) + 4 * x;
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<std::uint8_t>(v[c]);
        }
}

// Walks the size of a, so b must be at least as large. Comparing row by row through row() means
// the rows need not follow one another without gaps.
bool same(const kwxBitmap& a, const kwxBitmap& b)
{
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width) * 4) != 0)
            return false;
    return true;
}

// Which columns and rows a change touched.
struct Touched {
    // The minimums start above and the maximums below any real position, so the first differing
    // pixel sets all four. If nothing differs they keep these values and count stays 0.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1, count = 0;
};
// Compares all four bytes, so a change in alpha alone counts as a touch. Both pictures must have
// the same size, since before is read at positions taken from after.
Touched touched(const kwxBitmap& before, const kwxBitmap& after)
{
    Touched t;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (px(before, x, y) != px(after, x, y)) {
                t.minX = std::min(t.minX, x);
                t.maxX = std::max(t.maxX, x);
                t.minY = std::min(t.minY, y);
                t.maxY = std::max(t.maxY, y);
                ++t.count;
            }
    return t;
}

TEST(BitmapFills, FillRectClipTable)
{
    struct Row {
        const char* name;
        int x0, y0, x1, y1, cx0, cy0, cx1, cy1;
        int firstX, endX, firstY, endY; // expected filled span, end-exclusive; endX = firstX: nothing
    };
    // A clip value of -1 leaves that side open. In the first row the rectangle runs from column -2
    // to 6, so the picture's own edge cuts it to columns 0 to 5, while rows 1 to 3 are filled as
    // asked.
    const Row rows[] = {
        {"no clip", -2, 1, 6, 4, -1, -1, -1, -1, 0, 6, 1, 4},
        {"clip starts at column 5", 0, 0, 8, 2, 5, -1, -1, -1, 5, 8, 0, 2},
        {"clip ends before column 3", 0, 0, 8, 2, -1, -1, 3, -1, 0, 3, 0, 2},
        {"wholly outside", 20, 20, 30, 30, -1, -1, -1, -1, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxBitmap b(10, 6);
        // The unusual alpha of 77 shows whether a plain fill leaves alpha alone: the expected
        // pixels carry it both inside and outside the rectangle.
        fillAll(b, {1, 1, 1, 77});
        b.fillRect(wxColour(200, 100, 50), row.x0, row.y0, row.x1, row.y1, row.cx0, row.cy0, row.cx1, row.cy1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool in = x >= row.firstX && x < row.endX && y >= row.firstY && y < row.endY;
                // wxColour takes red, green, blue but the bytes lie blue first, so the colour
                // (200, 100, 50) is expected as 50, 100, 200.
                EXPECT_EQ(px(b, x, y), (in ? Px{50, 100, 200, 77} : Px{1, 1, 1, 77})) << x << "," << y;
            }
    }
}

TEST(BitmapFills, BlendedFillFrameAndMask)
{
    kwxBitmap b(4, 4);
    fillAll(b, {100, 100, 100, 30});
    // At half strength 100 and 200 meet at 150. Unlike fillRect, the blended fill makes the pixels
    // it covers opaque: alpha goes from 30 to 255. The end is exclusive, so pixel (2, 2) keeps its
    // old bytes.
    b.fillRectBlended(wxColour(200, 200, 200), 0, 0, 2, 2, 0.5f);
    EXPECT_EQ(px(b, 1, 1), (Px{150, 150, 150, 255}));
    EXPECT_EQ(px(b, 2, 2), (Px{100, 100, 100, 30}));
    // The rectangle reaches far past the 4 x 4 picture and must be cut to it. At full strength the
    // colour replaces the old one entirely.
    b.fillRectBlended(wxColour(9, 8, 7), 0, 0, 10000, 10000, 1.0f);
    EXPECT_EQ(px(b, 3, 3), (Px{7, 8, 9, 255}));

    kwxBitmap f(5, 4);
    fillAll(f, {0, 0, 0, 10});
    f.drawFrame(wxColour(255, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // The frame is one pixel wide and lies on the outermost columns and rows. Like
            // fillRect it keeps the alpha, here 10.
            const bool edge = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(px(f, x, y), (edge ? Px{0, 0, 255, 10} : Px{0, 0, 0, 10}));
        }

    kwxBitmap m(3, 1);
    const Px colours[3] = {{0, 0, 0, 9}, {255, 255, 255, 9}, {90, 60, 30, 9}}; // blue, green, red
    for (int x = 0; x < 3; ++x)
        std::memcpy(m.row(0) + 4 * x, std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(colours[x][0]),
                                                                 static_cast<std::uint8_t>(colours[x][1]),
                                                                 static_cast<std::uint8_t>(colours[x][2]), 9}
                                          .data(),
                    4);
    // Dark becomes opaque and light becomes transparent, while the colour is cleared to black. The
    // third pixel has the plain mean (90 + 60 + 30) / 3 = 60, which gives alpha 255 - 60 = 195; a
    // weighted grey would give another number.
    m.greyToAlphaMask();
    EXPECT_EQ(px(m, 0, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(px(m, 1, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(px(m, 2, 0), (Px{0, 0, 0, 195}));
}

TEST(BitmapFills, TintedCopy)
{
    kwxBitmap mask(4, 4), target(4, 4);
    fillAll(mask, {0, 0, 0, 255});
    fillAll(target, {200, 200, 200, 255});
    kwxBitmap before(&target);
    // Zero opacity counts as success, so the result is true although no byte changes.
    EXPECT_TRUE(target.drawBitmapTinted(&mask, wxColour(30, 20, 10), 0, 0, 4, 4, 0, 0, 0.0f));
    EXPECT_TRUE(same(target, before));
    EXPECT_TRUE(target.drawBitmapTinted(&mask, wxColour(30, 20, 10), 0, 0, 4, 4, 0, 0, 1.0f));
    EXPECT_EQ(px(target, 2, 2), (Px{10, 20, 30, 255}));
    // A rectangle past the mask's end draws only what the mask holds.
    kwxBitmap wide(8, 4);
    // Reading starts at column 2 of a mask 4 wide, so just two of the 8 requested columns exist.
    // They land in columns 0 and 1, and column 2 of the target stays transparent.
    EXPECT_TRUE(wide.drawBitmapTinted(&mask, wxColour(1, 2, 3), 0, 0, 8, 4, 2, 0, 1.0f));
    EXPECT_NE(px(wide, 1, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(px(wide, 2, 0), (Px{0, 0, 0, 0}));
    EXPECT_FALSE(wide.drawBitmapTinted(nullptr, wxColour(1, 2, 3), 0, 0, 8, 4, 0, 0, 1.0f));
}

TEST(BitmapLines, StepsSplatsAndClipping)
{
    kwxBitmap b(64, 64);
    fillAll(b, {0, 0, 0, 255});
    kwxBitmap blank(&b);
    // Both ends coincide, so there is no direction to step along and nothing is drawn.
    b.drawLine(5, 5, 5, 5, wxColour(255, 255, 255), 1.0f);
    EXPECT_TRUE(same(b, blank));
    b.drawLine(2, 0, 40, 0, wxColour(255, 255, 255), 1.0f); // on row 0: outside the splat's margin
    EXPECT_TRUE(same(b, blank));

    // Half way between two rows the splats share their weight equally, so rows 0 and 1 get the
    // same bytes. The loop below leaves out the columns at the ends of the line.
    b.drawLine(2, 0.5f, 40, 0.5f, wxColour(255, 255, 255), 1.0f);
    const Touched half = touched(blank, b);
    EXPECT_EQ(half.minY, 0);
    EXPECT_EQ(half.maxY, 1);
    for (int x = 3; x < 39; ++x)
        EXPECT_EQ(px(b, x, 0), px(b, x, 1)) << x;

    // The line is two billion pixels long in a picture 64 high, so it has to be cut to the picture
    // before it is stepped along.
    kwxBitmap tall(&blank);
    tall.drawLine(0.5f, -1e9f, 0.5f, 1e9f, wxColour(255, 255, 255), 1.0f); // returns at once, in columns 0, 1
    const Touched column = touched(blank, tall);
    EXPECT_GT(column.count, 0);
    EXPECT_EQ(column.minX, 0);
    EXPECT_EQ(column.maxX, 1);
    kwxBitmap nan(&blank);
    // Comparisons with NaN are false, so a range test written the wrong way round would let this
    // end through.
    nan.drawLine(3, 3, std::numeric_limits<float>::quiet_NaN(), 7, wxColour(255, 255, 255), 1.0f);
    nan.drawLine(3, -3.4028235e38f, 30, 30, wxColour(255, 255, 255), 1.0f); // the silence value of a curve
    // Either outcome is accepted: nothing drawn, or a small number of pixels. A steep line two
    // pixels wide over 64 rows touches 128, which is below the bound of 200.
    EXPECT_TRUE(same(nan, blank) || touched(blank, nan).count < 200);
}

TEST(BitmapLines, PolylinesAreTheirSegments)
{
    kwxTempDir dir;
    // The session must be open before the one-point call, because that call reports its refusal in
    // the log read at the end.
    kwxLogStartSession("lines", dir.file("Session.htm"));
    kwxBitmap a(40, 40), b(40, 40);
    const float one[2] = {3, 3};
    a.drawLines(1, one, wxColour(255, 0, 0), 1.0f, 0, 0);
    EXPECT_TRUE(same(a, b));
    const float pts[6] = {3, 4, 20, 11.5f, 30, 35};
    // The points are x, y pairs and the last two arguments shift them by (2, -1): (3, 4) becomes
    // (5, 3), (20, 11.5) becomes (22, 10.5) and (30, 35) becomes (32, 34), the ends used for the
    // two single lines below.
    a.drawLines(3, pts, wxColour(255, 0, 0), 0.8f, 2, -1);
    b.drawLine(5, 3, 22, 10.5f, wxColour(255, 0, 0), 0.8f);
    b.drawLine(22, 10.5f, 32, 34, wxColour(255, 0, 0), 0.8f);
    EXPECT_TRUE(same(a, b));
    kwxLogStopSession();
    EXPECT_NE(kwxReadFileText(dir.file("Session.htm")).find("Need more than 1 point to draw a line. Duh."),
              std::string::npos);
}

TEST(BitmapPixels, AccessorsIgnorePositionsOutside)
{
    kwxBitmap b(3, 3);
    b.setPixel(1, 1, 10, 20, 30, 40);
    unsigned char r, g, bl, a;
    b.getPixel(1, 1, &r, &g, &bl, &a);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(a, 40);
    // A read outside still writes the four outputs, as zeros, so a caller does not go on with
    // leftover values.
    b.getPixel(5, -1, &r, &g, &bl, &a);
    EXPECT_EQ(r + g + bl + a, 0);
    // These writes have no assertion of their own; they must simply return without touching
    // foreign memory. In a 3 x 3 picture index 3 is the first one outside, and the splat at 2.5
    // spreads over columns 2 and 3.
    b.setPixel(-1, 0, 1, 1, 1, 1);
    b.setPixel(3, 3, wxColour(1, 1, 1));
    b.addPixelColour(9, 9, wxColour(1, 1, 1), 1.0f);
    b.plotSplat(2.5f, 2.5f, 255, 255, 255, 1.0f);
    b.addPixelColour(1, 1, wxColour(255, 0, 0), 1.0f);
    b.getPixel(1, 1, &r, &g, &bl, &a);
    // Red was 10 before 255 was added at full strength. It must stop at 255; a byte that wrapped
    // round would read 9.
    EXPECT_EQ(r, 255);
}

} // namespace
