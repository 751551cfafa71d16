// Off-line conversion of one channel of samples from one rate to another by a 6-point 5th-order spline.
#include "kwxResample.h"

#include "kwxLog/kwxLog.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

template <typename T, int N>
bool kwxResample<T, N>::process(kwxcAlignedBuffer<T>& data, int frames, int* framesOut, std::int32_t maxFramesOut)
{
    KWX_TRACE_SCOPE(N == 0 ? "kwxResample<float, 0>::process" : "kwxResample<double, 1>::process");
    if (framesOut == nullptr)
        return false;
    if (!(std::isfinite(rateIn) && std::isfinite(rateOut) && rateIn > 0.0f && rateOut > 0.0f))
        return refuse(frames, framesOut, "a sample rate is zero, negative or not a number");
    if (frames < 0 || frames > data.size())
        return refuse(frames, framesOut, "the sample count is outside the buffer");
    if (rateOut == rateIn) {
        *framesOut = frames;
        return true;
    }

    // Ratio, product and step in single precision; positions in double.
    const float ratio = rateOut / rateIn;
    const float product = ratio * static_cast<float>(frames);
    // Compared in double: in single precision maxFramesOut + 1 rounds back to maxFramesOut from 2^24 on.
    if (!(static_cast<double>(product) < static_cast<double>(maxFramesOut) + 1.0))
        return refuse(frames, framesOut, "the result would be longer than allowed");
    const int outFrames = static_cast<int>(product);
    if (outFrames <= 0) {
        *framesOut = 0;
        return true;
    }
    if (data.size() < outFrames && !data.isOwned())
        return refuse(frames, framesOut, "the result does not fit a buffer that cannot grow");

    std::unique_ptr<T[]> pOut(new (std::nothrow) T[static_cast<std::size_t>(outFrames)]);
    if (!pOut)
        return refuse(frames, framesOut, "no memory for the result");
    interpolate(data.data(), frames, static_cast<double>(1.0f / ratio), pOut.get(), outFrames);
    if (!data.grow(outFrames))
        return refuse(frames, framesOut, "no memory for the result");
    std::memcpy(data.data(), pOut.get(), static_cast<std::size_t>(outFrames) * sizeof(T));
    *framesOut = outFrames;
    return true;
}

template <typename T, int N>
bool kwxResample<T, N>::refuse(int frames, int* framesOut, const char* why) const
{
    KWX_LOG(KWX_LOG_WARNING, "Resampling %d samples from %g Hz to %g Hz refused: %s. The samples stay as they are.",
            frames, static_cast<double>(rateIn), static_cast<double>(rateOut), why);
    *framesOut = frames;
    return false;
}

// Output i sits at input position i x step; the six neighbours k-2 .. k+3 around it are clamped to the block,
// so the first and the last sample repeat beyond the ends. The weights sum to 1 (a constant stays constant).
// The factor is the decimal 0.04166666666, not exactly 1/24.
template <typename T, int N>
void kwxResample<T, N>::interpolate(const T* pIn, int frames, double step, T* pOut, int outFrames)
{
    const int last = frames - 1;
    auto at = [pIn, last](long long k) -> double {
        return static_cast<double>(pIn[k < 0 ? 0 : (k > last ? last : k)]);
    };
    for (int i = 0; i < outFrames; ++i) {
        const double t = static_cast<double>(i) * step;
        const double kf = std::floor(t);
        const double x = t - kf;
        const auto k = static_cast<long long>(kf);
        const double p0 = at(k - 2), p1 = at(k - 1), p2 = at(k), p3 = at(k + 1), p4 = at(k + 2), p5 = at(k + 3);
        const double c5 = 50 * (p3 - p2) + 25 * (p1 - p4) + 5 * (p5 - p0);
        const double c4 = 126 * p2 - 124 * p3 + 61 * p4 - 64 * p1 - 12 * p5 + 13 * p0;
        const double c3 = 66 * p3 - 70 * p2 - 33 * p4 + 39 * p1 + 7 * p5 - 9 * p0;
        const double c2 = 16 * (p3 + p1) - p0 - 30 * p2 - p4;
        const double c1 = 16 * (p3 - p1) + 2 * (p0 - p4);
        pOut[i] = static_cast<T>(p2 + 0.04166666666 * x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5)))));
    }
}

template class kwxResample<float, 0>;
template class kwxResample<double, 1>;
