// The graph's grid: which round values get a line and where each falls in the plot, so the labels read 100, 1k,
// -12 rather than 137.4. Plain data; the graph calls it on the GUI thread when it composes its background.
#pragma once

#include "kwxGraphAxis.h"

#include <vector>

struct kwxGridLine {
    double value = 0.0;
    float pixel = 0.0f; // whole pixels from the plot's top (y) or left (x) edge
};

// The smallest 1, 2 or 5 x 10^k that cuts span into at most maxIntervals intervals; 0 where there is none.
double kwxRoundStep(double span, int maxIntervals);

// Every multiple of the round step between the ends (in either order), from the lower end up, for an axis of
// size pixels with lines about spacing pixels apart at the closest.
std::vector<double> kwxLinearGridValues(double low, double high, int size, int spacing);

// The y lines from the top. The y axis is linear.
std::vector<kwxGridLine> kwxYGridLines(const kwxGraphView& view, int spacing);

// The x lines from the left. A linear axis has round steps; a warped one the decades first, then their 5 and
// 2 multiples, each only where it keeps spacing pixels from the lines already placed.
std::vector<kwxGridLine> kwxXGridLines(const kwxGraphView& view, int spacing);
