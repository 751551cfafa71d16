// Cost of the engine's audio path per host sample: the block processing with an empty chain and with four
// pass-through modules, and the host entries of the float and the double engine (4x resampling included) at
// 48 kHz, mono and stereo, per channel-sample. The input is a plucked tone, a new stretch every block.
#include "KortusNative_nimbse.h"
#include "kwxPluckedTone.h"
#include "kwxFormatWrapper.h"
#include "kwxLog/kwxLog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Exposes the work buffers so the block processing can be timed alone.
template <typename T, int N>
class BenchEngine : public KortusNative_nimbse<T, N> {
public:
    BenchEngine() : KortusNative_nimbse<T, N>(&m_host) {}
    void fill(const float* samples, int frames)
    {
        for (auto& buffer : this->m_workBuffers) {
            buffer.grow(frames);
            for (int i = 0; i < frames; ++i)
                buffer[i] = T(samples[i]);
        }
        this->m_iChannels = 2;
    }

private:
    kwxFormatWrapperLive m_host;
};

template <typename T, int N>
void setUp(BenchEngine<T, N>& engine, int modules)
{
    kwxLogEnable(false);
    engine.postCtor(-1, -1);
    engine.setExternalSampleRate(48000.0f);
    engine.setChannels(2);
    engine.prepareProcessing();
    const int stereoPassThrough = engine.findModuleCore("chorus"); // a placeholder: passes audio through
    for (int i = 0; i < modules; ++i)
        engine.insertModuleLast(stereoPassThrough);
}

// The timer stops once per 16 blocks to load the next stretch of the tone: a pause costs more than a short
// block, so one per block would time the pause. The pass-through chain leaves the stretch as it is.
template <typename T, int N>
void BM_processBlock(benchmark::State& state)
{
    constexpr int kBlocksPerFill = 16;
    const int frames = static_cast<int>(state.range(0));
    BenchEngine<T, N> engine;
    setUp(engine, static_cast<int>(state.range(1)));
    kwxPluckedTone<float> tone(0.25f, 48000.0);
    for (auto _ : state) {
        state.PauseTiming();
        engine.fill(tone.next(frames), frames);
        state.ResumeTiming();
        for (int b = 0; b < kBlocksPerFill; ++b)
            engine.processBlock(frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames * kBlocksPerFill);
}

// frames x channels; the counter is the cost of one channel-sample at the host rate.
template <typename T, int N>
void BM_hostEntry(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    BenchEngine<T, N> engine;
    setUp(engine, 0);
    kwxPluckedTone<float> tone(0.25f, 48000.0);
    std::vector<float> left(frames), right(frames), outLeft(frames), outRight(frames);
    float* inputs[2] = {left.data(), channels == 2 ? right.data() : nullptr};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        const float* x = tone.next(frames);
        std::copy(x, x + frames, left.begin());
        std::copy(x, x + frames, right.begin());
        engine.process(inputs, outputs, frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["ns_per_channel_sample"] = benchmark::Counter(
        double(state.iterations()) * frames * channels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_TEMPLATE(BM_processBlock, float, 0)->Args({64, 0})->Args({1024, 0})->Args({64, 4})->Args({1024, 4});
BENCHMARK_TEMPLATE(BM_processBlock, double, 1)->Args({64, 0})->Args({1024, 0})->Args({64, 4})->Args({1024, 4});
BENCHMARK_TEMPLATE(BM_hostEntry, float, 0)->ArgsProduct({{64, 256, 512}, {1, 2}});
BENCHMARK_TEMPLATE(BM_hostEntry, double, 1)->ArgsProduct({{64, 256, 512}, {1, 2}});
