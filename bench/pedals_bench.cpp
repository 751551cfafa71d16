// Cost per sample and channel of the overdrive and compressor pedals at 48 kHz in 256-frame blocks, mono and
// stereo, float and double; and the table rebuilds that mapped controls make (ids 60 and 110).
#include "compressor_simple.h"
#include "ped_screamer.h"

#include "../tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kBlock = 256;
constexpr float kFs = 48000.0f;

template <class Module, class T>
void runPedal(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    kwxFakeEngine engine;
    engine.m_fProcessingRate = kFs;
    auto module = std::make_unique<Module>(&engine);
    module->prepare();
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBlock; ++i, ++n) {
            const double env = 0.25 * std::exp(-double(n % 24000) / 7200.0); // plucks at -12 dB FS
            buffers[0][i] = buffers[1][i] = static_cast<T>(env * std::sin(0.0144 * double(n)));
        }
        state.ResumeTiming();
        module->OnProcess(buffers, kBlock, channels);
        benchmark::DoNotOptimize(buffers[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock * channels);
}

template <class T, int N>
void BM_OverdrivePedal(benchmark::State& state)
{
    runPedal<ped_screamer<T, N>, T>(state);
}
BENCHMARK(BM_OverdrivePedal<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_OverdrivePedal<double, 1>)->Arg(1)->Arg(2);

template <class T, int N>
void BM_CompressorPedal(benchmark::State& state)
{
    runPedal<compressor_simple<T, N>, T>(state);
}
BENCHMARK(BM_CompressorPedal<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_CompressorPedal<double, 1>)->Arg(1)->Arg(2);

// The germanium switch: one diode table, 8192 curve values and the smoothing pass.
template <class T, int N>
void BM_OverdriveDiodeRebuild(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = kFs;
    ped_screamer<T, N> module(&engine);
    module.prepare();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        module.setStockParameterBool(60, on);
    }
}
BENCHMARK(BM_OverdriveDiodeRebuild<float, 0>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverdriveDiodeRebuild<double, 1>)->Unit(benchmark::kMicrosecond);

// The compression control: both channels' gain tables and the make-up gain.
template <class T, int N>
void BM_CompressorAmountRebuild(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = kFs;
    compressor_simple<T, N> module(&engine);
    module.prepare();
    float amount = 0.0f;
    for (auto _ : state) {
        amount = amount < 9.5f ? amount + 0.5f : 0.0f;
        module.setStockParameterFloat(110, amount);
    }
}
BENCHMARK(BM_CompressorAmountRebuild<float, 0>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressorAmountRebuild<double, 1>)->Unit(benchmark::kMicrosecond);

} // namespace
