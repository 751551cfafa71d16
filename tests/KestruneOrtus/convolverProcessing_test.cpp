// The cabinet module's processing in both precisions, measured on signals: the speaker stage's curves and
// small-signal gain, its harmonics, the shelves against their closed forms, the half-rate path's counts and
// bounds, block splits, silence decaying to exact zeros, float against double, channels and impulses, recovery
// from a NaN, and no allocation once prepared.
#include "convolver.h"

#include "kwxAllocationCounter.h"
#include "kwxCrackers.h"
#include "kwxFakeEngine.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPluckedTone.h"
#include "kwxTestSupport.h"
#include "kwxTestWave.h"
#include "kwxcHalfbandFilter.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// What a module under test is set to before it is prepared.
struct Settings {
    bool bImpulse = false; // "Default 4x12.ewav" installed (a decaying resonance), else no file
    bool bHalfRate = false;
    float stressA = 1.2f;
    float stressB = 2.4f;
    float bassDB = 0.0f;
    float trebleDB = 0.0f;
    int channels = 1;
};

std::vector<float> cabinetImpulse()
{
    std::vector<float> samples(600);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.8 * std::exp(-double(i) / 80.0) * std::cos(0.35 * double(i)));
    return samples;
}

template <typename T>
std::vector<T> sine(double hz, double amplitude, int frames, double rate = 44100.0)
{
    std::vector<T> x(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        x[std::size_t(i)] = T(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return x;
}

template <typename T>
std::vector<T> noise(int frames, double amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<T> x(static_cast<std::size_t>(frames));
    for (T& v : x)
        v = T(uniform(random));
    return x;
}

// Amplitude of the component at hz over [from, from + count), count holding whole periods.
template <typename T>
double amplitudeAt(const std::vector<T>& y, double hz, int from, int count, double rate = 44100.0)
{
    double re = 0, im = 0;
    for (int i = 0; i < count; ++i) {
        const double phase = 2.0 * M_PI * hz * (from + i) / rate;
        re += double(y[std::size_t(from + i)]) * std::cos(phase);
        im += double(y[std::size_t(from + i)]) * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / count;
}

// The shelf's first-order section as its design gives it: pole p = c(P), zero z = c(Z), c(f) = exp(-6.283 f / fs),
// gain D at 0 Hz; |H| at hz.
double shelfGainDB(bool bBass, double cornerHz, double gainDB, double hz, double fs = 44100.0)
{
    const double S = std::exp(gainDB / 8.656);
    auto corner = [fs](double f) { return std::exp(-6.283 * f / fs); };
    double P, Z, D;
    if (bBass) {
        P = gainDB >= 0 ? cornerHz : cornerHz / S;
        Z = gainDB >= 0 ? S * cornerHz : cornerHz;
        D = S;
    } else {
        P = gainDB >= 0 ? cornerHz : S * cornerHz;
        Z = gainDB >= 0 ? cornerHz / S : cornerHz;
        D = 1;
    }
    const double p = corner(P), z = corner(Z);
    const double b0 = D * (1 - p) / (1 - z), b1 = -z * b0;
    const double w = 2.0 * M_PI * hz / fs;
    const std::complex<double> e = std::polar(1.0, -w);
    return 20.0 * std::log10(std::abs((b0 + b1 * e) / (1.0 - p * e)));
}

// Runs the channels through the module in blocks: the sizes are used in turn, the last one repeatedly.
template <class M, typename T>
void runBlocks(M& module, std::vector<std::vector<T>*> channels, const std::vector<int>& blocks)
{
    const int frames = int(channels[0]->size());
    int largest = 1;
    for (int b : blocks)
        largest = std::max(largest, b);
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(largest);
    buffers[1].grow(largest);
    std::size_t k = 0;
    for (int at = 0; at < frames;) {
        const int n = std::min(blocks[std::min(k++, blocks.size() - 1)], frames - at);
        for (std::size_t c = 0; c < channels.size(); ++c)
            std::copy_n(channels[c]->data() + at, n, buffers[c].data());
        module.OnProcess(buffers, n, int(channels.size()));
        for (std::size_t c = 0; c < channels.size(); ++c)
            std::copy_n(buffers[c].data(), n, channels[c]->data() + at);
        at += n;
    }
}

template <typename T>
class CabinetProcessingTest : public ::testing::Test {
protected:
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Module = convolver<T, N>;

    void SetUp() override
    {
        m_saved = kwxInstallationDir;
        kwxInstallationDir = m_dir.path().string();
        std::filesystem::create_directories(m_dir.file("impulses"));
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        kwxInstallationDir = m_saved;
    }

    std::unique_ptr<Module> make(const Settings& s, float rate = 44100.0f)
    {
        const std::string impulse = m_dir.file("impulses/Default 4x12.ewav");
        if (s.bImpulse)
            kwxWriteTestWave(impulse, cabinetImpulse(), 1, 44100, 3);
        else
            std::filesystem::remove(impulse);
        m_engine.m_fProcessingRate = rate;
        auto module = std::make_unique<Module>(&m_engine);
        module->setChannelMode(s.channels);
        ConvolverParameters p = module->parameters();
        p.forceDownsampling = s.bHalfRate ? KWX_ON_FLAG : 0;
        p.stressA = s.stressA;
        p.stressB = s.stressB;
        p.bassDB = s.bassDB;
        p.trebleDB = s.trebleDB;
        std::uint8_t image[kConvolverParametersBytes];
        writeConvolverParameters(p, image);
        module->OnSetPreset(image, kConvolverParametersBytes);
        module->prepare();
        EXPECT_EQ(module->impulse() != nullptr && module->impulse()->m_iLength > 0, s.bImpulse);
        return module;
    }

    static void run(Module& module, std::vector<std::vector<T>*> channels, const std::vector<int>& blocks)
    {
        runBlocks(module, channels, blocks);
    }
    std::vector<T> mono(const Settings& s, std::vector<T> x, const std::vector<int>& blocks = {256})
    {
        auto module = make(s);
        run(*module, {&x}, blocks);
        return x;
    }

    kwxTempDir m_dir;
    std::string m_saved;
    kwxFakeEngine m_engine;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CabinetProcessingTest, Precisions);

// ---------------------------------------------------------------------------------------------------------------
// Speaker stage

TYPED_TEST(CabinetProcessingTest, CurveTablesHoldTheClosedForms)
{
    using T = TypeParam;
    speaker_dist<T, TestFixture::N> stage;
    stage.setupStressTypeA(T(44100), 1.2f);
    stage.setupStressTypeB(T(44100), 2.4f);
    const auto& a = stage.curveA();
    const auto& b = stage.curveB();
    EXPECT_NEAR(double(a.tableData(0)[1024]), std::log(4.6) * 2.71 / 4.6, 1e-6); // 0.899046
    EXPECT_NEAR(double(b.tableData(0)[1024]), std::atan(0.6) * 100 / 0.56, 1e-4); // 96.5035
    const T* t = a.tableData(0);
    EXPECT_EQ(a.lookup(T(2), 0), t[2047] + a.getSlopeHigh());
    EXPECT_EQ(a.getSlopeHigh(), t[2047] - t[2046]);
    EXPECT_EQ(b.lookup(T(100), 0), b.tableData(0)[2047] + b.getSlopeHigh());
}

// The block form against processSample, the per-sample step it stands for: stresses from the identity curves to
// hard ones, the plucked phrase at three drives and three rates on both channels (the phrase raised 30 dB at the
// top drive, so the curves' straight continuations are read too), blocks of changing sizes: the same bits.
TYPED_TEST(CabinetProcessingTest, SpeakerBlocksGiveThePerSampleStepsBits)
{
    using T = TypeParam;
    for (float stress : {0.0f, 1.2f, 4.0f}) {
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            speaker_dist<T, TestFixture::N> block, single;
            for (auto* stage : {&block, &single}) {
                stage->setupStressTypeA(T(rate), stress);
                stage->setupStressTypeB(T(rate), 2 * stress);
            }
            for (double drive : {0.05, 0.3, 1.0}) {
                SCOPED_TRACE(testing::Message() << "stress " << stress << ", " << rate << " Hz, drive " << drive);
                std::vector<T> x = kwxPluckedTone<T>(drive, rate, 20000).samples();
                if (drive == 1.0)
                    for (T& v : x)
                        v *= T(31.6);
                for (int c = 0; c < 2; ++c) {
                    std::vector<T> y = x;
                    for (int at = 0, step = 1; at < int(y.size()); at += step, step = step * 5 % 263 + 1)
                        block.processBlock(y.data() + at, std::min(step, int(y.size()) - at), c);
                    for (std::size_t i = 0; i < x.size(); ++i)
                        ASSERT_EQ(y[i], single.processSample(x[i], c)) << "channel " << c << ", sample " << i;
                }
            }
        }
    }
}

// Signals inside the first table step see the two curves as their slopes at 0: the stage is linear and its gain,
// over the stage with both curves the identity, is kA x kB.
TYPED_TEST(CabinetProcessingTest, SmallSignalsSeeTheCurvesSlopes)
{
    using T = TypeParam;
    auto slopeA = [](double a) {
        const double x = 2.0 / 2048, k = 3 * a;
        return a < 0.03 ? 1.0 : std::log(1 + k * x) * 2.71 / (k + 1) / x;
    };
    auto slopeB = [](double b) {
        const double x = 100.0 / 2048, k = 0.005 * b;
        return b < 0.03 ? 1.0 : std::atan(k * x) * 100 / (30 * k + 0.2) / x;
    };
    struct Row {
        float stress;
        double gain;
    };
    const Row rows[] = {{0, 1}, {1.2f, 4.53675}, {0.0301f, 0.016516}, {0.0299f, 1}};
    const std::vector<T> x = sine<T>(1000, 1e-3, 8820);
    Settings identity;
    identity.stressA = identity.stressB = 0;
    const std::vector<T> reference = this->mono(identity, x);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stress);
        Settings s;
        s.stressA = row.stress;
        s.stressB = row.stress == 1.2f ? 2.4f : row.stress;
        const double k = slopeA(s.stressA) * slopeB(s.stressB);
        EXPECT_NEAR(k, row.gain, 1e-4 * row.gain);
        const std::vector<T> y = this->mono(s, x);
        // The gain fitted over all samples, and each sample against it (float rounds the leaky sums coarsely).
        double cross = 0, power = 0, peak = 0;
        for (std::size_t i = 0; i < y.size(); ++i) {
            cross += double(y[i]) * double(reference[i]);
            power += double(reference[i]) * double(reference[i]);
            peak = std::max(peak, std::abs(double(y[i])));
        }
        EXPECT_NEAR(cross / power, k, 1e-4 * k);
        const double tolerance = (sizeof(T) == 4 ? 1e-3 : 1e-7) * peak;
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(double(y[i]), k * double(reference[i]), tolerance) << i;
    }
}

TYPED_TEST(CabinetProcessingTest, StoredInfiniteStressIsHalfAfterPrepare)
{
    Settings s;
    auto module = this->make(s);
    module->setStockParameterFloat(KWX_STOCK_CABINET_STRESS_A, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(module->parameters().stressA));
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->parameters().stressA, 0.5f);
}

TYPED_TEST(CabinetProcessingTest, BothStressesZeroMakeTheChainLinear)
{
    using T = TypeParam;
    Settings s;
    s.bImpulse = true;
    s.stressA = s.stressB = 0;
    const std::vector<T> x = noise<T>(20000, 0.4, 3);
    std::vector<T> twice = x;
    for (T& v : twice)
        v *= T(2);
    const std::vector<T> y = this->mono(s, x), y2 = this->mono(s, twice);
    double peak = 0;
    for (T v : y2)
        peak = std::max(peak, std::abs(double(v)));
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(double(y2[i]), 2 * double(y[i]), 1e-6 * peak) << i;
}

// The curves are odd: a sine gives odd harmonics only, growing with the level.
TYPED_TEST(CabinetProcessingTest, DefaultsAddThirdHarmonicsWithLevel)
{
    using T = TypeParam;
    struct Row {
        double amplitude;
        double h3DB;
    };
    const Row rows[] = {{0.05, -60}, {0.2, -36}, {0.5, -21}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.amplitude);
        const std::vector<T> y = this->mono(Settings{}, sine<T>(100, row.amplitude, 2 * 44100));
        const double h1 = amplitudeAt(y, 100, 44100, 44100);
        auto re = [&](int k) { return 20 * std::log10(amplitudeAt(y, 100.0 * k, 44100, 44100) / h1); };
        EXPECT_NEAR(re(3), row.h3DB, 3.0);
        EXPECT_LT(re(2), -100.0);
        EXPECT_LT(re(4), -100.0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Shelves: with no impulse and stresses 0 the chain is linear, so the ratio of steady sine levels with and without
// the shelf gain is the shelf alone.

TYPED_TEST(CabinetProcessingTest, ShelvesFollowTheirClosedForms)
{
    using T = TypeParam;
    struct Row {
        const char* name;
        bool bBass;
        float gainDB;
        double hz;
        double expectedDB; // what shelfGainDB gives, to three places: for the reader, the test uses the closed form
    };
    const Row rows[] = {
        {"bass +6 at 20 Hz", true, 6, 20, 5.825},      {"bass +6 at 80 Hz", true, 6, 80, 3.979},
        {"bass +6 at 1 kHz", true, 6, 1000, 0.082},    {"bass +6 at 10 kHz", true, 6, 10000, 0.001},
        {"bass -6 at 20 Hz", true, -6, 20, -5.825},    {"bass -6 at 80 Hz", true, -6, 80, -3.979},
        {"bass -6 at 1 kHz", true, -6, 1000, -0.082},  {"bass -6 at 10 kHz", true, -6, 10000, -0.001},
        {"treble +6 at 1 kHz", false, 6, 1000, 0.662}, {"treble +6 at 4150 Hz", false, 6, 4150, 3.978},
        {"treble +6 at 10 kHz", false, 6, 10000, 5.503}, {"bass +16 at 20 Hz", true, 16, 20, 15.799},
        {"bass +16 at 80 Hz", true, 16, 80, 13.151},   {"bass +16 at 1 kHz", true, 16, 1000, 0.969},
        {"bass +16 at 10 kHz", true, 16, 10000, 0.011},
    };
    Settings flat;
    flat.stressA = flat.stressB = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double closedFormDB = shelfGainDB(row.bBass, row.bBass ? 80 : 4150, row.gainDB, row.hz);
        const std::vector<T> x = sine<T>(row.hz, 0.1, 3 * 44100);
        Settings shelf = flat;
        (row.bBass ? shelf.bassDB : shelf.trebleDB) = row.gainDB;
        const std::vector<T> with = this->mono(shelf, x), without = this->mono(flat, x);
        const double ratioDB = 20 * std::log10(amplitudeAt(with, row.hz, 2 * 44100, 44100)
                                               / amplitudeAt(without, row.hz, 2 * 44100, 44100));
        EXPECT_NEAR(ratioDB, closedFormDB, 0.02) << "the row gives " << row.expectedDB;
    }
}

TYPED_TEST(CabinetProcessingTest, ShelfGainAtZeroHertzAndUnityAtZeroDecibels)
{
    using T = TypeParam;
    Settings s;
    s.bassDB = 6;
    auto module = this->make(s);
    const auto& bass = module->bassShelf();
    EXPECT_NEAR(double((bass.m_foB0 + bass.m_foB1) / (T(1) - bass.m_foPole)), std::exp(6 / 8.656), 1e-5); // 2.00003
    auto flat = this->make(Settings{});
    for (kwxcGenfilter<T, TestFixture::N> shelf : {flat->bassShelf(), flat->trebleShelf()}) {
        const std::vector<T> x = noise<T>(1000, 1.0, 5);
        for (T v : x)
            ASSERT_EQ(shelf.processFirstOrder(v, 0), v);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Half-rate path

// Pairs of the continuous stream, the first pair after a prepare being (0, x0), each through the second
// half-band filter H2 and averaged; a 0-frame block changes nothing.
TYPED_TEST(CabinetProcessingTest, DecimationFollowsTheCarries)
{
    using T = TypeParam;
    Settings s;
    s.bHalfRate = true;
    auto module = this->make(s);
    kwxcHalfbandFilter<T, TestFixture::N> h2(4, false);
    const int blocks[] = {64, 63, 1, 0, 17, 128};
    const int counts[] = {32, 32, 0, 0, 9, 64};
    const std::vector<T> stream = noise<T>(64 + 63 + 1 + 17 + 128, 0.5, 11);
    std::vector<T> pairs = {T(0)};
    pairs.insert(pairs.end(), stream.begin(), stream.end());
    std::vector<T> expected;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        expected.push_back((h2.filter(pairs[i], 0) + h2.filter(pairs[i + 1], 0)) * T(0.5));
    std::size_t at = 0, out = 0;
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(blocks[b]);
        std::vector<T> block(stream.begin() + long(at), stream.begin() + long(at + std::size_t(blocks[b])));
        block.push_back(T(7)); // one past the block
        ASSERT_EQ(module->decimateChannel(block.data(), blocks[b], 0), counts[b]);
        for (int i = 0; i < counts[b]; ++i)
            ASSERT_EQ(block[std::size_t(i)], expected[out++]) << i;
        EXPECT_EQ(block.back(), T(7));
        at += std::size_t(blocks[b]);
    }
}

// Every block comes back with exactly its frames; nothing is written behind it, also when the module turns from
// mono to stereo behind a block of odd length (the two channels' carries then differ). The channel that joins
// starts as a fresh module would.
TYPED_TEST(CabinetProcessingTest, HalfRateBlocksStayInsideAcrossAChannelSwitch)
{
    using T = TypeParam;
    Settings s;
    s.bHalfRate = true;
    s.bImpulse = true;
    auto module = this->make(s);
    auto fresh = this->make(s);
    const T sentinel = T(123.5);
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(128);
    buffers[1].grow(128);
    const std::vector<T> left = noise<T>(2000, 0.5, 21), right = noise<T>(2000, 0.5, 22);
    std::vector<T> joined, alone = right;
    std::size_t at = 0;
    const int blocks[] = {64, 63, 1, 0, 17, 128, 33, 128};
    for (int b = 0; b < 8; ++b) {
        const int n = blocks[b];
        const int channels = b < 2 ? 1 : 2;
        for (int c = 0; c < 2; ++c)
            std::fill(buffers[c].data(), buffers[c].data() + 128 + kwxcAlignedBuffer<T>::kSlackSamples, sentinel);
        std::copy_n(left.data() + at, n, buffers[0].data());
        if (channels == 2)
            std::copy_n(right.data() + at, n, buffers[1].data());
        module->OnProcess(buffers, n, channels);
        for (int c = 0; c < 2; ++c)
            for (int i = (c < channels ? n : 0); i < 128 + kwxcAlignedBuffer<T>::kSlackSamples; ++i)
                ASSERT_EQ(buffers[c][i], sentinel) << "block " << b << " channel " << c << " sample " << i;
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(buffers[0][i]));
        if (channels == 2)
            joined.insert(joined.end(), buffers[1].data(), buffers[1].data() + n);
        at += std::size_t(n);
    }
    alone.assign(right.begin() + 64 + 63, right.begin() + long(at));
    this->run(*fresh, {&alone}, {1, 0, 17, 128, 33, 128});
    ASSERT_EQ(joined.size(), alone.size());
    EXPECT_EQ(joined, alone);
}

// ---------------------------------------------------------------------------------------------------------------
// Whole module

TYPED_TEST(CabinetProcessingTest, AnyBlockSplitGivesTheSameOutput)
{
    using T = TypeParam;
    const std::vector<T> x = noise<T>(12000, 0.5, 31);
    std::mt19937 random(5);
    std::vector<int> randomBlocks;
    for (int i = 0; i < 400; ++i)
        randomBlocks.push_back(int(random() % 300));
    randomBlocks.push_back(300);
    for (bool bHalf : {false, true}) {
        SCOPED_TRACE(bHalf ? "half rate" : "full rate");
        Settings s;
        s.bImpulse = true;
        s.bHalfRate = bHalf;
        s.bassDB = 4;
        s.trebleDB = -3;
        const std::vector<T> whole = this->mono(s, x, {12000});
        for (const std::vector<int>& blocks :
             {std::vector<int>{1}, std::vector<int>{63}, std::vector<int>{256}, std::vector<int>{1000}, randomBlocks})
            EXPECT_EQ(this->mono(s, x, blocks), whole) << "first block " << blocks[0];
    }
}

// The leaky integrators decay slowly: in double precision they need about 16 s to fall below 2^-1021.
TYPED_TEST(CabinetProcessingTest, SilenceAfterABurstEndsInExactZeros)
{
    using T = TypeParam;
    const int seconds = sizeof(T) == 4 ? 5 : 20;
    for (bool bHalf : {false, true}) {
        SCOPED_TRACE(bHalf ? "half rate" : "full rate");
        Settings s;
        s.bImpulse = true;
        s.bHalfRate = bHalf;
        s.bassDB = 6;
        std::vector<T> x = noise<T>(22050, 0.8, 41);
        x.resize(std::size_t(22050 + seconds * 44100), T(0));
        const std::vector<T> y = this->mono(s, x, {256});
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NE(std::fpclassify(y[i]), FP_SUBNORMAL) << i;
        for (std::size_t i = y.size() - 4410; i < y.size(); ++i)
            ASSERT_EQ(y[i], T(0)) << i;
    }
}

// Denormal input counts as silence: the output is exact zeros, on both paths.
TYPED_TEST(CabinetProcessingTest, DenormalInputIsSilence)
{
    using T = TypeParam;
    for (bool bHalf : {false, true}) {
        SCOPED_TRACE(bHalf ? "half rate" : "full rate");
        Settings s;
        s.bImpulse = true;
        s.bHalfRate = bHalf;
        std::vector<T> x(4096, std::numeric_limits<T>::denorm_min() * T(7));
        for (std::size_t i = 0; i < x.size(); i += 2)
            x[i] = -x[i];
        for (T v : this->mono(s, x))
            ASSERT_EQ(v, T(0));
    }
}

TYPED_TEST(CabinetProcessingTest, NoAllocationOnceProcessing)
{
    using T = TypeParam;
    Settings s;
    s.bImpulse = true;
    s.bHalfRate = true;
    s.channels = 2;
    auto module = this->make(s);
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(512);
    buffers[1].grow(512);
    kwxAllocationCounter counter;
    for (int n : {512, 511, 1, 0, 256})
        module->OnProcess(buffers, n, 2);
    // The controls a MIDI map may reach on the audio thread rebuild curves and shelves in place.
    module->setStockParameterFloat(KWX_STOCK_CABINET_STRESS_A, 3.0f);
    module->setStockParameterFloat(KWX_STOCK_CABINET_STRESS_B, 0.5f);
    module->setStockParameterFloat(KWX_STOCK_CABINET_BASS, -4.0f);
    module->setStockParameterFloat(KWX_STOCK_CABINET_TREBLE, 2.0f);
    module->OnProcess(buffers, 256, 2);
    EXPECT_EQ(counter.count(), 0u);
}

// A mono module given a stereo file uses the left impulse; a stereo module given a mono file uses it on both.
TYPED_TEST(CabinetProcessingTest, ChannelsUseTheirImpulse)
{
    using T = TypeParam;
    const std::vector<float> mono = cabinetImpulse();
    std::vector<float> stereo;
    for (float v : mono) {
        stereo.push_back(v);
        stereo.push_back(-0.5f * v);
    }
    const std::vector<T> x = noise<T>(3000, 0.5, 51);
    const std::vector<T> fromMono = this->mono(Settings{true}, x);
    // The same name now holds the stereo file.
    Settings s{true};
    auto module = this->make(s);
    kwxWriteTestWave(this->m_dir.file("impulses/Default 4x12.ewav"), stereo, 2, 44100, 3);
    module->setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, "Default 4x12.ewav");
    std::vector<T> y = x;
    this->run(*module, {&y}, {256});
    EXPECT_EQ(y, fromMono);

    s.channels = 2;
    auto both = this->make(s);
    std::vector<T> l = x, r = x;
    this->run(*both, {&l, &r}, {256});
    EXPECT_EQ(l, r);
    EXPECT_EQ(l, fromMono);
}

// A NaN from upstream plays as a sample of 0: the output is the one of the same input holding 0 there, at full
// and at half rate.
TYPED_TEST(CabinetProcessingTest, ANaNSamplePlaysAsSilence)
{
    using T = TypeParam;
    for (bool bHalf : {false, true}) {
        SCOPED_TRACE(bHalf ? "half rate" : "full rate");
        Settings s;
        s.bImpulse = true;
        s.bHalfRate = bHalf;
        s.bassDB = 3;
        auto module = this->make(s);
        std::vector<T> x = noise<T>(4096, 0.5, 61);
        x[100] = T(0);
        const std::vector<T> expected = this->mono(s, x);
        x[100] = std::numeric_limits<T>::quiet_NaN();
        this->run(*module, {&x}, {256});
        EXPECT_EQ(x, expected);
    }
}

// Float and double modules at the same rate: the difference is at least 80 dB below the output.
TEST(CabinetPrecisions, FloatAndDoubleAgree)
{
    kwxTempDir dir;
    const std::string saved = kwxInstallationDir;
    kwxInstallationDir = dir.path().string();
    std::filesystem::create_directories(dir.file("impulses"));
    kwxWriteTestWave(dir.file("impulses/Default 4x12.ewav"), cabinetImpulse(), 1, 44100, 3);
    for (bool bHalf : {false, true}) {
        SCOPED_TRACE(bHalf ? "half rate" : "full rate");
        kwxFakeEngine engine;
        convolver<float, 0> single(&engine);
        convolver<double, 1> twice(&engine);
        for (Vo_miscCoreAccess* module : {static_cast<Vo_miscCoreAccess*>(&single), static_cast<Vo_miscCoreAccess*>(&twice)}) {
            module->setChannelMode(1);
            module->setStockParameterFloat(KWX_STOCK_CABINET_BASS, 5);
            module->prepare();
            module->setStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, bHalf);
        }
        const std::vector<double> x = noise<double>(88200, 0.4, 71);
        std::vector<float> xf(x.begin(), x.end());
        std::vector<double> xd(xf.begin(), xf.end());
        runBlocks(single, std::vector<std::vector<float>*>{&xf}, {256});
        runBlocks(twice, std::vector<std::vector<double>*>{&xd}, {256});
        double signal = 0, difference = 0;
        for (std::size_t i = 0; i < xd.size(); ++i) {
            signal += xd[i] * xd[i];
            difference += (xd[i] - double(xf[i])) * (xd[i] - double(xf[i]));
        }
        EXPECT_LT(10 * std::log10(difference / signal), -80.0);
    }
    kwxInstallationDir = saved;
}

// The cabinet the build installs, at 48 kHz: 20 s of noise at -12 dB FS stay finite.
TYPED_TEST(CabinetProcessingTest, GeneratedDefaultCabinetPlaysNoise)
{
    using T = TypeParam;
    const std::string data = KWX_TEST_DATA_DIR;
    struct stat status{};
    if (::stat((data + "/impulses/Default 4x12.ewav").c_str(), &status) != 0)
        GTEST_SKIP() << "the data folder holds no generated impulses";
    kwxInstallationDir = data;
    this->m_engine.m_fProcessingRate = 48000.0f;
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    ASSERT_GT(module.impulse()->m_iLength, 0);
    std::vector<T> x = noise<T>(20 * 48000, std::pow(10.0, -12.0 / 20.0), 81);
    this->run(module, {&x}, {256});
    for (T v : x)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
// A stored bass or treble adjust far beyond any shelf (the controls offer -16..16 dB) plays like a flat
// shelf instead of overflowing the shelf's first-order section; 700 dB still designs a (loud) finite shelf.
TYPED_TEST(CabinetProcessingTest, HostileStoredShelfGainsPlayFlat)
{
    using T = TypeParam;
    Settings flat;
    flat.bImpulse = true;
    const std::vector<T> x = noise<T>(4096, 0.5, 61);
    const std::vector<T> reference = this->mono(flat, x);
    for (bool bBass : {true, false})
        for (float gainDB : {1000.0f, 800.0f, 1e30f, 700.0f}) {
            SCOPED_TRACE(::testing::Message() << (bBass ? "bass " : "treble ") << gainDB);
            Settings s = flat;
            (bBass ? s.bassDB : s.trebleDB) = gainDB;
            const std::vector<T> y = this->mono(s, x);
            for (std::size_t i = 0; i < y.size(); ++i)
                ASSERT_TRUE(std::isfinite(double(y[i]))) << i;
            if (gainDB != 700.0f) {
                EXPECT_EQ(y, reference);
            }
        }
}
