// The Emberlin preamp module's chain per sample, clean and lead, reverb off and on, float and double.
#include "pre_tolvekEmberlin.h"

#include "EmberlinBenchSupport.h"
#include "kwxFakeEngine.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <benchmark/benchmark.h>

namespace {

// Args: processing rate, 0 clean / 1 lead with gain boost, 0 reverb off / 1 on.
template <typename T, int N>
void BM_EmberlinPreampChain(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    pre_tolvekEmberlin<T, N> pre(&engine);
    pre.prepare();
    if (state.range(1) == 1) {
        pre.setStockParameterBool(4, false);
        pre.setStockParameterBool(21, true);
    }
    pre.setStockParameterFloat(162, state.range(2) == 1 ? 50.0f : 0.0f);
    runPluckBlocks<T>(state, pre, engine.m_fProcessingRate);
}

} // namespace

BENCHMARK_TEMPLATE(BM_EmberlinPreampChain, float, 0)
    ->Args({48000, 0, 0})->Args({48000, 0, 1})->Args({48000, 1, 0})->Args({48000, 1, 1});
BENCHMARK_TEMPLATE(BM_EmberlinPreampChain, double, 1)
    ->Args({48000, 0, 0})->Args({48000, 0, 1})->Args({48000, 1, 0})->Args({48000, 1, 1})
    ->Args({192000, 1, 1});
