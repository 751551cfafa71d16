// Cost per sample of the biquad step of the filter block, float and double, one and two channels, on a plucked tone.
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxPluckedTone.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

template <typename T, int N>
static void BM_GenfilterBiquad(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    kwxcGenfilter<T, N> filter;
    filter.setupEQ(T(44100), T(1000), T(6), T(0.7));
    kwxPluckedTone<T> tone(1.0);
    std::vector<T> block(256);
    for (auto _ : state) {
        const T* x = tone.next(256);
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = filter.processBiquad(x[i], c);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(block.size()) * channels);
}
BENCHMARK(BM_GenfilterBiquad<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_GenfilterBiquad<double, 1>)->Arg(1)->Arg(2);
