/*
 * Turns control positions into circuit values, by table or by formula. A table lookup chooses its
 * scan direction from the two end points, holds the end values outside them and interpolates
 * linearly between neighbours. The formulas give logarithmic and exponential curves, and only the
 * exponential one limits its input.
 */
#include "kwxModeling/kwxPotTaper.h"

#include <cmath>

namespace {

// The result for x strictly between p[i-1] and p[i]: weight t of the earlier point is the distance of x
// from the later point over the segment length.
float interpolateSegment(const iARRAY* table, int i, float t)
{
    return table[i - 1].value * t + (1.0f - t) * table[i].value;
}

float readRising(const iARRAY* table, int count, float x)
{
    const int last = count - 1;
    if (x <= table[0].position)
        return table[0].value;
    if (x >= table[last].position)
        return table[last].value;
    // Stops at the first position at or beyond x, so the one before lies strictly below x and the
    // divisor is not 0, even at a step. Between (0, 10) and (1, 20), x = 0.25 gives t = 0.75 and
    // the value 12.5.
    for (int i = 1; i <= last; ++i) {
        if (table[i].position >= x) {
            const float t = (table[i].position - x) / (table[i].position - table[i - 1].position);
            return interpolateSegment(table, i, t);
        }
    }
    return table[last].value; // only a NaN position gets here
}

float readFalling(const iARRAY* table, int count, float x)
{
    const int last = count - 1;
    if (x >= table[0].position)
        return table[0].value;
    if (x <= table[last].position)
        return table[last].value;
    // The differences are reversed against readRising, so t stays within 0 and 1 on falling
    // positions.
    for (int i = 1; i <= last; ++i) {
        if (table[i].position <= x) {
            const float t = (x - table[i].position) / (table[i - 1].position - table[i].position);
            return interpolateSegment(table, i, t);
        }
    }
    return table[last].value;
}

} // namespace

float getInterArrayValue(const iARRAY* table, int count, float x)
{
    if (!table || count < 1)
        return 0.0f;
    // Only the end points decide the direction; equal ends count as rising.
    if (table[0].position > table[count - 1].position)
        return readFalling(table, count, x);
    return readRising(table, count, x);
}

double audioTaper1000(double x)
{
    // Gives 0 at 0, about 0.1 at 0.5 and 1 at 1; from x = 1.001 on the logarithm is no longer
    // finite.
    return 1.0 - std::log(1.0 + 1000.0 * (1.0 - x)) / std::log(1001.0);
}

float audioTaper1000(float x)
{
    const float rest = 1.0f - x;
    return static_cast<float>(1.0 - std::log(1.0 + 1000.0 * rest) / std::log(1001.0));
}

double audioTaper5(double x)
{
    // A gentler curve than audioTaper1000: about 0.3 at 0.5, with the same ends.
    return 1.0 - std::log(1.0 + 5.0 * (1.0 - x)) / std::log(6.0);
}

float audioTaper5(float x)
{
    const float rest = 1.0f - x;
    return static_cast<float>(1.0 - std::log(1.0 + 5.0 * rest) / std::log(6.0));
}

float expTaper(float x, float base)
{
    float clamped = x;
    // The negated test sends NaN to 0 as well.
    if (!(clamped >= 0.0f))
        clamped = 0.0f;
    if (clamped > 1.0f)
        clamped = 1.0f;
    // base must be above 0 to have a finite logarithm.
    const double logBase = std::log(static_cast<double>(base));
    return static_cast<float>(std::exp(2.0 * logBase * (1.0 - static_cast<double>(clamped))));
}

float expTaper03(float x)
{
    return expTaper(x, 0.3f);
}

float expTaper01(float x)
{
    return expTaper(x, 0.1f);
}
