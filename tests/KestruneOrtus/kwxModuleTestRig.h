// Test aid for the effect modules: one module on a fake engine at a chosen rate, fed through its OnProcess in
// blocks of any length, plus the signal measures the module tests share. Tests only; one thread.
#pragma once

#include "../primitives/kwxModeling/kwxTestEngines.h"
#include "../primitives/kwxModeling/kwxTestSignals.h"
#include "kwxFakeEngine.h"
#include "kwxModuleFixture.h"
#include "kwxDspBase/kwxcAlignedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace kwxtest {

template <class M, class T>
class ModuleRig {
public:
    explicit ModuleRig(float fRate = 44100.0f)
    {
        engine.m_fProcessingRate = fRate;
        module = std::make_unique<M>(&engine);
    }

    // Runs the channels (one or two, equal lengths) through OnProcess in blocks of `block` frames (0: whole).
    void run(std::vector<std::vector<T>>& channels, int block = 0)
    {
        const int n = static_cast<int>(channels[0].size());
        const int nch = static_cast<int>(channels.size());
        const int step = block > 0 ? block : std::max(n, 1);
        for (int at = 0; at < n; at += step) {
            const int len = std::min(step, n - at);
            for (int c = 0; c < nch; ++c) {
                ASSERT_TRUE(buffers[c].grow(len));
                std::memcpy(buffers[c].data(), channels[c].data() + at, sizeof(T) * static_cast<std::size_t>(len));
            }
            module->OnProcess(buffers, len, nch);
            for (int c = 0; c < nch; ++c)
                std::memcpy(channels[c].data() + at, buffers[c].data(), sizeof(T) * static_cast<std::size_t>(len));
        }
    }

    std::vector<T> runMono(std::vector<T> x, int block = 0)
    {
        std::vector<std::vector<T>> ch{std::move(x)};
        run(ch, block);
        return ch[0];
    }

    // One sample through channel 0 (mono call).
    T step(T x)
    {
        if (buffers[0].size() < 1)
            buffers[0].grow(1);
        buffers[0].data()[0] = x;
        module->OnProcess(buffers, 1, 1);
        return buffers[0].data()[0];
    }

    kwxFakeEngine engine;
    std::unique_ptr<M> module;
    kwxcAlignedBuffer<T> buffers[2];
};

// Typed-test fixture over the sample type T for a module M<T, N> in a rig: a prepared rig at a rate, stock reads.
template <template <class, int> class M, class T>
class RigFixture : public ::testing::Test {
protected:
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Module = M<T, N>;
    using Rig = ModuleRig<Module, T>;

    static std::unique_ptr<Rig> prepared(float fRate = 44100.0f)
    {
        auto rig = std::make_unique<Rig>(fRate);
        rig->module->prepare();
        return rig;
    }
    // A stock float as the module reports it; -1 where it leaves the value alone.
    static float get(Module& m, int id)
    {
        float f = -1.0f;
        m.getStockParameterFloat(id, f);
        return f;
    }
};

// n bytes from a generator seeded with `seed`: a stored block no field layout expects.
inline std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed)
{
    std::vector<unsigned char> bytes(n);
    std::mt19937 random(seed);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// Uniform noise in [-0.5, 0.5) over x[0, count), from a generator seeded with `seed`.
template <class T>
void noiseBurst(std::vector<T>& x, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (int i = 0; i < count; ++i)
        x[i] = static_cast<T>(noise(random));
}

// Magnitude of the component at f over whole periods of y[start, start + count) at fs.
inline double magnitudeAt(const std::vector<double>& y, double f, double fs, std::size_t start, std::size_t count)
{
    std::complex<double> sum = 0;
    for (std::size_t i = start; i < start + count; ++i)
        sum += y[i] * std::polar(1.0, -2 * std::numbers::pi * f * double(i) / fs);
    return 2.0 * std::abs(sum) / double(count);
}

template <class T>
std::vector<T> sine(double f, double fs, double amplitude, int n, double phase = 0.0)
{
    std::vector<T> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<T>(amplitude * std::sin(2.0 * std::numbers::pi * f * i / fs + phase));
    return x;
}

// The component of y at f (quadrature demodulation over [from, to)) as an amplitude.
template <class T>
std::complex<double> componentAt(const std::vector<T>& y, double f, double fs, int from, int to)
{
    std::complex<double> sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(y[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * i / fs);
    return 2.0 * sum / static_cast<double>(to - from);
}

// Peak-normalised difference of two signals in dB (the level of a - b against the peak of b).
template <class A, class B>
double differenceDb(const std::vector<A>& a, const std::vector<B>& b)
{
    double peak = 0.0, diff = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        peak = std::max(peak, std::fabs(static_cast<double>(b[i])));
        diff = std::max(diff, std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
    }
    return diff > 0.0 ? 20.0 * std::log10(diff / peak) : -400.0;
}

// True when a value is a subnormal number (zero is not).
template <class T>
bool isSubnormal(T v)
{
    return std::fpclassify(v) == FP_SUBNORMAL;
}

// The lag in [lo, hi] at which the signal best repeats itself (largest mean-removed autocorrelation).
inline int repeatLag(const std::vector<double>& e, int lo, int hi)
{
    double mean = 0.0;
    for (double v : e)
        mean += v;
    mean /= static_cast<double>(e.size());
    int best = lo;
    double bestScore = -1e300;
    for (int lag = lo; lag <= hi; ++lag) {
        double s = 0.0;
        const int n = static_cast<int>(e.size()) - lag;
        for (int i = 0; i < n; ++i)
            s += (e[i] - mean) * (e[i + lag] - mean);
        s /= n;
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    return best;
}

// The peak magnitude of y over consecutive windows of w samples.
template <class T>
std::vector<double> windowPeaks(const std::vector<T>& y, int w)
{
    std::vector<double> e;
    for (std::size_t at = 0; at + static_cast<std::size_t>(w) <= y.size(); at += static_cast<std::size_t>(w)) {
        double p = 0.0;
        for (int i = 0; i < w; ++i)
            p = std::max(p, std::fabs(static_cast<double>(y[at + i])));
        e.push_back(p);
    }
    return e;
}

// The normalised RBJ biquad of the system's designs (w0 = 6.283 f / fs, frequency capped at 0.49 fs, Q floored
// at 0.05), computed in double: b0, b1, b2, a1, a2.
struct Biquad {
    double b0, b1, b2, a1, a2;

    std::complex<double> response(double f, double fs) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
};

enum class Cookbook { LowPass, HighPass, BandPass, Peaking, LowShelf, HighShelf };

inline Biquad cookbook(Cookbook type, double f, double fs, double q, double gainDb = 0.0, double outputDb = 0.0)
{
    f = std::min(f, static_cast<double>(0.49f) * fs);
    q = std::max(q, static_cast<double>(0.05f));
    const double w = 6.283 * f / fs, cs = std::cos(w), sn = std::sin(w);
    const double alpha = sn / (2.0 * q);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double G = std::exp(outputDb / 8.656);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case Cookbook::LowPass:
        b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2, a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case Cookbook::HighPass:
        b0 = (1 + cs) / 2, b1 = -(1 + cs), b2 = (1 + cs) / 2, a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case Cookbook::BandPass:
        b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case Cookbook::Peaking:
        b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
        break;
    case Cookbook::LowShelf:
    case Cookbook::HighShelf: {
        // q is the shelf slope S here: beta = sqrt((A^2 + 1)/S - (A - 1)^2) sin(w0).
        const double s = std::clamp(q, 0.5, 1.9);
        const double bs = std::sqrt((A * A + 1) / s - (A - 1) * (A - 1)) * sn;
        if (type == Cookbook::LowShelf) {
            b0 = A * ((A + 1) - (A - 1) * cs + bs), b1 = 2 * A * ((A - 1) - (A + 1) * cs);
            b2 = A * ((A + 1) - (A - 1) * cs - bs), a0 = (A + 1) + (A - 1) * cs + bs;
            a1 = -2 * ((A - 1) + (A + 1) * cs), a2 = (A + 1) + (A - 1) * cs - bs;
        } else {
            b0 = A * ((A + 1) + (A - 1) * cs + bs), b1 = -2 * A * ((A - 1) + (A + 1) * cs);
            b2 = A * ((A + 1) + (A - 1) * cs - bs), a0 = (A + 1) - (A - 1) * cs + bs;
            a1 = 2 * ((A - 1) - (A + 1) * cs), a2 = (A + 1) - (A - 1) * cs - bs;
        }
        break;
    }
    }
    return {G * b0 / a0, G * b1 / a0, G * b2 / a0, a1 / a0, a2 / a0};
}

} // namespace kwxtest
