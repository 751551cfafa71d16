// Half-band 2:1 decimation followed by 1:2 interpolation of one channel, blocks of 256 frames, both precisions.
#include "kwxcHalfbandFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

template <class T>
void BM_HalfbandDecimateInterpolate(benchmark::State& state)
{
    const int frames = 256;
    kwxcHalfbandFilter<T> decimator(4, false), interpolator(4, false);
    std::vector<T> source(frames), block(frames);
    for (int i = 0; i < frames; ++i)
        source[i] = static_cast<T>(std::sin(0.01 * i));
    T carryD = 0, carryI = 0;
    bool bPendingD = true, bPendingI = false;
    for (auto _ : state) {
        block = source;
        const int m = decimator.decimate(block.data(), frames, 0, carryD, bPendingD);
        interpolator.interpolate(block.data(), m, frames, 0, carryI, bPendingI);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK_TEMPLATE(BM_HalfbandDecimateInterpolate, float);
BENCHMARK_TEMPLATE(BM_HalfbandDecimateInterpolate, double);
