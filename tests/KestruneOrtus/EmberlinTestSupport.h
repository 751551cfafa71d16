// Test aids for the Emberlin modules: a convolver that records what its owner asks of it, the steady-state gain of
// a cascade of first-order filter sections, and sine levels by a single-bin DFT. Tests only.
#pragma once

#include "kwxConvolver/Vo_fftconv.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <filesystem>
#include <random>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

template <typename T, int N>
class kwxRecordingConvolver : public Vo_fftconv<T, N> {
public:
    std::vector<float> mixes;
    int resets = 0;
    void processBlock(T**, int, int) override {}
    T processSample(T, int, int) override { return T(0); }
    void loadImpulse(float, const FFTConvolverParameters*, const std::string&) override {}
    void setMix(float mix) override { mixes.push_back(mix); }
    void reset() override { ++resets; }
};

// Amplitude of the frequency f in x (a whole number of periods long), by correlation.
template <typename T>
double kwxSineAmplitude(const std::vector<T>& x, double f, double fs, std::size_t from = 0)
{
    double re = 0, im = 0;
    const std::size_t n = x.size() - from;
    for (std::size_t i = 0; i < n; ++i) {
        const double ph = 2.0 * std::numbers::pi * f * static_cast<double>(i) / fs;
        re += static_cast<double>(x[from + i]) * std::cos(ph);
        im += static_cast<double>(x[from + i]) * std::sin(ph);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

inline double kwxToDB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Level in dB of a sine at f after copies of the filters, first-order sections in order, after one second
// of settling, over 0.1 s (a whole number of periods at 100 Hz, 1 kHz and 5 kHz for 44100 and 176400 Hz).
template <typename T, int N>
double kwxFirstOrderCascadeDB(std::vector<kwxcGenfilter<T, N>> filters, double f, double fs)
{
    const std::size_t settle = static_cast<std::size_t>(fs);
    const std::size_t window = static_cast<std::size_t>(fs / 10.0);
    std::vector<T> out(settle + window);
    for (std::size_t i = 0; i < out.size(); ++i) {
        T y = T(std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs));
        for (auto& filter : filters)
            y = filter.processFirstOrder(y, 0);
        out[i] = y;
    }
    return kwxToDB(kwxSineAmplitude(out, f, fs, settle));
}

// Writes folder/reverbs/Amps/Emberlin.ewav: 0.3 s of stereo noise decaying by 1/e over its length at 44100 Hz, plain float.
inline bool kwxWriteEmberlinReverb(const std::string& installationFolder)
{
    const std::filesystem::path dir = std::filesystem::path(installationFolder) / "reverbs" / "Amps";
    std::filesystem::create_directories(dir);
    constexpr int frames = 13230;
    std::vector<float> interleaved(2 * frames);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[2 * i + c] = noise(random) * std::exp(-static_cast<float>(i) / 13230.0f);
    kwxmmFileHandling wave((dir / "Emberlin.ewav").string(), KWX_MM_RIFF, true);
    return wave.writeFloatWav(interleaved.data(), frames, 2, 44100);
}
