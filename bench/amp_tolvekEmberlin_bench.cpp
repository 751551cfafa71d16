// The Emberlin amplifier: its control hooks as MIDI controllers reach them on the audio thread (a lead tone control
// with four tonestack and three voicing designs, the output level, the reverb amount), the chain per sample and
// the preparation, float and double.
#include "amp_tolvekEmberlin.h"

#include "EmberlinBenchSupport.h"
#include "kwxFakeEngine.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename T, int N>
void BM_EmberlinControl(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0));
    kwxFakeEngine engine;
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    amp.OnSetStockParameter(4, 0.0f, 0, false); // lead channel
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 9.0f ? 0.0f : value + 0.37f;
        benchmark::DoNotOptimize(amp.OnSetStockParameter(id, value, 0, false));
    }
}

} // namespace

// 244 lead bass, 248 output level, 162 reverb amount.
BENCHMARK_TEMPLATE(BM_EmberlinControl, float, 0)->Arg(244)->Arg(248)->Arg(162);
BENCHMARK_TEMPLATE(BM_EmberlinControl, double, 1)->Arg(244)->Arg(248)->Arg(162);

namespace {

// Args: processing rate, 0 clean / 1 lead with gain boost, 0 reverb off / 1 on.
template <typename T, int N>
void BM_EmberlinChain(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    if (state.range(1) == 1) {
        amp.setStockParameterBool(4, false);
        amp.setStockParameterBool(21, true);
    }
    amp.setStockParameterFloat(162, state.range(2) == 1 ? 50.0f : 0.0f);
    runPluckBlocks<T>(state, amp, engine.m_fProcessingRate);
}

template <typename T, int N>
void BM_EmberlinPrepare(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    for (auto _ : state) {
        amp.prepare();
        amp.unprepare();
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_EmberlinChain, float, 0)
    ->Args({48000, 0, 0})->Args({48000, 0, 1})->Args({48000, 1, 0})->Args({48000, 1, 1});
BENCHMARK_TEMPLATE(BM_EmberlinChain, double, 1)
    ->Args({48000, 0, 0})->Args({48000, 0, 1})->Args({48000, 1, 0})->Args({48000, 1, 1})
    ->Args({192000, 1, 1});
BENCHMARK_TEMPLATE(BM_EmberlinPrepare, float, 0)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EmberlinPrepare, double, 1)->Arg(192000)->Unit(benchmark::kMillisecond);
