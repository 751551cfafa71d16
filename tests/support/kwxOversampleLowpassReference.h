// The mix-down resampling filter in its first, plain form: histories shifted through memory and every input
// divided by the scale, one sample at a time. Tests and benches hold the fast filter against it.
#pragma once

class kwxOversampleLowpassReference {
public:
    static constexpr int kChannels = 2;
    static constexpr int kHistory = 9;

    // One sample of one channel through both sections.
    double step(int channel, double v)
    {
        return stepSection(m_sections[1][channel], stepSection(m_sections[0][channel], v));
    }
    void filterBlock(int channel, double* samples, int n)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = step(channel, samples[i]);
    }

private:
    // index 0 is the oldest sample, 8 the newest
    struct Section {
        double x[kHistory] = {};
        double y[kHistory] = {};
    };

    // 8th-order Butterworth low pass at one eighth of the oversampled rate, constants rounded to ten decimals.
    static double stepSection(Section& s, double v)
    {
        constexpr double kInputScale = 9266.871417;
        constexpr double kFeedback[8] = {
            -0.0155076153, 0.1863424777, -1.0016965796, 3.1560252607,
            -6.4001540603, 8.5998150648, -7.5362341101, 3.9837842732,
        };
        for (int i = 0; i < kHistory - 1; ++i) {
            s.x[i] = s.x[i + 1];
            s.y[i] = s.y[i + 1];
        }
        s.x[8] = v / kInputScale;
        const double* x = s.x;
        const double* y = s.y;
        double out =
            (x[8] + x[0]) + 8.0 * (x[7] + x[1]) + 28.0 * (x[6] + x[2]) + 56.0 * (x[5] + x[3]) + 70.0 * x[4];
        for (int i = 0; i < 8; ++i)
            out += kFeedback[i] * y[i];
        s.y[8] = out;
        return out;
    }

    Section m_sections[2][kChannels]; // [section][channel]
};
