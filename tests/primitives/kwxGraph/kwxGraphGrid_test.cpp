// The graph's grid at round values: the 1-2-5 step, the lines of linear ranges and the decade lines of a warped
// frequency axis, with the labels they read. Expected values worked out by hand from the axis formulas.
#include "kwxGraph/kwxGraphGrid.h"
#include "kwxGraph/kwxGraphText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<wxString> xLabels(const std::vector<kwxGridLine>& lines)
{
    std::vector<wxString> texts;
    for (const kwxGridLine& l : lines)
        texts.push_back(kwxXAxisLabel(static_cast<float>(l.value)));
    return texts;
}

std::vector<wxString> yLabels(const std::vector<kwxGridLine>& lines)
{
    std::vector<wxString> texts;
    for (const kwxGridLine& l : lines)
        texts.push_back(kwxYAxisLabel(static_cast<float>(l.value)));
    return texts;
}

TEST(GraphGrid, RoundStep)
{
    struct Row {
        double span;
        int intervals;
        double step;
    };
    for (Row r : {Row{64.0, 9, 10.0}, Row{45.0, 9, 5.0}, Row{1.0, 8, 0.2}, Row{124.0, 9, 20.0}, Row{1.0, 11, 0.1},
                  Row{0.3, 3, 0.1}, Row{-64.0, 9, 10.0}, Row{3e-5, 3, 1e-5}, Row{0.0, 5, 0.0}, Row{5.0, 0, 0.0},
                  Row{std::numeric_limits<double>::infinity(), 5, 0.0}})
        EXPECT_DOUBLE_EQ(kwxRoundStep(r.span, r.intervals), r.step) << r.span << " / " << r.intervals;
}

TEST(GraphGrid, LinearRanges)
{
    struct Row {
        double low, high;
        int size, spacing;
        std::vector<double> values;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Row> rows = {
        {-32.0, 32.0, 160, 20, {-30, -20, -10, 0, 10, 20, 30}},
        {32.0, -32.0, 160, 20, {-30, -20, -10, 0, 10, 20, 30}},
        {-40.0, 5.0, 160, 20, {-40, -35, -30, -25, -20, -15, -10, -5, 0, 5}},
        {-124.0, 0.0, 160, 20, {-120, -100, -80, -60, -40, -20, 0}},
        {-64.0, 6.0, 160, 20, {-60, -50, -40, -30, -20, -10, 0}},
        {0.0, 1.0, 310, 40, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {1000.0, 1500.0, 310, 40, {1000, 1100, 1200, 1300, 1400, 1500}},
        {-0.3, 0.3, 100, 20, {-0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3}},
        {0.5, 0.5, 160, 20, {}},
        {0.0, nan, 160, 20, {}},
        {0.0, 1.0, 0, 20, {}},
    };
    for (const Row& r : rows) {
        const std::vector<double> v = kwxLinearGridValues(r.low, r.high, r.size, r.spacing);
        ASSERT_EQ(v.size(), r.values.size()) << r.low << ".." << r.high;
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], r.values[i], 1e-9 * std::fabs(r.high - r.low)) << r.low << ".." << r.high << " #" << i;
    }
    // Zero is exactly zero, so it reads "0" and not "-0" or a tiny prefixed number.
    EXPECT_EQ(kwxLinearGridValues(-0.3, 0.3, 100, 20)[3], 0.0);
}

TEST(GraphGrid, YLinesFromTheTop)
{
    kwxGraphView v;
    v.yLow = -32.0f;
    v.yHigh = 32.0f;
    v.width = 310;
    v.height = 160;
    const std::vector<kwxGridLine> lines = kwxYGridLines(v, 20);
    EXPECT_EQ(yLabels(lines), (std::vector<wxString>{"30", "20", "10", "0", "-10", "-20", "-30"}));
    // 160 - (value + 32) / 64 * 160
    const std::vector<float> pixels = {5, 30, 55, 80, 105, 130, 155};
    ASSERT_EQ(lines.size(), pixels.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].pixel, pixels[i]) << i;

    v.yLow = -40.0f;
    v.yHigh = 5.0f;
    EXPECT_EQ(yLabels(kwxYGridLines(v, 20)),
              (std::vector<wxString>{"5", "0", "-5", "-10", "-15", "-20", "-25", "-30", "-35", "-40"}));
    v.yLow = -1.0f;
    v.yHigh = 1.0f;
    EXPECT_EQ(yLabels(kwxYGridLines(v, 20)),
              (std::vector<wxString>{"1", "500m", "0", "-500m", "-1"}));
}

kwxGraphView frequencyView(float high, float warp, int width)
{
    kwxGraphView v;
    v.xLow = 0.0f;
    v.xHigh = high;
    v.warp = warp;
    v.width = width;
    v.height = 160;
    return v;
}

TEST(GraphGrid, WarpedFrequencyAxis)
{
    struct Row {
        kwxGraphView view;
        std::vector<wxString> labels;
        std::vector<float> pixels; // ln(1 + f / fmax * (e^w - 1)) / w * width; -1: not checked
    };
    const std::vector<Row> rows = {
        // 10 (2.7 px) and 0 crowd 100 (23.4); 500 (76.1) is 35 px from 1k (111.4); 200 (40.8) and 50 too close.
        {frequencyView(22050.0f, 4.5f, 310),
         {"100", "1k", "2k", "5k", "10k", "20k"},
         {23, 111, 152, 210, 256, 303}},
        // A steeper warp on a wider plot: room for 1 (7.3 px), 10 and the 5s and 2s down to 200, but not for 50
        // (38.8 px from 100), 20 or 0.
        {frequencyView(24000.0f, 8.0f, 500),
         {"1", "10", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"},
         {7, -1, 162, 203, 259, 302, 345, 402, 445, 489}},
        // The Bode view's steep warp: 1 (6.6 px) is too close to 10 (44.9), and 0.1 (0.7 px) lies five decades
        // below 10k, out of the axis's reach, so 0 is the first label; 500 (222.0) is 36 px from 1k (258.0).
        {frequencyView(22050.0f, 8.0f, 420), {"0", "10", "100", "1k", "10k"}, {0, 45, 140, 258, 379}},
    };
    for (const Row& r : rows) {
        const std::vector<kwxGridLine> lines = kwxXGridLines(r.view, 40);
        EXPECT_EQ(xLabels(lines), r.labels) << r.view.warp;
        ASSERT_EQ(lines.size(), r.pixels.size());
        for (size_t i = 0; i < lines.size(); ++i)
            if (r.pixels[i] >= 0.0f) {
                EXPECT_EQ(lines[i].pixel, r.pixels[i]) << r.view.warp << " #" << i;
            }
    }
}

TEST(GraphGrid, LinearAndZoomedXAxes)
{
    kwxGraphView v = frequencyView(1.0f, -1.0f, 310);
    std::vector<kwxGridLine> lines = kwxXGridLines(v, 40);
    EXPECT_EQ(xLabels(lines), (std::vector<wxString>{"0", "200m", "400m", "600m", "800m", "1"}));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].pixel, 62.0f);
    EXPECT_EQ(lines[5].pixel, 310.0f);

    // Zoomed into a warped axis: only 1 kHz is a decade value, so the view's own round steps take over.
    v.xLow = 1000.0f;
    v.xHigh = 1500.0f;
    v.warp = 0.1f;
    EXPECT_EQ(xLabels(kwxXGridLines(v, 40)), (std::vector<wxString>{"1k", "1.1k", "1.2k", "1.3k", "1.4k", "1.5k"}));

    // Ranges that give no grid.
    for (kwxGraphView bad : {frequencyView(0.0f, 4.5f, 310), frequencyView(22050.0f, 4.5f, 0),
                             frequencyView(std::numeric_limits<float>::infinity(), 4.5f, 310)})
        EXPECT_TRUE(kwxXGridLines(bad, 40).empty());
}

} // namespace
