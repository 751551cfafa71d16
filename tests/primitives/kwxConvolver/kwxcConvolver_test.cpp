// The cabinet's impulse loader: trimming, resampled lengths, normalisation, reversed storage and the flush, from
// samples handed in and from wave files written by our own writer into a temporary folder (plain and encoded,
// refused layouts, a FIFO), with the log lines and the single message box of a failed load.
#include "kwxcConvolver.h"

#include "kwxCrackers.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPluckedTone.h"
#include "kwxTestSupport.h"
#include "kwxTestWave.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The -32 dB and -48 dB trim levels as the loader forms them, in single precision.
const float kTrim32 = std::exp(-32.0f / 8.656f);

void writeWave(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
               int encoding = 0)
{
    kwxWriteTestWave(path, interleaved, channels, rate, encoding);
}

// The stored taps of channel c in file order (the loader keeps them reversed).
template <typename T, int N>
std::vector<double> taps(const kwxcConvolver<T, N>& loader, int c)
{
    std::vector<double> out(std::size_t(loader.m_iLength));
    for (int i = 0; i < loader.m_iLength; ++i)
        out[std::size_t(i)] = double(loader.m_pImpulse[c][loader.m_iLength - 1 - i]);
    return out;
}

template <typename T, int N>
void expectHistoriesAtRest(const kwxcConvolver<T, N>& loader)
{
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(loader.m_iPosition[c], 0);
        for (int i = 0; i < loader.m_iLength; ++i)
            ASSERT_EQ(loader.m_pHistory[c][i], T(0));
    }
}

template <typename S>
class ConvolverLoaderTest : public ::testing::Test {
protected:
    using T = typename S::first_type;
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Loader = kwxcConvolver<T, N>;

    void SetUp() override
    {
        kwxLogStartSession("Loading", m_dir.file("Session.htm"));
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            m_boxes.push_back(text);
            return wxID_OK;
        });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    int logged(const std::string& text) const
    {
        return kwxCountOccurrences(kwxReadFileText(m_dir.file("Session.htm")), text);
    }
    // prepareImpulse on mono samples at one rate.
    static std::unique_ptr<Loader> prepared(const std::vector<double>& samples, float thresholdDB = -32.0f,
                                            float fileRate = 44100.0f, float targetRate = 44100.0f)
    {
        std::vector<T> converted(samples.begin(), samples.end());
        auto loader = std::make_unique<Loader>();
        loader->prepareImpulse(converted.data(), int(converted.size()), 1, fileRate, targetRate, thresholdDB);
        return loader;
    }

    kwxTempDir m_dir;
    std::vector<std::string> m_boxes;
};

using Precisions = ::testing::Types<std::pair<float, int>, std::pair<double, int>>;
TYPED_TEST_SUITE(ConvolverLoaderTest, Precisions);

// Equal rates: trimming at the threshold on both ends, normalisation to (sum |x| + |sum x|) / 2 = 1.
TYPED_TEST(ConvolverLoaderTest, TrimsAndNormalisesAtEqualRates)
{
    const double t = kTrim32;
    std::vector<double> small(64);
    for (std::size_t i = 0; i < small.size(); ++i)
        small[i] = (i % 2 ? -1 : 1) * (0.005 + 0.005 * double(i) / 63.0);
    struct Row {
        const char* name;
        std::vector<double> samples;
        float thresholdDB;
        std::vector<double> expected; // in file order; empty: the loader ends empty
    };
    const Row rows[] = {
        {"one positive, one negative", {0, 0.5, -0.5, 0}, -32.0f, {1, -1}},
        {"one sign sums to 1", {0.2, 0.1, 0.05}, -32.0f, {4.0 / 7, 2.0 / 7, 1.0 / 7}},
        {"all below -32 dB", small, -32.0f, {}},
        {"last just above the threshold", {0.9, 0, 0, 1.0001 * t}, -32.0f,
         {0.9 / (0.9 + 1.0001 * t), 0, 0, 1.0001 * t / (0.9 + 1.0001 * t)}},
        {"last just below: one frame left", {0.9, 0, 0, 0.9999 * t}, -32.0f, {}},
        {"silence", {0, 0, 0, 0}, -32.0f, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto loader = TestFixture::prepared(row.samples, row.thresholdDB);
        ASSERT_EQ(loader->m_iLength, int(row.expected.size()));
        if (row.expected.empty()) {
            EXPECT_FALSE(loader->m_pImpulse[0] || loader->m_pImpulse[1] || loader->m_pHistory[0]);
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            const std::vector<double> got = taps(*loader, c);
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], row.expected[i], 1e-6) << "channel " << c << " tap " << i;
        }
        expectHistoriesAtRest(*loader);
    }
    // Stored reversed: -1, 1 for the first row.
    auto loader = TestFixture::prepared({0, 0.5, -0.5, 0});
    EXPECT_EQ(loader->m_pImpulse[0][0], -1);
    EXPECT_EQ(loader->m_pImpulse[0][1], 1);

    // With -48 dB the small impulse is kept whole, each sample divided by (sum |x| + |sum x|) / 2.
    auto hiRes = TestFixture::prepared(small, -48.0f);
    ASSERT_EQ(hiRes->m_iLength, 64);
    double magnitudes = 0, sum = 0;
    for (double v : small) {
        magnitudes += std::abs(v);
        sum += v;
    }
    const std::vector<double> got = taps(*hiRes, 0);
    for (std::size_t i = 0; i < small.size(); ++i)
        EXPECT_NEAR(got[i], small[i] * 2 / (magnitudes + std::abs(sum)), 1e-6) << i;
}

TYPED_TEST(ConvolverLoaderTest, ResampledLengthFollowsTheRateRatio)
{
    struct Row {
        float fileRate;
        float targetRate;
        int length;
    };
    const Row rows[] = {{48000, 44100, 918}, {44100, 88200, 2000}, {44100, 22050, 500}};
    const std::vector<double> flat(1000, 0.5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fileRate);
        auto loader = TestFixture::prepared(flat, -32.0f, row.fileRate, row.targetRate);
        ASSERT_EQ(loader->m_iLength, row.length);
        // A constant stays constant through the spline; normalised, the taps sum to 1.
        double sum = 0;
        for (double v : taps(*loader, 1))
            sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-5);
        expectHistoriesAtRest(*loader);
    }
}

// Both channels are cut alike, at the first frame where either exceeds the threshold; a mono impulse is doubled.
TYPED_TEST(ConvolverLoaderTest, ChannelsAreCutAlike)
{
    using T = typename TestFixture::T;
    std::vector<T> stereo(2 * 20, T(0));
    for (int i = 2; i < 12; ++i)
        stereo[2 * i + 1] = T(0.5); // right from frame 2
    for (int i = 7; i < 15; ++i)
        stereo[2 * i] = T(0.25); // left 5 frames later, ends later
    typename TestFixture::Loader loader;
    loader.prepareImpulse(stereo.data(), 20, 2, 44100, 44100, -32);
    ASSERT_EQ(loader.m_iLength, 13); // frames 2 .. 14
    const std::vector<double> left = taps(loader, 0), right = taps(loader, 1);
    for (int i = 0; i < 13; ++i) {
        EXPECT_NEAR(left[i], (i >= 5 ? 0.25 : 0.0) / 2.0, 1e-7) << i;   // 8 x 0.25 = 2
        EXPECT_NEAR(right[i], (i < 10 ? 0.5 : 0.0) / 5.0, 1e-7) << i;   // 10 x 0.5 = 5
    }

    const std::vector<T> mono = {T(0.1), T(-0.4), T(0.3), T(0.01)};
    loader.prepareImpulse(mono.data(), 4, 1, 44100, 44100, -32);
    ASSERT_EQ(loader.m_iLength, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loader.m_pImpulse[0][i], loader.m_pImpulse[1][i]);
}

// No float tap is subnormal, no double tap lies below 2^-1021; non-finite samples enter as 0 with one warning.
TYPED_TEST(ConvolverLoaderTest, TinyAndNonFiniteSamplesBecomeZero)
{
    using T = typename TestFixture::T;
    // Normal and kept by the shelf pass; halved by the normalisation it falls below the flush limit.
    const T tiny = sizeof(T) == 4 ? T(1.5f * std::numeric_limits<float>::min()) : T(std::ldexp(3.0, -1022));
    const T inf = std::numeric_limits<T>::infinity();
    const std::vector<T> samples = {T(1), tiny, T(0.5), std::numeric_limits<T>::quiet_NaN(), -inf, T(0.5)};
    typename TestFixture::Loader loader;
    loader.prepareImpulse(samples.data(), int(samples.size()), 1, 44100, 44100, -32);
    ASSERT_EQ(loader.m_iLength, 6);
    const std::vector<double> got = taps(loader, 0);
    const std::vector<double> expected = {0.5, 0, 0.25, 0, 0, 0.25};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(this->logged("not finite numbers"), 1);
}

TYPED_TEST(ConvolverLoaderTest, RefusedRatesLeaveItEmpty)
{
    const std::vector<double> flat(10, 0.5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float rates[][2] = {{999, 44100}, {768001, 44100}, {44100, 0}, {44100, -44100}, {44100, nan}, {nan, 44100}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate[0]);
        EXPECT_EQ(TestFixture::prepared(flat, -32, rate[0], rate[1])->m_iLength, 0);
    }
    EXPECT_EQ(TestFixture::prepared(flat, -32, 1000, 1000)->m_iLength, 10);
    EXPECT_EQ(TestFixture::prepared(flat, -32, 768000, 768000)->m_iLength, 10);
}

// ---------------------------------------------------------------------------------------------------------------
// From files

TYPED_TEST(ConvolverLoaderTest, EncodedFileAndItsTwinGiveTheSameTaps)
{
    std::vector<float> samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.8 * std::exp(-double(i) / 40.0) * std::cos(0.3 * double(i)));
    writeWave(this->m_dir.file("cab.wav"), samples, 1, 48000);
    writeWave(this->m_dir.file("cab.ewav"), samples, 1, 48000, 9);
    typename TestFixture::Loader plain(this->m_dir.file("cab.wav"), 44100, -32);
    typename TestFixture::Loader encoded(this->m_dir.file("cab.ewav"), 44100, -32);
    ASSERT_GT(plain.m_iLength, 0);
    ASSERT_EQ(encoded.m_iLength, plain.m_iLength);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(plain.m_pImpulse[c].get(), encoded.m_pImpulse[c].get(),
                              sizeof(typename TestFixture::T) * std::size_t(plain.m_iLength)),
                  0);
    expectHistoriesAtRest(encoded);
    EXPECT_TRUE(this->m_boxes.empty());
    EXPECT_EQ(this->logged("Loading impulse file with 300 impulses."), 2);
    EXPECT_EQ(this->logged("Could not open file"), 0);
}

TYPED_TEST(ConvolverLoaderTest, LongFileIsReadUpToItsCap)
{
    writeWave(this->m_dir.file("long.wav"), std::vector<float>(120000, 0.5f), 1, 44100);
    typename TestFixture::Loader loader(this->m_dir.file("long.wav"), 44100, -32);
    EXPECT_EQ(this->logged("Loading impulse file with 100000 impulses."), 1);
    EXPECT_EQ(loader.m_iLength, 100000);
}

// A file that cannot be used leaves the loader empty with one error line and one box; one trimmed to nothing
// is no failure.
TYPED_TEST(ConvolverLoaderTest, UnusableFilesGiveOneBox)
{
    const std::string folder = this->m_dir.path().string();
    writeWave(this->m_dir.file("three.wav"), std::vector<float>(30, 0.5f), 3, 44100);
    writeWave(this->m_dir.file("empty.wav"), {}, 1, 44100);
    writeWave(this->m_dir.file("slow.wav"), std::vector<float>(30, 0.5f), 1, 500);
    writeWave(this->m_dir.file("quiet.wav"), std::vector<float>(30, 0.001f), 1, 44100);
    ASSERT_EQ(::mkfifo(this->m_dir.file("pipe.wav").c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string file;
        std::string box; // empty: no box
        int noImpulseLines;
    };
    const Row rows[] = {
        {"three channels", "three.wav", "Unknown error opening file " + folder + "/three.wav", 0},
        {"empty data chunk", "empty.wav", "Unknown error opening file " + folder + "/empty.wav", 1},
        {"rate below 1000 Hz", "slow.wav", "Unknown error opening file " + folder + "/slow.wav", 0},
        {"missing", "missing.wav", "The file " + folder + "/missing.wav\ndoes not seem to exist.", 0},
        {"a folder", "", "Tried to open file " + folder + "/\nbut it is really a directory.", 0},
        {"a FIFO is never opened", "pipe.wav", "Unknown error opening file " + folder + "/pipe.wav", 0},
        {"trimmed to nothing", "quiet.wav", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->m_boxes.clear();
        const int errorsBefore = this->logged("Could not open file");
        const int noImpulseBefore = this->logged("No impulse file loaded.");
        typename TestFixture::Loader loader(folder + "/" + row.file, 44100, -32);
        EXPECT_EQ(loader.m_iLength, 0);
        EXPECT_FALSE(loader.m_pImpulse[0] || loader.m_pHistory[1]);
        EXPECT_EQ(this->logged("Could not open file") - errorsBefore, row.box.empty() ? 0 : 1);
        EXPECT_EQ(this->logged("No impulse file loaded.") - noImpulseBefore, row.noImpulseLines);
        ASSERT_EQ(this->m_boxes.size(), row.box.empty() ? 0u : 1u);
        if (!row.box.empty()) {
            EXPECT_EQ(this->m_boxes[0], row.box);
        }
    }
}

// A target rate that is not above 0 is refused before the file is read, without a box (the file is not at fault).
TYPED_TEST(ConvolverLoaderTest, UnusableTargetRateReadsNothing)
{
    writeWave(this->m_dir.file("cab.wav"), std::vector<float>(30, 0.5f), 1, 44100);
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
        typename TestFixture::Loader loader(this->m_dir.file("cab.wav"), rate, -32);
        EXPECT_EQ(loader.m_iLength, 0);
    }
    EXPECT_EQ(this->logged("Loading impulse file"), 0);
    EXPECT_TRUE(this->m_boxes.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Convolution

// Taps 1 then zeros pass the input, tap 1 one sample later delays it; the tiny end taps only keep the trim (with
// the level of silence as threshold every nonzero sample counts) from cutting the zeros.
TYPED_TEST(ConvolverLoaderTest, UnitImpulsePassesAndDelays)
{
    using T = typename TestFixture::T;
    const double tiny = 1e-20;
    const std::vector<T> input = [] {
        std::vector<T> x(300);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = T(std::sin(0.1 * double(i)) * 0.7);
        return x;
    }();
    for (int delay : {0, 1}) {
        SCOPED_TRACE(delay);
        std::vector<double> impulse(6, 0.0);
        impulse[0] = tiny;
        impulse[std::size_t(delay)] = 1.0;
        impulse[5] = tiny;
        auto loader = TestFixture::prepared(impulse, KWX_SILENCE_DB);
        ASSERT_EQ(loader->m_iLength, 6);
        std::vector<T> y = input;
        loader->convolve(y.data(), int(y.size()), 0);
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(double(y[i]), i >= std::size_t(delay) ? double(input[i - delay]) : 0.0, 1e-15) << i;
    }
}

// Random taps against a direct convolution written here, in long double, both channels, blocks of odd sizes.
TYPED_TEST(ConvolverLoaderTest, MatchesADirectConvolution)
{
    using T = typename TestFixture::T;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int length : {2, 37, 1024, 4096}) {
        SCOPED_TRACE(length);
        std::vector<T> stereo(2 * std::size_t(length));
        for (T& v : stereo)
            v = T(uniform(random));
        typename TestFixture::Loader loader;
        loader.prepareImpulse(stereo.data(), length, 2, 48000, 48000, KWX_SILENCE_DB);
        ASSERT_EQ(loader.m_iLength, length);
        const int frames = 3 * length + 500;
        for (int c = 0; c < 2; ++c) {
            const std::vector<double> h = taps(loader, c);
            std::vector<T> x(static_cast<std::size_t>(frames));
            for (T& v : x)
                v = T(uniform(random));
            std::vector<T> y = x;
            for (int at = 0, step = 1; at < frames; at += step, step = step * 3 % 251 + 1)
                loader.convolve(y.data() + at, std::min(step, frames - at), c);
            double peak = 0, error = 0;
            for (int m = 0; m < frames; ++m) {
                long double sum = 0;
                for (int k = 0; k < length && k <= m; ++k)
                    sum += (long double)h[std::size_t(k)] * (long double)x[std::size_t(m - k)];
                peak = std::max(peak, std::abs(double(sum)));
                error = std::max(error, std::abs(double(sum) - double(y[std::size_t(m)])));
            }
            EXPECT_LE(error, (sizeof(T) == 4 ? 1e-5 : 1e-12) * peak) << "channel " << c;
        }
    }
}

// The form convolve plays against the direct one on twin loaders: a cabinet-like impulse (a decaying resonant
// noise of fileFrames at 48 kHz, stereo) prepared for 44.1, 48 and 96 kHz, the plucked phrase at three drives
// through both in blocks of changing sizes (some longer than the sliding window's span). RMS error over full scale
// within 1e-4 in single precision and 1e-9 in double; the same phrase sample by sample gives the block output bit
// for bit.
template <typename Loader, typename T>
void expectPlayedFormMatchesTheDirectForm(int fileFrames, double decayFrames, bool bPartitioned)
{
    const double tolerance = sizeof(T) == 4 ? 1e-4 : 1e-9;
    std::mt19937 random(23);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<T> stereo(2 * std::size_t(fileFrames));
    double ring[2] = {0, 0};
    for (int i = 0; i < fileFrames; ++i)
        for (int c = 0; c < 2; ++c) {
            ring[c] = 0.9 * ring[c] + noise(random);
            stereo[2 * std::size_t(i) + std::size_t(c)] = T(ring[c] * std::exp(-double(i) / decayFrames));
        }
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        Loader played, direct, perSample;
        for (auto* loader : {&played, &direct, &perSample})
            loader->prepareImpulse(stereo.data(), fileFrames, 2, 48000.0f, rate, KWX_SILENCE_DB);
        ASSERT_EQ(played.isPartitioned(), bPartitioned) << played.m_iLength;
        ASSERT_GE(played.m_iLength, fileFrames * 2 / 3);
        for (double drive : {0.05, 0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, drive " << drive);
            kwxPluckedTone<T> tone(drive, rate, 1 << 16);
            const std::vector<T>& x = tone.samples();
            for (int c = 0; c < 2; ++c) {
                std::vector<T> fast = x, plain = x, single = x;
                const int frames = int(x.size());
                for (int at = 0, step = 1; at < frames; at += step, step = step * 7 % 1709 + 1) {
                    const int n = std::min(step, frames - at);
                    played.convolve(fast.data() + at, n, c);
                    direct.convolveDirect(plain.data() + at, n, c);
                }
                for (int at = 0; at < frames; ++at)
                    perSample.convolve(single.data() + at, 1, c);
                double power = 0;
                for (int i = 0; i < frames; ++i) {
                    const double d = double(fast[std::size_t(i)]) - double(plain[std::size_t(i)]);
                    power += d * d;
                }
                EXPECT_LE(std::sqrt(power / frames), tolerance) << "channel " << c;
                EXPECT_TRUE(single == fast) << "channel " << c;
            }
        }
    }
}

// 60 ms: 2600 to 5800 taps, the head and FFT partitions.
TYPED_TEST(ConvolverLoaderTest, PartitionedFormMatchesTheDirectForm)
{
    expectPlayedFormMatchesTheDirectForm<typename TestFixture::Loader, typename TestFixture::T>(2880, 600.0, true);
}

// 5 ms: 230 to 480 taps, the sliding window, as the factory cabinets play at these rates.
TYPED_TEST(ConvolverLoaderTest, SlidingFormMatchesTheDirectForm)
{
    expectPlayedFormMatchesTheDirectForm<typename TestFixture::Loader, typename TestFixture::T>(250, 60.0, false);
}

// Impulses below the partitioned length keep the direct form.
TYPED_TEST(ConvolverLoaderTest, ShortImpulsesPlayDirectly)
{
    using T = typename TestFixture::T;
    using Loader = typename TestFixture::Loader;
    std::vector<T> taps(std::size_t(Loader::kPartitionedFrom - 1), T(0.01));
    Loader shortLoader, longLoader;
    shortLoader.prepareImpulse(taps.data(), int(taps.size()), 1, 48000.0f, 48000.0f, KWX_SILENCE_DB);
    taps.push_back(T(0.01));
    longLoader.prepareImpulse(taps.data(), int(taps.size()), 1, 48000.0f, 48000.0f, KWX_SILENCE_DB);
    EXPECT_FALSE(shortLoader.isPartitioned());
    EXPECT_TRUE(longLoader.isPartitioned());
}

TYPED_TEST(ConvolverLoaderTest, EmptyLoaderAndEmptyBlocksChangeNothing)
{
    using T = typename TestFixture::T;
    std::vector<T> x = {T(0.5), T(-0.25), T(1)};
    const std::vector<T> before = x;
    typename TestFixture::Loader empty;
    empty.convolve(x.data(), 3, 0);
    EXPECT_EQ(x, before);
    auto loader = TestFixture::prepared({0.5, 0.3, -0.2});
    loader->convolve(x.data(), 0, 1);
    loader->convolve(x.data(), 3, 2); // no such channel
    EXPECT_EQ(x, before);
    EXPECT_EQ(loader->m_iPosition[1], 0);
}

} // namespace
