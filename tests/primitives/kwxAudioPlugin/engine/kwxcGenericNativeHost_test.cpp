// Host entries: start-up and resume fades, suspension, requested fades, channel handling, in-place buffers, the
// first-call log lines, and the mix-down engine's 4x resampling measured against the filter's closed form.
#include "kwxEngineTestSupport.h"

#include "kwxAllocationCounter.h"

#include "kwxLog/kwxZDlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <thread>

namespace {

class HostEntryFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    template <class Engine>
    static void start(Engine& engine)
    {
        engine.setChannels(2);
        engine.prepareProcessing();
    }
    // Runs total frames of a constant through process in blocks; returns channel 0 of the output.
    template <class Engine>
    static std::vector<float> run(Engine& engine, int total, int block, float value)
    {
        std::vector<float> out;
        std::vector<float> left(block), right(block);
        for (int done = 0; done < total; done += block) {
            std::fill(left.begin(), left.end(), value);
            std::fill(right.begin(), right.end(), value);
            float* io[2] = {left.data(), right.data()};
            engine.process(io, io, block);
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }
    kwxDataDirScope m_data;
};

TEST_F(HostEntryFixture, NewEngineIsSilentThenRisesOverTenThousandSamples)
{
    kwxTestEngine<float, 0> engine;
    start(engine);
    const std::vector<float> out = run(engine, 24000, 500, 0.5f);
    // Output ramp from -1 in steps of 0.0001 (negative acts as 0); chain input faded in over 1000 samples.
    for (int j = 0; j < 9990; ++j)
        ASSERT_EQ(out[j], 0.0f) << j;
    for (int j = 10010; j < 20000; j += 97)
        EXPECT_NEAR(out[j], 0.5 * (j - 10000) * 1e-4, 0.002) << j;
    for (int j = 20010; j < 24000; ++j)
        ASSERT_EQ(out[j], 0.5f) << j;
}

TEST_F(HostEntryFixture, ResumeFadesFollowTheSuspensionFlags)
{
    struct Row {
        const char* name;
        bool bFast;
        bool bNoDelay;
        int silent;   // output samples that stay exactly zero
        double step;  // output ramp step per sample once it rises
    };
    const Row rows[] = {{"fast", true, false, 20, 0.05},
                        {"no delay", false, true, 0, 0.0001},
                        {"neither", false, false, 9990, 0.0001}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxTestEngine<float, 0> engine;
        start(engine);
        run(engine, 30000, 500, 0.5f); // start-up fades done
        engine.doSkipProcessing(row.bFast, row.bNoDelay);
        engine.dontSkipProcessing();
        const std::vector<float> out = run(engine, 2000, 500, 0.5f);
        for (int j = 0; j < std::min(row.silent, 2000); ++j)
            ASSERT_EQ(out[j], 0.0f) << j;
        // Input fade j x 0.001 times the output ramp.
        if (row.silent < 1000) {
            for (int j = row.silent + 2; j < 2000; j += 37) {
                const double rampStart = row.bNoDelay ? 0.0 : -1.0;
                const double ramp = std::clamp(rampStart + j * row.step, 0.0, 1.0);
                EXPECT_NEAR(out[j], 0.5 * std::min(j * 0.001, 1.0) * ramp, 0.002) << j;
            }
        }
        EXPECT_EQ(engine.getSkipCounter(), 0);
    }
}

TEST_F(HostEntryFixture, SuspendedOutputIsExactZeroAndKeepsAPendingFade)
{
    kwxTestEngine<float, 0> engine;
    start(engine);
    run(engine, 30000, 500, 0.5f);
    engine.doSkipProcessing(false, false);
    engine.requestFade(false);
    const std::vector<float> out = run(engine, 1000, 500, 0.5f);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    engine.dontSkipProcessing();
    EXPECT_TRUE(engine.m_bFadeOutRequested.load());
    run(engine, 500, 500, 0.5f);
    EXPECT_FALSE(engine.m_bFadeOutRequested.load());
}

TEST_F(HostEntryFixture, RequestedFadeScalesOneBlockInAndOut)
{
    struct Row {
        bool bFadeIn;
    };
    for (const Row row : {Row{false}, Row{true}}) {
        SCOPED_TRACE(row.bFadeIn ? "fade in" : "fade out");
        kwxTestEngine<float, 0> engine;
        start(engine);
        run(engine, 30000, 500, 0.5f);
        engine.requestFade(row.bFadeIn);
        const int n = 400;
        const std::vector<float> out = run(engine, n, n, 0.5f);
        for (int i = 0; i < n; i += 7) {
            // The chain input and the chain output are both scaled.
            const double g = row.bFadeIn ? double(i) / n : 1.0 - double(i) / n;
            EXPECT_NEAR(out[i], 0.5 * g * g, 1e-5) << i;
        }
        const std::vector<float> next = run(engine, n, n, 0.5f);
        for (float v : next)
            ASSERT_EQ(v, 0.5f);
    }
}

TEST_F(HostEntryFixture, UnmatchedResumeIsRefusedAndDoesNotDisarmTheNextSuspension)
{
    kwxTestEngine<float, 0> engine;
    start(engine);
    engine.dontSkipProcessing();
    EXPECT_EQ(engine.getSkipCounter(), 0);
    engine.doSkipProcessing(false, false);
    EXPECT_EQ(engine.getSkipCounter(), 1);
    const std::vector<float> out = run(engine, 500, 500, 0.5f);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    engine.dontSkipProcessing();
}

TEST_F(HostEntryFixture, NullSecondInputWritesOnlyTheFirstOutput)
{
    kwxTestEngine<float, 0> engine;
    start(engine);
    std::vector<float> in(256, 0.5f), out0(256, 7.0f), out1(256, 7.0f);
    float* inputs[2] = {in.data(), nullptr};
    float* outputs[2] = {out0.data(), out1.data()};
    for (int i = 0; i < 100; ++i)
        engine.process(inputs, outputs, 256);
    EXPECT_EQ(engine.getChannels(), 1);
    EXPECT_EQ(out0[100], 0.5f);
    for (float v : out1)
        ASSERT_EQ(v, 7.0f);
}

// A null first input beside a second one is silence on channel 0, never the previous block played again.
TEST_F(HostEntryFixture, NullFirstInputReadsAsSilence)
{
    auto check = [](auto& engine, int block) {
        start(engine);
        std::vector<float> left(block), right(block), out0(block), out1(block);
        float* outputs[2] = {out0.data(), out1.data()};
        for (int i = 0; i < 40; ++i) {
            std::fill(left.begin(), left.end(), 0.5f);
            std::fill(right.begin(), right.end(), 0.25f);
            float* inputs[2] = {left.data(), right.data()};
            engine.process(inputs, outputs, block);
        }
        ASSERT_NEAR(out0[block - 1], 0.5f, 1e-6f);
        float* inputs[2] = {nullptr, right.data()};
        engine.process(inputs, outputs, block);
        engine.process(inputs, outputs, block);
        EXPECT_EQ(engine.getChannels(), 2);
        for (int i = block / 2; i < block; ++i) {
            ASSERT_NEAR(out0[i], 0.0f, 1e-6f) << i;
            ASSERT_NEAR(out1[i], 0.25f, 1e-6f) << i;
        }
    };
    kwxTestEngine<float, 0> single;
    check(single, 1024);
    kwxTestEngine<double, 1> mixDown;
    check(mixDown, 256);
}

TEST_F(HostEntryFixture, InPlaceAndSeparateBuffersGiveTheSameResult)
{
    kwxTestEngine<float, 0> a;
    kwxTestEngine<float, 0> b;
    start(a);
    start(b);
    for (int block = 0; block < 60; ++block) {
        std::vector<float> l(333), r(333);
        for (int i = 0; i < 333; ++i) {
            l[i] = 0.3f * std::sin(0.01f * (block * 333 + i));
            r[i] = 0.2f * std::cos(0.013f * (block * 333 + i));
        }
        std::vector<float> l2 = l, r2 = r, o0(333), o1(333);
        float* io[2] = {l.data(), r.data()};
        a.process(io, io, 333);
        float* in[2] = {l2.data(), r2.data()};
        float* out[2] = {o0.data(), o1.data()};
        b.process(in, out, 333);
        for (int i = 0; i < 333; ++i) {
            ASSERT_NEAR(l[i], o0[i], 1e-12);
            ASSERT_NEAR(r[i], o1[i], 1e-12);
        }
    }
}

TEST_F(HostEntryFixture, InterleavedEntryLeavesChannelsBeyondTwoAlone)
{
    kwxTestEngine<float, 0> engine;
    start(engine);
    std::vector<float> samples(3 * 256);
    for (int block = 0; block < 100; ++block) {
        for (int i = 0; i < 256; ++i) {
            samples[3 * i] = 0.5f;
            samples[3 * i + 1] = 0.25f;
            samples[3 * i + 2] = 9.0f;
        }
        engine.processInterleaved(samples.data(), 256, 3);
    }
    EXPECT_EQ(samples[3 * 10], 0.5f);
    EXPECT_EQ(samples[3 * 10 + 1], 0.25f);
    EXPECT_EQ(samples[3 * 10 + 2], 9.0f);
    engine.processInterleaved(samples.data(), 0, 2);
    engine.processInterleaved(samples.data(), -5, 2);
}

// Without memory for a longer block both entries give silence on the channels they process; the input never
// reaches the host unprocessed.
TEST_F(HostEntryFixture, NoMemoryForALongerBlockGivesSilenceInBothEntries)
{
    kwxTestEngine<float, 0> engine;
    start(engine);
    std::vector<float> l(4096, 0.5f), r(4096, 0.5f), interleaved(3 * 4096, 0.5f);
    {
        kwxAllocationFailure noMemory;
        float* io[2] = {l.data(), r.data()};
        engine.process(io, io, 4096);
        engine.processInterleaved(interleaved.data(), 4096, 3);
    }
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
        ASSERT_EQ(interleaved[3 * i], 0.0f) << i;
        ASSERT_EQ(interleaved[3 * i + 1], 0.0f) << i;
        ASSERT_EQ(interleaved[3 * i + 2], 0.5f) << i; // beyond the two work buffers: untouched
    }
}

TEST_F(HostEntryFixture, FirstCallLogsTheCriticalThreadAndBlockSizeChangesLogAgain)
{
    const std::string logPath = m_data.file("capture.htm");
    kwxLogStartSession("capture", logPath);
    kwxTestEngine<double, 1> engine;
    start(engine);
    run(engine, 1024, 256, 0.1f);
    std::string text = kwxReadFileText(logPath);
    EXPECT_EQ(kwxCountOccurrences(text, "Our critical thread id is"), 1);
    EXPECT_EQ(kwxCountOccurrences(text, "Chunk size is now 1024 samples"), 1); // 4 x 256 in the mix-down engine
    EXPECT_EQ(engine.m_workBuffers[0].size(), 1024);
    run(engine, 512, 512, 0.1f);
    text = kwxReadFileText(logPath);
    EXPECT_EQ(kwxCountOccurrences(text, "Chunk size is now 2048 samples"), 1);
    EXPECT_EQ(engine.m_workBuffers[0].size(), 2048);
    engine.OnStopStream();
    run(engine, 512, 512, 0.1f);
    EXPECT_EQ(kwxCountOccurrences(kwxReadFileText(logPath), "Our critical thread id is"), 2);
}

// ---- the mix-down engine's 4x resampling ----

// Closed form of the chain between the host input and output with an empty chain, at host frequency f:
// linear interpolation (triangle kernel over the zero-stuffed signal), two low-pass sections, two more,
// mean of four. Image bands are left out.
std::complex<double> oversamplerResponse(double f, double hostRate)
{
    const double w = 2.0 * M_PI * f / (4.0 * hostRate);
    const std::complex<double> z1 = std::polar(1.0, -w);
    auto poly = [&](const std::vector<double>& c) {
        std::complex<double> sum = 0.0, zk = 1.0;
        for (double v : c) {
            sum += v * zk;
            zk *= z1;
        }
        return sum;
    };
    const std::vector<double> b = {1, 8, 28, 56, 70, 56, 28, 8, 1};
    const std::vector<double> a = {1, -3.9837842732, 7.5362341101, -8.5998150648, 6.4001540603,
                                   -3.1560252607, 1.0016965796, -0.1863424777, 0.0155076153};
    const std::complex<double> section = poly(b) / 9266.871417 / poly(a);
    // Host sample j stands at oversampled position 4j; the interpolation is the triangle kernel 0.25 .. 1 .. 0.25
    // (unity at DC after the zero-stuffing's 1/4), and host output j is taken at position 4j + 3, so the
    // resampling itself advances by 3 oversampled samples.
    const std::complex<double> interpolation =
        poly({0.25, 0.5, 0.75, 1.0, 0.75, 0.5, 0.25}) / 4.0 * std::polar(1.0, 3.0 * w);
    const std::complex<double> mean = poly({0.25, 0.25, 0.25, 0.25});
    return interpolation * std::pow(section, 4) * mean;
}

TEST_F(HostEntryFixture, MixDownEngineSettlesAConstantToItself)
{
    kwxTestEngine<double, 1> engine;
    start(engine);
    const std::vector<float> out = run(engine, 20000, 256, 0.3f);
    EXPECT_NEAR(out.back(), 0.3, 1e-6);
}

TEST_F(HostEntryFixture, MixDownEngineResponseMatchesTheFilterConstants)
{
    const double rate = 44100.0;
    struct Row {
        double f;
        double toleranceDb; // measurement against the closed form; 20 kHz also hears its folded image
    };
    const Row rows[] = {{1000, 0.01}, {5000, 0.01}, {10000, 0.02}, {20000, 0.6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.f);
        kwxTestEngine<double, 1> engine;
        start(engine);
        const int settle = 8192, measure = 44100, block = 256;
        std::vector<double> y;
        std::vector<float> l(block), r(block);
        for (int done = 0; done < settle + measure + block; done += block) {
            for (int i = 0; i < block; ++i)
                l[i] = r[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * row.f * (done + i) / rate));
            float* io[2] = {l.data(), r.data()};
            engine.process(io, io, block);
            y.insert(y.end(), l.begin(), l.end());
        }
        double s = 0, c = 0;
        for (int n = settle; n < settle + measure; ++n) {
            s += y[n] * std::sin(2 * M_PI * row.f * n / rate);
            c += y[n] * std::cos(2 * M_PI * row.f * n / rate);
        }
        const double measuredDb = 20 * std::log10(2.0 * std::hypot(s, c) / measure / 0.5);
        const double closedDb = 20 * std::log10(std::abs(oversamplerResponse(row.f, rate)));
        std::printf("%6.0f Hz: measured %.3f dB, closed form %.3f dB\n", row.f, measuredDb, closedDb);
        EXPECT_NEAR(measuredDb, closedDb, row.toleranceDb);
    }
    // Low-frequency delay in host samples from the closed form's phase at 50 Hz, and the same measured: the
    // phase lag of a 50 Hz sine through the engine, over 50 whole periods after the start-up fades.
    const double f = 50.0;
    const double w = 2 * M_PI * f / rate;
    const double delay = -std::arg(oversamplerResponse(f, rate)) / w;
    kwxTestEngine<double, 1> engine;
    start(engine);
    const int settle = 8820, measure = 44100, block = 441;
    std::vector<double> y;
    std::vector<float> l(block), r(block);
    for (int done = 0; done < settle + measure; done += block) {
        for (int i = 0; i < block; ++i)
            l[i] = r[i] = static_cast<float>(0.5 * std::sin(w * (done + i)));
        float* io[2] = {l.data(), r.data()};
        engine.process(io, io, block);
        y.insert(y.end(), l.begin(), l.end());
    }
    double s = 0, c = 0;
    for (int n = settle; n < settle + measure; ++n) {
        s += y[n] * std::sin(w * n);
        c += y[n] * std::cos(w * n);
    }
    // y = A sin(w n - phi): the sine part carries A cos(phi), the cosine part -A sin(phi).
    const double measuredDelay = std::atan2(-c, s) / w;
    std::printf("low-frequency delay: %.2f host samples (closed form %.2f)\n", measuredDelay, delay);
    EXPECT_NEAR(delay, 6.5, 0.3);
    EXPECT_NEAR(measuredDelay, delay, 0.05);
    EXPECT_NEAR(2.0 * std::hypot(s, c) / measure, 0.5, 0.5 * 1e-3);
}

TEST_F(HostEntryFixture, MonoBlockLeavesTheSecondChannelsFilterAlone)
{
    auto block = [](int b, int c, std::vector<float>& x) {
        for (int i = 0; i < 256; ++i)
            x[i] = static_cast<float>(0.3 * std::sin(0.02 * (c + 1) * (b * 256 + i)));
    };
    kwxTestEngine<double, 1> withMono;
    kwxTestEngine<double, 1> without;
    start(withMono);
    start(without);
    std::vector<float> l(256), r(256), r2(256);
    for (int b = 0; b < 100; ++b) {
        block(b, 0, l);
        block(b, 1, r);
        std::vector<float> l2 = l;
        r2 = r;
        float* io[2] = {l.data(), r.data()};
        float* io2[2] = {l2.data(), r2.data()};
        withMono.process(io, io, 256);
        without.process(io2, io2, 256);
        if (b == 50) {
            // A mono block for one engine only: channel 1 of its filters must stand still.
            std::vector<float> mono(256, 0.1f);
            float* in[2] = {mono.data(), nullptr};
            withMono.process(in, in, 256);
        }
        if (b > 60) {
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR(r[i], r2[i], 1e-9) << b << " " << i;
        }
    }
}

// The host may cut its stream into blocks of any length: fades, resampler state and the chain carry over, so a
// stream cut into uneven blocks leaves as the same stream (up to the anti-denormal noise, 1e-17 here).
template <class Engine>
std::vector<float> runSine(Engine& engine, const std::vector<int>& blocks, int total)
{
    std::vector<float> out;
    int done = 0;
    for (std::size_t b = 0; done < total; ++b) {
        const int n = std::min(blocks[b % blocks.size()], total - done);
        std::vector<float> l(n), r(n);
        for (int i = 0; i < n; ++i) {
            l[i] = static_cast<float>(0.4 * std::sin(0.05 * (done + i)));
            r[i] = static_cast<float>(0.3 * std::cos(0.011 * (done + i)));
        }
        float* io[2] = {l.data(), r.data()};
        engine.process(io, io, n);
        for (int i = 0; i < n; ++i) {
            out.push_back(l[i]);
            out.push_back(r[i]);
        }
        done += n;
    }
    return out;
}

template <class Engine>
void expectSameStreamWhateverTheBlocks()
{
    const int total = 30000; // through the start-up fades and beyond
    Engine whole, cut;
    whole.setChannels(2);
    whole.prepareProcessing();
    cut.setChannels(2);
    cut.prepareProcessing();
    const std::vector<float> a = runSine(whole, {total}, total);
    const std::vector<float> b = runSine(cut, {1, 7, 64, 333, 2, 1000, 4096}, total);
    ASSERT_EQ(a.size(), b.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(double(a[i]) - double(b[i])));
    EXPECT_LT(largest, 1e-6);
    EXPECT_GT(std::fabs(a[2 * 25000]), 0.0f); // the stream is heard at the end
}

TEST_F(HostEntryFixture, UnevenBlocksGiveTheSameStreamInBothEngines)
{
    expectSameStreamWhateverTheBlocks<kwxTestEngine<float, 0>>();
    expectSameStreamWhateverTheBlocks<kwxTestEngine<double, 1>>();
}

TEST_F(HostEntryFixture, BlockTooLongForFourTimesItsLengthIsRefused)
{
    // Four processing samples per host frame would not fit the sample count: refused, no buffer changes.
    kwxTestEngine<double, 1> engine;
    start(engine);
    ASSERT_TRUE(engine.growWorkBuffers(64));
    const int before = engine.m_workBuffers[0].size();
    EXPECT_FALSE(engine.growWorkBuffers(std::numeric_limits<int>::max() / 4 + 1));
    EXPECT_FALSE(engine.growWorkBuffers(std::numeric_limits<int>::max()));
    EXPECT_EQ(engine.m_workBuffers[0].size(), before);
    EXPECT_EQ(engine.upsample4x(std::numeric_limits<int>::max() / 4 + 1), 0);
}

// Once the buffers have grown, the host entry allocates nothing: not in the chain routing (split, merge, folds),
// the auto-levels, the limiter, the resampler or a shorter block.
template <class Engine>
void expectNoAllocationOnceGrown()
{
    kwxTestCatalogue catalogue;
    catalogue.specs.resize(3);
    catalogue.specs[0].channelMode = KWX_CHANNEL_MODE_MONO;
    catalogue.specs[2].type = KWX_MODULE_TYPE_MERGE;
    kwxCurrentTestCatalogue() = &catalogue;
    {
        Engine engine;
        engine.loadTestCatalogue();
        engine.setChannels(2);
        engine.prepareProcessing();
        engine.insertModuleLast(2); // A head, B head, merge
        engine.insertModuleLast(0);
        engine.insertModuleLast(1);
        engine.insertModuleAfter(engine.chain()[0], 0);
        engine.setOutputLimiter(true);
        engine.setInputAutoLevel(true);
        engine.setOutputAutoLevel(true);
        std::vector<float> l(512), r(512);
        auto block = [&](int n, int b) {
            for (int i = 0; i < n; ++i) {
                l[i] = static_cast<float>(0.9 * std::sin(0.03 * (b * 512 + i)));
                r[i] = static_cast<float>(0.5 * std::cos(0.07 * (b * 512 + i)));
            }
            float* io[2] = {l.data(), r.data()};
            engine.process(io, io, n);
        };
        block(512, 0);
        std::size_t allocations = 0;
        {
            kwxAllocationCounter counter;
            for (int b = 1; b < 60; ++b)
                block(b % 3 == 0 ? 512 : 100 + b, b);
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_TRUE(std::isfinite(l[50]));
    }
    kwxCurrentTestCatalogue() = nullptr;
}

TEST_F(HostEntryFixture, HostEntryAllocatesNothingOnceGrown)
{
    expectNoAllocationOnceGrown<kwxTestEngine<float, 0>>();
    expectNoAllocationOnceGrown<kwxTestEngine<double, 1>>();
}

TEST_F(HostEntryFixture, ZeroFramesReturnAtOnce)
{
    kwxTestEngine<double, 1> engine;
    start(engine);
    float* io[2] = {nullptr, nullptr};
    engine.process(io, io, 0);
    EXPECT_EQ(engine.upsample4x(0), 0);
    EXPECT_EQ(engine.downsample4x(-3), 0);
}

TEST_F(HostEntryFixture, SuspendAndResumeFromAnotherThreadKeepsOutputFiniteThreads)
{
    kwxTestEngine<float, 0> engine;
    start(engine);
    std::atomic<bool> bDone{false};
    std::atomic<bool> bFinite{true};
    std::thread audio([&] {
        std::vector<float> l(128), r(128);
        while (!bDone.load()) {
            for (int i = 0; i < 128; ++i)
                l[i] = r[i] = 0.4f * std::sin(0.1f * i);
            float* io[2] = {l.data(), r.data()};
            engine.process(io, io, 128);
            for (float v : l)
                if (!std::isfinite(v))
                    bFinite = false;
        }
    });
    for (int i = 0; i < 10000; ++i) {
        engine.doSkipProcessing(i % 3 == 0, i % 5 == 0);
        engine.requestFade(i % 2 == 0);
        engine.dontSkipProcessing();
    }
    bDone = true;
    audio.join();
    EXPECT_TRUE(bFinite.load());
    EXPECT_EQ(engine.getSkipCounter(), 0);
    const std::vector<float> out = run(engine, 30000, 500, 0.5f);
    EXPECT_EQ(out.back(), 0.5f);
}

} // namespace
