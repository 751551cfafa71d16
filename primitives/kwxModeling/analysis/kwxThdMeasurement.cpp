// The harmonic distortion measurement of a rack module: a two-channel sine through the module, the Hann-windowed
// spectrum of its mono mix relative to the strongest bin of the band, and one label per harmonic found.
#include "kwxThdMeasurement.h"

#include "kwxModuleMeasurement.h"
#include "kwxSpectrumBin.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcFFTWindow.h"

#include "fft/FFTReal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.1415927f;
// The lowest finite float marks silence both as a tone level and as a bin level. Taking a few
// hundred dB from it rounds back to the same value.
constexpr float kSilenceDb = -3.4028235e38f;
constexpr float kOutOfBandDrop = 400.0f;
// The reference search and each harmonic's peak search start here. The label floor lies 1 dB
// higher, so a search that finds nothing yields no label.
constexpr float kReferenceStart = -200.0f;
constexpr float kLabelFloor = -199.0f;

// Working memory of one measurement. left and right carry the tone in and the module's output
// back; left then holds the mono mix, which the transform reads while it writes to spectrum.
struct ThdBuffers {
    kwxcAlignedBuffer<float> spectrum{kwxThdFrames};
    kwxcAlignedBuffer<float> left{kwxThdFrames};
    kwxcAlignedBuffer<float> right{kwxThdFrames};
    kwxcAlignedBuffer<float> silenceLeft{kwxThdSilenceFrames};
    kwxcAlignedBuffer<float> silenceRight{kwxThdSilenceFrames};

    bool isComplete() const
    {
        return !spectrum.isEmpty() && !left.isEmpty() && !right.isEmpty() && !silenceLeft.isEmpty() &&
               !silenceRight.isEmpty();
    }
};

// Adds up the phase step in single precision from 0, so the first sample is 0; for 1000 Hz at a
// rate of 44100 Hz the step is about 0.1425 radians.
void fillTone(ThdBuffers& buffers, float frequency, float levelDb, float rate)
{
    const float step = 2.0f * frequency * kPi / rate;
    const float amplitude = kwxToneAmplitude(levelDb);
    float phase = 0.0f;
    for (int i = 0; i < kwxThdFrames; ++i) {
        const float s = static_cast<float>(amplitude * std::sin(static_cast<double>(phase)));
        buffers.left[i] = s;
        buffers.right[i] = s;
        phase += step;
    }
}

bool processSilence(kwxModuleMeasurement& measurement, ThdBuffers& buffers)
{
    // Zeroed on each call because the module works in place: the second pass would otherwise feed
    // it the output of the first.
    buffers.silenceLeft.clear(0, -1);
    buffers.silenceRight.clear(0, -1);
    float* silence[2] = {buffers.silenceLeft.data(), buffers.silenceRight.data()};
    return measurement.process(silence, kwxThdSilenceFrames, 2);
}

// Silence, the tone in place, the mono mix, silence: all under one hold of the engine lock.
void passThroughModule(kwxModuleMeasurement& measurement, ThdBuffers& buffers)
{
    kwxModuleMeasurement::LockScope lock(measurement);
    processSilence(measurement, buffers);
    float* tone[2] = {buffers.left.data(), buffers.right.data()};
    measurement.process(tone, kwxThdFrames, 2);
    // Halving the sum keeps the level of a module whose two outputs agree.
    for (int i = 0; i < kwxThdFrames; ++i)
        buffers.left[i] = (buffers.left[i] + buffers.right[i]) * 0.5f;
    processSilence(measurement, buffers);
}

// A bin's magnitude in dB; silence, and magnitudes that are not finite, read as the silence level.
float binLevel(const float* spectrum, int k)
{
    float re = 0.0f, im = 0.0f;
    kwxSpectrumBin(spectrum, kwxThdFrames, k, re, im);
    const float m = std::sqrt(re * re + im * im);
    // The negated test also catches NaN; a magnitude of 0 would give a logarithm of minus
    // infinity.
    if (!(m > 0.0f) || !std::isfinite(m))
        return kSilenceDb;
    // The same 8.656 as in kwxToneAmplitude keeps both on one dB scale. The transform's own gain
    // stays in this value and drops out when relativeLevels subtracts the reference.
    return static_cast<float>(8.656 * std::log(static_cast<double>(m)));
}

// The drop comes before the search for the strongest bin, so that an offset at bin 0 does not
// become the reference. With 66 dB at the fundamental, 6 dB at a harmonic and 70 dB at bin 0, the
// reference is 66 and the levels read 0, -60 and -396.
std::vector<float> relativeLevels(const float* spectrum, float fundamentalBin, int harmonics)
{
    std::vector<float> levels(kwxThdBins);
    for (int k = 0; k < kwxThdBins; ++k) {
        levels[k] = binLevel(spectrum, k);
        if (!kwxThdInBand(k, fundamentalBin, harmonics))
            levels[k] -= kOutOfBandDrop;
    }
    float reference = kReferenceStart;
    for (float level : levels)
        if (level > reference)
            reference = level;
    for (float& level : levels)
        level -= reference;
    return levels;
}

std::vector<kwxThdLabel> findHarmonics(const std::vector<float>& levels, float fundamentalBin, float frequency,
                                       int harmonics)
{
    std::vector<kwxThdLabel> labels;
    for (int c = 1; c <= harmonics; ++c) {
        const int centre = kwxThdSearchCentre(c, fundamentalBin);
        float peak = kReferenceStart;
        for (int k = centre - 3; k <= centre + 2; ++k)
            if (k >= 0 && k < kwxThdBins && levels[k] > peak)
                peak = levels[k];
        if (peak > kLabelFloor)
            labels.push_back({static_cast<float>(c) * frequency, peak, kwxThdLabelText(c, frequency, peak)});
    }
    return labels;
}

// The Hann window of every measurement, built once: its coefficients never change, and building them (a cosine
// per frame) was a measurable part of each measurement. Null when its memory could not be had then; the
// measurement builds its own window instead.
const kwxcFFTWindow* sharedHannWindow()
{
    static const kwxcFFTWindow window(kwxThdFrames, KWX_FFT_WINDOW_HANN, 1.0f);
    // The constructor leaves the count at 0 when its memory fails, so the count tells whether the
    // window is usable.
    return window.getCount() == kwxThdFrames ? &window : nullptr;
}

// Windows the mono mix; false when no window could be had.
bool applyHannWindow(float* samples)
{
    if (const kwxcFFTWindow* shared = sharedHannWindow()) {
        shared->applyWindow(samples);
        return true;
    }
    const kwxcFFTWindow own(kwxThdFrames, KWX_FFT_WINDOW_HANN, 1.0f);
    // A window with count 0 would leave the samples as they are, and the spectrum would be taken
    // unwindowed.
    if (own.getCount() != kwxThdFrames)
        return false;
    own.applyWindow(samples);
    return true;
}

} // namespace

float kwxToneAmplitude(float levelDb)
{
    if (std::isnan(levelDb) || levelDb == kSilenceDb)
        return 0.0f;
    // The divisor makes 6 dB a factor of 2: 6 / 8.656 is about 0.6932, close to ln 2.
    return std::exp(levelDb / 8.656f);
}

float kwxThdFundamentalBin(float frequency, float rate)
{
    // One bin spans rate / 8192, about 5.38 Hz at 44100 Hz, so 1000 Hz falls at bin 185.76.
    return frequency * static_cast<float>(kwxThdFrames) / rate;
}

float kwxThdAlinearity(float frequency, float rate)
{
    const float warp = std::log(0.5f * rate) - std::log(frequency);
    // At a rate of 44100 Hz, 1000 Hz gives about 3.09, while 5000 Hz gives 1.48 and is raised to
    // 2.
    return warp < 2.0f || std::isnan(warp) ? 2.0f : warp;
}

bool kwxThdInBand(int k, float fundamentalBin, int harmonics)
{
    const float fk = static_cast<float>(k);
    // With the fundamental at bin 185.76 and 3 harmonics, bins 93 to 650 are in the band.
    return !(fk > (static_cast<float>(harmonics) + 0.5f) * fundamentalBin || fk <= 0.5f * fundamentalBin);
}

int kwxThdSearchCentre(int c, float fundamentalBin)
{
    return static_cast<int>(static_cast<float>(c) * fundamentalBin);
}

std::string kwxThdLabelText(int c, float frequency, float levelDb)
{
    const int hz = static_cast<int>(static_cast<float>(c) * frequency);
    const char* parity = (c % 2) != 0 ? "odd" : "even";
    const double level = static_cast<double>(levelDb);
    char text[96];
    if (c == 1)
        std::snprintf(text, sizeof text, "Fundamental (%d Hz) %.1f dB", hz, level);
    else if (c == 2)
        std::snprintf(text, sizeof text, "2nd, %s, (%d Hz) %.1f dB", parity, hz, level);
    else if (c == 3)
        std::snprintf(text, sizeof text, "3rd, %s,  (%d Hz) %.1f dB", parity, hz, level);
    else
        std::snprintf(text, sizeof text, "%dth, %s, (%d Hz) %.1f dB", c, parity, hz, level);
    return text;
}

kwxThdResult kwxMeasureThd(Vo_miscCoreAccess* pCore, float frequency, float levelDb, int harmonics)
{
    kwxThdResult result;
    // The negated comparison also rejects NaN. Each early return hands back a result whose
    // measured is still false.
    if (!(frequency > 0.0f) || !std::isfinite(frequency))
        return result;
    // The upper limit also keeps the label text right: "th" suits every number from 4 to 12.
    harmonics = std::clamp(harmonics, 1, kwxThdMaxHarmonics);
    kwxModuleMeasurement measurement(pCore);
    if (!measurement.isRunning())
        return result;
    const float rate = measurement.getRate();
    ThdBuffers buffers;
    if (!buffers.isComplete())
        return result;
    fillTone(buffers, frequency, levelDb, rate);
    passThroughModule(measurement, buffers);
    // Nothing below uses the module; the window and the transform work on the local buffers.
    measurement.unlock();

    if (!applyHannWindow(buffers.left.data()))
        return result;
    FFTReal<float> fft(kwxThdFrames);
    // The output comes first, in the packed layout that kwxSpectrumBin reads.
    fft.do_fft(buffers.spectrum.data(), buffers.left.data());

    const float fundamentalBin = kwxThdFundamentalBin(frequency, rate);
    result.measured = true;
    result.rate = rate;
    result.alinearityX = kwxThdAlinearity(frequency, rate);
    result.levels = relativeLevels(buffers.spectrum.data(), fundamentalBin, harmonics);
    result.labels = findHarmonics(result.levels, fundamentalBin, frequency, harmonics);
    return result;
}
