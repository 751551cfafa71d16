// The cabinet module per sample: 256-frame mono blocks at 48 kHz through the whole module with impulses of 1024,
// 4096 and 16384 taps, full and half rate; the mix-down case (192 kHz, four times the taps); the speaker stage
// alone. Taps are written straight into the module's impulse object, so no file is read.
#include "../tests/support/kwxFakeEngine.h"
#include "convolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 256;

template <typename T>
std::vector<T> noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-0.25, 0.25);
    std::vector<T> x(static_cast<std::size_t>(n));
    for (T& v : x)
        v = T(uniform(random));
    return x;
}

// range(0): taps at the processing rate; range(1): 1 for the half-rate path (which convolves half the taps
// at half the rate); range(2): processing rate.
template <typename T, int N>
void BM_CabinetModule(benchmark::State& state)
{
    const int taps = int(state.range(0));
    const bool bHalf = state.range(1) != 0;
    kwxFakeEngine engine;
    engine.m_fProcessingRate = float(state.range(2));
    convolver<T, N> module(&engine);
    module.setChannelMode(KWX_CHANNEL_MODE_MONO);
    module.prepare();
    module.setStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, bHalf);
    const int length = bHalf ? taps / 2 : taps;
    const std::vector<T> impulse = noise<T>(length, 3);
    const float rate = engine.m_fProcessingRate * (bHalf ? 0.5f : 1.0f);
    module.impulse()->prepareImpulse(impulse.data(), length, 1, rate, rate, KWX_SILENCE_DB);
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    const std::vector<T> input = noise<T>(kBlock, 5);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            buffers[0][i] = input[std::size_t(i)];
        module.OnProcess(buffers, kBlock, 1);
        benchmark::DoNotOptimize(buffers[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/sample"] =
        benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["taps"] = module.impulse()->m_iLength;
}
#define KWX_CABINET_ARGS                                                                                       \
    Args({1024, 0, 48000})->Args({4096, 0, 48000})->Args({16384, 0, 48000})->Args({1024, 1, 48000})            \
        ->Args({4096, 1, 48000})->Args({16384, 1, 48000})->Args({8192, 0, 192000})
BENCHMARK_TEMPLATE(BM_CabinetModule, float, 0)->KWX_CABINET_ARGS;
BENCHMARK_TEMPLATE(BM_CabinetModule, double, 1)->KWX_CABINET_ARGS;
#undef KWX_CABINET_ARGS

// Arg 0: the block form the module plays; 1: the per-sample step it is held against.
template <typename T, int N>
void BM_SpeakerStage(benchmark::State& state)
{
    speaker_dist<T, N> stage;
    stage.setupStressTypeA(T(48000), 1.2f);
    stage.setupStressTypeB(T(48000), 2.4f);
    const std::vector<T> input = noise<T>(kBlock, 9);
    std::vector<T> output(kBlock);
    const bool bPerSample = state.range(0) == 1;
    for (auto _ : state) {
        if (bPerSample) {
            for (int i = 0; i < kBlock; ++i)
                output[std::size_t(i)] = stage.processSample(input[std::size_t(i)], 0);
        } else {
            std::copy(input.begin(), input.end(), output.begin());
            stage.processBlock(output.data(), kBlock, 0);
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["ns/sample"] =
        benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_SpeakerStage, float, 0)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_SpeakerStage, double, 1)->Arg(0)->Arg(1);

} // namespace

namespace {

// The impulse alone: one channel, 256-sample blocks, ns per sample and per tap; Arg 1 is 0 for the form the
// module plays (a sliding window below 512 taps, partitioned from 512), 1 for the plain direct form it is held
// against.
template <typename T, int N>
void BM_CabinetFir(benchmark::State& state)
{
    const bool bDirect = state.range(1) == 1;
    const int taps = int(state.range(0));
    kwxcConvolver<T, N> loader;
    const std::vector<T> impulse = noise<T>(taps, 3);
    loader.prepareImpulse(impulse.data(), taps, 1, 48000, 48000, KWX_SILENCE_DB);
    std::vector<T> buffer = noise<T>(kBlock, 5);
    for (auto _ : state) {
        if (bDirect)
            loader.convolveDirect(buffer.data(), kBlock, 0);
        else
            loader.convolve(buffer.data(), kBlock, 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    const double samples = double(state.iterations()) * kBlock;
    state.counters["ns/sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/tap"] =
        benchmark::Counter(samples * taps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_CabinetFir, float, 0)->ArgsProduct({{96, 256, 511, 1024, 2048, 4096, 16384}, {0, 1}});
BENCHMARK_TEMPLATE(BM_CabinetFir, double, 1)->ArgsProduct({{96, 256, 511, 1024, 2048, 4096, 16384}, {0, 1}});

} // namespace
