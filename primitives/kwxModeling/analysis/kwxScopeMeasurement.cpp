// The time-domain measurements of a rack module: a few periods of a sine (oscilloscope) and a decaying sine burst
// (transient), each sent through the module as one channel between two silent blocks, with the input kept beside
// the output.
#include "kwxScopeMeasurement.h"

#include "kwxModuleMeasurement.h"
#include "kwxThdMeasurement.h"
#include "kwxcAlignedBuffer.h"

#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxLog/kwxLog.h"
#include "kwxModeling/kwxcTube3.h"

#include <cmath>
#include <limits>

namespace {

constexpr const char* kSource = "kwxScopeMeasurement";
constexpr float kPi = 3.1415927f;
// A window above this many frames (over 10 minutes at 192 kHz) is not measured.
constexpr int kMaxFrames = 1 << 27;

int truncatedFrames(float frames)
{
    if (!(frames >= 1.0f) || !(frames <= static_cast<float>(kMaxFrames)))
        return 0;
    return static_cast<int>(frames);
}

// Silence, the signal in place, silence: one channel, under one hold of the engine lock.
void runSignalPath(kwxModuleMeasurement& measurement, kwxcAlignedBuffer<float>& signal, int frames,
                   kwxcAlignedBuffer<float>& silence)
{
    kwxModuleMeasurement::LockScope lock(measurement);
    float* channel[1] = {silence.data()};
    silence.clear(0, -1);
    measurement.process(channel, kwxScopeSilenceFrames, 1);
    float* signalChannel[1] = {signal.data()};
    measurement.process(signalChannel, frames, 1);
    silence.clear(0, -1);
    measurement.process(channel, kwxScopeSilenceFrames, 1);
}

// The whole measurement around a signal at a rate: frame, buffers, the pass, the curves and their scales.
// framesFor(rate) gives the window's length, fill(samples, frames, rate) writes the signal, pass(signal, frames,
// silence) runs it in place.
template <class Frames, class Fill, class Pass>
kwxScopeResult measureAt(float rate, Frames&& framesFor, Fill&& fill, Pass&& pass)
{
    kwxScopeResult result;
    const int frames = framesFor(rate);
    if (frames < 1)
        return result;
    kwxcAlignedBuffer<float> signal(frames), silence(kwxScopeSilenceFrames);
    if (signal.isEmpty() || silence.isEmpty())
        return result;
    fill(signal.data(), frames, rate);
    // The signal as sent is the kept input; the pass then overwrites the module's buffer with the output.
    result.input.assign(signal.data(), signal.data() + frames);
    pass(signal, frames, silence);

    result.measured = true;
    result.rate = rate;
    result.output.assign(signal.data(), signal.data() + frames);
    result.timeMaxMs = static_cast<float>(frames) * 1000.0f / rate; // the window's real duration
    result.outputScale = kwxScopeScale(signal.data(), frames);
    result.inputScale = kwxScopeScale(result.input.data(), frames);
    return result;
}

// The rate a private stage is measured at, when it is a usable one; else 0, logged.
float usableTubeRate(float rate)
{
    if (rate > 0.0f && std::isfinite(rate))
        return rate;
    kwxLog(kSource, __LINE__, KWX_LOG_WARNING, "No usable processing rate; the tube stage is not measured");
    return 0.0f;
}

// Through the private stage after it has settled (the stage goes on from its state).
template <class Frames, class Fill>
kwxScopeResult measureTube(float rate, kwxcTube3<float, 0>& tube, Frames&& framesFor, Fill&& fill)
{
    if (!(usableTubeRate(rate) > 0.0f))
        return kwxScopeResult();
    return measureAt(rate, framesFor, fill,
                     [&](kwxcAlignedBuffer<float>& signal, int frames, kwxcAlignedBuffer<float>&) {
                         tube.processTestBlock(nullptr, kwxScopeTubeSettleFrames);
                         tube.processTestBlock(signal.data(), frames);
                     });
}

// Through the private stage at the module's rate, or through the module under the engine lock with the live
// output suspended.
template <class Frames, class Fill>
kwxScopeResult measure(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube, Frames&& framesFor, Fill&& fill)
{
    if (pTube != nullptr)
        return measureTube(pCore != nullptr ? static_cast<float>(pCore->getProcessingSampleRate()) : 0.0f, *pTube,
                           framesFor, fill);
    kwxModuleMeasurement measurement(pCore);
    if (!measurement.isRunning())
        return kwxScopeResult();
    return measureAt(measurement.getRate(), framesFor, fill,
                     [&](kwxcAlignedBuffer<float>& signal, int frames, kwxcAlignedBuffer<float>& silence) {
                         runSignalPath(measurement, signal, frames, silence);
                         measurement.unlock();
                     });
}

// The oscilloscope's tone: frames of a sine of frequency Hz at levelDb.
auto toneFill(float frequency, float levelDb)
{
    return [=](float* samples, int frames, float rate) {
        const float step = 2.0f * frequency * kPi / rate;
        const float amplitude = kwxToneAmplitude(levelDb);
        float phase = 0.0f;
        for (int i = 0; i < frames; ++i) {
            samples[i] = static_cast<float>(amplitude * std::sin(static_cast<double>(phase)));
            phase += step;
        }
    };
}

// The transient's burst: silence for the first quarter, then the sine decaying by the half-life's factor.
auto burstFill(float frequency, float levelDb, float halfLifeMs)
{
    return [=](float* samples, int frames, float rate) {
        const float step = 2.0f * frequency * kPi / rate;
        const float decay = kwxTransientDecay(halfLifeMs, rate);
        const float start = 0.25f * static_cast<float>(frames);
        float amplitude = kwxToneAmplitude(levelDb);
        float phase = 0.0f;
        for (int i = 0; i < frames; ++i) {
            if (static_cast<float>(i) < start) {
                samples[i] = 0.0f;
                continue;
            }
            samples[i] = static_cast<float>(amplitude * std::sin(static_cast<double>(phase)));
            phase += step;
            amplitude *= decay;
        }
    };
}

} // namespace

int kwxScopeFrames(float periods, float rate, float frequency)
{
    if (!(frequency > 0.0f))
        return 0;
    return truncatedFrames(periods * rate / frequency);
}

int kwxTransientFrames(float lengthMs, float rate)
{
    return truncatedFrames(lengthMs * rate / 1000.0f);
}

float kwxTransientDecay(float halfLifeMs, float rate)
{
    const float halfLife = rate * halfLifeMs / 1000.0f;
    if (!(halfLife > 0.0f))
        return 0.0f;
    return static_cast<float>(std::exp(std::log(0.5) / static_cast<double>(halfLife)));
}

float kwxScopeScale(const float* pSamples, int iCount)
{
    float peak = 0.0f;
    for (int i = 0; i < iCount; ++i) {
        const float magnitude = std::fabs(pSamples[i]);
        if (std::isfinite(magnitude) && magnitude >= peak)
            peak = magnitude;
    }
    const float scale = peak * 1.5f;
    return scale > 0.0f && std::isfinite(scale) ? scale : (peak > 0.0f ? std::numeric_limits<float>::max() : 1.0f);
}

kwxScopeResult kwxMeasureOscilloscope(Vo_miscCoreAccess* pCore, float frequency, float levelDb, float periods)
{
    return kwxMeasureOscilloscope(pCore, nullptr, frequency, levelDb, periods);
}

kwxScopeResult kwxMeasureTransient(Vo_miscCoreAccess* pCore, float frequency, float levelDb, float halfLifeMs,
                                   float lengthMs)
{
    return kwxMeasureTransient(pCore, nullptr, frequency, levelDb, halfLifeMs, lengthMs);
}

kwxScopeResult kwxMeasureOscilloscope(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube, float frequency,
                                      float levelDb, float periods)
{
    return measure(
        pCore, pTube, [&](float rate) { return kwxScopeFrames(periods, rate, frequency); },
        toneFill(frequency, levelDb));
}

kwxScopeResult kwxMeasureTransient(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube, float frequency,
                                   float levelDb, float halfLifeMs, float lengthMs)
{
    return measure(
        pCore, pTube, [&](float rate) { return kwxTransientFrames(lengthMs, rate); },
        burstFill(frequency, levelDb, halfLifeMs));
}

kwxScopeResult kwxMeasureTubeOscilloscope(float rate, kwxcTube3<float, 0>& tube, float frequency, float levelDb,
                                          float periods)
{
    return measureTube(
        rate, tube, [&](float r) { return kwxScopeFrames(periods, r, frequency); }, toneFill(frequency, levelDb));
}

kwxScopeResult kwxMeasureTubeTransient(float rate, kwxcTube3<float, 0>& tube, float frequency, float levelDb,
                                       float halfLifeMs, float lengthMs)
{
    return measureTube(
        rate, tube, [&](float r) { return kwxTransientFrames(lengthMs, r); },
        burstFill(frequency, levelDb, halfLifeMs));
}
