// The impulse measurement behind the frequency-response and impulse-response dialogs: an impulse through one
// module under the engine lock, its level and unwrapped phase per bin and the graph's axis ranges.
#include "kwxFrequencyResponseMeasurement.h"

#include "fft/FFTReal.h"
#include "kwxModuleMeasurement.h"
#include "kwxSpectrumBin.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcFFTWindow.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kBlock = 1024;
// Single-precision constants of the unwrapping: one unit below the floats nearest pi and pi/2, and 3 pi / 4.
constexpr float kHalfTurn = 3.1415925f;
constexpr float kQuarterTurn = 1.5707963f;
constexpr float kUnwrapLimit = 2.3561945f;
constexpr float kProgramDb = 8.656f;

// The silent block that flushes the module before and after the test signal; its output is discarded.
bool processSilence(kwxModuleMeasurement& measurement, kwxcAlignedBuffer<float>& left, kwxcAlignedBuffer<float>& right)
{
    left.clear(0, -1);
    right.clear(0, -1);
    float* channels[2] = {left.data(), right.data()};
    return measurement.process(channels, kBlock, 2);
}

// The impulse in both channels, through the module in place block by block, then averaged into left.
bool processTestSignal(kwxModuleMeasurement& measurement, float* left, float* right)
{
    for (int start = 0; start < kwxFrequencyResponse::kTransform; start += kBlock) {
        float* channels[2] = {left + start, right + start};
        if (!measurement.process(channels, kBlock, 2))
            return false;
    }
    for (int n = 0; n < kwxFrequencyResponse::kTransform; ++n)
        left[n] = (left[n] + right[n]) * 0.5f;
    return true;
}

float binLevel(float re, float im)
{
    const float m = std::sqrt(re * re + im * im) * 100.0f;
    return m > 0.0f ? kProgramDb * std::log(m) : kwxFrequencyResponse::kSilentLevel;
}

} // namespace

float kwxUnwrappedBinPhase(float re, float im, float previous)
{
    float raw;
    if (re != 0.0f)
        raw = std::atan(im / re);
    else
        raw = im >= 0.0f ? kQuarterTurn : -kQuarterTurn;
    if (!std::isfinite(raw))
        return previous;
    while (raw - previous > kUnwrapLimit)
        raw -= kHalfTurn;
    while (raw - previous < -kUnwrapLimit)
        raw += kHalfTurn;
    return raw;
}

void kwxResponseCurvesFromSpectrum(const float* pPacked, kwxResponseLevelScale scale, kwxFrequencyResponse& result)
{
    constexpr int bins = kwxFrequencyResponse::kBins;
    result.level.assign(bins, 0.0f);
    result.phase.assign(bins, 0.0f);
    // All three extremes start at 0, so the level axis reaches +1 dB and the phase axis spans -1 .. 1 at least.
    float lowestPhase = 0.0f, highestPhase = 0.0f, highestLevel = 0.0f;
    float previous = 0.0f;
    for (int k = 0; k < bins; ++k) {
        float re = 0.0f, im = 0.0f;
        kwxSpectrumBin(pPacked, kwxFrequencyResponse::kTransform, k, re, im);
        const float level = binLevel(re, im);
        const float phase = kwxUnwrappedBinPhase(re, im, previous);
        result.level[static_cast<std::size_t>(k)] = level;
        result.phase[static_cast<std::size_t>(k)] = phase;
        previous = phase;
        lowestPhase = std::min(lowestPhase, phase);
        highestPhase = std::max(highestPhase, phase);
        highestLevel = std::max(highestLevel, level);
    }
    result.fPhaseMin = lowestPhase - 1.0f;
    result.fPhaseMax = highestPhase + 1.0f;
    if (scale == kwxResponseLevelScale::Measured) {
        result.fLevelMin = highestLevel - 64.0f;
        result.fLevelMax = highestLevel + 1.0f;
        return;
    }
    // Silent bins stay at the lowest float: lowering them would overflow to -inf.
    for (float& level : result.level)
        if (level != kwxFrequencyResponse::kSilentLevel)
            level -= highestLevel;
    result.fLevelMin = -64.0f;
    result.fLevelMax = 6.0f;
}

bool kwxMeasureFrequencyResponse(Vo_miscCoreAccess* pCore, kwxResponseLevelScale scale,
                                 kwxFrequencyResponse& result)
{
    kwxModuleMeasurement measurement(pCore);
    if (!measurement.isRunning())
        return false;
    constexpr int N = kwxFrequencyResponse::kTransform;
    kwxcAlignedBuffer<float> left(N), right(N), spectrum(N), silence1(kBlock), silence2(kBlock);
    if (left.isEmpty() || right.isEmpty() || spectrum.isEmpty() || silence1.isEmpty() || silence2.isEmpty())
        return false;
    left[kwxFrequencyResponse::kImpulseFrame] = kwxFrequencyResponse::kImpulseLevel;
    right[kwxFrequencyResponse::kImpulseFrame] = kwxFrequencyResponse::kImpulseLevel;
    {
        kwxModuleMeasurement::LockScope lock(measurement);
        if (!processSilence(measurement, silence1, silence2) || !processTestSignal(measurement, left.data(), right.data()) ||
            !processSilence(measurement, silence1, silence2))
            return false;
    }
    kwxcFFTWindow window(N, KWX_FFT_WINDOW_HANN, 1.0f);
    if (window.getCount() != N)
        return false;
    window.applyWindow(left.data());
    try {
        FFTReal<float> fft(N);
        fft.do_fft(spectrum.data(), left.data());
        kwxResponseCurvesFromSpectrum(spectrum.data(), scale, result);
    } catch (const std::bad_alloc&) {
        return false;
    }
    result.fRate = measurement.getRate();
    result.fMaxX = result.fRate * 0.5f;
    return true;
}
