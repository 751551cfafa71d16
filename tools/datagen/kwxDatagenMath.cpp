/*
 * Computes filter coefficients, repeatable noise, delayed mixing, fades and level figures for
 * signals held as vectors of doubles. Each design function returns a filter with cleared history,
 * which run then applies in place through step. That history survives between calls, so a filter
 * used on a second signal carries on from the first unless it is reset. The designs hold only at
 * kwxDatagenRate, which the shared frequency conversion builds in.
 */
#include "kwxDatagenMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Radians per sample: 1000 Hz gives about 0.1425 and 22050 Hz gives pi. The designs need a
// frequency strictly between those of 0 and pi.
double omega(double frequency)
{
    return 2.0 * kPi * frequency / kwxDatagenRate;
}

} // namespace

// Designs after the usual bilinear-transform cookbook forms.
kwxBiquad kwxBiquad::lowPass(double frequency, double q)
{
    // Gain is 1 at 0 Hz and q at the corner, so 0.7071 puts the corner 3 dB down.
    const double w = omega(frequency), c = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
    kwxBiquad f;
    f.m_b0 = (1.0 - c) / 2.0 / a0;
    f.m_b1 = (1.0 - c) / a0;
    f.m_b2 = f.m_b0;
    f.m_a1 = -2.0 * c / a0;
    f.m_a2 = (1.0 - alpha) / a0;
    return f;
}

kwxBiquad kwxBiquad::highPass(double frequency, double q)
{
    // The b coefficients sum to zero, which blocks a constant input; the gain reaches 1 at half
    // the sample rate.
    const double w = omega(frequency), c = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
    kwxBiquad f;
    f.m_b0 = (1.0 + c) / 2.0 / a0;
    f.m_b1 = -(1.0 + c) / a0;
    f.m_b2 = f.m_b0;
    f.m_a1 = -2.0 * c / a0;
    f.m_a2 = (1.0 - alpha) / a0;
    return f;
}

kwxBiquad kwxBiquad::peak(double frequency, double q, double gainDB)
{
    // Dividing by 40 makes A the square root of the gain, because boosting the numerator and
    // cutting the denominator apply it twice: 6 dB gives A = 1.4125 and a centre gain of 1.995. At
    // 0 dB numerator and denominator match and the signal passes unchanged.
    const double A = std::pow(10.0, gainDB / 40.0), w = omega(frequency), c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha / A;
    kwxBiquad f;
    f.m_b0 = (1.0 + alpha * A) / a0;
    f.m_b1 = -2.0 * c / a0;
    f.m_b2 = (1.0 - alpha * A) / a0;
    f.m_a1 = -2.0 * c / a0;
    f.m_a2 = (1.0 - alpha / A) / a0;
    return f;
}

kwxBiquad kwxBiquad::lowShelf(double frequency, double slope, double gainDB)
{
    const double A = std::pow(10.0, gainDB / 40.0), w = omega(frequency), c = std::cos(w), s = std::sin(w);
    // A slope of at most 1 keeps the root's argument positive; a much larger one can make it
    // negative and the coefficients NaN.
    const double alpha = s / 2.0 * std::sqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    const double r = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1.0) + (A - 1.0) * c + r;
    kwxBiquad f;
    // The gain is A squared at 0 Hz and 1 at half the sample rate.
    f.m_b0 = A * ((A + 1.0) - (A - 1.0) * c + r) / a0;
    f.m_b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
    f.m_b2 = A * ((A + 1.0) - (A - 1.0) * c - r) / a0;
    f.m_a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
    f.m_a2 = ((A + 1.0) + (A - 1.0) * c - r) / a0;
    return f;
}

kwxBiquad kwxBiquad::highShelf(double frequency, double slope, double gainDB)
{
    const double A = std::pow(10.0, gainDB / 40.0), w = omega(frequency), c = std::cos(w), s = std::sin(w);
    const double alpha = s / 2.0 * std::sqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    const double r = 2.0 * std::sqrt(A) * alpha;
    // The low shelf with the signs of its cosine terms turned, so the full gain lies at the top
    // and 0 Hz keeps a gain of 1.
    const double a0 = (A + 1.0) - (A - 1.0) * c + r;
    kwxBiquad f;
    f.m_b0 = A * ((A + 1.0) + (A - 1.0) * c + r) / a0;
    f.m_b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
    f.m_b2 = A * ((A + 1.0) + (A - 1.0) * c - r) / a0;
    f.m_a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
    f.m_a2 = ((A + 1.0) - (A - 1.0) * c - r) / a0;
    return f;
}

kwxBiquad kwxBiquad::onePoleLowPass(double frequency)
{
    // The tangent makes up for the bilinear transform's frequency warping, so the corner lands on
    // the requested frequency. m_b2 and m_a2 keep their zero defaults, leaving a first-order
    // filter.
    const double k = std::tan(omega(frequency) / 2.0);
    kwxBiquad f;
    f.m_b0 = k / (1.0 + k);
    f.m_b1 = f.m_b0;
    f.m_a1 = (k - 1.0) / (1.0 + k);
    return f;
}

kwxBiquad kwxBiquad::onePoleHighPass(double frequency)
{
    const double k = std::tan(omega(frequency) / 2.0);
    kwxBiquad f;
    // Shares its pole with the one-pole low pass; at equal frequency the two outputs add up to the
    // input.
    f.m_b0 = 1.0 / (1.0 + k);
    f.m_b1 = -f.m_b0;
    f.m_a1 = (k - 1.0) / (1.0 + k);
    return f;
}

double kwxBiquad::step(double x)
{
    const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    // The older samples must move first, or m_x2 and m_y2 would receive the new values.
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

void kwxBiquad::run(kwxSignal& signal)
{
    for (double& x : signal)
        x = step(x);
}

std::uint64_t kwxNoise::next()
{
    // Unsigned wrap-around is intended; the odd increment visits all 2^64 states before repeating.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double kwxNoise::uniform()
{
    // The top 53 bits fit a double exactly: 0 maps to -1 and the largest value to just below 1.
    return static_cast<double>(next() >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// Bounded, unlike a true Gaussian: no result goes beyond about 3.46 either way.
double kwxNoise::gaussian()
{
    // Four uniforms of variance 1/3 each: the sum has variance 4/3.
    return (uniform() + uniform() + uniform() + uniform()) * std::sqrt(0.75);
}

int kwxFrames(double seconds)
{
    return static_cast<int>(std::lround(seconds * kwxDatagenRate));
}

// out and signal must be different vectors, or samples already added would be delayed again. A
// delay of 136.71 puts 0.29 of each sample 136 places later and 0.71 at 137.
void kwxAddDelayed(kwxSignal& out, const kwxSignal& signal, double delay, double gain)
{
    // Fractional delays by linear interpolation between the two neighbouring samples.
    const int whole = static_cast<int>(std::floor(delay));
    const double frac = delay - whole;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const std::size_t at = i + static_cast<std::size_t>(whole);
        if (at < out.size())
            out[at] += gain * (1.0 - frac) * signal[i];
        if (at + 1 < out.size())
            out[at + 1] += gain * frac * signal[i];
    }
}

void kwxFadeOutTail(kwxSignal& signal, double fraction)
{
    const std::size_t n = signal.size();
    // Rounded up, at least one sample: 2048 at 0.1 fades 205. fraction must not exceed 1, or the
    // fade would start before the signal.
    const std::size_t fade = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(n * fraction)));
    for (std::size_t i = 0; i < fade && i < n; ++i) {
        const double x = static_cast<double>(i + 1) / static_cast<double>(fade); // 1/fade .. 1
        signal[n - fade + i] *= 0.5 * (1.0 + std::cos(kPi * x));
    }
}

double kwxPeak(const kwxSignal& signal)
{
    // An empty or silent signal gives 0, so check before dividing by it.
    double peak = 0.0;
    for (double x : signal)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

double kwxEnergy(const kwxSignal& signal)
{
    // A plain sum of squares, not divided by the length.
    double sum = 0.0;
    for (double x : signal)
        sum += x * x;
    return sum;
}

void kwxScale(kwxSignal& signal, double gain)
{
    for (double& x : signal)
        x *= gain;
}
