// The factory bank's programs played: a plucked guitar phrase (E2 A2 D3 G3 B3 E4, then the open chord; peak
// -12 dB FS, 4 s, mono on both inputs) and 4 s of silence, at 48000 Hz in 256-frame blocks, through each
// program of the build's bank in the float engine, and the phrase alone in the double engine. The engines and
// the signal are made once; each test reads the levels measured then.
#include "KortusNative_nimbse.h"
#include "kwxEngineTestSupport.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPluckedTone.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kPlayedFrames = 4 * 48000;
constexpr int kSilentFrames = 4 * 48000;
constexpr int kPrograms = 8;
constexpr int kTuner = 7;
const char* const kNames[kPrograms] = {"Clean", "Clean chorus", "Crunch", "Lead",
                                       "Blues", "Wah lead",     "Phaser rhythm", "Tuner"};

// One plucked string (Karplus-Strong: a burst of noise circulating in a loop of one period, averaged each round)
// added into out from frame start on.
void pluck(std::vector<double>& out, std::size_t start, double hz, double strength, std::mt19937& random)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> loop(static_cast<std::size_t>(std::lround(kRate / hz)));
    for (double& s : loop)
        s = strength * noise(random);
    std::size_t head = 0;
    for (std::size_t i = start; i < out.size(); ++i) {
        const std::size_t next = (head + 1) % loop.size();
        out[i] += loop[head];
        loop[head] = 0.4990 * (loop[head] + loop[next]);
        head = next;
    }
}

// Six single notes of half a second each, then the six strings strummed 12 ms apart and left to ring for 1 s;
// peak -12 dB FS, followed by silence.
std::vector<float> guitarPhrase()
{
    const double strings[6] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    std::mt19937 random(11);
    std::vector<double> x(kPlayedFrames, 0.0);
    for (int n = 0; n < 6; ++n) {
        // Each note ends where the next begins, as a guitarist's left hand damps it.
        std::vector<double> note(static_cast<std::size_t>(kRate / 2), 0.0);
        pluck(note, 0, strings[n], 1.0, random);
        std::copy(note.begin(), note.end(), x.begin() + static_cast<std::ptrdiff_t>(n * kRate / 2));
    }
    for (int n = 0; n < 6; ++n)
        pluck(x, static_cast<std::size_t>(3 * kRate + n * 0.012 * kRate), strings[n], 0.7, random);
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    const double scale = std::pow(10.0, -12.0 / 20.0) / peak;
    std::vector<float> signal(kPlayedFrames + kSilentFrames, 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        signal[i] = static_cast<float>(x[i] * scale);
    return signal;
}

struct Played {
    bool bFinite = true;
    double rmsDb = -1000.0;   // over the phrase, both channels
    double peak = 0.0;        // over the whole run
    double crestDb = 0.0;     // phrase peak over phrase RMS
    double tailPeakDb = -1000.0; // the last half second of the silence
    int subnormals = 0;
    std::string name;         // the program name the engine gave after loading
};

double toDb(double v)
{
    return 20.0 * std::log10(std::max(v, 1e-30));
}

// The engine plays frames of the signal; the measures are taken on both output channels.
template <typename Engine>
Played play(Engine& engine, const std::vector<float>& signal, int frames)
{
    std::vector<float> in(signal.begin(), signal.begin() + frames), left(frames), right(frames);
    for (int at = 0; at < frames; at += kBlock) {
        float* inputs[2] = {in.data() + at, in.data() + at};
        float* outputs[2] = {left.data() + at, right.data() + at};
        engine.process(inputs, outputs, std::min(kBlock, frames - at));
    }
    Played p;
    double phrasePower = 0.0, phrasePeak = 0.0;
    for (const std::vector<float>* channel : {&left, &right})
        for (int i = 0; i < frames; ++i) {
            const float v = (*channel)[static_cast<std::size_t>(i)];
            p.bFinite = p.bFinite && std::isfinite(v);
            if (v != 0.0f && std::fabs(v) < FLT_MIN)
                ++p.subnormals;
            const double a = std::fabs(static_cast<double>(v));
            p.peak = std::max(p.peak, a);
            if (i < kPlayedFrames) {
                phrasePower += a * a;
                phrasePeak = std::max(phrasePeak, a);
            }
            if (i >= frames - static_cast<int>(kRate / 2))
                p.tailPeakDb = std::max(p.tailPeakDb, toDb(a));
        }
    const double rms = std::sqrt(phrasePower / (2.0 * kPlayedFrames));
    p.rmsDb = toDb(rms);
    p.crestDb = toDb(phrasePeak) - p.rmsDb;
    return p;
}

class FactoryBankPlaying : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_boxes = new std::vector<std::string>;
        kwxMessageSetAnswerHook([](long, const char*, const char* pText) {
            s_boxes->push_back(pText != nullptr ? pText : "");
            return wxID_OK;
        });
        s_savedInstallation = kwxInstallationDir;
        s_data = new kwxDataDirScope;
        fs::create_directories(s_data->dir().path() / "banks");
        fs::copy_file(std::string(KWX_TEST_DATA_DIR) + "/banks/0.bank", s_data->file("banks/0.bank"));
        kwxInstallationDir = KWX_TEST_DATA_DIR;
    }
    static void TearDownTestSuite()
    {
        delete s_data;
        s_data = nullptr;
        kwxInstallationDir = s_savedInstallation;
        kwxMessageSetAnswerHook({});
        delete s_boxes;
        s_boxes = nullptr;
    }

    // Each engine plays once per test program (ctest runs every test in a process of its own), and only for
    // the tests that read its figures: the phrase and the silence in the float engine, the phrase alone in the
    // double engine (its 4x processing rate makes it the slower one).
    static const std::vector<Played>& floatEngine()
    {
        static const std::vector<Played> played =
            playAll<KortusNative_nimbse<float, 0>>(kPlayedFrames + kSilentFrames);
        return played;
    }
    static const std::vector<Played>& doubleEngine()
    {
        static const std::vector<Played> played = playAll<KortusNative_nimbse<double, 1>>(kPlayedFrames);
        return played;
    }

    template <typename Engine>
    static std::vector<Played> playAll(int frames)
    {
        static const std::vector<float> signal = guitarPhrase();
        Engine engine(nullptr);
        engine.postCtor(-1, -1);
        engine.setExternalSampleRate(static_cast<float>(kRate));
        engine.prepareProcessing();
        std::vector<Played> played;
        for (int n = 0; n < kPrograms; ++n) {
            engine.loadProgram(n);
            played.push_back(play(engine, signal, frames));
            played.back().name = std::string(engine.getProgramNameString().utf8_str());
        }
        engine.stopProgramLoader();
        return played;
    }

public:
    // One program from a fresh engine playing in (mono on both inputs); the left output.
    static std::vector<float> renderProgram(int program, const std::vector<float>& in)
    {
        KortusNative_nimbse<float, 0> engine(nullptr);
        engine.postCtor(-1, -1);
        engine.setExternalSampleRate(static_cast<float>(kRate));
        engine.prepareProcessing();
        engine.loadProgram(program);
        std::vector<float> input(in), left(in.size()), right(in.size());
        const int frames = static_cast<int>(in.size());
        for (int at = 0; at < frames; at += kBlock) {
            float* inputs[2] = {input.data() + at, input.data() + at};
            float* outputs[2] = {left.data() + at, right.data() + at};
            engine.process(inputs, outputs, std::min(kBlock, frames - at));
        }
        engine.stopProgramLoader();
        return left;
    }

protected:
    static std::vector<std::string>* s_boxes;
    static kwxDataDirScope* s_data;
    static std::string s_savedInstallation;
};

std::vector<std::string>* FactoryBankPlaying::s_boxes = nullptr;
kwxDataDirScope* FactoryBankPlaying::s_data = nullptr;
std::string FactoryBankPlaying::s_savedInstallation;

} // namespace

TEST_F(FactoryBankPlaying, EveryProgramPlaysFiniteWithinTheLevelWindowAndNoBoxComesUp)
{
    const std::vector<Played>& played = floatEngine();
    EXPECT_TRUE(s_boxes->empty()) << s_boxes->front();
    for (int n = 0; n < kPrograms; ++n) {
        SCOPED_TRACE(kNames[n]);
        EXPECT_EQ(played[n].name, kNames[n]);
        EXPECT_TRUE(played[n].bFinite);
        // The tuner passes the DI at unity: the phrase's own RMS, under the window.
        if (n != kTuner) {
            EXPECT_GE(played[n].rmsDb, -30.0);
        }
        EXPECT_LE(played[n].rmsDb, -8.0);
        EXPECT_LE(played[n].peak, 1.0);
    }
}

TEST_F(FactoryBankPlaying, ProgramsPlayAboutEquallyLoud)
{
    const std::vector<Played>& played = floatEngine();
    double quietest = 1000.0, loudest = -1000.0;
    for (int n = 0; n < kPrograms; ++n)
        if (n != kTuner) {
            quietest = std::min(quietest, played[n].rmsDb);
            loudest = std::max(loudest, played[n].rmsDb);
        }
    EXPECT_LE(loudest - quietest, 6.0);
}

// Lead is the most compressed sound, Clean the most dynamic, Crunch between them.
TEST_F(FactoryBankPlaying, TheMoreGainTheSmallerTheCrestFactor)
{
    const std::vector<Played>& played = floatEngine();
    const double clean = played[0].crestDb, crunch = played[2].crestDb, lead = played[3].crestDb;
    EXPECT_LE(lead, clean - 3.0);
    EXPECT_GE(crunch, lead);
    EXPECT_LE(crunch, clean);
}

TEST_F(FactoryBankPlaying, TailsDieAwayWithinFourSecondsWithoutSubnormals)
{
    const std::vector<Played>& played = floatEngine();
    for (int n = 0; n < kPrograms; ++n) {
        SCOPED_TRACE(kNames[n]);
        // Quiet over the last half second: below -80 dB FS within 3.5 s of the phrase's end, and staying there.
        EXPECT_LT(played[n].tailPeakDb, -80.0);
        EXPECT_EQ(played[n].subnormals, 0);
    }
}

TEST_F(FactoryBankPlaying, TheDoubleEnginePlaysEachProgramAsLoudAsTheFloatEngine)
{
    const std::vector<Played>& played = floatEngine();
    const std::vector<Played>& mixDown = doubleEngine();
    for (int n = 0; n < kPrograms; ++n) {
        SCOPED_TRACE(kNames[n]);
        EXPECT_EQ(mixDown[n].name, kNames[n]);
        EXPECT_TRUE(mixDown[n].bFinite);
        EXPECT_NEAR(mixDown[n].rmsDb, played[n].rmsDb, 1.0);
    }
    EXPECT_TRUE(s_boxes->empty()) << s_boxes->front();
}

namespace {

constexpr int kToneFrames = 1 << 18;

std::vector<float> pluckedAt(double peakDb)
{
    return kwxPluckedTone<float>(std::pow(10.0, peakDb / 20.0), kRate, kToneFrames).samples();
}

double rmsDb(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double power = 0.0;
    for (std::size_t i = from; i < to; ++i)
        power += static_cast<double>(x[i]) * x[i];
    return toDb(std::sqrt(power / static_cast<double>(to - from)));
}

double peakDb(const std::vector<float>& x)
{
    double peak = 0.0;
    for (float v : x)
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
    return toDb(peak);
}

// The amplitude of the component at hz over x[from, from + n), by correlation with a sine and a cosine (n
// holds whole periods of hz).
double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t n, double hz)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / kRate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// Total harmonic distortion of a 220 Hz sine at levelDb through the program: harmonics 2 to 10 over the
// fundamental, measured over 0.5 s (110 periods) after 0.5 s of settling.
double thdAt220(int program, double levelDb)
{
    std::vector<float> sine(static_cast<std::size_t>(kRate));
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::pow(10.0, levelDb / 20.0) * std::sin(2.0 * M_PI * 220.0 * i / kRate));
    const std::vector<float> out = FactoryBankPlaying::renderProgram(program, sine);
    const std::size_t from = static_cast<std::size_t>(kRate / 2), n = 24000;
    double harmonics = 0.0;
    for (int h = 2; h <= 10; ++h)
        harmonics += std::pow(amplitudeAt(out, from, n, 220.0 * h), 2.0);
    return std::sqrt(harmonics) / amplitudeAt(out, from, n, 220.0);
}

} // namespace

// Levels and headroom with a plucked phrase other than the generator's: at a -12 dB FS DI peak each program
// but the dry tuner plays at -18 dB FS RMS within 1.5 dB; a hot pickup (-6 dB FS peak) stays 3 dB under full
// scale and a full-scale DI under full scale, by the output trims alone. The tuner plays the DI at unity.
TEST_F(FactoryBankPlaying, EveryProgramPlaysAtTheTargetLevelWithHeadroomForHotPickups)
{
    for (int n = 0; n < kPrograms; ++n) {
        SCOPED_TRACE(kNames[n]);
        const std::vector<float> normal = renderProgram(n, pluckedAt(-12.0));
        if (n == kTuner) {
            EXPECT_NEAR(peakDb(normal), -12.0, 0.1);
            continue;
        }
        EXPECT_NEAR(rmsDb(normal, 0, normal.size()), -18.0, 1.5);
        EXPECT_LE(peakDb(renderProgram(n, pluckedAt(-6.0))), -3.0);
        EXPECT_LE(peakDb(renderProgram(n, pluckedAt(0.0))), 0.0);
    }
    EXPECT_TRUE(s_boxes->empty()) << s_boxes->front();
}

// Picking softer or rolling the guitar's volume back plays quieter and cleaner through Crunch; the Clean
// program's compressor still leaves the playing its dynamics.
TEST_F(FactoryBankPlaying, CrunchCleansUpWithTheGuitarsVolumeAndCleanKeepsItsDynamics)
{
    constexpr int kClean = 0, kCrunch = 2;
    for (int n : {kClean, kCrunch}) {
        SCOPED_TRACE(kNames[n]);
        const std::vector<float> soft = renderProgram(n, pluckedAt(-36.0));
        const std::vector<float> normal = renderProgram(n, pluckedAt(-12.0));
        EXPECT_GE(rmsDb(normal, 0, normal.size()) - rmsDb(soft, 0, soft.size()), 8.0);
    }
    EXPECT_LT(thdAt220(kCrunch, -36.0), thdAt220(kCrunch, -12.0) / 3.0);
}

// The Clean program's spring is heard: 100 ms after a note is damped its tail lies at most 25 dB under the
// note's level.
TEST_F(FactoryBankPlaying, TheCleanProgramsSpringTailIsAudible)
{
    const std::size_t note = static_cast<std::size_t>(0.3 * kRate);
    std::vector<float> in(pluckedAt(-12.0));
    std::fill(in.begin() + static_cast<std::ptrdiff_t>(note), in.end(), 0.0f);
    in.resize(static_cast<std::size_t>(kRate));
    const std::vector<float> out = renderProgram(0, in);
    const std::size_t tail = note + static_cast<std::size_t>(0.1 * kRate);
    EXPECT_GE(rmsDb(out, tail, tail + static_cast<std::size_t>(0.02 * kRate)), rmsDb(out, 0, note) - 25.0);
}
