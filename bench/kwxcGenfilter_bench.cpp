// Cost per sample of the biquad step of the filter block, float and double, one and two channels.
#include "kwxModeling/kwxcGenfilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

template <typename T, int N>
static void BM_GenfilterBiquad(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    kwxcGenfilter<T, N> filter;
    filter.setupEQ(T(44100), T(1000), T(6), T(0.7));
    std::vector<T> block(256);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<T>(std::sin(0.05 * static_cast<double>(i)));
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            for (T& x : block)
                x = filter.processBiquad(x, c);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(block.size()) * channels);
}
BENCHMARK(BM_GenfilterBiquad<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_GenfilterBiquad<double, 1>)->Arg(1)->Arg(2);
