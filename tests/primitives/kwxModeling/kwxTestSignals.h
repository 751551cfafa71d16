// Signal helpers of the circuit-block tests: closed-form first-order responses and measured responses.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kwxtest {

using cplx = std::complex<double>;

// z^-1 at frequency f for rate fs.
inline cplx unitDelay(double f, double fs)
{
    return std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
}

// The pole of the system's first-order designs: corner limited to 0.49 fs, omega = 6.283 f / fs.
inline double onePole(double cornerHz, double fs)
{
    const double fc = std::min(cornerHz, static_cast<double>(0.49f) * fs);
    return std::exp(-6.283 * fc / fs);
}

// First-order high pass g (1 + a)/2 (1 - z^-1)/(1 - a z^-1).
inline cplx onePoleHighPass(double f, double fs, double cornerHz, double gain)
{
    const double a = onePole(cornerHz, fs);
    const cplx z1 = unitDelay(f, fs);
    return gain * (1.0 + a) / 2.0 * (1.0 - z1) / (1.0 - a * z1);
}

// First-order low pass g (1 - a)/1.12 (1 + 0.12 z^-1)/(1 - a z^-1): unity at DC, a zero at -0.12.
inline cplx onePoleLowPass(double f, double fs, double cornerHz, double gain)
{
    const double a = onePole(cornerHz, fs);
    const cplx z1 = unitDelay(f, fs);
    return gain * (1.0 - a) / 1.12 * (1.0 + 0.12 * z1) / (1.0 - a * z1);
}

// The system's level law: linear = exp(dB / 8.656).
inline double systemGain(double dB)
{
    return std::exp(dB / 8.656);
}

// A first-order shelf of the system's filter designs: a pole at poleHz and a zero at zeroHz, each
// exp(-6.283 f / fs) in the z plane, scaled to dcGain at 0 Hz.
inline cplx firstOrderShelf(double f, double fs, double poleHz, double zeroHz, double dcGain)
{
    const double p = std::exp(-6.283 * poleHz / fs);
    const double z = std::exp(-6.283 * zeroHz / fs);
    const cplx z1 = unitDelay(f, fs);
    return dcGain * (1.0 - p) / (1.0 - z) * (1.0 - z * z1) / (1.0 - p * z1);
}

// The shelves' first-order sections for a band gain of g dB at the corner c and an output gain `gain`.
// Low and high shelf: a cut has its zero at c and its pole at c r, a boost its pole at c and its zero at c / r,
// with r = systemGain(-g) for the low shelf and systemGain(g) for the high one. The symmetric (m) shelves put
// the pole at c r and the zero at c / r with r = systemGain(-g / 2) and systemGain(g / 2). A low shelf is
// systemGain(g) times the gain at 0 Hz, a high shelf the gain itself there.
inline cplx lowShelf(double f, double fs, double c, double g, double gain = 1.0)
{
    const double r = systemGain(-g);
    return g < 0 ? firstOrderShelf(f, fs, c * r, c, gain / r) : firstOrderShelf(f, fs, c, c / r, gain / r);
}

inline cplx highShelf(double f, double fs, double c, double g, double gain = 1.0)
{
    const double r = systemGain(g);
    return g < 0 ? firstOrderShelf(f, fs, c * r, c, gain) : firstOrderShelf(f, fs, c, c / r, gain);
}

inline cplx lowShelfM(double f, double fs, double c, double g, double gain = 1.0)
{
    const double r = systemGain(-g / 2);
    return firstOrderShelf(f, fs, c * r, c / r, gain / (r * r));
}

inline cplx highShelfM(double f, double fs, double c, double g, double gain = 1.0)
{
    const double r = systemGain(g / 2);
    return firstOrderShelf(f, fs, c * r, c / r, gain);
}

// The DFT of a sampled response at one frequency.
inline cplx dftAt(const std::vector<double>& h, double f, double fs)
{
    cplx sum = 0.0;
    const cplx step = unitDelay(f, fs);
    cplx w = 1.0;
    for (double v : h) {
        sum += v * w;
        w *= step;
    }
    return sum;
}

inline double dB(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

// Impulse response of a per-sample routine process(x) over n samples.
template <class Process>
std::vector<double> impulseResponse(int n, Process process)
{
    std::vector<double> h(n);
    for (int i = 0; i < n; ++i)
        h[i] = static_cast<double>(process(i == 0 ? 1.0 : 0.0));
    return h;
}

// Gain at frequency f of the steady-state output for a sine of that frequency: the output's component at f
// (quadrature demodulation over whole periods after `settle` samples) over the input amplitude.
template <class Process>
double sineGain(double f, double fs, double amplitude, int settle, int periods, Process process)
{
    const int measure = static_cast<int>(std::lround(periods * fs / f));
    cplx sum = 0.0;
    for (int i = 0; i < settle + measure; ++i) {
        const double phase = 2.0 * std::numbers::pi * f * i / fs;
        const double y = static_cast<double>(process(amplitude * std::sin(phase)));
        if (i >= settle)
            sum += y * std::polar(1.0, -phase);
    }
    return 2.0 * std::abs(sum) / measure / amplitude;
}

} // namespace kwxtest
