// Potentiometer tapers and fitted curve tables: control positions turned into circuit values.
// Free functions without state; the circuit blocks call them while they are designed, never per sample.
#pragma once

// One point of a curve table: a control position and the curve's value there. Tables are constant
// arrays in static storage whose positions run monotonically, rising or falling (neighbours may share
// a position, making a step).
struct iARRAY {
    float position;
    float value;
};
static_assert(sizeof(iARRAY) == 8);

// Linear interpolation in a table of count points (count at least 1), held at the end values outside
// the positions. A NaN position reads the last value.
float getInterArrayValue(const iARRAY* table, int count, float x);

// The form written by generated filter code: the count is the size of the named array.
template <int K>
float getInterArrayValue(const iARRAY (&table)[K], float x)
{
    return getInterArrayValue(table, K, x);
}

// Audio (logarithmic) tapers: the fraction of the track a log pot presents at position x in 0..1.
// Not clamped: callers keep x within [0, 1].
double audioTaper1000(double x);
float audioTaper1000(float x);
double audioTaper5(double x);
float audioTaper5(float x);

// Exponential taper base^(2 (1 - x)): base^2 at 0, base at 0.5, 1 at 1. x is clamped to [0, 1] first
// (NaN counts as 0).
float expTaper(float x, float base);
float expTaper03(float x);
float expTaper01(float x);
