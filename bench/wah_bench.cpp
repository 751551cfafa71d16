// Cost of the wah pedal: per sample and channel in each control mode, overtones off and on, mono and stereo,
// float and double, 48 kHz, 256-frame blocks; and one rebuild of the two sweep tables.
#include "wah.h"

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int kFrames = 256;

template <class T, int N>
struct WahBench {
    kwxFakeEngine engine;
    std::unique_ptr<wah<T, N>> module;
    kwxcAlignedBuffer<T> buffers[2];
    T source[2][kFrames];

    // A fresh input for every block (the module works in place).
    void refill()
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy(buffers[c].data(), source[c], sizeof source[c]);
    }

    WahBench(int mode, float overtones, int channels)
    {
        engine.m_fProcessingRate = 48000.0f;
        module = std::make_unique<wah<T, N>>(&engine);
        module->prepare();
        module->setChannelMode(channels);
        module->setStockParameterInt(KWX_STOCK_WAH_MODE, mode);
        module->setStockParameterFloat(KWX_STOCK_WAH_OVERTONES, overtones);
        for (int c = 0; c < 2; ++c) {
            buffers[c].grow(kFrames);
            for (int i = 0; i < kFrames; ++i)
                source[c][i] = static_cast<T>(0.3 * std::sin(0.05 * i + c));
        }
        refill();
    }
};

template <class T, int N>
void BM_WahProcess(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(2));
    WahBench<T, N> b(mode, static_cast<float>(state.range(1)), channels);
    for (auto _ : state) {
        b.refill();
        b.module->OnProcess(b.buffers, kFrames, channels);
        benchmark::DoNotOptimize(b.buffers[0].data());
    }
    // Items: samples per channel, so the time per item is ns per sample and channel.
    state.SetItemsProcessed(state.iterations() * kFrames * channels);
}

template <class T, int N>
void BM_WahTableRebuild(benchmark::State& state)
{
    WahBench<T, N> b(WAH_MODE_BPM, 0.0f, 1);
    float f = 200.0f;
    for (auto _ : state) {
        f = f == 200.0f ? 201.0f : 200.0f;
        b.module->setStockParameterFloat(KWX_STOCK_WAH_MIN_FREQUENCY, f);
    }
}

void modes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mode", "overtones", "channels"});
    for (int mode = 0; mode < 4; ++mode)
        for (int overtones : {0, 5})
            for (int channels : {1, 2})
                b->Args({mode, overtones, channels});
}

} // namespace

BENCHMARK(BM_WahProcess<float, 0>)->Apply(modes);
BENCHMARK(BM_WahProcess<double, 1>)->Apply(modes);
BENCHMARK(BM_WahTableRebuild<float, 0>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WahTableRebuild<double, 1>)->Unit(benchmark::kMicrosecond);
