// The graph's axis mapping: plot size, the warped frequency axis against its closed form, equal range ends,
// sample indices and the view a dragged rectangle zooms to.
#include "kwxGraph/kwxGraphAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

kwxGraphView frequencyView(float warp)
{
    kwxGraphView v;
    v.xLow = 0.0f;
    v.xHigh = 22050.0f;
    v.warp = warp;
    v.width = 310;
    v.height = 160;
    return v;
}

TEST(GraphAxis, WarpedFrequencyAxis)
{
    const kwxGraphView v = frequencyView(4.5f);
    struct Row {
        float hz, share;
    };
    for (Row r : {Row{100.0f, 0.0754f}, Row{1000.0f, 0.3593f}, Row{10000.0f, 0.8272f}}) {
        EXPECT_NEAR(kwxValueToPixelX(v, r.hz) / 310.0f, r.share, 0.0005f) << r.hz;
        // Closed form: ln(1 + t (e^a - 1)) / a.
        const double t = r.hz / 22050.0;
        EXPECT_NEAR(kwxValueToPixelX(v, r.hz), std::log(1.0 + t * (std::exp(4.5) - 1.0)) / 4.5 * 310.0, 1e-3);
        EXPECT_NEAR(kwxPixelToValueX(v, kwxValueToPixelX(v, r.hz)), r.hz, r.hz * 1e-4f);
    }
    for (float a : {0.5f, 4.5f, 5.0f, 30.0f})
        for (float t = 0.0f; t <= 1.0f; t += 0.0625f)
            EXPECT_NEAR(kwxUnwarpPosition(kwxWarpPosition(t, a), a), t, 1e-6f) << a << " " << t;
}

TEST(GraphAxis, LinearWarps)
{
    // Negative, zero (the warp's limit) and NaN warps are linear; a tiny warp is nearly linear, not a 0/0.
    for (float a : {-1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-30f}) {
        const kwxGraphView v = frequencyView(a);
        for (float hz : {0.0f, 100.0f, 11025.0f, 22050.0f}) {
            const float px = kwxValueToPixelX(v, hz);
            EXPECT_NEAR(px, hz / 22050.0f * 310.0f, 1e-3f) << a << " " << hz;
            EXPECT_NEAR(kwxPixelToValueX(v, px), hz, 0.01f);
        }
    }
    // A huge warp stays finite.
    EXPECT_TRUE(std::isfinite(kwxWarpPosition(0.5f, 1e6f)));
    EXPECT_TRUE(std::isfinite(kwxUnwarpPosition(0.5f, 1e6f)));
    EXPECT_EQ(kwxUnwarpPosition(2.0f, 4.5f), 1.0f); // clamped
}

TEST(GraphAxis, VerticalAxisAndEqualEnds)
{
    kwxGraphView v;
    v.width = 310;
    v.height = 160;
    v.yLow = -32.0f;
    v.yHigh = 32.0f;
    EXPECT_FLOAT_EQ(kwxValueToPixelY(v, 32.0f), 0.0f);
    EXPECT_FLOAT_EQ(kwxValueToPixelY(v, -32.0f), 160.0f);
    EXPECT_FLOAT_EQ(kwxPixelToValueY(v, 40.0f), 16.0f);
    EXPECT_TRUE(kwxIsDrawableView(v));

    // Equal ends map every value to the range's start, and the view is not drawable.
    kwxGraphView flat = v;
    flat.xLow = flat.xHigh = 5.0f;
    flat.yLow = flat.yHigh = 3.0f;
    for (float x : {-1e30f, 5.0f, 1e30f}) {
        EXPECT_EQ(kwxValueToPixelX(flat, x), 0.0f);
        EXPECT_EQ(kwxValueToPixelY(flat, x), 160.0f);
    }
    EXPECT_EQ(kwxPixelToValueX(flat, 100.0f), 5.0f);
    EXPECT_FALSE(kwxIsDrawableView(flat));
    kwxGraphView noArea = v;
    noArea.height = 0;
    EXPECT_FALSE(kwxIsDrawableView(noArea));
    EXPECT_EQ(kwxPixelToValueY(noArea, 10.0f), -32.0f);
    kwxGraphView infinite = v;
    infinite.xHigh = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(kwxIsDrawableView(infinite));
}

TEST(GraphAxis, SampleIndex)
{
    EXPECT_EQ(kwxSampleIndex(0.0f, 0.0f, 22050.0f, 4096), 0);
    EXPECT_EQ(kwxSampleIndex(11025.0f, 0.0f, 22050.0f, 4096), 2048);
    EXPECT_EQ(kwxSampleIndex(22050.0f, 0.0f, 22050.0f, 4096), 4095);
    EXPECT_EQ(kwxSampleIndex(-5.0f, 0.0f, 22050.0f, 4096), 0);
    EXPECT_EQ(kwxSampleIndex(1e30f, 0.0f, 22050.0f, 4096), 4095);
    EXPECT_EQ(kwxSampleIndex(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 10), 0);
    EXPECT_EQ(kwxSampleIndex(3.0f, 2.0f, 2.0f, 10), 0);
    EXPECT_EQ(kwxSampleIndex(3.0f, 0.0f, 10.0f, 0), 0);
}

TEST(GraphAxis, ZoomToRectangle)
{
    // A drag from (100, 50) to (200, 150) on a 400 x 250 face with margins of 45: plot pixels 55 .. 155.
    kwxGraphView v;
    v.xLow = 0.0f;
    v.xHigh = 1000.0f;
    v.yLow = 0.0f;
    v.yHigh = 1.0f;
    v.width = 310;
    v.height = 160;
    const kwxGraphZoom z = kwxZoomToRectangle(v, 55, 155, 5, 105);
    EXPECT_NEAR(z.xLow, 177.4f, 0.1f);
    EXPECT_NEAR(z.xHigh, 500.0f, 0.1f);
    EXPECT_NEAR(z.yLow, (160.0f - 105.0f) / 160.0f, 1e-6f);
    EXPECT_NEAR(z.yHigh, (160.0f - 5.0f) / 160.0f, 1e-6f);
}

} // namespace
