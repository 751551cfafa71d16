// The point caches of graph curves: one point per sample when sparse, at most one per column when dense, each
// column's lowest and highest sample kept for marked plots, the x limits, and samples no plot can show (huge, the
// dB floor, NaN) drawn in bounded time without touching anything outside the picture.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxGraph/kwxGraphPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

kwxGraphView plot(float xHigh)
{
    kwxGraphView v;
    v.xHigh = xHigh;
    v.yLow = -1.0f;
    v.yHigh = 1.0f;
    v.width = 310;
    v.height = 160;
    return v;
}

std::vector<float> sine(int n)
{
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = std::sin(6.2831853f * 3.0f * i / n);
    return s;
}

TEST(GraphPoints, SparseAndDense)
{
    std::vector<float> points;
    const std::vector<float> few = sine(100);
    kwxBuildPointCache(plot(100.0f), {few.data(), 100, 0.0f, 100.0f}, -1e6f, 1e6f, false, points);
    ASSERT_EQ(points.size(), 200u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_NEAR(points[2 * i], i * 3.1f, 1e-3f);
        EXPECT_NEAR(points[2 * i + 1], 80.0f - few[i] * 80.0f, 1e-3f);
    }

    const std::vector<float> many = sine(4096);
    kwxBuildPointCache(plot(22050.0f), {many.data(), 4096, 0.0f, 22050.0f}, -1e6f, 1e6f, false, points);
    EXPECT_LE(points.size() / 2, 310u);
    EXPECT_GE(points.size() / 2, 300u);
    for (std::size_t i = 2; i < points.size(); i += 2)
        EXPECT_GT(points[i], points[i - 2]); // one point per column, left to right
    // Marked plots: a column's lowest and highest sample, so at most two points a column, left to right.
    kwxBuildPointCache(plot(22050.0f), {many.data(), 4096, 0.0f, 22050.0f}, -1e6f, 1e6f, true, points);
    EXPECT_LE(points.size() / 2, 620u);
    EXPECT_GE(points.size() / 2, 300u);
    for (std::size_t i = 4; i < points.size(); i += 2) {
        EXPECT_GE(points[i], points[i - 2]);
        EXPECT_GT(points[i], points[i - 4]);
    }

    // Columns outside the x limits are left out.
    kwxBuildPointCache(plot(22050.0f), {many.data(), 4096, 0.0f, 22050.0f}, 0.0f, 11025.0f, false, points);
    EXPECT_NEAR(static_cast<double>(points.size() / 2), 155.0, 1.0);
    EXPECT_LE(points[points.size() - 2], 155.0f);
}

TEST(GraphPoints, MarkedPlotsKeepPeaks)
{
    // One narrow spike among 4096 samples: a column's first sample misses it, the column's largest does not.
    std::vector<float> s(4096, -1.0f);
    s[1003] = 1.0f;
    std::vector<float> plain, marked;
    const kwxGraphSamples curve{s.data(), 4096, 0.0f, 4096.0f};
    kwxBuildPointCache(plot(4096.0f), curve, -1e6f, 1e6f, false, plain);
    kwxBuildPointCache(plot(4096.0f), curve, -1e6f, 1e6f, true, marked);
    auto highest = [](const std::vector<float>& p) {
        float top = 1e9f;
        for (std::size_t i = 1; i < p.size(); i += 2)
            top = std::min(top, p[i]);
        return top;
    };
    EXPECT_FLOAT_EQ(highest(plain), 160.0f);
    EXPECT_FLOAT_EQ(highest(marked), 0.0f);
}

TEST(GraphPoints, MarkedDenseColumnsKeepBothExtremes)
{
    // A tone much denser than the columns: each column spans the whole swing, the lower half as far as the upper.
    const int n = 20000;
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = 0.8f * std::sin(6.2831853f * 997.0f * i / n);
    std::vector<float> points;
    kwxBuildPointCache(plot(1.0f), {s.data(), n, 0.0f, 1.0f}, -1e6f, 1e6f, true, points);
    float top = 1e9f, bottom = -1e9f;
    for (std::size_t i = 1; i < points.size(); i += 2) {
        top = std::min(top, points[i]);
        bottom = std::max(bottom, points[i]);
    }
    EXPECT_NEAR(80.0f - top, 64.0f, 1.0f);
    EXPECT_NEAR(bottom - 80.0f, 64.0f, 1.0f);
}

// How often a sequence turns from rising to falling or back; equal neighbours turn nothing.
int directionChanges(const std::vector<float>& values)
{
    int changes = 0, direction = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const int step = values[i] > values[i - 1] ? 1 : (values[i] < values[i - 1] ? -1 : 0);
        if (step != 0 && direction != 0 && step != direction)
            ++changes;
        if (step != 0)
            direction = step;
    }
    return changes;
}

TEST(GraphPoints, MarkedDenseColumnsDrawInTimeOrder)
{
    // A few samples a column: the line through each column's low and high, taken in the order they occur, turns
    // no more often than the signal does (a ramp not at all); the other order would zigzag in every column.
    struct Case {
        const char* name;
        int count;
        float (*at)(int i, int n);
    };
    const Case cases[] = {
        {"rising ramp", 4096, [](int i, int n) { return -0.9f + 1.8f * i / n; }},
        {"falling ramp", 1000, [](int i, int n) { return 0.9f - 1.8f * i / n; }},
        {"slow sine", 4096, [](int i, int n) { return 0.8f * std::sin(6.2831853f * 3.0f * i / n); }},
        {"sine of three samples a column", 1000,
         [](int i, int n) { return 0.8f * std::sin(6.2831853f * 2.0f * i / n + 0.3f); }},
    };
    for (const Case& c : cases) {
        std::vector<float> s(c.count);
        for (int i = 0; i < c.count; ++i)
            s[i] = c.at(i, c.count);
        std::vector<float> points;
        kwxBuildPointCache(plot(1.0f), {s.data(), c.count, 0.0f, 1.0f}, -1e6f, 1e6f, true, points);
        std::vector<float> ys;
        for (std::size_t i = 1; i < points.size(); i += 2)
            ys.push_back(points[i]);
        ASSERT_GE(ys.size(), 300u) << c.name;
        EXPECT_LE(directionChanges(ys), directionChanges(s)) << c.name;
    }
}

// A curve that leaves the shown range (an error curve over a fixed axis) runs along the plot's edge there, never
// into the margins above or below it: a ramp from -3 to 3 over the range -1 .. 1 lies a third on each edge.
TEST(GraphPoints, ValuesBeyondTheRangeLieOnThePlotsEdges)
{
    for (auto [n, peaks] : {std::pair{100, false}, std::pair{4096, false}, std::pair{4096, true}}) {
        SCOPED_TRACE(n);
        std::vector<float> s(n);
        for (int i = 0; i < n; ++i)
            s[i] = -3.0f + 6.0f * static_cast<float>(i) / static_cast<float>(n - 1);
        std::vector<float> points;
        kwxBuildPointCache(plot(1.0f), {s.data(), n, 0.0f, 1.0f}, -1e6f, 1e6f, peaks, points);
        ASSERT_GE(points.size(), 200u);
        int top = 0, bottom = 0;
        for (std::size_t i = 1; i < points.size(); i += 2) {
            EXPECT_GE(points[i], 0.0f);
            EXPECT_LE(points[i], 160.0f);
            top += points[i] == 0.0f ? 1 : 0;
            bottom += points[i] == 160.0f ? 1 : 0;
        }
        const double third = static_cast<double>(points.size() / 2) / 3.0;
        EXPECT_NEAR(top, third, 0.05 * third);
        EXPECT_NEAR(bottom, third, 0.05 * third);
    }
}

TEST(GraphPoints, UnplottableSamplesStayInBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [n, peaks] : {std::pair{100, false}, std::pair{4096, false}, std::pair{4096, true}}) {
        std::vector<float> s(n);
        for (int i = 0; i < n; ++i)
            s[i] = i % 3 == 0 ? 1e9f : (i % 3 == 1 ? -3.4028235e38f : nan);
        std::vector<float> points;
        kwxBuildPointCache(plot(1.0f), {s.data(), n, 0.0f, 1.0f}, -1e6f, 1e6f, peaks, points);
        for (float p : points)
            EXPECT_TRUE(std::isfinite(p));
        for (std::size_t i = 1; i < points.size(); i += 2)
            EXPECT_LE(points[i], 160.0f); // the floor lies on the plot's bottom
        // Drawn like the graph does, with the margins: returns at once and writes only into the picture.
        kwxBitmap picture(400, 250);
        picture.drawLines(static_cast<int>(points.size() / 2), points.data(), wxColour(255, 0, 0), 0.5f, 45, 45);
        int drawn = 0;
        for (int x = 0; x < picture.width; ++x)
            drawn += picture.row(200)[4 * x + 2] > 0 ? 1 : 0;
        if (!peaks) {
            EXPECT_GT(drawn, 0) << n; // the spikes from the floor reach up through the plot
        }
    }
    // Equal range ends: nothing to draw.
    std::vector<float> s(10, 0.5f), points{1.0f, 2.0f};
    kwxGraphView flat = plot(1.0f);
    flat.yLow = flat.yHigh = 0.0f;
    kwxBuildPointCache(flat, {s.data(), 10, 0.0f, 1.0f}, -1e6f, 1e6f, false, points);
    EXPECT_TRUE(points.empty());
}

} // namespace
