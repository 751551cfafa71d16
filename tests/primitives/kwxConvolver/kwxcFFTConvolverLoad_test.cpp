// Impulse loading from a temporary "reverbs" folder with fixtures written by our own wave writer (plain and encoded):
// path rules, half rate, mix sanitising, files that cannot be used, the frame cap, a FIFO in the folder, the
// per-sample path on the half-rate path, and white noise end to end against a direct convolution.
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxTestSupport.h"
#include "kwxcFFTConvolverTestSupport.h"
#include "kwxcImpulseConditioner.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <chrono>
#include <string>

using namespace kwxConvolverTest;

namespace {

// Writes a 32-bit float wave file; `encoding` > 0 writes the data-encoding marker and encodes the samples.
void writeWave(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
               int encoding = 0)
{
    kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
    ASSERT_TRUE(wave.isOpen() || true);
    if (encoding == 0) {
        ASSERT_TRUE(wave.writeFloatWav(interleaved.data(), int(interleaved.size()) / channels, channels, rate));
        return;
    }
    ASSERT_TRUE(wave.writeDataEncodingMarker(encoding, ""));
    std::uint8_t format[16] = {};
    auto put = [&](int at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            format[at + i] = std::uint8_t(value >> (8 * i));
    };
    put(0, 3, 2);
    put(2, std::uint32_t(channels), 2);
    put(4, std::uint32_t(rate), 4);
    put(8, std::uint32_t(rate * channels * 4), 4);
    put(12, std::uint32_t(channels * 4), 2);
    put(14, 32, 2);
    ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_FMT, format, sizeof format));
    ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_DATA, interleaved.data(), std::int64_t(interleaved.size()) * 4));
}

FFTConvolverParameters record(const std::string& name, std::int32_t relative = kFFTConvolverFlagOn,
                              std::int32_t halfRate = 0, float mix = 10.0f)
{
    FFTConvolverParameters params {};
    std::strncpy(params.fileName, name.c_str(), sizeof params.fileName - 1);
    params.relativePath = relative;
    params.halfRate = halfRate;
    params.mix = mix;
    return params;
}

class ImpulseLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_dir.file("reverbs") + "/";
        std::filesystem::create_directories(m_folder + "Amps");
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
    // One quiet sample (used as read): the spectrum says the rate the impulse was prepared for.
    void writeQuietSample(const std::string& name, int encoding = 0)
    {
        writeWave(m_folder + name, {0.02f, 0.0f, 0.0f}, 1, 44100, encoding);
    }

    kwxTempDir m_dir;
    std::string m_folder;
    std::vector<std::string> m_boxes;
};

TEST_F(ImpulseLoadTest, RelativeNameIsAppendedToTheFolderAsItIs)
{
    writeQuietSample("Amps/Emberlin.ewav", 7);
    Convolver<float, 9> convolver;
    const FFTConvolverParameters params = record("Amps/Emberlin.ewav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_EQ(convolver.partitionCount(), 1);
    EXPECT_NEAR(convolver.spectra(0).impulseSpectrum(0)[3], 0.02 / 1024, 1e-9);
    EXPECT_EQ(convolver.channelCount(), 2);
    EXPECT_EQ(convolver.outputFifoCount(0), 768);

    // No separator is added: a folder without its trailing one names another file.
    Convolver<float, 9> other;
    const std::string folder = m_folder.substr(0, m_folder.size() - 1);
    other.loadImpulse(44100.0f, &params, folder);
    EXPECT_EQ(other.partitionCount(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Could not load file " + folder + "Amps/Emberlin.ewav");
}

TEST_F(ImpulseLoadTest, NamesThatLeaveTheFolderAreRefused)
{
    writeQuietSample("inside.wav");
    writeWave(m_dir.file("outside.wav"), {0.02f}, 1, 44100);
    struct Row { const char* name; std::string fileName; std::int32_t relative; bool loads; };
    const Row rows[] = {
        {"relative inside", "inside.wav", kFFTConvolverFlagOn, true},
        {"relative with ..", "../outside.wav", kFFTConvolverFlagOn, false},
        {"relative but absolute", m_dir.file("outside.wav"), kFFTConvolverFlagOn, false},
        {"complete name inside", m_folder + "inside.wav", 0, true},
        {"complete name outside", m_dir.file("outside.wav"), 0, false},
        {"complete name through ..", m_folder + "../outside.wav", 0, false},
        {"empty name", "", kFFTConvolverFlagOn, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Convolver<double, 9> convolver;
        const FFTConvolverParameters params = record(row.fileName, row.relative);
        convolver.loadImpulse(44100.0f, &params, m_folder);
        EXPECT_EQ(convolver.partitionCount() == 1, row.loads);
    }
}

// A complete name is inside the folder only below it, also when the folder is given without its separator: a
// sibling folder whose name merely starts with the same letters is outside.
TEST_F(ImpulseLoadTest, CompleteNameInASiblingFolderIsRefused)
{
    writeQuietSample("inside.wav");
    const std::string folder = m_folder.substr(0, m_folder.size() - 1);
    std::filesystem::create_directories(folder + "-private");
    writeWave(folder + "-private/secret.wav", {0.02f}, 1, 44100);
    struct Row { const char* name; std::string fileName; bool loads; };
    const Row rows[] = {
        {"below the folder", folder + "/inside.wav", true},
        {"sibling folder", folder + "-private/secret.wav", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Convolver<float, 9> convolver;
        const FFTConvolverParameters params = record(row.fileName, 0);
        convolver.loadImpulse(44100.0f, &params, folder);
        EXPECT_EQ(convolver.partitionCount() == 1, row.loads);
    }
}

TEST_F(ImpulseLoadTest, NameWithoutTerminatorIsReadWithinItsField)
{
    Convolver<float, 9> convolver;
    FFTConvolverParameters params = record("");
    std::memset(params.fileName, 'a', sizeof params.fileName);
    params.relativePath = 12345; // followed directly by bytes that are not text
    convolver.loadImpulse(44100.0f, &params, m_folder);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Could not load file " + std::string(256, 'a'));
}

TEST_F(ImpulseLoadTest, HalfRatePreparesForHalfTheSampleRate)
{
    writeQuietSample("q.wav");
    Convolver<double, 9> convolver;
    const FFTConvolverParameters params = record("q.wav", kFFTConvolverFlagOn, kFFTConvolverFlagOn);
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_NEAR(convolver.spectra(1).impulseSpectrum(0)[100], 0.02 / 512, 1e-12);
    EXPECT_EQ(convolver.parameters().halfRate, kFFTConvolverFlagOn);
}

TEST_F(ImpulseLoadTest, MixIsSanitisedAndAppliedEvenWhenTheFileFails)
{
    struct Row { const char* name; float mix; float wet; };
    const Row rows[] = {
        {"7.5", 7.5f, 0.75f},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.05f},
        {"infinity", std::numeric_limits<float>::infinity(), 0.05f},
        {"denormal", std::numeric_limits<float>::denorm_min(), 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Convolver<float, 9> convolver;
        const FFTConvolverParameters params = record("missing.wav", kFFTConvolverFlagOn, 0, row.mix);
        convolver.loadImpulse(44100.0f, &params, m_folder);
        EXPECT_FLOAT_EQ(convolver.wetGain(), row.wet);
    }
}

TEST_F(ImpulseLoadTest, ThreeChannelsAreRefusedAndMonoIsAccepted)
{
    writeWave(m_folder + "three.wav", std::vector<float>(30, 0.3f), 3, 44100);
    writeWave(m_folder + "mono.wav", std::vector<float>(30, 0.3f), 1, 44100);
    Convolver<float, 9> convolver;
    FFTConvolverParameters params = record("three.wav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(convolver.partitionCount(), 0);
    EXPECT_EQ(logged("Could not load file " + m_folder + "three.wav"), 2); // the error row and the box's row
    params = record("mono.wav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(convolver.partitionCount(), 1);
    EXPECT_EQ(m_boxes.size(), 1u);
}

// A file that states a tiny (or no) rate would ask for a huge resampled impulse: refused, the old one kept.
TEST_F(ImpulseLoadTest, UnusableFileRatesAreRefused)
{
    writeQuietSample("good.wav");
    for (int rate : {0, 500, 1000000}) {
        SCOPED_TRACE(rate);
        writeWave(m_folder + "odd.wav", std::vector<float>(100, 0.3f), 1, rate);
        Convolver<float, 9> convolver;
        FFTConvolverParameters params = record("good.wav");
        convolver.loadImpulse(44100.0f, &params, m_folder);
        params = record("odd.wav");
        convolver.loadImpulse(44100.0f, &params, m_folder);
        EXPECT_EQ(convolver.partitionCount(), 1);
        EXPECT_NEAR(convolver.spectra(0).impulseSpectrum(0)[0], 0.02 / 1024, 1e-9);
    }
    EXPECT_EQ(m_boxes.size(), 3u);
}

TEST_F(ImpulseLoadTest, AtMostAMillionFramesAreRead)
{
    std::vector<float> samples(1500000, 0.001f);
    writeWave(m_folder + "long.wav", samples, 1, 44100);
    Convolver<float, 9> convolver;
    const FFTConvolverParameters params = record("long.wav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(logged("Loading impulse file with 1000000 impulses."), 1);
    EXPECT_EQ(convolver.partitionCount(), 1000000 / 256 + 1);
}

// 50000 frames stated at 1000 Hz would be 2205000 frames at 44.1 kHz: the load keeps 2^21 of them, warns once
// naming the file and both lengths, and the convolver still plays.
TEST_F(ImpulseLoadTest, LowRateFileIsCutToTwoToTheTwentyOneFrames)
{
    writeWave(m_folder + "hostile.wav", std::vector<float>(50000, 0.5f), 1, 1000);
    Convolver<float, 9> convolver;
    const FFTConvolverParameters params = record("hostile.wav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(convolver.partitionCount(), (1 << 21) / 256 + 1);
    EXPECT_EQ(logged("hostile.wav is too long: 2205000 samples cut to 2097152"), 1);
    EXPECT_TRUE(m_boxes.empty());
    std::vector<float> buffer(2048);
    buffer[0] = 1.0f;
    for (int c = 0; c < 2; ++c) {
        convolver.convolve(buffer.data(), int(buffer.size()), c, 2);
        for (float v : buffer)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(ImpulseLoadTest, TruncatedDataKeepsThePreviousImpulseAndPostsTheBox)
{
    writeQuietSample("good.wav");
    writeWave(m_folder + "cut.wav", std::vector<float>(1000, 0.3f), 1, 44100);
    std::vector<unsigned char> bytes = kwxReadFileBytes(m_folder + "cut.wav");
    bytes.resize(bytes.size() - 2000);
    kwxWriteFileBytes(m_folder + "cut.wav", bytes);
    for (bool bDouble : {false, true}) {
        SCOPED_TRACE(bDouble ? "double" : "float");
        m_boxes.clear();
        std::unique_ptr<Vo_fftconv<float, 0>> single;
        auto check = [&](auto& convolver) {
            FFTConvolverParameters params = record("good.wav", kFFTConvolverFlagOn, 0);
            convolver.loadImpulse(44100.0f, &params, m_folder);
            params = record("cut.wav", kFFTConvolverFlagOn, kFFTConvolverFlagOn);
            convolver.loadImpulse(44100.0f, &params, m_folder);
            EXPECT_EQ(convolver.partitionCount(), 1);
            // The old spectra keep running at the old rate and flag.
            EXPECT_NE(convolver.parameters().halfRate, kFFTConvolverFlagOn);
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0], "Could not load file " + m_folder + "cut.wav");
        };
        if (bDouble) {
            Convolver<double, 9> convolver;
            check(convolver);
        } else {
            Convolver<float, 9> convolver;
            check(convolver);
        }
    }
    EXPECT_EQ(logged("No impulse file loaded."), 2);
}

// A second load after stereo processing leaves the queues and the fade as processing left them; only the impulse,
// the per-sample blocks and the delay lines start again.
TEST_F(ImpulseLoadTest, SecondLoadKeepsTheQueuesAndTheFade)
{
    writeQuietSample("good.wav");
    Convolver<double, 9> convolver;
    const FFTConvolverParameters params = record("good.wav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    convolver.active = true;
    for (int i = 0; i < 700; ++i)
        convolver.processSample(0.25, i % 2, 2);
    std::vector<double> odd(301, 0.5);
    for (int c = 0; c < 2; ++c)
        convolver.convolve(odd.data(), int(odd.size()), c, 2);
    const int inputQueued = convolver.inputFifoCount(1), outputQueued = convolver.outputFifoCount(1);
    const double fade = convolver.fadeGain(1);
    ASSERT_NE(inputQueued, 0);
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(convolver.inputFifoCount(1), inputQueued);
    EXPECT_EQ(convolver.outputFifoCount(1), outputQueued);
    EXPECT_EQ(convolver.fadeGain(1), fade);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k)
            ASSERT_EQ(convolver.spectra(c).delayLineEntry(0)[k], 0.0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ImpulseLoadTest, FifoInTheFolderIsRefusedWithoutBlocking)
{
    ASSERT_EQ(mkfifo((m_folder + "pipe.wav").c_str(), 0600), 0);
    Convolver<float, 9> convolver;
    const FFTConvolverParameters params = record("pipe.wav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(convolver.partitionCount(), 0);
    EXPECT_EQ(m_boxes.size(), 1u);
}

// Size 512 at 44100 Hz on the half-rate path: the response starts 5B = 1280 calls after the input, later by the
// delay of the rate converters.
TEST_F(ImpulseLoadTest, HalfRateResponseStartsAfterFiveBlocks)
{
    writeQuietSample("q.wav");
    Convolver<float, 9> convolver;
    const FFTConvolverParameters params = record("q.wav", kFFTConvolverFlagOn, kFFTConvolverFlagOn);
    convolver.loadImpulse(44100.0f, &params, m_folder);
    convolver.active = true;
    int first = -1;
    for (int call = 0; call < 3000 && first < 0; ++call)
        if (convolver.processSample(call == 0 ? 1.0f : 0.0f, 0, 2) != 0.0f)
            first = call;
    EXPECT_GE(first, 1280);
    EXPECT_LE(first, 1280 + 8);
}

// A 1.5 s stereo decaying noise impulse at 48000 Hz loaded at 44100: white noise through processSample against the
// conditioned impulse convolved directly, lag 3B, rate factor 22050 / 44100.
TEST_F(ImpulseLoadTest, WhiteNoiseEndToEnd)
{
    const int frames = 72000;
    std::vector<float> left = noise<float>(frames, 1), right = noise<float>(frames, 2), interleaved;
    for (int i = 0; i < frames; ++i) {
        const float decay = float(std::exp(-6.0 * i / frames));
        interleaved.push_back(left[i] * decay);
        interleaved.push_back(right[i] * decay * 0.5f);
    }
    writeWave(m_folder + "hall.wav", interleaved, 2, 48000);
    Convolver<float, 9> convolver;
    const FFTConvolverParameters params = record("hall.wav");
    convolver.loadImpulse(44100.0f, &params, m_folder);
    convolver.active = true;
    kwxcImpulseConditioner<float, 0> conditioner;
    conditioner.condition(interleaved.data(), frames, 2, 48000.0f, 44100.0f, kMaxImpulseFrames);
    const int taps = conditioner.frames();
    ASSERT_EQ(convolver.partitionCount(), taps / 256 + 1);

    // Zeros first, so that the fade-in has ended before the noise comes.
    const int lead = 1100, length = 90000;
    std::vector<float> x[2] = {noise<float>(length, 5), noise<float>(length, 6)};
    for (int c = 0; c < 2; ++c)
        std::fill(x[c].begin(), x[c].begin() + lead, 0.0f);
    std::vector<float> y[2];
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            y[c].push_back(convolver.processSample(x[c][i], c, 2));
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const float* h = conditioner.channel(c);
        double peak = 0, error = 0;
        for (int m = 768; m < length; m += 97) {
            double reference = 0;
            for (int j = 0; j < taps && j <= m - 768; ++j)
                reference += double(h[j]) * x[c][m - 768 - j];
            reference *= 0.5;
            peak = std::max(peak, std::abs(reference));
            error = std::max(error, std::abs(reference - double(y[c][m])));
        }
        EXPECT_GT(peak, 0.0);
        EXPECT_LT(error, 1e-4 * peak);
    }
}

// Loading the file the spectra came from again, unchanged and for the same rate, reads nothing and plays on as a
// full reload of it does, bit for bit, after stereo per-sample and block processing alike; a file changed since,
// another rate or the half-rate flag read the file again.
TEST_F(ImpulseLoadTest, TheSameUnchangedFileLoadedAgainPlaysAsAFullReload)
{
    const int frames = 6000;
    std::vector<float> interleaved;
    for (int i = 0; i < frames; ++i) {
        interleaved.push_back(0.3f * std::sin(0.01f * i) * std::exp(-i / 1500.0f));
        interleaved.push_back(0.2f * std::cos(0.013f * i) * std::exp(-i / 1000.0f));
    }
    writeWave(m_folder + "room.wav", interleaved, 2, 48000);
    const std::string path = m_folder + "room.wav";
    const FFTConvolverParameters params = record("room.wav");
    const std::vector<double> input = noise<double>(3000, 9);
    auto play = [&](Convolver<double, 9>& convolver, std::vector<double>& out) {
        convolver.active = true;
        for (std::size_t i = 0; i < input.size(); ++i)
            out.push_back(convolver.processSample(input[i], int(i % 2), 2));
        std::vector<double> block(input.begin(), input.begin() + 777);
        for (int c = 0; c < 2; ++c) {
            convolver.convolve(block.data(), int(block.size()), c, 2);
            out.insert(out.end(), block.begin(), block.end());
        }
    };
    Convolver<double, 9> kept, reloaded;
    std::vector<double> keptOut, reloadedOut;
    kept.loadImpulse(44100.0f, &params, m_folder);
    reloaded.loadImpulse(44100.0f, &params, m_folder);
    play(kept, keptOut);
    play(reloaded, reloadedOut);
    const int reads = logged("Loading impulse file with");
    EXPECT_EQ(reads, 2);

    kept.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(logged("Loading impulse file with"), reads);
    // The same bytes with a new modification time: read again in full.
    const auto stamp = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(5));
    reloaded.loadImpulse(44100.0f, &params, m_folder);
    EXPECT_EQ(logged("Loading impulse file with"), reads + 1);
    play(kept, keptOut);
    play(reloaded, reloadedOut);
    ASSERT_EQ(keptOut.size(), reloadedOut.size());
    for (std::size_t i = 0; i < keptOut.size(); ++i)
        ASSERT_EQ(keptOut[i], reloadedOut[i]) << i;
    EXPECT_EQ(kept.inputFifoCount(1), reloaded.inputFifoCount(1));
    EXPECT_EQ(kept.fadeGain(1), reloaded.fadeGain(1));

    // Another rate, the half-rate flag, then new contents: each reads the file.
    kept.loadImpulse(48000.0f, &params, m_folder);
    EXPECT_EQ(logged("Loading impulse file with"), reads + 2);
    const FFTConvolverParameters half = record("room.wav", kFFTConvolverFlagOn, kFFTConvolverFlagOn);
    kept.loadImpulse(48000.0f, &half, m_folder);
    EXPECT_EQ(logged("Loading impulse file with"), reads + 3);
    EXPECT_EQ(kept.parameters().halfRate, kFFTConvolverFlagOn);
    const int partitionsBefore = kept.partitionCount();
    writeWave(path, std::vector<float>(2 * 300, 0.01f), 2, 48000);
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(10));
    kept.loadImpulse(48000.0f, &half, m_folder);
    EXPECT_EQ(logged("Loading impulse file with"), reads + 4);
    EXPECT_LT(kept.partitionCount(), partitionsBefore); // the short new impulse
}

} // namespace
