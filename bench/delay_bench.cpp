// Cost per sample and channel of the multi-tap delays delay2 and delay at 48 kHz in 256-frame blocks, mono
// and stereo, float and double, each beside its per-frame reference form; and of the modulated delay voice
// alone, character mode off and on.
#include "delay.h"

#include "../tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr float kFs = 48000.0f;

constexpr long kPluckLength = 24000; // half a second, a whole number of blocks away from repeating badly

// Plucks at -12 dB FS, made once; each block copies the next 256 samples, so no timing pause is needed.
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

template <class T>
void fillPlucks(kwxcAlignedBuffer<T>* buffers, long& n)
{
    const T* src = plucks<T>().data() + n;
    std::memcpy(buffers[0].data(), src, kBlock * sizeof(T));
    std::memcpy(buffers[1].data(), src, kBlock * sizeof(T));
    n = (n + kBlock) % kPluckLength;
}

template <class Module, class T>
void runDelay(benchmark::State& state, bool bByFrame = false)
{
    const int channels = static_cast<int>(state.range(0));
    kwxFakeEngine engine;
    engine.m_fProcessingRate = kFs;
    auto module = std::make_unique<Module>(&engine);
    module->prepare();
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    long n = 0;
    for (auto _ : state) {
        fillPlucks(buffers, n);
        if (bByFrame)
            module->processByFrame(buffers, kBlock, channels);
        else
            module->OnProcess(buffers, kBlock, channels);
        benchmark::DoNotOptimize(buffers[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock * channels);
}

template <class T, int N>
void BM_Delay2(benchmark::State& state)
{
    runDelay<delay2<T, N>, T>(state);
}
BENCHMARK(BM_Delay2<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_Delay2<double, 1>)->Arg(1)->Arg(2);

template <class T, int N>
void BM_Delay4(benchmark::State& state)
{
    runDelay<delay<T, N>, T>(state);
}
BENCHMARK(BM_Delay4<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_Delay4<double, 1>)->Arg(1)->Arg(2);

// The per-frame reference forms of the same runs.
template <class T, int N>
void BM_Delay2ByFrame(benchmark::State& state)
{
    runDelay<delay2<T, N>, T>(state, true);
}
BENCHMARK(BM_Delay2ByFrame<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_Delay2ByFrame<double, 1>)->Arg(1)->Arg(2);

template <class T, int N>
void BM_Delay4ByFrame(benchmark::State& state)
{
    runDelay<delay<T, N>, T>(state, true);
}
BENCHMARK(BM_Delay4ByFrame<float, 0>)->Arg(1)->Arg(2);
BENCHMARK(BM_Delay4ByFrame<double, 1>)->Arg(1)->Arg(2);

// The voice alone, one channel; range(0) 2006 switches character mode on.
template <class T, int N>
void BM_DelayChannel(benchmark::State& state)
{
    kwxcDelayChannel<T, N> voice;
    DelayChannelParameters p;
    p.rateHz = 1.2f;
    p.depth = 5.0f;
    p.characterSwitch = static_cast<std::int32_t>(state.range(0));
    voice.setup(T(kFs), &p);
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    long n = 0;
    for (auto _ : state) {
        fillPlucks(buffers, n);
        T* x = buffers[0].data();
        for (int i = 0; i < kBlock; ++i)
            x[i] = voice.process(x[i], 0);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DelayChannel<float, 0>)->Arg(0)->Arg(2006);
BENCHMARK(BM_DelayChannel<double, 1>)->Arg(0)->Arg(2006);

} // namespace
