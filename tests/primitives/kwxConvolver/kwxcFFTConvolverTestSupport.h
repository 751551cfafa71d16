// Shared pieces of the convolver tests: convolvers of any size and precision, impulses that preparation uses as
// read (every sample below the -32 dB head threshold), and the direct time-domain convolution they must match.
#pragma once

#include "kwxcFFTConvolver.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace kwxConvolverTest {

// Below the head threshold (0.0248): preparation neither trims, resamples nor normalises.
constexpr double kQuietPeak = 0.02;

template <typename T, int log2>
using Convolver = kwxcFFTConvolver<T, sizeof(T) == 8 ? 1 : 0, log2, 1 << log2>;

template <typename T>
std::vector<T> quietImpulse(int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-kQuietPeak, kQuietPeak);
    std::vector<T> impulse(frames);
    for (T& v : impulse)
        v = T(uniform(random));
    return impulse;
}

template <typename T>
std::vector<T> noise(int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> x(frames);
    for (T& v : x)
        v = T(uniform(random));
    return x;
}

// A prepared convolver (FIFOs set up for two channels, as a load leaves them) holding `impulse` at `rate`.
template <typename T, int log2>
std::unique_ptr<Convolver<T, log2>> preparedConvolver(const std::vector<T>& impulse, float rate, int channels = 2)
{
    auto convolver = std::make_unique<Convolver<T, log2>>();
    convolver->convolve(nullptr, 0, 0, channels);
    int frames = int(impulse.size());
    if (!convolver->prepareImpulse(impulse.data(), &frames, 1, rate, rate))
        return nullptr;
    return convolver;
}

// out[m] = gain x sum_j h[j] x[m - lag - j], in long double.
template <typename T>
std::vector<double> directConvolution(const std::vector<T>& h, const std::vector<T>& x, int lag, double gain)
{
    std::vector<double> out(x.size(), 0.0);
    for (size_t m = 0; m < x.size(); ++m) {
        if (int(m) < lag)
            continue;
        long double sum = 0;
        const size_t at = m - lag;
        for (size_t j = 0; j < h.size() && j <= at; ++j)
            sum += (long double)h[j] * x[at - j];
        out[m] = double(sum * gain);
    }
    return out;
}

// The same for an input that is zero but at a few positions: cheap for long impulses.
template <typename T>
std::vector<double> sparseConvolution(const std::vector<T>& h, const std::vector<T>& x, int lag, double gain)
{
    std::vector<long double> out(x.size(), 0.0L);
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == T(0))
            continue;
        for (size_t j = 0; j < h.size() && i + lag + j < x.size(); ++j)
            out[i + lag + j] += (long double)h[j] * x[i];
    }
    std::vector<double> result(x.size());
    for (size_t m = 0; m < x.size(); ++m)
        result[m] = double(out[m] * gain);
    return result;
}

struct Deviation {
    double peak = 0;
    double error = 0;
};

template <typename T>
Deviation deviation(const std::vector<double>& reference, const std::vector<T>& output)
{
    Deviation d;
    for (size_t m = 0; m < reference.size(); ++m) {
        d.peak = std::max(d.peak, std::abs(reference[m]));
        d.error = std::max(d.error, std::abs(reference[m] - double(output[m])));
    }
    return d;
}

template <typename T>
double tolerance()
{
    return sizeof(T) == 4 ? 1e-5 : 1e-12;
}

} // namespace kwxConvolverTest
