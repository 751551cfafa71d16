// Cost per sample of the reverb reverb_2 in 256-frame blocks, mono and stereo, float and double at 48 kHz, and
// double at 192 kHz (the mix-down engine's rate at a 48 kHz host); beside each, the per-frame reference step.
#include "reverb_2.h"

#include "../tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr long kPluckLength = 24000;

template <class T>
const std::vector<T>& plucks()
{
    static const std::vector<T> table = [] {
        std::vector<T> v(kPluckLength + kBlock);
        for (long n = 0; n < long(v.size()); ++n)
            v[n] = static_cast<T>(0.25 * std::exp(-double(n % kPluckLength) / 7200.0) * std::sin(0.0144 * double(n)));
        return v;
    }();
    return table;
}

// range(0): channels; range(1): processing rate in Hz. Items are frames times channels. bPerFrame: the same
// blocks through the per-frame step the block run must equal.
template <class T, int N>
void runReverb(benchmark::State& state, bool bPerFrame)
{
    const int channels = static_cast<int>(state.range(0));
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(1));
    auto module = std::make_unique<reverb_2<T, N>>(&engine);
    module->prepare();
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    long n = 0;
    for (auto _ : state) {
        const T* src = plucks<T>().data() + n;
        n = (n + kBlock) % kPluckLength;
        if (bPerFrame) {
            for (int c = 0; c < channels; ++c) {
                T* p = buffers[c].data();
                for (int i = 0; i < kBlock; ++i)
                    p[i] = module->processFrame(src[i], c);
            }
        } else {
            std::memcpy(buffers[0].data(), src, kBlock * sizeof(T));
            std::memcpy(buffers[1].data(), src, kBlock * sizeof(T));
            module->OnProcess(buffers, kBlock, channels);
        }
        benchmark::DoNotOptimize(buffers[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock * channels);
}

template <class T, int N>
void BM_Reverb2(benchmark::State& state)
{
    runReverb<T, N>(state, false);
}
BENCHMARK(BM_Reverb2<float, 0>)->Args({1, 48000})->Args({2, 48000});
BENCHMARK(BM_Reverb2<double, 1>)->Args({1, 48000})->Args({2, 48000})->Args({2, 192000});

template <class T, int N>
void BM_Reverb2PerFrame(benchmark::State& state)
{
    runReverb<T, N>(state, true);
}
BENCHMARK(BM_Reverb2PerFrame<float, 0>)->Args({1, 48000})->Args({2, 48000});
BENCHMARK(BM_Reverb2PerFrame<double, 1>)->Args({1, 48000})->Args({2, 48000})->Args({2, 192000});

} // namespace
