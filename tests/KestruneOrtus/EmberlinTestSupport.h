// Test aids for the Emberlin modules: a convolver that records what its owner asks of it, the steady-state gain of
// a cascade of first-order filter sections, and sine levels by a single-bin DFT. Tests only.
#pragma once

#include "EmberlinParameters.h"
#include "kwxFakeEngine.h"
#include "kwxPluckedTone.h"
#include "kwxcAlignedBuffer.h"
#include "kwxConvolver/Vo_fftconv.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

// A sine of f Hz at dBFS, n samples at fs.
template <class T>
std::vector<T> kwxSine(double f, double dBFS, std::size_t n, double fs = 44100.0)
{
    std::vector<T> x(n);
    const double a = std::pow(10.0, dBFS / 20.0);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = T(a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs));
    return x;
}

template <class T>
double kwxRms(const std::vector<T>& x, std::size_t from = 0, std::size_t to = 0)
{
    if (to == 0)
        to = x.size();
    double e = 0;
    for (std::size_t i = from; i < to; ++i)
        e += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    return std::sqrt(e / static_cast<double>(to - from));
}

// Harmonics 2..9 against the fundamental f, in dB, over the last 0.1 s at 44100 Hz.
template <class T>
double kwxHarmonicsDB(const std::vector<T>& y, double f)
{
    const std::size_t from = y.size() - 4410;
    const double h1 = kwxSineAmplitude(y, f, 44100.0, from);
    double e = 0;
    for (int k = 2; k <= 9; ++k) {
        const double a = kwxSineAmplitude(y, f * k, 44100.0, from);
        e += a * a;
    }
    return 10.0 * std::log10(e / (h1 * h1));
}

// Runs x through a module's OnProcess in mono blocks of the given length.
template <class M, class T>
std::vector<T> kwxRunModule(M& m, std::vector<T> x, int block = 256)
{
    for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - at));
        kwxcAlignedBuffer<T> buffer;
        buffer.attach(x.data() + at, n);
        m.OnProcess(&buffer, n, 1);
    }
    return x;
}

template <class M, class T>
void kwxRunModuleStereo(M& m, std::vector<T>& l, std::vector<T>& r, int block = 256)
{
    for (std::size_t at = 0; at < l.size(); at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), l.size() - at));
        kwxcAlignedBuffer<T> buffers[2];
        buffers[0].attach(l.data() + at, n);
        buffers[1].attach(r.data() + at, n);
        m.OnProcess(buffers, n, 2);
    }
}

// A new module whose block was edited as a preset load would, then prepared.
template <class M, class Edit>
std::unique_ptr<M> kwxPreparedModule(Vo_miscNativeAccess* pEngine, const Edit& edit)
{
    auto m = std::make_unique<M>(pEngine);
    EmberlinParameters b = m->parameters();
    edit(b);
    std::vector<std::uint8_t> bytes(EmberlinParameters::STORED_SIZE);
    writeEmberlinParameters(b, bytes.data(), bytes.size());
    m->OnSetPreset(bytes.data(), static_cast<int>(bytes.size()));
    m->prepare();
    return m;
}

// Typed-test fixture over T for an Emberlin module M<T, N> on the fake engine: new modules, their block edited
// as a preset load would, then prepared.
template <template <class, int> class M, class T>
class kwxEmberlinFixture : public ::testing::Test {
public:
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Module = M<T, N>;

    template <class Edit>
    std::unique_ptr<Module> make(const Edit& edit)
    {
        return kwxPreparedModule<Module>(&m_engine, edit);
    }
    std::unique_ptr<Module> make()
    {
        return make([](EmberlinParameters&) {});
    }

    kwxFakeEngine m_engine;
};

// The image OnGetPreset returns.
template <class M>
std::vector<unsigned char> kwxBlockImage(M& m)
{
    unsigned char* p = m.OnGetPreset();
    std::vector<unsigned char> b(p, p + EmberlinParameters::STORED_SIZE);
    delete[] p;
    return b;
}

// Offsets of the 4-byte words in which two block images differ.
inline std::vector<std::size_t> kwxDifferingWords(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    std::vector<std::size_t> words;
    for (std::size_t i = 0; i + 4 <= a.size(); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0)
            words.push_back(i);
    return words;
}

// Finite and not below the normal range of its own precision.
template <class T>
bool kwxIsCleanSample(T v)
{
    return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
}

// A module's block form against its per-sample form, bit for bit: two modules made alike by make(edit) at each
// of 44100, 48000 and 96000 Hz, one set to the per-sample form, play the same stereo plucked phrase at three
// drives (input peak with the channel's gain knob) in blocks cycling through 1, 7, 64, 256 and 1709 frames, so
// every length follows every other. Halfway through, both get the channel's second switch flipped (bright on
// the clean channel, gain boost on the lead one), at three quarters the other channel, each time between the
// same two blocks. Both channels must agree exactly.
template <class S, class Make>
void kwxExpectBlockFormMatchesPerSampleForm(kwxFakeEngine& engine, Make make)
{
    struct Setting {
        const char* name;
        bool clean, second;
    };
    const Setting settings[] = {
        {"clean", true, false},
        {"clean bright", true, true},
        {"lead", false, false},
        {"lead gain boost", false, true},
    };
    struct Drive {
        double peak;
        float knob;
    };
    const Drive drives[] = {{0.05, 2.0f}, {0.3, 5.0f}, {1.0, 10.0f}};
    constexpr int kBlocks[] = {1, 7, 64, 256, 1709};
    for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(fs);
        engine.setExternalSampleRate(fs);
        for (const Drive& drive : drives) {
            SCOPED_TRACE(drive.peak);
            const kwxPluckedTone<S> tone(drive.peak, fs, static_cast<int>(2 * fs));
            for (const Setting& setting : settings) {
                SCOPED_TRACE(setting.name);
                auto edit = [&](EmberlinParameters& b) {
                    b.iCleanChannel = setting.clean ? KWX_PRESET_TRUE : 0;
                    b.iBright = setting.clean && setting.second ? KWX_PRESET_TRUE : 0;
                    b.iGainBoost = !setting.clean && setting.second ? KWX_PRESET_TRUE : 0;
                    b.fCleanGain = drive.knob;
                    b.fLeadGain = drive.knob;
                };
                auto perSample = make(edit);
                auto block = make(edit);
                perSample->setPerSampleForm(true);
                const std::vector<S>& x = tone.samples();
                std::vector<S> l[2], r[2];
                for (int k = 0; k < 2; ++k) {
                    l[k] = x;
                    r[k].resize(x.size());
                    for (std::size_t i = 0; i < x.size(); ++i)
                        r[k][i] = S(-0.7) * x[(i + 5000) % x.size()];
                }
                const int toggle = setting.clean ? 19 : 21; // bright, gain boost
                decltype(perSample.get()) modules[2] = {perSample.get(), block.get()};
                for (int k = 0; k < 2; ++k) {
                    std::size_t at = 0;
                    int switched = 0;
                    for (int b = 0; at < x.size(); ++b) {
                        if (switched == 0 && at >= x.size() / 2) {
                            modules[k]->setStockParameterBool(toggle, !setting.second);
                            ++switched;
                        } else if (switched == 1 && at >= x.size() / 4 * 3) {
                            modules[k]->setStockParameterBool(4, !setting.clean); // the clean channel switch
                            ++switched;
                        }
                        const int n = static_cast<int>(std::min<std::size_t>(kBlocks[b % 5], x.size() - at));
                        kwxcAlignedBuffer<S> buffers[2];
                        buffers[0].attach(l[k].data() + at, n);
                        buffers[1].attach(r[k].data() + at, n);
                        modules[k]->OnProcess(buffers, n, 2);
                        at += static_cast<std::size_t>(n);
                    }
                }
                const auto firstDifference = [](const std::vector<S>& a, const std::vector<S>& b) {
                    return std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
                };
                EXPECT_EQ(firstDifference(l[0], l[1]), static_cast<std::ptrdiff_t>(x.size()));
                EXPECT_EQ(firstDifference(r[0], r[1]), static_cast<std::ptrdiff_t>(x.size()));
                EXPECT_GT(kwxRms(l[0]), 1e-4) << "the phrase must reach the output";
            }
        }
    }
}
