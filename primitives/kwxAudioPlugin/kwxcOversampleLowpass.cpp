#include "kwxcOversampleLowpass.h"

#include <cstring>

namespace {

// 8th-order Butterworth low-pass by the bilinear transform, corner at one eighth of the oversampled rate,
// unity gain at DC; every constant rounded to ten decimals, and these rounded values are the filter.
constexpr double kInputScale = 9266.871417;
constexpr double kFeedback[8] = {
    // weights of y[n-8] .. y[n-1], oldest first, matching the history order
    -0.0155076153, 0.1863424777, -1.0016965796, 3.1560252607,
    -6.4001540603, 8.5998150648, -7.5362341101, 3.9837842732,
};

} // namespace

kwxcOversampleLowpass::kwxcOversampleLowpass()
{
    std::memset(m_sections, 0, sizeof(m_sections));
}

inline double kwxcOversampleLowpass::stepSection(Section& s, double v)
{
    for (int i = 0; i < kHistory - 1; ++i) {
        s.x[i] = s.x[i + 1];
        s.y[i] = s.y[i + 1];
    }
    s.x[8] = v / kInputScale;
    const double* x = s.x;
    const double* y = s.y;
    double out = (x[8] + x[0]) + 8.0 * (x[7] + x[1]) + 28.0 * (x[6] + x[2]) + 56.0 * (x[5] + x[3]) + 70.0 * x[4];
    for (int i = 0; i < 8; ++i)
        out += kFeedback[i] * y[i];
    s.y[8] = out;
    return out;
}

double kwxcOversampleLowpass::step(int channel, double v)
{
    return stepSection(m_sections[1][channel], stepSection(m_sections[0][channel], v));
}

void kwxcOversampleLowpass::filterBlock(int channel, double* samples, int n)
{
    Section& first = m_sections[0][channel];
    Section& second = m_sections[1][channel];
    for (int i = 0; i < n; ++i)
        samples[i] = stepSection(second, stepSection(first, samples[i]));
}

void kwxcOversampleLowpass::filterBlockPair(double* channel0, double* channel1, int n)
{
    Section& first0 = m_sections[0][0];
    Section& second0 = m_sections[1][0];
    Section& first1 = m_sections[0][1];
    Section& second1 = m_sections[1][1];
    for (int i = 0; i < n; ++i) {
        const double a = stepSection(first0, channel0[i]);
        const double b = stepSection(first1, channel1[i]);
        channel0[i] = stepSection(second0, a);
        channel1[i] = stepSection(second1, b);
    }
}

void kwxcInterpolate4x(double* b, int frames, double& previous)
{
    if (frames < 1)
        return;
    // Downwards, so no host sample is overwritten before it has moved.
    for (int j = frames - 1; j >= 0; --j)
        b[4 * j + 3] = b[j];
    double p = previous;
    previous = b[4 * frames - 1];
    for (int j = 0; j < frames; ++j) {
        const int k = 4 * j;
        const double s = b[k + 3];
        const double d = (p + s) / 2.0;
        b[k] = (p + d) / 2.0;
        b[k + 1] = d;
        b[k + 2] = (s + d) / 2.0;
        p = s;
    }
}

void kwxcDecimate4x(double* b, int frames)
{
    for (int k = 0; k < frames; ++k)
        b[k] = 0.25 * (((b[4 * k] + b[4 * k + 1]) + b[4 * k + 2]) + b[4 * k + 3]);
}
