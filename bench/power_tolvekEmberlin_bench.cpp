// The Emberlin power-amp module's chain per sample, float and double.
#include "power_tolvekEmberlin.h"

#include "EmberlinBenchSupport.h"
#include "kwxFakeEngine.h"

#include <benchmark/benchmark.h>

namespace {

// Arg: processing rate.
template <typename T, int N>
void BM_EmberlinPowerChain(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    power_tolvekEmberlin<T, N> power(&engine);
    power.prepare();
    runPluckBlocks<T>(state, power, engine.m_fProcessingRate);
}

} // namespace

BENCHMARK_TEMPLATE(BM_EmberlinPowerChain, float, 0)->Arg(48000);
BENCHMARK_TEMPLATE(BM_EmberlinPowerChain, double, 1)->Arg(48000)->Arg(192000);
