// Test processing with closed-form answers: identity, gain, invert, one channel muted, silence, a polynomial
// curve, a hard clip, a tanh curve, a first-order low pass, a given biquad and a delay with feedback, with the exact response of each
// for checking measurements. Tests only; one thread at a time (the module that runs it: under the engine lock).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

enum class kwxClosedForm {
    Identity,     // y = x
    Gain,         // y = gain x
    Invert,       // y = -x
    MuteChannel,  // channel mutedChannel is 0, the other passes
    Silence,      // y = 0
    Polynomial,   // y = x + a2 x^2 + a3 x^3
    LowPass,      // y[n] = y[n-1] + c (x[n] - y[n-1]), c = 1 - e^(-2 pi cutoff / rate)
    Biquad,       // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2
    DelayFeedback, // y[n] = x[n] + feedback y[n - delayFrames]
    HardClip,      // y = x held to +-clipLevel
    Tanh           // y = tanh(drive x)
};

struct kwxClosedFormSettings {
    kwxClosedForm behaviour = kwxClosedForm::Identity;
    double gain = 1.0;
    int mutedChannel = 1;
    double a2 = 0.0, a3 = 0.0;
    double cutoffHz = 1000.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2Biquad = 0.0;
    int delayFrames = 4800;
    double feedback = 0.5;
    double clipLevel = 0.5;
    double drive = 2.0;
};

template <class T>
class kwxClosedFormProcessor {
public:
    static constexpr int kChannels = 2;

    explicit kwxClosedFormProcessor(const kwxClosedFormSettings& settings = {}) : m_settings(settings) {}

    const kwxClosedFormSettings& settings() const { return m_settings; }
    void setSettings(const kwxClosedFormSettings& settings)
    {
        m_settings = settings;
        reset();
    }

    // Sizes the delay lines for the rate and clears the run state (where a module prepares).
    void prepare(double rate)
    {
        m_dRate = rate;
        for (auto& line : m_delayLines)
            line.assign(static_cast<std::size_t>(std::max(m_settings.delayFrames, 1)), T(0));
        reset();
    }
    // Frees the delay lines (where a module unprepares); the delay passes its input until the next prepare.
    void unprepare()
    {
        for (auto& line : m_delayLines)
            std::vector<T>().swap(line);
    }
    void reset()
    {
        for (int c = 0; c < kChannels; ++c) {
            m_x1[c] = m_x2[c] = m_y1[c] = m_y2[c] = T(0);
            std::fill(m_delayLines[c].begin(), m_delayLines[c].end(), T(0));
            m_iDelayPosition[c] = 0;
        }
    }

    // In place over up to two channels.
    void process(T* const* ppChannels, int iFrames, int iChannels)
    {
        for (int c = 0; c < std::min(iChannels, kChannels); ++c)
            for (int i = 0; i < iFrames; ++i)
                ppChannels[c][i] = step(c, ppChannels[c][i]);
    }

    // The exact answers.
    // The static curve of the memoryless behaviours (channel 0).
    static double curve(const kwxClosedFormSettings& s, double x)
    {
        switch (s.behaviour) {
        case kwxClosedForm::Gain:
            return s.gain * x;
        case kwxClosedForm::Invert:
            return -x;
        case kwxClosedForm::MuteChannel:
            return s.mutedChannel == 0 ? 0.0 : x;
        case kwxClosedForm::Silence:
            return 0.0;
        case kwxClosedForm::Polynomial:
            return x + s.a2 * x * x + s.a3 * x * x * x;
        case kwxClosedForm::HardClip:
            return std::clamp(x, -s.clipLevel, s.clipLevel);
        case kwxClosedForm::Tanh:
            return std::tanh(s.drive * x);
        default:
            return x;
        }
    }
    // H(e^(i w)) at the frequency, for the linear behaviours (channel 0; the polynomial answers its linear part).
    static std::complex<double> response(const kwxClosedFormSettings& s, double frequencyHz, double rate)
    {
        const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
        const std::complex<double> z1 = std::polar(1.0, -w); // z^-1
        switch (s.behaviour) {
        case kwxClosedForm::LowPass: {
            const double c = lowPassCoefficient(s, rate);
            return c / (1.0 - (1.0 - c) * z1);
        }
        case kwxClosedForm::Biquad:
            return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2Biquad * z1 * z1);
        case kwxClosedForm::DelayFeedback:
            return 1.0 / (1.0 - s.feedback * std::pow(z1, s.delayFrames));
        case kwxClosedForm::Polynomial:
            return 1.0;
        default:
            return curve(s, 1.0);
        }
    }
    static double lowPassCoefficient(const kwxClosedFormSettings& s, double rate)
    {
        return 1.0 - std::exp(-2.0 * std::numbers::pi * s.cutoffHz / rate);
    }

private:
    T step(int c, T x)
    {
        const kwxClosedFormSettings& s = m_settings;
        switch (s.behaviour) {
        case kwxClosedForm::LowPass: {
            const T y = m_y1[c] + static_cast<T>(lowPassCoefficient(s, m_dRate)) * (x - m_y1[c]);
            m_y1[c] = y;
            return y;
        }
        case kwxClosedForm::Biquad: {
            const T y = static_cast<T>(s.b0) * x + static_cast<T>(s.b1) * m_x1[c] + static_cast<T>(s.b2) * m_x2[c] -
                        static_cast<T>(s.a1) * m_y1[c] - static_cast<T>(s.a2Biquad) * m_y2[c];
            m_x2[c] = m_x1[c];
            m_x1[c] = x;
            m_y2[c] = m_y1[c];
            m_y1[c] = y;
            return y;
        }
        case kwxClosedForm::DelayFeedback:
            return delay(c, x);
        case kwxClosedForm::MuteChannel:
            return c == s.mutedChannel ? T(0) : x;
        default:
            return static_cast<T>(curve(s, static_cast<double>(x)));
        }
    }
    T delay(int c, T x)
    {
        std::vector<T>& line = m_delayLines[c];
        if (line.empty())
            return x;
        int& position = m_iDelayPosition[c];
        const T y = x + static_cast<T>(m_settings.feedback) * line[static_cast<std::size_t>(position)];
        line[static_cast<std::size_t>(position)] = y;
        position = (position + 1) % static_cast<int>(line.size());
        return y;
    }

    kwxClosedFormSettings m_settings;
    double m_dRate = 44100.0;
    T m_x1[kChannels] = {}, m_x2[kChannels] = {}, m_y1[kChannels] = {}, m_y2[kChannels] = {};
    std::vector<T> m_delayLines[kChannels];
    int m_iDelayPosition[kChannels] = {};
};
