// Half-band 2:1 decimation followed by 1:2 interpolation of one channel, blocks of 256 frames of a plucked tone,
// both precisions.
#include "kwxPluckedTone.h"
#include "kwxcHalfbandFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

template <class T>
void BM_HalfbandDecimateInterpolate(benchmark::State& state)
{
    const int frames = 256;
    kwxcHalfbandFilter<T> decimator(4, false), interpolator(4, false);
    kwxPluckedTone<T> tone(1.0);
    std::vector<T> block(frames);
    // These live outside the loop, so what the filters leave in them reaches the next block and
    // the tone runs on as one stream.
    T carryD = 0, carryI = 0;
    bool bPendingD = true, bPendingI = false;
    for (auto _ : state) {
        const T* x = tone.next(frames);
        std::copy(x, x + frames, block.begin());
        // Both steps share one buffer: the decimator returns its output count m, which the
        // interpolator takes as input length to fill 256 frames again.
        const int m = decimator.decimate(block.data(), frames, 0, carryD, bPendingD);
        interpolator.interpolate(block.data(), m, frames, 0, carryI, bPendingI);
        benchmark::DoNotOptimize(block.data());
    }
    // Counts the 256 full-rate frames of the round trip, not the m decimated ones.
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK_TEMPLATE(BM_HalfbandDecimateInterpolate, float);
BENCHMARK_TEMPLATE(BM_HalfbandDecimateInterpolate, double);
