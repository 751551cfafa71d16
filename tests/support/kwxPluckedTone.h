// A plucked string, re-plucked every 0.3 to 0.5 s at a new pitch and strength: the drive of the per-sample
// benches and of the tests that hold fast routines against their plain forms. It does not repeat within a run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

template <typename T>
class kwxPluckedTone {
public:
    // frames samples at rate fs whose largest magnitude is peak.
    explicit kwxPluckedTone(double peak, double fs = 44100.0, int frames = 1 << 18)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        std::vector<double> x(static_cast<std::size_t>(frames));
        std::vector<double> loop;
        std::size_t head = 0;
        int untilPluck = 0;
        double strength = 1.0;
        for (double& v : x) {
            if (untilPluck-- <= 0) {
                // Pitches between 82 and 660 Hz, each plucked as a burst of noise filling its loop.
                const double f = 82.0 * std::pow(2.0, 3.0 * (uniform(random) + 1.0) / 2.0);
                loop.assign(static_cast<std::size_t>(std::max(2.0, fs / f)), 0.0);
                strength = 0.3 + 0.35 * (uniform(random) + 1.0);
                for (double& s : loop)
                    s = strength * uniform(random);
                head = 0;
                untilPluck = static_cast<int>(fs * (0.4 + 0.2 * uniform(random)));
            }
            // Karplus-Strong: the loop's averaging low pass and a slight loss per round.
            const std::size_t next = (head + 1) % loop.size();
            v = loop[head];
            loop[head] = 0.4985 * (loop[head] + loop[next]);
            head = next;
        }
        double largest = 0.0;
        for (double v : x)
            largest = std::max(largest, std::fabs(v));
        m_samples.resize(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            m_samples[i] = static_cast<T>(x[i] * peak / largest);
    }

    // The next n samples (n at most the length), continuing where the last call ended and wrapping at the end.
    const T* next(int n)
    {
        if (m_position + static_cast<std::size_t>(n) > m_samples.size())
            m_position = 0;
        const T* p = m_samples.data() + m_position;
        m_position += static_cast<std::size_t>(n);
        return p;
    }
    const std::vector<T>& samples() const { return m_samples; }

private:
    std::vector<T> m_samples;
    std::size_t m_position = 0;
};
