// Small double-precision blocks the impulse models are built from: biquad designs, a fixed-seed noise source,
// fades and level scaling. Used by the data-folder generator only, on its one thread.
#pragma once

#include <cstdint>
#include <vector>

using kwxSignal = std::vector<double>;

constexpr double kwxDatagenRate = 44100.0;

// One second-order section, direct form I, normalised coefficients (a0 = 1).
class kwxBiquad {
public:
    static kwxBiquad lowPass(double frequency, double q);
    static kwxBiquad highPass(double frequency, double q);
    static kwxBiquad peak(double frequency, double q, double gainDB);
    static kwxBiquad lowShelf(double frequency, double slope, double gainDB);
    static kwxBiquad highShelf(double frequency, double slope, double gainDB);
    static kwxBiquad onePoleLowPass(double frequency);
    static kwxBiquad onePoleHighPass(double frequency);

    double step(double x);
    void run(kwxSignal& signal);
    void reset() { m_x1 = m_x2 = m_y1 = m_y2 = 0.0; }

private:
    double m_b0 = 1.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;
};

// First-order all-pass y = a x + x1 - a y1; the element of dispersive chains.
class kwxAllPass1 {
public:
    explicit kwxAllPass1(double a = 0.0) : m_a(a) {}
    double step(double x)
    {
        const double y = m_a * x + m_x1 - m_a * m_y1;
        m_x1 = x;
        m_y1 = y;
        return y;
    }

private:
    double m_a;
    double m_x1 = 0.0, m_y1 = 0.0;
};

// A delay of whole samples (at least 1).
class kwxDelay {
public:
    explicit kwxDelay(int length) : m_line(static_cast<std::size_t>(length < 1 ? 1 : length), 0.0) {}
    // The sample written length steps ago; then x is stored.
    double step(double x)
    {
        const double y = m_line[m_iPos];
        m_line[m_iPos] = x;
        m_iPos = (m_iPos + 1) % m_line.size();
        return y;
    }

private:
    kwxSignal m_line;
    std::size_t m_iPos = 0;
};

// Fixed-seed generator (splitmix64): the same numbers on every machine.
class kwxNoise {
public:
    explicit kwxNoise(std::uint64_t seed) : m_state(seed) {}
    // Uniform in [-1, 1).
    double uniform();
    // Gaussian by the sum of four uniforms (scaled to unit variance).
    double gaussian();

private:
    std::uint64_t next();
    std::uint64_t m_state;
};

// Sample count of a time in seconds at the generator's rate.
int kwxFrames(double seconds);
// Adds gain x signal delayed by delay samples into out (the tail beyond out's length is dropped).
void kwxAddDelayed(kwxSignal& out, const kwxSignal& signal, double delay, double gain);
// Raised-cosine fade to zero over the last fraction of the signal; the last sample becomes 0.
void kwxFadeOutTail(kwxSignal& signal, double fraction);
double kwxPeak(const kwxSignal& signal);
double kwxEnergy(const kwxSignal& signal);
void kwxScale(kwxSignal& signal, double gain);
