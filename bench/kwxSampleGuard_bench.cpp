// Cost per sample of the guard every module runs at the head of its block (non-finite input taken as 0), float and
// double, on a plucked tone in blocks of 256.
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxPluckedTone.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

template <typename T>
static void BM_ZeroNonFinite(benchmark::State& state)
{
    kwxPluckedTone<T> tone(1.0);
    std::vector<T> block(256);
    for (auto _ : state) {
        const T* x = tone.next(256);
        std::copy(x, x + block.size(), block.begin());
        kwxZeroNonFinite(block.data(), static_cast<int>(block.size()));
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(block.size()));
}
BENCHMARK(BM_ZeroNonFinite<float>);
BENCHMARK(BM_ZeroNonFinite<double>);

// The copy alone, the reference the guard's share is read against.
template <typename T>
static void BM_ZeroNonFiniteReference(benchmark::State& state)
{
    kwxPluckedTone<T> tone(1.0);
    std::vector<T> block(256);
    for (auto _ : state) {
        const T* x = tone.next(256);
        std::copy(x, x + block.size(), block.begin());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(block.size()));
}
BENCHMARK(BM_ZeroNonFiniteReference<float>);
BENCHMARK(BM_ZeroNonFiniteReference<double>);
