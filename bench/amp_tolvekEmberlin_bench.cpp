// The Emberlin amplifier's control hooks as MIDI controllers reach them on the audio thread: a lead tone control
// (four tonestack designs, three voicing designs), the output level and the reverb amount, float and double.
#include "amp_tolvekEmberlin.h"

#include "kwxFakeEngine.h"

#include <benchmark/benchmark.h>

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
